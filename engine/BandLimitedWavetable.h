#pragma once

#include "engine/BasicWaves.h"
#include "engine/DoubleBuffered.h"
#include "engine/OscillatorState.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One custom 2048-sample wave as 128 per-note band-limited copies. A load builds the new tables
// into the spare bank and then hands it over atomically, so a voice reading the live bank on the
// audio thread never sees a half-built table. Table memory is taken only by a load (on the loader
// thread) and only for the tables that differ: notes with the same harmonic limit share one table,
// an unfiltered wave is one table for every note, and an empty bank reads one shared silent
// table. The bank a load retires gives its memory back.
class BandLimitedWavetable
{
public:
    enum Quality { nearest = 0, linear = 1, cubic = 2 };

    // Takes the wave (only its first 2048 samples; missing ones are 0). Loader thread only;
    // calls must be serialised by the owner.
    void build (juce::Array<double> wave, bool bandLimit);

    double read (OscillatorState& state) noexcept;
    // Adds unison voices at the given phases (each a single-precision value).
    void readUnison (OscillatorState& state, const double* phases, int count, float width, double& left, double& right) noexcept;

    // A copy of the live table of one note (clamped to 0..127).
    juce::Array<double> copyNoteTable (int note) const;

    // Makes this wavetable read, at every frequency, the table that `source` reads at `hz`: one
    // copied table (the wave views read one frequency only). Loader thread of this wavetable only;
    // `source` may be loaded and read meanwhile.
    void copyTableFor (const BandLimitedWavetable& source, double hz);

    // Counts the loads; a copy that remembers it knows when the tables it copied were replaced.
    uint32_t generation() const noexcept { return loads.load(); }

    const int waveLength = wavetableLength;
    int quality = linear;
    double sampleRate = 44100.0; // reference rate of the table choice (see WavetableSet)
    double gain = 0.8;

private:
    struct Bank
    {
        Bank() noexcept;

        const double* noteTables[128];          // per note, into storage or the silent table
        std::unique_ptr<double[][wavetableLength]> storage;
    };

    int tableIndexFor (OscillatorState& state, double hz) const noexcept;
    static int tableIndexForNote (int note) noexcept;
    // Makes the bank written since beginWrite live and empties the one it replaces.
    void publishWrittenBank();

    DoubleBuffered<Bank> banks;
    std::atomic<uint32_t> loads { 0 };
};
