/*
 * Tests the wavetable engine: the basic generator tables, cubic interpolation, the per-note
 * harmonic limit, the band-limited copies inside WavetableSet and BandLimitedWavetable, reads at
 * each quality and gain, per-set noise, builds running alongside reads, and the FFT. Three helpers
 * support the tests: a MIDI-note-to-Hz conversion, a single-bin DFT that measures one harmonic of
 * a 2048-sample cycle, and a factory that returns a WavetableSet already built. Every test that
 * reads from a set or table builds it first.
 */
#include "engine/BandLimitedWavetable.h"
#include "engine/BasicWaves.h"
#include "engine/Fft.h"
#include "engine/WavetableSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
// Equal temperament with note 69 at 440 Hz, so note 60 gives 440 * 2^(-9/12), about 261.63 Hz.
double hzOfNote (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// Magnitude of harmonic h of a 2048-sample cycle.
double harmonicMagnitude (const double* table, int h)
{
    // One bin of a direct DFT. A cosine of amplitude A at harmonic h yields A / 2, and h = 0
    // yields the table's mean.
    double re = 0.0, im = 0.0;
    for (int i = 0; i < wavetableLength; ++i)
    {
        const double a = 2.0 * juce::MathConstants<double>::pi * h * i / wavetableLength;
        re += table[i] * std::cos (a);
        im -= table[i] * std::sin (a);
    }
    return std::hypot (re, im) / wavetableLength;
}

std::unique_ptr<WavetableSet> builtSet()
{
    auto set = std::make_unique<WavetableSet>();
    set->build (false);
    return set;
}
} // namespace

