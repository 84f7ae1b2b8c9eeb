#include "engine/WaveSource.h"
#include "tests/engine/Sf2TestWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

// The voice's unison path (WaveSource::renderUnisonVoices) against the plain algorithm: the
// voice advances each phase, hands a working copy of its state holding the phases in single
// precision to renderUnison and keeps only the copy's FM caches. Both must agree bit for bit.
namespace
{
constexpr int maxVoices = OscillatorState::maxUnisonVoices;

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

OscillatorState noteState (double note)
{
    OscillatorState s;
    s.increment = s.fmIncrement = 440.0 * std::pow (2.0, (note - 69.0) / 12.0) / 44100.0;
    s.phase = 0.3;
    return s;
}

void loadInstrument (WaveSource& layer)
{
    sf2test::Sample s;
    for (int i = 0; i < 400; ++i)
        s.data.push_back (static_cast<int16_t> (12000.0 * std::sin (i * 0.21) + 3000.0 * std::sin (i * 0.05)));
    s.loopStart = 40;
    s.loopEnd = 380;
    sf2test::Bank bank;
    bank.samples = { s };
    bank.generators = { { 54, 1 } };
    const auto bytes = sf2test::write (bank);
    layer.setSourceKind (WaveSource::sampleInstrumentKind);
    layer.takeChoices();
    ASSERT_TRUE (layer.sampleInstrument.loadFromMemory (bytes.data(), bytes.size(), "unison"));
}

struct Case
{
    const char* name;
    int kind;         // WaveSource source kind
    int table;        // carrier table for basic waves
    int count;
    float width;
    double fmAmount;
    int fmMode;
};

std::unique_ptr<WaveSource> makeLayer (const Case& c)
{
    auto layer = std::make_unique<WaveSource>();
    if (c.kind == WaveSource::sampleInstrumentKind)
    {
        loadInstrument (*layer);
    }
    else if (c.kind == WaveSource::customWavetable)
    {
        juce::Array<double> wave;
        for (int i = 0; i < 2048; ++i)
            wave.add (std::sin (2.0 * juce::MathConstants<double>::pi * i / 2048.0) + 0.4 * std::sin (10.0 * juce::MathConstants<double>::pi * i / 2048.0));
        layer->setSourceKind (WaveSource::customWavetable);
        layer->takeChoices();
        layer->loadWavetable (wave, true);
    }
    else
    {
        layer->selectWave (c.table);
        layer->takeChoices();
    }
    layer->carrierSet.gain = layer->wavetable.gain = 0.7;
    layer->sampleInstrument.unisonGain = 0.7f;
    layer->modulatorSet.gain = c.fmAmount;
    layer->modulatorSet.selectedTable = WavetableSet::saw;
    layer->fmMode = c.fmMode;
    layer->fmRate = 0.45f;
    layer->sampleRate = 44100.0f;
    return layer;
}
} // namespace

