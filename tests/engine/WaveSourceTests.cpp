/*
 * Exercises the per-oscillator sound source one sample at a time: each render call fills a left
 * and right value from an OscillatorState and advances that state's phases, FM increment or sample
 * positions. Wave, source kind, rate and quality choices are only recorded by their setters and
 * reach the rendering sets once takeChoices runs, so the tests call it after each change. The
 * cases cover the FM modulator's pitch and phase push, unison panning by width, noise left out of
 * unison, sample zones read at a pitch ratio, and the previews of each source kind.
 */
#include "engine/WaveSource.h"
#include "tests/engine/Sf2TestWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Equal temperament with note 69 at 440 Hz, so note 60 gives about 261.63 Hz and note 81 gives 880
// Hz.
double hzOfNote (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// Carrier and FM increments start equal, in cycles per sample (note 60 at 44100 is about
// 0.005932), so a test can compare fmIncrement after a render against the carrier's pitch.
OscillatorState noteState (double note, double sampleRate = 44100.0)
{
    OscillatorState s;
    s.increment = s.fmIncrement = hzOfNote (note) / sampleRate;
    s.phase = 0.1;
    return s;
}

// Builds a linked stereo pair of eight-sample waves, the left rising and the right falling, each
// naming the other as its link. The file lands in the home directory, and the source kind is
// switched and taken before loading.
void loadTestInstrument (WaveSource& layer)
{
    sf2test::Sample left;
    left.data = { 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000 };
    left.type = 4;
    left.link = 1;
    sf2test::Sample right = left;
    right.data = { -8000, -7000, -6000, -5000, -4000, -3000, -2000, -1000 };
    right.type = 2;
    right.link = 0;
    sf2test::Bank bank;
    bank.samples = { left, right };
    const auto bytes = sf2test::write (bank);
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("pair.ks2");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    layer.setSourceKind (WaveSource::sampleInstrumentKind);
    layer.takeChoices();
    ASSERT_TRUE (layer.loadSampleInstrument (file.getFullPathName()));
}
} // namespace

TEST (WaveSource, FmModesSetTheModulatorPitch)
{
    auto layer = std::make_unique<WaveSource>();
    layer->modulatorSet.gain = 0.5;

    struct Case { int mode; float rate; double semitones; };
    const Case cases[] = {
        { 1, 0.0f, 0 }, { 1, 0.3f, 19 }, { 1, 0.5f, 24 }, { 1, 0.95f, 45 }, { 1, 1.0f, 48 },
        { 2, 0.5f, 6 }, { 3, 0.4f, 0 }, { 3, 0.6f, 12 }, { 3, 1.0f, 24 },
    };
    // One render per case must leave fmIncrement at the pitch of note 60 plus the case's
    // semitones. For example, mode 1 at rate 0.5 asks for note 84, four times the carrier's
    // increment.
    for (const auto& c : cases)
    {
        layer->fmMode = c.mode;
        layer->fmRate = c.rate;
        auto state = noteState (60);
        double l = 0.0, r = 0.0;
        layer->render (state, l, r, true);
        EXPECT_NEAR (state.fmIncrement / (hzOfNote (60 + c.semitones) / 44100.0), 1.0, 1e-4) << c.mode << " " << c.rate;
    }

    // Modes 0 and 5 keep the carrier's increment. Mode 4 scales it by the rate itself, so 0.25
    // gives a quarter.
    for (int mode : { 0, 4, 5 })
    {
        layer->fmMode = mode;
        layer->fmRate = 0.25f;
        auto state = noteState (60);
        const double carrier = state.fmIncrement;
        double l = 0.0, r = 0.0;
        layer->render (state, l, r, true);
        EXPECT_NEAR (state.fmIncrement, mode == 4 ? carrier * 0.25 : carrier, 1e-12) << mode;
    }
}