TEST (Wavetable, BasicGeneratorValues)
{
    // The square holds +1 through index 1024 and -1 from 1025. The saw falls from 1 by 2/2048 per
    // sample, so index 2047 is 1 - 2 * 2047 / 2048 = -0.9990234.
    const auto square = makeSquareTable (2048), saw = makeSawTable (2048), triangle = makeTriangleTable (2048);
    const auto sine = makeSineTable (2048);
    ASSERT_EQ (square.size(), 2048);

    struct Case { const juce::Array<double>& table; int index; double expected; };
    const Case cases[] = {
        { square, 0, 1.0 }, { square, 1024, 1.0 }, { square, 1025, -1.0 }, { square, 2047, -1.0 },
        { saw, 0, 1.0 }, { saw, 2047, -0.9990234 },
        { triangle, 0, -1.0 }, { triangle, 1024, 1.0 },
        { sine, 512, 1.0 }, { sine, 1536, -1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.table[c.index], c.expected, 1e-6) << c.index;
}

// The fraction comes first and four points follow. At 0 and 1 the result is the inner pair
// whatever the outer points are, and straight-line data 0, 1, 2, 3 gives 1.5 at the midpoint.
TEST (Wavetable, CubicInterpolateRunsFromY1ToY2)
{
    EXPECT_FLOAT_EQ (cubicInterpolate (0.0f, 5.0f, 1.0f, 2.0f, -7.0f), 1.0f);
    EXPECT_FLOAT_EQ (cubicInterpolate (1.0f, 5.0f, 1.0f, 2.0f, -7.0f), 2.0f);
    EXPECT_FLOAT_EQ (cubicInterpolate (0.5f, 0.0f, 1.0f, 2.0f, 3.0f), 1.5f);
}

TEST (Wavetable, HarmonicLimitFallsInPairs)
{
    struct Case { int note, limit; };
    // Neighbouring notes share a limit. Notes at or below 36, including -3, keep all 2048, and
    // notes past 127, such as 200, stay at the top limit of 4.
    const Case cases[] = { { 0, 2048 }, { 36, 2048 }, { 37, 1988 }, { 38, 1988 }, { 39, 1866 }, { 40, 1866 },
                           { 41, 1744 }, { 67, 158 }, { 68, 158 }, { 69, 36 }, { 71, 36 }, { 72, 34 },
                           { 74, 34 }, { 75, 32 }, { 96, 16 }, { 97, 16 }, { 98, 14 }, { 100, 14 },
                           { 101, 10 }, { 102, 10 }, { 103, 8 }, { 104, 6 }, { 105, 6 }, { 106, 4 },
                           { 127, 4 }, { -3, 2048 }, { 200, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ (harmonicLimit (c.note), c.limit) << c.note;
}

TEST (Wavetable, BandLimitedSawKeepsOnlyTheHarmonicsANoteCanCarry)
{
    const auto set = builtSet();
    // Each run of band-limited saw tables is indexed by MIDI note added to sawRun, so these are
    // notes 20 and 110.
    const double* low = set->bandLimitedTables[BasicWaveTables::sawRun + 20];
    const double* top = set->bandLimitedTables[BasicWaveTables::sawRun + 110];

    double peak = 0.0;
    for (int i = 0; i < wavetableLength; ++i)
        peak = std::max (peak, std::abs (low[i]));
    EXPECT_NEAR (peak, 0.999, 1e-6);
    EXPECT_GT (harmonicMagnitude (low, 1000), 1e-5);
    EXPECT_LT (harmonicMagnitude (low, 0), 1e-6);

    // At note 110 the limit is 4, so only harmonics 1 to 3 survive. The kept harmonics are those
    // below harmonicLimit.
    for (int h = 1; h <= 3; ++h)
        EXPECT_GT (harmonicMagnitude (top, h), 0.01) << h;
    for (int h : { 0, 4, 5, 10, 100 })
        EXPECT_LT (harmonicMagnitude (top, h), 1e-5) << h;

    // Limits follow the integer formula: note 105 still carries harmonics up to 5, note 106 up to 3.
    struct Case { int note, highestKept; };
    // Each case checks harmonic limit - 1 is present and the limit itself is gone; note 103 has
    // limit 8, so 7 stays and 8 is removed.
    for (const auto& c : { Case { 104, 5 }, Case { 105, 5 }, Case { 106, 3 }, Case { 103, 7 } })
    {
        const double* table = set->bandLimitedTables[BasicWaveTables::sawRun + c.note];
        EXPECT_GT (harmonicMagnitude (table, c.highestKept), 0.01) << c.note;
        EXPECT_LT (harmonicMagnitude (table, c.highestKept + 1), 1e-5) << c.note;
    }
}

TEST (Wavetable, SetReadsSilenceForTablesWithoutBandLimitedCopies)
{
    auto set = builtSet();
    // These selections have no band-limited copy. Each reads 0 yet still advances the phase by the
    // increment, 0.3 + 0.01 = 0.31.
    for (int table : { 4, 6, 42, -1 })
    {
        set->selectedTable = table;
        OscillatorState state;
        state.phase = 0.3;
        state.increment = 0.01;
        EXPECT_EQ (set->read (state, false, false), 0.0) << table;
        EXPECT_NEAR (state.phase, 0.31, 1e-12);
    }
    set->selectedTable = 6;
    OscillatorState state;
    state.phase = 0.3;
    // The silence holds for the other read mode too.
    EXPECT_EQ (set->read (state, false, true), 0.0);
}

TEST (Wavetable, PhaseZeroAndPositionOneStayInsideTheTable)
{
    auto set = builtSet();
    set->selectedTable = WavetableSet::saw;
    OscillatorState state;
    state.phase = 0.0; // wraps to 1.0, which must read sample 0, not sample 2048
    EXPECT_NEAR (set->read (state, false, true), 0.8, 1e-9);

    state.phase = 0.0;
    state.increment = hzOfNote (60) / 44100.0;
    // Cubic reads run from sample i + 1 to i + 2.
    struct Case { int quality, index; };
    // An increment of note 60's frequency selects table sawRun + 60. Nearest (0) and the next
    // quality (1) read sample 0, while cubic (2) reads sample 1, and the result is scaled by 0.8
    // twice.
    for (const auto& c : { Case { 0, 0 }, Case { 1, 0 }, Case { 2, 1 } })
    {
        set->quality = c.quality;
        state.phase = 0.0;
        const double v = set->read (state, false, false);
        EXPECT_NEAR (v, set->bandLimitedTables[BasicWaveTables::sawRun + 60][c.index] * 0.8 * 0.8, 1e-6) << c.quality;
    }
    // Position 1.0 wraps to the same sample as 0.0.
    EXPECT_EQ (set->readTable (state, 1.0f), set->readTable (state, 0.0f));
}

TEST (Wavetable, VeryHighPitchReadsTheTopTable)
{
    auto set = builtSet();
    set->selectedTable = WavetableSet::square;
    set->quality = WavetableSet::nearest;
    OscillatorState high, top;
    // Note 140 is above the top table, so it reads the same values as note 127, while the state's
    // cache still records 140.
    high.increment = hzOfNote (140) / 44100.0;
    top.increment = hzOfNote (127) / 44100.0;
    for (double phase : { 0.1, 0.4, 0.77 })
    {
        high.phase = top.phase = phase;
        EXPECT_EQ (set->read (high, false, false), set->read (top, false, false));
    }
    EXPECT_EQ (high.setCacheNote, 140);
}

TEST (Wavetable, QualityScalingOfBothTableClasses)
{
    auto set = builtSet();
    set->selectedTable = WavetableSet::triangle;
    set->gain = 0.5;
    auto custom = std::make_unique<BandLimitedWavetable>();
    custom->gain = 0.5;
    juce::Array<double> flat;
    flat.insertMultiple (0, 0.5, 2048);
    custom->build (flat, false);

    struct Case { int quality; double customScale; };
    // A flat 0.5 wave at gain 0.5 reads 0.25 at qualities 0 and 1, and 0.2 at quality 2, which
    // adds a 0.8 factor. The set's triangle reads table * 0.5 * 0.8 at every quality.
    for (const auto& c : { Case { 0, 0.5 }, Case { 1, 0.5 }, Case { 2, 0.5 * 0.8 } })
    {
        custom->quality = c.quality;
        OscillatorState s;
        s.phase = 0.25;
        s.increment = 100.0 / 44100.0;
        EXPECT_NEAR (custom->read (s), 0.5 * c.customScale, 1e-6) << c.quality;

        set->quality = c.quality;
        OscillatorState t;
        t.phase = 0.5;
        t.increment = 1.0 / 44100.0;
        // Phase 0.5 lands on sample 1024. An increment of 1 Hz at 44.1 kHz falls to the lowest
        // note's table, triangleRun + 0.
        const double table = set->bandLimitedTables[BasicWaveTables::triangleRun][1024];
        EXPECT_NEAR (set->read (t, false, false), table * 0.5 * 0.8, 0.01) << c.quality;
    }
}

TEST (Wavetable, EachSetHasItsOwnNoiseGenerator)
{
    // Set a is read 100 times first. If the noise generator were shared, b would then drift away
    // from fresh, so equal values show each set keeps its own.
    auto a = builtSet(), b = builtSet(), fresh = builtSet();
    for (auto* s : { a.get(), b.get(), fresh.get() })
    {
        s->selectedTable = WavetableSet::noise;
        s->gain = 1.0;
    }
    OscillatorState state;
    for (int i = 0; i < 100; ++i)
        a->read (state, false, false);

    double sum = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        const double v = b->read (state, false, false);
        EXPECT_EQ (v, fresh->read (state, false, false));
        ASSERT_TRUE (v >= -1.0 && v <= 1.0);
        // Only the second 10000 values are averaged, once the offset filtering has had the first
        // half to act.
        if (i >= 10000)
            sum += v;
    }
    // White noise between -gain and 0 with its offset filtered away.
    EXPECT_NEAR (sum / 10000.0, 0.0, 0.1);
}

TEST (Wavetable, CustomWaveEdgeCases)
{
    auto table = std::make_unique<BandLimitedWavetable>();
    table->quality = BandLimitedWavetable::nearest;
    table->gain = 1.0;

    // A silent wave builds silent tables, not NaN.
    juce::Array<double> silent;
    // Normalising a silent wave has a zero peak to divide by, and every note table must still come
    // out as exact zeros.
    silent.insertMultiple (0, 0.0, 2048);
    table->build (silent, true);
    for (int note : { 0, 60, 127 })
        for (double v : table->copyNoteTable (note))
            ASSERT_EQ (v, 0.0);

    // A wave longer than 2048 samples uses its first 2048.
    juce::Array<double> wave = makeSawTable (2048);
    juce::Array<double> longWave = wave;
    // Alternating 5.0 and NaN past sample 2048 must have no effect. The unfiltered note 0 table
    // equals the saw bit for bit, and the filtered note 100 table matches one built from the saw
    // alone.
    for (int i = 0; i < 3000; ++i)
        longWave.add (i % 2 == 0 ? 5.0 : std::numeric_limits<double>::quiet_NaN());
    table->build (longWave, false);
    EXPECT_EQ (table->copyNoteTable (0), wave);
    table->build (longWave, true);
    const auto limited = table->copyNoteTable (100);
    auto reference = std::make_unique<BandLimitedWavetable>();
    reference->build (wave, true);
    EXPECT_EQ (limited, reference->copyNoteTable (100));

    // An LFO wave read at 1 Hz comes from table 60, which an unfiltered load leaves as it is.
    table->build (wave, false);
    OscillatorState lfo;
    lfo.increment = 1.0 / 44100.0;
    lfo.phase = 0.25;
    // Phase 0.25 reads sample 512. One hertz maps to note -36, since 440 * 2^(-105/12) is about
    // 1.02 Hz.
    EXPECT_EQ (table->read (lfo), wave[512]);
    EXPECT_EQ (lfo.wavetableCacheNote, -36);
}

TEST (Wavetable, LoadsNeverTearTablesThatAreBeingRead)
{
    auto table = std::make_unique<BandLimitedWavetable>();
    juce::Array<double> a, b;
    a.insertMultiple (0, 0.25, 2048);
    b.insertMultiple (0, -0.75, 2048);
    table->build (a, false);

    std::atomic<bool> done { false };
    // The loader alternates whole-constant waves, 0.25 and -0.75, so any copy holding two
    // different values was taken mid-build.
    std::thread loader ([&] {
        for (int i = 0; i < 200; ++i)
            table->build (i % 2 == 0 ? b : a, false);
        done = true;
    });

    int torn = 0, reads = 0;
    // The loop keeps reading until the loader finishes and at least 10 copies are taken, cycling
    // through all 128 note tables.
    while (! done || reads < 10)
    {
        const auto copy = table->copyNoteTable (reads % 128);
        for (double v : copy)
            torn += (v != copy[0]) ? 1 : 0;
        ++reads;
    }
    loader.join();
    EXPECT_EQ (torn, 0);
}

// Sixteen complex points transformed in place must match the direct sum with the e^(-2πikt/n)
// sign.
TEST (Wavetable, FftMatchesTheDirectTransform)
{
    constexpr int n = 16;
    float re[n], im[n];
    for (int i = 0; i < n; ++i)
    {
        re[i] = std::sin (0.7f * i) + 0.1f * i;
        im[i] = std::cos (1.3f * i);
    }
    float inRe[n], inIm[n];
    std::copy (re, re + n, inRe);
    std::copy (im, im + n, inIm);
    fftInPlace (n, re, im);
    for (int k = 0; k < n; ++k)
    {
        double sumRe = 0.0, sumIm = 0.0;
        for (int t = 0; t < n; ++t)
        {
            const double a = -2.0 * juce::MathConstants<double>::pi * k * t / n;
            sumRe += inRe[t] * std::cos (a) - inIm[t] * std::sin (a);
            sumIm += inRe[t] * std::sin (a) + inIm[t] * std::cos (a);
        }
        EXPECT_NEAR (re[k], sumRe, 1e-4) << k;
        EXPECT_NEAR (im[k], sumIm, 1e-4) << k;
    }
}

TEST (Wavetable, BandLimitedTableIsTheNormalisedWaveReadOneSampleEarly)
{
    // A wave without DC, Nyquist or high harmonics comes back unchanged but for the peak
    // normalisation to 0.999 and the one-sample shift.
    juce::Array<double> wave;
    for (int i = 0; i < 2048; ++i)
    {
        const double a = 2.0 * juce::MathConstants<double>::pi * i / 2048.0;
        wave.add (0.4 * std::sin (a) + 0.2 * std::cos (3.0 * a));
    }
    double peak = 0.0;
    for (double v : wave)
        peak = std::max (peak, std::abs (v));

    auto table = std::make_unique<BandLimitedWavetable>();
    table->build (wave, true);
    for (int note : { 0, 64, 127 })
    {
        const auto t = table->copyNoteTable (note);
        for (int j : { 0, 1, 700, 2047 })
            EXPECT_NEAR (t[j], 0.999 * wave[(j + 1) % 2048] / peak, 1e-4) << note << " " << j;
    }
}