TEST (UnisonVoices, VoicePathMatchesTheWorkingCopyBitForBit)
{
    const Case cases[] = {
        { "sine 14", WaveSource::basicWave, WavetableSet::sine, 14, 0.6f, 0.0, 0 },
        { "sine 7 wide", WaveSource::basicWave, WavetableSet::sine, 7, 1.0f, 0.0, 0 },
        { "sine 1", WaveSource::basicWave, WavetableSet::sine, 1, 0.3f, 0.0, 0 },
        { "sine 16 FM", WaveSource::basicWave, WavetableSet::sine, 16, 0.5f, 0.8, 1 },
        { "saw 14", WaveSource::basicWave, WavetableSet::saw, 14, 0.6f, 0.0, 0 },
        { "square 9 FM", WaveSource::basicWave, WavetableSet::square, 9, 0.2f, 0.6, 4 },
        { "triangle 8 FM", WaveSource::basicWave, WavetableSet::triangle, 8, 0.0f, 0.7, 2 },
        { "noise 6", WaveSource::basicWave, WavetableSet::noise, 6, 0.6f, 0.0, 0 },
        { "silence 5", WaveSource::basicWave, WavetableSet::silence, 5, 0.6f, 0.0, 0 },
        { "table 4", WaveSource::basicWave, 4, 4, 0.6f, 0.0, 0 },
        { "custom 14", WaveSource::customWavetable, 0, 14, 0.6f, 0.0, 0 },
        { "custom 11 FM", WaveSource::customWavetable, 0, 11, 0.9f, 0.5, 3 },
        { "sample 10", WaveSource::sampleInstrumentKind, 0, 10, 0.6f, 0.0, 0 },
        { "sample 7 FM", WaveSource::sampleInstrumentKind, 0, 7, 0.4f, 0.5, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layer = makeLayer (c);
        juce::Random random (42);

        OscillatorState reference = noteState (57), fast = reference;
        double referencePhases[maxVoices], phases[maxVoices], steps[maxVoices] {};
        double lefts[maxVoices], rights[maxVoices];
        for (int j = 0; j < maxVoices; ++j)
        {
            referencePhases[j] = phases[j] = random.nextDouble();
            lefts[j] = rights[j] = 3.0 + 7.0 * j;
            // The voice gives every voice past the count a step of 0.
            if (j < c.count)
                steps[j] = reference.increment * (0.8 + 0.03 * j);
        }
        // A step larger than a cycle's remainder, so some phases land exactly on the wrap.
        if (c.count > 2)
            steps[2] = 0.25;

        for (int n = 0; n < 300; ++n)
        {
            // What the voice renders before its unison: the main voice, which moves the FM state.
            double ml = 0.0, mr = 0.0;
            layer->render (reference, ml, mr, true);
            layer->render (fast, ml, mr, true);

            OscillatorState copy = reference;
            const bool sample = c.kind == WaveSource::sampleInstrumentKind;
            for (int j = 0; j < c.count; ++j)
            {
                if (! sample)
                {
                    double q = referencePhases[j] + steps[j];
                    if (q >= 1.0) q -= 1.0;
                    if (q <= 0.0) q += 1.0;
                    referencePhases[j] = q;
                    copy.unisonPhases[j] = static_cast<float> (q);
                }
                copy.unisonSamplePositions[j][0] = lefts[j];
                copy.unisonSamplePositions[j][1] = rights[j];
            }
            copy.unisonWidth = c.width;
            copy.unisonCount = c.count;
            double expectedLeft = 0.0, expectedRight = 0.0;
            layer->renderUnison (copy, expectedLeft, expectedRight);
            reference.fmCarrierHz = copy.fmCarrierHz;
            reference.fmCarrierNote = copy.fmCarrierNote;
            reference.fmModulatorNote = copy.fmModulatorNote;
            reference.fmModulatorIncrement = copy.fmModulatorIncrement;

            WaveSource::UnisonVoices voices;
            voices.count = c.count;
            voices.width = c.width;
            if (sample)
            {
                voices.leftPositions = lefts;
                voices.rightPositions = rights;
            }
            else
            {
                voices.phases = phases;
                voices.steps = steps;
            }
            double left = 0.0, right = 0.0;
            const double fmPhaseBefore = fast.fmPhase, fmIncrementBefore = fast.fmIncrement;
            layer->renderUnisonVoices (fast, voices, left, right);

            ASSERT_TRUE (sameBits (left, expectedLeft)) << n << ": " << left << " " << expectedLeft;
            ASSERT_TRUE (sameBits (right, expectedRight)) << n << ": " << right << " " << expectedRight;
            for (int j = 0; j < c.count; ++j)
                ASSERT_TRUE (sameBits (phases[j], referencePhases[j])) << n << " voice " << j;
            EXPECT_TRUE (sameBits (fast.fmPhase, fmPhaseBefore));
            EXPECT_TRUE (sameBits (fast.fmIncrement, fmIncrementBefore));
            ASSERT_TRUE (sameBits (fast.fmCarrierHz, reference.fmCarrierHz));
            ASSERT_TRUE (sameBits (fast.fmModulatorIncrement, reference.fmModulatorIncrement));

            // The voice's own next sample: it moves the pitch back to the carrier.
            reference.fmIncrement = fast.fmIncrement = reference.increment;
            for (int j = 0; j < c.count; ++j)
            {
                lefts[j] += 0.9;
                rights[j] += 1.1;
            }
        }
    }
}

// renderUnison on a state against the plain formulas: a basic wave's voice i reads the raw sine
// at its nearest sample (times gain), or the band-limited table of the state's note at the phase
// clamped to 0..1 (times gain x 0.8 and gain again); even voices add (f + w f) 0.8 on the left
// and (f - w f) 0.8 on the right, odd voices the other way round. The layer sums in another
// order, so the two agree to rounding. Phases outside 0..1 and not finite take the sine's wrap
// and the table's clamp.
TEST (UnisonVoices, BasicWaveUnisonFollowsThePlainFormulas)
{
    const float awkward[] = { 0.0f, 1.0f, 0.999999f, 1.37f, -0.25f, 2.5f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 0.5f, 0.123456f, 1.0e-7f, -3.0f, 0.75f };
    const int count = (int) std::size (awkward);

    for (int table : { (int) WavetableSet::sine, (int) WavetableSet::saw, (int) WavetableSet::square })
    {
        SCOPED_TRACE (table);
        auto layer = std::make_unique<WaveSource>();
        layer->selectWave (table);
        layer->takeChoices();
        layer->carrierSet.gain = 0.6;
        const double gain = layer->carrierSet.gain;

        OscillatorState state = noteState (64);
        state.unisonCount = count;
        state.unisonWidth = 0.35f;
        for (int i = 0; i < count; ++i)
            state.unisonPhases[i] = awkward[i];

        // The table readTable picks for this state, found by reading its first sample.
        OscillatorState probe = state;
        const double firstSample = layer->carrierSet.readTable (probe, 0.0f);

        double expectedLeft = 0.0, expectedRight = 0.0;
        const double w = state.unisonWidth;
        for (int i = 0; i < count; ++i)
        {
            const double p = state.unisonPhases[i];
            double f;
            if (table == WavetableSet::sine)
            {
                f = layer->carrierSet.rawTables[0][wrappedTableIndex (p * 2048.0)] * gain;
            }
            else
            {
                const double clamped = std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0;
                OscillatorState s = state;
                f = layer->carrierSet.readTable (s, (float) clamped) * gain;
            }
            const double toFirst = (f + w * f) * 0.8, toSecond = (f - w * f) * 0.8;
            expectedLeft += i % 2 == 0 ? toFirst : toSecond;
            expectedRight += i % 2 == 0 ? toSecond : toFirst;
        }

        double left = 0.0, right = 0.0;
        layer->renderUnison (state, left, right);
        EXPECT_NEAR (left, expectedLeft, 1.0e-13);
        EXPECT_NEAR (right, expectedRight, 1.0e-13);
        EXPECT_GT (std::abs (left) + std::abs (right), 0.1);
        if (table != WavetableSet::sine)
        {
            EXPECT_NE (firstSample, 0.0);
        }
    }
}

// The phases run on while the layer is disabled, and the layer adds nothing.
TEST (UnisonVoices, DisabledLayerStillAdvancesThePhases)
{
    auto layer = std::make_unique<WaveSource>();
    layer->enabled = false;
    OscillatorState state = noteState (60);
    double phases[maxVoices] {}, steps[maxVoices] {};
    for (int j = 0; j < 3; ++j)
    {
        phases[j] = 0.9;
        steps[j] = 0.05 * (j + 1);
    }
    WaveSource::UnisonVoices voices;
    voices.count = 3;
    voices.phases = phases;
    voices.steps = steps;
    double left = 0.0, right = 0.0;
    layer->renderUnisonVoices (state, voices, left, right);
    EXPECT_EQ (left, 0.0);
    EXPECT_EQ (right, 0.0);
    EXPECT_DOUBLE_EQ (phases[0], 0.95);
    EXPECT_DOUBLE_EQ (phases[1], 1.0);   // reaching exactly 1 wraps to 0 and back up to 1
    EXPECT_NEAR (phases[2], 0.05, 1e-12); // over 1: wrapped once
}