TEST (WaveSource, FmOffsetsThePhaseByAFifthOfModulatorTimesAmount)
{
    auto layer = std::make_unique<WaveSource>();
    layer->modulatorSet.gain = 0.5;          // the FM amount, also the modulator's output gain
    layer->modulatorSet.selectedTable = 3;   // square: +1 in the first half
    layer->carrierSet.selectedTable = 6;     // silent carrier, only the phase matters
    auto state = noteState (60);
    state.fmPhase = 0.25;
    const double before = state.phase;
    double l = 0.0, r = 0.0;
    layer->render (state, l, r, true);
    // The extra phase step is 0.2 times the modulator's output (+1 from the square, times gain
    // 0.5) times the amount 0.5, which is 0.05.
    EXPECT_NEAR (state.phase - before - state.increment, 0.2 * 0.5 * 0.5, 1e-6);
    // The first sample position moves by ten times that 0.05 phase offset.
    EXPECT_NEAR (state.samplePositions[0], 10.0 * 0.05, 1e-5);
}

TEST (WaveSource, FmAmountZeroLeavesTheCarrierAlone)
{
    auto fm = std::make_unique<WaveSource>();
    auto plain = std::make_unique<WaveSource>();
    fm->fmMode = 1;
    fm->fmRate = 0.7f;
    for (auto* layer : { fm.get(), plain.get() })
    {
        layer->selectWave (WavetableSet::saw);
        layer->takeChoices();
    }

    // Both layers start from identical states, and the FM layer's mode and rate are set while its
    // modulator gain stays at the default. So every left sample and the final phases must match
    // exactly.
    auto a = noteState (57), b = noteState (57);
    for (int i = 0; i < 500; ++i)
    {
        double la = 0.0, ra = 0.0, lb = 0.0, rb = 0.0;
        fm->render (a, la, ra, true);
        plain->render (b, lb, rb, true);
        ASSERT_EQ (la, lb);
    }
    EXPECT_EQ (a.phase, b.phase);
    EXPECT_EQ (a.fmIncrement, b.fmIncrement);
}

TEST (WaveSource, UnisonWidthSpreadsEvenVoicesLeftAndOddVoicesRight)
{
    auto layer = std::make_unique<WaveSource>();
    layer->selectWave (WavetableSet::sine);
    layer->takeChoices();
    OscillatorState state = noteState (60);
    state.unisonCount = 7;
    double expectedEach[7];
    for (int i = 0; i < 7; ++i)
    {
        state.unisonPhases[i] = 0.05f + 0.13f * static_cast<float> (i);
        // Each voice's expected level is the sine table read at its phase times 2048, scaled by
        // 0.8.
        expectedEach[i] = layer->carrierSet.rawTables[0][static_cast<int> (state.unisonPhases[i] * 2048.0)] * 0.8;
    }

    struct Case { float width; double leftEven, leftOdd, rightEven, rightOdd; };
    // At width 0 every voice sits at 0.8 on both sides. At width 1 the even voices go fully left
    // at 1.6 and the odd voices fully right, so each voice's sum across the two channels stays
    // 1.6.
    for (const auto& c : { Case { 0.0f, 0.8, 0.8, 0.8, 0.8 }, Case { 1.0f, 1.6, 0.0, 0.0, 1.6 } })
    {
        state.unisonWidth = c.width;
        double left = 0.0, right = 0.0, expectedLeft = 0.0, expectedRight = 0.0;
        layer->renderUnison (state, left, right);
        for (int i = 0; i < 7; ++i)
        {
            expectedLeft += expectedEach[i] * (i % 2 == 0 ? c.leftEven : c.leftOdd);
            expectedRight += expectedEach[i] * (i % 2 == 0 ? c.rightEven : c.rightOdd);
        }
        EXPECT_NEAR (left, expectedLeft, 1e-9) << c.width;
        EXPECT_NEAR (right, expectedRight, 1e-9) << c.width;
    }
}

