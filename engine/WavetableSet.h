#pragma once

#include "engine/BasicWaveTables.h"
#include "engine/BasicWaves.h"
#include "engine/OscillatorState.h"
#include "engine/UnisonKernel.h"

#include <atomic>
#include <cstdint>

// The basic waves of one layer: the raw sine, triangle, saw and square, 128 band-limited copies
// of the last three (one per MIDI note), white noise, and silence. The tables are the process's
// shared BasicWaveTables (read-only); a set only points at them, so it is small and never
// allocates table memory.
class WavetableSet
{
public:
    enum Table { sine = 0, triangle = 1, saw = 2, square = 3, noise = 5, silence = 6 };
    enum Quality { nearest = 0, linear = 1, cubic = 2 };

    WavetableSet() noexcept;

    // Points the set at the shared raw and band-limited tables (and, with displayFlag, offers the
    // display copies). The tables are the same every time, so a later build only adds the display
    // copies and never changes what the audio thread may be reading.
    void build (bool displayFlag);

    // A copy of raw table t (0 to 3) for display, once a build has offered them; else empty. Made
    // when asked from the shared tables, so no set keeps copies of its own.
    juce::Array<double> displayTable (int t) const;

    double read (OscillatorState& state, bool fm, bool raw) noexcept;

    // n carrier samples of read (state, false, raw) into out, for a state whose increment
    // stands still. Returns false, having done nothing, for a set that is off or plays noise.
    bool readRun (OscillatorState& state, double* out, int n, bool raw) noexcept;

    double readTable (OscillatorState& state, float position) noexcept;

    // Adds unison voices at the given phases (cycles; arrays of maxUnisonVoices entries): with
    // steps, each phase first advances by its step and wraps once into (0, 1]. A voice reads its
    // phase in single precision plus fmOffset (rounded again): the raw sine at its nearest
    // sample times gain, or readTable at the phase clamped to 0..1 times gain once more; noise
    // and silence give zeros. Even voices lean left and odd ones right by the width w:
    // (f + w f) 0.8 on their side and (f - w f) 0.8 on the other, added in voice order.
    // In line: it runs for every oscillator of every voice at every sample.
    inline void readUnison (OscillatorState& state, double* phases, const double* steps, int count, float width,
                            double fmOffset, double& left, double& right) noexcept;

    // n samples of readUnison with steps and no FM offset, for a state whose increment stands
    // still through them: left[j] and right[j] are what sample j adds to 0. Returns false,
    // having done nothing, where readUnison would read no table (noise, silence).
    bool readUnisonRun (OscillatorState& state, double* phases, const double* steps, int count, float width,
                        double* left, double* right, int n) noexcept;

    // Recomputes the 10 Hz noise low-pass for the set's sample rate, where that has moved (the
    // voices ask at every block).
    void updateNoiseFilter() noexcept
    {
        if (noiseFilterRate != sampleRate)
            designNoiseFilter();
    }

    // Raw table sample (linear, wrapped) at a phase in cycles; used by the unison path.
    double rawSample (int table, double phase) const noexcept;

    std::atomic<bool> offersDisplayTables { false };
    // Six raw tables: 0 sine, 1 triangle, 2 saw, 3 square, 4 and 5 silent; all zero until built.
    const double (*rawTables)[wavetableLength] = BasicWaveTables::silent().raw;
    int quality = linear;
    int selectedTable = sine;
    // Reference rate of the table choice, deliberately left at 44100 whatever the host runs at:
    // the note index comes from increment x 44100, so the band limit follows the cycles per
    // sample and a note keeps the same harmonics relative to Nyquist at any host rate.
    double sampleRate = 44100.0;
    double gain = 0.8;
    double rateHz = 0.0;
    bool enabled = true;

    struct OnePole { double a0 = 0.0, b1 = 0.0, z = 0.0; };
    OnePole noiseFilter;
    double noiseFilterRate = 0.0;   // the rate noiseFilter's coefficients were worked out for

    // Saw, then triangle, then square: 128 tables each (BasicWaveTables' runs), index = MIDI note.
    const double* const* bandLimitedTables = BasicWaveTables::silent().bandLimited;

private:
    void designNoiseFilter() noexcept;

    // The band-limited table of the selected wave for the state's frequency (the note index
    // cached in the state); nullptr for a selection without band-limited tables.
    const double* bandLimitedTableFor (OscillatorState& state) noexcept;

    // The two factors of the unison sums, one after the other (see addUnisonSpread).
    double spreadScale (bool sineRead) const noexcept { return sineRead ? gain : gain * static_cast<double> (0.8f); }
    double spreadSecondScale (bool sineRead) const noexcept { return sineRead ? 1.0 : gain; }

    // readUnison's last step: the even and odd voices' sums spread and added to left and right.
    inline void addUnisonSpread (simd::Double2 sums, bool sineRead, float width, double& left, double& right) const noexcept;

    // readUnison for noise and silence: the phases advance, the voices add zeros.
    void readUnisonSilent (double* phases, const double* steps, int count, float width, double& left,
                           double& right) const noexcept;

    // 15-bit white-noise generator of this set (0..32767); lock-free, unlike the C library's.
    int nextNoise() noexcept;

    uint32_t noiseSeed = 1;
    std::atomic<bool> built { false };
};

void WavetableSet::readUnison (OscillatorState& state, double* phases, const double* steps, int count, float width,
                               double fmOffset, double& left, double& right) noexcept
{
    const bool sineRead = selectedTable == sine;
    const double* const table = selectedTable == noise ? nullptr : sineRead ? rawTables[sine] : bandLimitedTableFor (state);
    if (table == nullptr)
    {
        readUnisonSilent (phases, steps, count, width, left, right);
        return;
    }

    const UnisonKernel::Kernel kernel = UnisonKernel::kernelFor (! sineRead, steps != nullptr, fmOffset != 0.0);
    UnisonKernel::Voices voices;
    voices.table = table;
    voices.phases = phases;
    voices.steps = steps;
    voices.count = count;
    voices.fmOffset = fmOffset;
    voices.clampedRead = ! sineRead;

    addUnisonSpread (kernel (voices), sineRead, width, left, right);
}

void WavetableSet::addUnisonSpread (simd::Double2 sums, bool sineRead, float width, double& left, double& right) const noexcept
{
    // The even and odd voices' sums scaled, then spread once: each side gets (E + w E) 0.8 +
    // (O - w O) 0.8 with the roles swapped on the right. This is the voices' own spread summed
    // in another order, so it differs from adding them one by one by rounding only (far below
    // -100 dB). The raw sine is scaled by gain; a band-limited table by readTable's gain x 0.8,
    // then by the unison path's gain once more.
    const simd::Double2 f = sums * spreadScale (sineRead) * spreadSecondScale (sineRead);
    const simd::Double2 wf = static_cast<double> (width) * f;
    const simd::Double2 a = (f + wf) * 0.8, b = (f - wf) * 0.8;
    left += a[0] + b[1];
    right += b[0] + a[1];
}
