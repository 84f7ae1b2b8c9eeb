/*
 * Plays one layer's basic wave from shared tables that build points the set at. read takes one
 * sample, and readRun and readUnisonRun fill whole blocks for an increment that stays put. read
 * wraps the phase before its read and adds the increment after, and the block paths leave the
 * phase where that many reads would. Triangle, saw and square read a band-limited copy chosen from
 * the note index cached in the OscillatorState, while sine, FM and raw reads use the raw tables.
 * Noise comes from the set's own generator and one-pole filter, whose coefficients follow
 * sampleRate.
 */
#include "engine/WavetableSet.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Simd.h"
#include "engine/UnisonKernel.h"
#include "engine/VoiceRunLoops.h"

WavetableSet::WavetableSet() noexcept
{
    // noiseFilterRate starts at 0, so the filter is designed here for the default 44100 rate.
    updateNoiseFilter();
}

void WavetableSet::build (bool displayFlag)
{
    const BasicWaveTables& tables = BasicWaveTables::shared();

    // Only the first build copies the table pointers, and later calls only raise the display flag,
    // so pointers an audio thread may be reading are not rewritten here.
    if (! built.load())
    {
        rawTables = tables.raw;
        bandLimitedTables = tables.bandLimited;
        built.store (true);
    }

    if (displayFlag)
        offersDisplayTables.store (true);
}

juce::Array<double> WavetableSet::displayTable (int t) const
{
    if (! offersDisplayTables.load() || ! juce::isPositiveAndBelow (t, 4))
        return {};
    // Copies wavetableLength doubles from the shared raw table, so the set holds no copy of its
    // own.
    return juce::Array<double> (BasicWaveTables::shared().raw[t], wavetableLength);
}

void WavetableSet::designNoiseFilter() noexcept
{
    noiseFilterRate = sampleRate;
    // One-pole low-pass with its pole at 10 Hz. At 44100, b = exp(-2π·10/44100) ≈ 0.99858 and a0 ≈
    // 0.00142, so its gain at DC, a0/(1-b), is 1.
    const double b = std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / sampleRate);
    noiseFilter.a0 = 1.0 - b;
    noiseFilter.b1 = b;
}

int WavetableSet::nextNoise() noexcept
{
    // A 32-bit linear congruential step: unsigned overflow wraps modulo 2^32, and bits 16 to 30
    // are returned, giving 0 to 32767.
    noiseSeed = noiseSeed * 1103515245u + 12345u;
    return static_cast<int> ((noiseSeed >> 16) & 0x7fff);
}

double WavetableSet::rawSample (int table, double phase) const noexcept
{
    // Indices outside the six raw tables read 0.
    if (table < 0 || table > 5)
        return 0.0;
    return linearSample (rawTables[table], phase);
}

double WavetableSet::read (OscillatorState& state, bool fm, bool raw) noexcept
{
    if (! enabled)
        return 0.0;

    // FM reads use their own phase and increment, so a modulator and a carrier sharing one state
    // advance apart.
    double& phase = fm ? state.fmPhase : state.phase;
    wrapPhase (phase);

    double sample = 0.0;
    if (selectedTable == noise)
    {
        // Scaled to the range 0 to -gain (32767 gives -gain), so the raw noise carries an offset,
        // which the low-pass state z follows.
        const float r = -(static_cast<float> (nextNoise()) / 32767.0f) * static_cast<float> (gain);
        noiseFilter.z = noiseFilter.a0 * r + noiseFilter.b1 * noiseFilter.z;
        // Subtracting the low-passed signal leaves a high-pass: the offset and the content below
        // about 10 Hz are removed.
        sample = r - noiseFilter.z;
    }
    else if (selectedTable == silence)
    {
        sample = 0.0;
    }
    else if (selectedTable == sine || fm || raw)
    {
        // The sine, any FM read and any raw request take the unfiltered table, linearly
        // interpolated at the wrapped phase, times gain.
        sample = rawSample (selectedTable, phase) * gain;
    }
    else
    {
        // A position of -1 makes readTable interpolate at state.phase, with the set's quality, in
        // the band-limited copy for the note.
        sample = readTable (state, -1.0f);
    }

    // The step comes after the read, so the first call reads the starting phase.
    phase += fm ? state.fmIncrement : state.increment;
    // The clamp means a gain above 1 saturates at ±1.
    return juce::jlimit (-1.0, 1.0, sample);
}