TEST (WaveSource, CustomWavetableAndSampleUnisonFollowTheWidth)
{
    auto layer = std::make_unique<WaveSource>();
    juce::Array<double> flat;
    flat.insertMultiple (0, 0.5, 2048);
    layer->setSourceKind (WaveSource::customWavetable);
    layer->takeChoices();
    layer->loadWavetable (flat, false);

    OscillatorState state = noteState (60);
    state.unisonCount = 3;
    state.unisonWidth = 1.0f;
    double left = 0.0, right = 0.0;
    layer->renderUnison (state, left, right);
    // The flat 0.5 table gives 0.4 per voice, and full width doubles it on one side. Voices 0 and
    // 2 make 2 × 0.5 × 0.8 × 1.6 on the left.
    EXPECT_NEAR (left, 2 * 0.5 * 0.8 * 2 * 0.8, 1e-6);  // voices 0 and 2
    EXPECT_NEAR (right, 0.5 * 0.8 * 2 * 0.8, 1e-6);     // voice 1

    loadTestInstrument (*layer);
    layer->sampleInstrument.interpolation = 0;
    state.unisonCount = 2;
    state.unisonWidth = 0.0f;
    // With interpolation 0, position 2.0 reads index 2: 3000 on the left and −6000 on the right,
    // over 8000. Each of the two voices adds that value times 0.8 × 0.8.
    state.unisonSamplePositions[0][0] = state.unisonSamplePositions[0][1] = 2.0;
    state.unisonSamplePositions[1][0] = state.unisonSamplePositions[1][1] = 2.0;
    left = right = 0.0;
    layer->renderUnison (state, left, right);
    EXPECT_NEAR (left, 2 * 3000.0 / 8000.0 * 0.8 * 0.8, 1e-6);
    EXPECT_NEAR (right, 2 * -6000.0 / 8000.0 * 0.8 * 0.8, 1e-6);
}

TEST (WaveSource, NoiseSoundsAloneButNotInUnison)
{
    auto layer = std::make_unique<WaveSource>();
    layer->selectWave (WavetableSet::noise);
    layer->takeChoices();
    OscillatorState state = noteState (60);
    state.unisonCount = 7;
    double energy = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        double l = 0.0, r = 0.0;
        layer->render (state, l, r, true);
        energy += l * l;
        double ul = 0.0, ur = 0.0;
        layer->renderUnison (state, ul, ur);
        // Unison must add exactly nothing for noise, while the plain render of the same state
        // accumulates energy above 1 over 1000 samples.
        ASSERT_EQ (ul, 0.0);
        ASSERT_EQ (ur, 0.0);
    }
    EXPECT_GT (energy, 1.0);
}

TEST (WaveSource, SetRateLimitsToTheSampleRate)
{
    auto layer = std::make_unique<WaveSource>();
    struct Case { double ms, hz; };
    // The rate in hertz is 1000 over the milliseconds, so 500 ms gives 2 Hz. Times of 0 or 0.01 ms
    // stop at the sample rate, 44100, and a negative time gives 0.
    for (const auto& c : { Case { 0.0, 44100.0 }, Case { -5.0, 0.0 }, Case { 500.0, 2.0 }, Case { 0.01, 44100.0 } })
    {
        layer->setRate (c.ms);
        layer->takeChoices();
        EXPECT_NEAR (layer->carrierSet.rateHz, c.hz, 1e-9) << c.ms;
    }
}

TEST (WaveSource, PreviewOfEachSourceKind)
{
    auto layer = std::make_unique<WaveSource>();
    juce::Array<double> out;

    // With no instrument loaded the preview is 2048 zeros. After loading it becomes the eight
    // frames, scaled so the last (8000) reads 1.0.
    layer->setSourceKind (WaveSource::sampleInstrumentKind);
    layer->takeChoices();
    layer->renderPreview (out);
    ASSERT_EQ (out.size(), 2048);
    for (double v : out)
        ASSERT_EQ (v, 0.0);

    loadTestInstrument (*layer);
    layer->renderPreview (out);
    ASSERT_EQ (out.size(), 8);
    EXPECT_NEAR (out[7], 1.0, 1e-6);

    layer->setSourceKind (WaveSource::basicWave);
    EXPECT_FALSE (layer->sampleInstrument.isLoaded()); // switching the source empties the instrument
    layer->selectWave (WavetableSet::sine);
    layer->takeChoices();
    layer->renderPreview (out);
    ASSERT_EQ (out.size(), 2048);
    // A quarter of the way through the 2048-point sine, at 512, is its peak of 0.8, and three
    // quarters, at 1536, is its trough.
    EXPECT_NEAR (out[512], 0.8, 1e-3);
    EXPECT_NEAR (out[1536], -0.8, 1e-3);
}

