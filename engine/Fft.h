#pragma once

// Radix-2 transforms used to band-limit the wavetables at build time (never on the audio thread).
// The exact single-precision twiddle recurrence is kept because it shapes the stored tables.

// In-place forward complex transform without scaling; n must be a power of two.
void fftInPlace (int n, float* real, float* imaginary) noexcept;

// Band-limits one 2048-sample wave (missing samples count as 0, non-finite ones as 0) for every
// MIDI note into tables[0..127], each with that note's harmonic limit. The forward transform is
// shared by all notes and notes with equal limits share one inverse transform.
void bandLimitForEveryNote (const double* wave, int length, double (*tables)[2048]) noexcept;

// How many different harmonic limits the 128 notes have: the tables bandLimitDistinct writes.
int distinctHarmonicLimits() noexcept;

// The same band-limiting, but each different limit's table is written once, into
// distinct[0 .. distinctHarmonicLimits() - 1], and noteTables[note] points at the note's table.
void bandLimitDistinct (const double* wave, int length, double (*distinct)[2048], const double** noteTables) noexcept;