bool WavetableSet::readRun (OscillatorState& state, double* out, int n, bool raw) noexcept
{
    if (! enabled || selectedTable == noise)
        return false;

    // read's steps on a phase kept in a register; the table and the quality are looked up once.
    double phase = state.phase;
    const double increment = state.increment;

    if (selectedTable == silence)
    {
        for (int i = 0; i < n; ++i)
        {
            wrapPhase (phase);
            out[i] = 0.0;
            phase += increment;
        }
    }
    else if ((selectedTable == sine || raw) && selectedTable >= 0 && selectedTable <= 5)
    {
        // rawSample's table and the gain, looked up once for the run.
        VoiceRunLoops::linearTableRun (rawTables[selectedTable], gain, phase, increment, out, n);
    }
    else if (selectedTable == sine || raw)
    {
        // Reached only for a selection outside 0 to 5, where rawSample gives 0, so the run writes
        // zeros while the phase still moves.
        for (int i = 0; i < n; ++i)
        {
            wrapPhase (phase);
            out[i] = juce::jlimit (-1.0, 1.0, rawSample (selectedTable, phase) * gain);
            phase += increment;
        }
    }
    else
    {
        // The note cache follows the increment alone: looked up once, it is what every sample
        // would look up.
        const double* table = n > 0 ? bandLimitedTableFor (state) : nullptr;
        // The same gain × 0.8f as readTable, with 0.8f widened to double, so the factor matches it
        // exactly.
        const double scale = gain * static_cast<double> (0.8f);
        if (table != nullptr && quality == linear)
        {
            VoiceRunLoops::linearTableRun (table, scale, phase, increment, out, n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                wrapPhase (phase);
                // A null table, such as selection 4, which has no band-limited copies, gives zeros
                // while the phase still advances.
                out[i] = table == nullptr ? 0.0 : juce::jlimit (-1.0, 1.0, interpolatedSample (table, phase, quality) * scale);
                phase += increment;
            }
        }
    }

    // Written back once, so the caller finds the phase n steps on.
    state.phase = phase;
    return true;
}

bool WavetableSet::readUnisonRun (OscillatorState& state, double* phases, const double* steps, int count, float width,
                                  double* left, double* right, int n) noexcept
{
    // An empty run counts as done, and left and right are left untouched.
    if (n <= 0)
        return true;

    // The increment stands still, so the table every sample would look up is the first's.
    const bool sineRead = selectedTable == sine;
    // Silence and any non-sine selection without band-limited copies also get nullptr from
    // bandLimitedTableFor, so those return false with the phases untouched.
    const double* const table = selectedTable == noise ? nullptr : sineRead ? rawTables[sine] : bandLimitedTableFor (state);
    if (table == nullptr)
        return false;

    UnisonKernel::Voices voices;
    voices.table = table;
    voices.phases = phases;
    voices.steps = steps;
    voices.count = count;
    voices.clampedRead = ! sineRead;

    // The sums in blocks that fit the stack; each sample spread onto 0 as readUnison adds it.
    constexpr int chunk = 64;
    // One pair of even and odd voice sums per sample, for blocks of at most 64 samples, so the
    // stack array stays a fixed size.
    alignas (32) simd::Double2 sums[chunk];
    const UnisonKernel::RunKernel kernel = UnisonKernel::runKernelFor (! sineRead);
    // For example, n = 150 runs blocks of 64, 64 and 22, each written at left + from and right +
    // from.
    for (int from = 0; from < n; from += chunk)
    {
        const int m = std::min (chunk, n - from);
        kernel (voices, sums, m);
        VoiceRunLoops::spreadUnison (sums, spreadScale (sineRead), spreadSecondScale (sineRead), static_cast<double> (width),
                                     left + from, right + from, m);
    }
    return true;
}

const double* WavetableSet::bandLimitedTableFor (OscillatorState& state) noexcept
{
    // The frequency is the increment times the fixed 44100 reference: an increment of 0.01 gives
    // 441 Hz at any host rate.
    const int note = cachedNoteIndex (state.setCacheNote, state.setCacheHz, state.increment * sampleRate);

    int run;
    switch (selectedTable)
    {
        case triangle: run = BasicWaveTables::triangleRun; break;
        case saw:      run = BasicWaveTables::sawRun; break;
        case square:   run = BasicWaveTables::squareRun; break;
        default:       return nullptr;
    }
    // Each wave's 128 tables start at its run offset, so the clamped note picks one table inside
    // that wave's run.
    return bandLimitedTables[run + juce::jlimit (0, 127, note)];
}

double WavetableSet::readTable (OscillatorState& state, float position) noexcept
{
    const double* table = bandLimitedTableFor (state);
    if (table == nullptr)
        return 0.0;
    const double scale = gain * static_cast<double> (0.8f);

    // Any position other than -1 reads the nearest table sample at position × wavetableLength,
    // wrapped, with no interpolation.
    if (position != -1.0f)
        return table[wrappedTableIndex (static_cast<double> (position) * wavetableLength)] * scale;

    return interpolatedSample (table, state.phase, quality) * scale;
}

void WavetableSet::readUnisonSilent (double* phases, const double* steps, int count, float width, double& left,
                                     double& right) const noexcept
{
    // The sums start from the incoming left and right, so the voices add to them as readUnison's
    // do. Phases advance two at a time, so the arrays must cover count rounded up to even.
    simd::Double2 sums { left, right };
    if (steps != nullptr)
        for (int i = 0; i < count; i += 2)
            advancePhasePair (phases + i, steps + i);

    // f - w f is f + (-w) f: each voice adds its zeros as one step on the pair.
    const simd::Double2 f = simd::broadcast<simd::Double2> (selectedTable == noise ? 0.0 : 0.0 * gain), spreadEven { width, -width };
    for (int i = 0; i < count; ++i)
        sums += (f + ((i & 1) == 0 ? spreadEven : -spreadEven) * f) * 0.8;

    left = sums[0];
    right = sums[1];
}
