#pragma once

#include <juce_core/juce_core.h>

// The four basic single-cycle generators (also used by the wave editor), the four-point cubic
// interpolation of the table reads, and the per-note harmonic limit of the band-limited tables.
constexpr int wavetableLength = 2048;
constexpr int wavetableMask = wavetableLength - 1;

juce::Array<double> makeSineTable (float numSamples);
juce::Array<double> makeTriangleTable (float numSamples);
juce::Array<double> makeSawTable (float numSamples);
juce::Array<double> makeSquareTable (float numSamples);

float cubicInterpolate (float t, float y0, float y1, float y2, float y3) noexcept;

// Harmonics 1..limit-1 survive in the table of MIDI note n (clamped to 0..127).
int harmonicLimit (int note) noexcept;

// Table index of a phase in cycles, always inside the table: a phase of exactly 1 (the wrap turns
// 0 into 1) reads sample 0, and non-finite or absurd phases read sample 0.
inline int wrappedTableIndex (double scaledPosition) noexcept
{
    if (! (std::abs (scaledPosition) < 1.0e9))
        return 0;
    return static_cast<int> (scaledPosition) & wavetableMask;
}

// A scaled table position split into wrappedTableIndex's index and the fraction past the whole
// sample (position - floor(position), 0 when not finite). Positions from 0 up to 1e9, the usual
// ones, take the short way: there the floor is the truncation.
struct TablePosition
{
    int index;
    double fraction;
};

inline TablePosition splitTablePosition (double scaledPosition) noexcept
{
    if (scaledPosition >= 0.0 && scaledPosition < 1.0e9)
    {
        const int whole = static_cast<int> (scaledPosition);
        return { whole & wavetableMask, scaledPosition - whole };
    }
    return { wrappedTableIndex (scaledPosition),
             std::isfinite (scaledPosition) ? scaledPosition - std::floor (scaledPosition) : 0.0 };
}

// A table's sample at a phase in cycles, linearly interpolated between the two samples around it.
inline double linearSample (const double* table, double phase) noexcept
{
    const auto [i, frac] = splitTablePosition (phase * static_cast<double> (wavetableLength));
    const double a = table[i];
    return a + (table[(i + 1) & wavetableMask] - a) * frac;
}

// A table's sample at a phase in cycles by quality: 0 the nearest sample before it, 1 linear, 2
// four-point cubic (in single precision); 0 for any other quality.
inline double interpolatedSample (const double* table, double phase, int quality) noexcept
{
    const auto [i, frac] = splitTablePosition (phase * static_cast<double> (wavetableLength));
    switch (quality)
    {
        case 0: return table[i];
        case 1: return linearSample (table, phase);
        case 2:
            return cubicInterpolate (static_cast<float> (frac), static_cast<float> (table[i]),
                                     static_cast<float> (table[(i + 1) & wavetableMask]),
                                     static_cast<float> (table[(i + 2) & wavetableMask]),
                                     static_cast<float> (table[(i + 3) & wavetableMask]));
        default: return 0.0;
    }
}

// Brings a phase advanced by at most one cycle back into (0, 1]: 0 becomes 1, which
// wrappedTableIndex reads as sample 0.
inline void wrapPhase (double& phase) noexcept
{
    if (phase >= 1.0)
        phase -= 1.0;
    if (phase <= 0.0)
        phase = 1.0 + phase;
}

// round(12 log2(hz / 440) + 69); 0 for hz <= 0 (or not a number). Not clamped.
int noteIndexForFrequency (double hz) noexcept;

// noteIndexForFrequency (hz) through a cache of the last frequency (note -1: nothing cached).
inline int cachedNoteIndex (int& note, double& noteHz, double hz) noexcept
{
    if (note == -1 || noteHz != hz)
    {
        note = noteIndexForFrequency (hz);
        noteHz = hz;
    }
    return note;
}