TEST (WaveSource, SampleSourcePlaysTheZoneAtItsPitchRatio)
{
    auto layer = std::make_unique<WaveSource>();
    loadTestInstrument (*layer);
    layer->setUnisonGain (1.0);
    layer->sampleInstrument.interpolation = 1;
    OscillatorState state;
    state.zoneIndex = layer->sampleInstrument.findZone (60, 1.0f);
    state.pitchRatio = 2.0;
    // A pitch ratio of 2 skips every other frame, reading 1000, 3000, 5000 and 7000. Then 0 comes
    // past the eighth frame, since this instrument has no loop.
    const double expected[] = { 1000, 3000, 5000, 7000, 0 };
    for (double e : expected)
    {
        double l = 0.0, r = 0.0;
        layer->render (state, l, r, true);
        EXPECT_NEAR (l, e / 8000.0, 1e-6);
    }
}

TEST (WaveSource, RetriggerOffersDisplayTablesAndReadsRawWaves)
{
    auto layer = std::make_unique<WaveSource>();
    // Display tables exist only after retrigger. Index 2 then matches the 2048-point saw, while
    // index 7 stays empty.
    EXPECT_TRUE (layer->copyBasicTable (2).isEmpty());
    layer->retrigger();
    EXPECT_TRUE (layer->rawTableMode);
    EXPECT_EQ (layer->copyBasicTable (2), makeSawTable (2048));
    EXPECT_TRUE (layer->copyBasicTable (7).isEmpty());

    // Raw mode reads the unfiltered saw: its edge at phase 0 is a full-scale jump.
    layer->selectWave (WavetableSet::saw);
    layer->takeChoices();
    OscillatorState state = noteState (100);
    // Half a table step past the edge, the raw saw is still near full scale, 0.8 × (1 − 0.5/1024),
    // with no band-limited smoothing of the jump.
    state.phase = 0.5 / 2048.0;
    double l = 0.0, r = 0.0;
    layer->render (state, l, r, true);
    EXPECT_NEAR (l, 0.8 * (1.0 - 0.5 / 1024.0), 1e-6);
}

TEST (WaveSource, EmptyWaveKeepsTheLoadedTable)
{
    auto layer = std::make_unique<WaveSource>();
    juce::Array<double> flat;
    flat.insertMultiple (0, 0.25, 2048);
    layer->loadWavetable (flat, false);
    // Loading an empty array must keep the flat 0.25 table rather than clear it.
    layer->loadWavetable ({}, false);
    EXPECT_EQ (layer->wavetable.copyNoteTable (60)[100], 0.25);
}

TEST (WaveSource, QualityReachesTheOscillatorTablesAndTheInstrument)
{
    auto layer = std::make_unique<WaveSource>();
    // applyQuality records both values in the choices at once. The oscillator quality reaches the
    // carrier and the wavetable only on takeChoices, and the ROM quality becomes the instrument's
    // interpolation.
    layer->applyQuality (2, 0);
    EXPECT_EQ (layer->chosen().oscQuality, 2);
    EXPECT_EQ (layer->chosen().romQuality, 0);
    EXPECT_EQ (layer->carrierSet.quality, 1) << "the render's settings change only when it takes them";
    layer->takeChoices();
    EXPECT_EQ (layer->carrierSet.quality, 2);
    EXPECT_EQ (layer->wavetable.quality, 2);
    EXPECT_EQ (layer->sampleInstrument.interpolation, 0);
    EXPECT_EQ (layer->modulatorSet.quality, 1); // the FM modulator keeps its own
}

TEST (WaveSource, CustomWavePhaseZeroReadsTheFirstSample)
{
    auto layer = std::make_unique<WaveSource>();
    juce::Array<double> ramp;
    for (int i = 0; i < 2048; ++i)
        ramp.add (i == 0 ? 0.5 : -0.25);
    layer->setSourceKind (WaveSource::customWavetable);
    layer->takeChoices();
    layer->loadWavetable (ramp, false);
    layer->wavetable.gain = 1.0;
    // Both quality settings must return the first sample, 0.5, exactly, without blending in the
    // −0.25 neighbours.
    for (int quality : { 0, 1 })
    {
        layer->wavetable.quality = quality;
        OscillatorState state = noteState (60);
        state.phase = 0.0; // wraps to exactly 1.0
        double l = 0.0, r = 0.0;
        layer->render (state, l, r, true);
        EXPECT_EQ (l, 0.5) << quality;
    }
}
