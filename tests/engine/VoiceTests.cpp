#include "tests/engine/VoiceTestRig.h"
#include "engine/PitchTables.h"
#include "engine/ModMatrix.h"
#include "tests/engine/Sf2TestWriter.h"

namespace
{
    // The detune table as a note start fills it.
    juce::Array<float> detuneRatios (int mode, int count)
    {
        float ratios[KesVoice::maxUnison];
        const int n = fillUnisonDetuneRatios (mode, count, ratios);
        return juce::Array<float> (ratios, n);
    }
}

TEST (VoiceUnison, DetuneTableLengths)
{
    struct Case { int mode, count, length; };
    const Case cases[] = {
        { 0, 2, 2 }, { 1, 2, 2 }, { 2, 2, 2 },
        { 0, 4, 4 }, { 1, 4, 4 }, { 2, 4, 6 },
        { 0, 6, 6 }, { 0, 7, 6 }, { 1, 7, 6 }, { 2, 7, 8 },
        { 0, 9, 8 }, { 1, 9, 8 }, { 2, 9, 10 },
        { 0, 12, 12 }, { 1, 12, 12 }, { 2, 12, 14 },
    };

    for (auto c : cases)
        EXPECT_EQ (detuneRatios (c.mode, c.count).size(), c.length) << c.mode << " " << c.count;
}

TEST (VoiceUnison, DetuneTableValues)
{
    const auto two = detuneRatios (0, 2);
    EXPECT_FLOAT_EQ (two[0], (float) std::pow (2.0, -1.0 / 6.0));
    EXPECT_FLOAT_EQ (two[1], (float) std::pow (2.0, 1.0 / 6.0));

    const auto tight = detuneRatios (1, 4);
    EXPECT_FLOAT_EQ (tight[1], (float) std::pow (2.0, -0.025));

    const auto hyper = detuneRatios (2, 12);
    EXPECT_FLOAT_EQ (hyper[0], (float) std::pow (2.0, -1.0 / 3.0));
    EXPECT_FLOAT_EQ (hyper[13], (float) std::pow (2.0, 1.0 / 3.0));
}

TEST (VoiceUnison, CountsAndModesWithoutATableGiveRatioZero)
{
    struct Case { int mode, count; };
    for (auto c : { Case { 0, 3 }, Case { 0, 5 }, Case { 0, 8 }, Case { 0, 10 }, Case { 0, 11 }, Case { 3, 7 }, Case { 10, 12 } })
    {
        const auto table = detuneRatios (c.mode, c.count);
        ASSERT_EQ (table.size(), 1);
        EXPECT_EQ (table[0], 0.0f);
    }
}

TEST (VoiceGlide, HalfGlideAt48kMovesAConstantStepAndLandsOnTheTarget)
{
    VoiceTestRig rig (48000.0);
    rig.set (ParamId::GLIDE, 0.5f);
    rig.synth().voiceContext.refresh(); // the voices read GLIDE as a block start leaves it
    auto& v = rig.voice (0);
    v.glideTo (81, 69); // 440 Hz -> 880 Hz

    const double expectedStep = 440.0 / 48000.0;
    double note = v.advanceGlide();
    EXPECT_NEAR (v.glideStepHz, expectedStep, 1e-6);
    EXPECT_NEAR (note, 69.0, 1e-3);

    int samples = 1;
    bool sawHalfway = false;

    while (v.glideCurrentHz != v.glideTargetHz && samples < 60000)
    {
        note = v.advanceGlide();
        ++samples;

        if (! sawHalfway && v.glideCurrentHz >= 660.0f)
        {
            EXPECT_NEAR (note, 75.0, 0.01);
            sawHalfway = true;
        }
    }

    EXPECT_TRUE (sawHalfway);
    EXPECT_NEAR (samples, 48000, 100);
    EXPECT_EQ (v.glideCurrentHz, v.glideTargetHz);
    EXPECT_EQ (v.advanceGlide(), 81.0); // landed: the target note, also for a modulated glide

    // A glide from a note to itself never starts.
    v.glideTo (69, 69);
    EXPECT_EQ (v.advanceGlide(), 0.0);
}

// A very short glide takes steps larger than the last gap; it must land on the target rather
// than swing around it.
TEST (VoiceGlide, ShortGlideDoesNotTrill)
{
    VoiceTestRig rig (48000.0);
    rig.set (ParamId::GLIDE, 0.001f);
    auto& v = rig.voice (0);
    v.glideTo (81, 69);

    float previous = v.glideCurrentHz;
    for (int i = 0; i < 1000; ++i)
    {
        v.advanceGlide();
        EXPECT_GE (v.glideCurrentHz, previous);
        EXPECT_LE (v.glideCurrentHz, v.glideTargetHz);
        previous = v.glideCurrentHz;
    }

    EXPECT_EQ (v.glideCurrentHz, v.glideTargetHz);
}

// With GLIDE on, every new note glides from the last released note, in poly mode too; the first
// one after loading from note 0.
TEST (VoiceGlide, NoteStartGlidesFromTheLastReleasedNote)
{
    VoiceTestRig rig;
    rig.set (ParamId::GLIDE, 0.1f);
    rig.synth().noteOn (1, 60, 1.0f);
    EXPECT_EQ (rig.voice (0).glideFromNote, 0.0f);
    EXPECT_EQ (rig.voice (0).glideToNote, 60.0f);

    rig.synth().noteOff (1, 60, 0.0f, true);
    rig.synth().noteOn (1, 64, 1.0f);
    EXPECT_EQ (rig.voice (1).glideFromNote, 60.0f);
    EXPECT_EQ (rig.voice (1).glideToNote, 64.0f);
}

TEST (VoicePitch, PhaseIncrementClampsToTenHertzAndHalfTheRate)
{
    struct Case { double rate; int note; float semitones; double expectedHz; };
    const Case cases[] = {
        { 48000.0, 69, 0.0f, 440.0 },
        { 48000.0, 69, 12.0f, 880.0 },
        { 48000.0, 0, -36.0f, 10.0 },     // below 10 Hz
        { 22050.0, 127, 36.0f, 11025.0 }, // above half the rate
        { 22050.0, 0, 0.0f, 10.0 },       // note 0 is 8.18 Hz
    };

    for (auto c : cases)
    {
        VoiceTestRig rig (c.rate);
        const float inc = rig.processor->getPhaseIncrement (0.0f, 0.0f, c.note, c.semitones, 0.0f, 0, false, -1);
        EXPECT_NEAR (inc * c.rate, c.expectedHz, c.expectedHz * 1e-3) << c.note << " " << c.semitones;
    }
}

TEST (VoicePitch, GlideNoteReplacesTheNote)
{
    VoiceTestRig rig (48000.0);
    const float inc = rig.processor->getPhaseIncrement (0.0f, 81.0f, 69, 0.0f, 0.0f, 0, false, -1);
    EXPECT_NEAR (inc * 48000.0, 880.0, 1.0);
}

TEST (VoiceRender, Note69SoundsAt440Hz)
{
    VoiceTestRig rig (48000.0);
    rig.oneSine();
    const auto out = rig.playNote (69, 48000);
    EXPECT_NEAR (measuredFrequency (out, 0, 4800, 48000.0), 440.0, 0.5);
    EXPECT_NEAR (measuredFrequency (out, 1, 4800, 48000.0), 440.0, 0.5);
}

// UNIVOICES 8 has no table: one unison voice at ratio 0, i.e. at inc x (1 - detune). With UNIMIX 1
// and full presence only that voice sounds; with UNIMIX 0 only the plain oscillator.
TEST (VoiceRender, DetuneAndMixPresence)
{
    struct Case { float detune, mix; double expectedHz; };
    for (auto c : { Case { 0.0f, 1.0f, 440.0 }, Case { 0.5f, 1.0f, 220.0 }, Case { 0.5f, 0.0f, 440.0 } })
    {
        VoiceTestRig rig (48000.0);
        rig.oneSine();
        rig.set (ParamId::osc (0, ParamId::UnisonVoices), 8.0f);
        rig.set (ParamId::osc (0, ParamId::OscDetune), c.detune);
        rig.set (ParamId::osc (0, ParamId::UnisonMix), c.mix);
        const auto out = rig.playNote (69, 24000);
        EXPECT_NEAR (measuredFrequency (out, 0, 4800, 48000.0), c.expectedHz, 1.0) << c.detune << " " << c.mix;
    }
}

TEST (VoiceRender, OscillatorPanHalfHalvesTheLeftChannel)
{
    VoiceTestRig centre, panned;
    centre.oneSine();
    panned.oneSine();
    panned.set (ParamId::osc (0, ParamId::OscPan), 0.5f);

    const auto a = centre.playNote (69, 9600);
    const auto b = panned.playNote (69, 9600);

    // After the 10 ms pan ramp
    EXPECT_NEAR (peakOf (b, 0, 4800, 9600), 0.5 * peakOf (a, 0, 4800, 9600), 1e-3);
    EXPECT_NEAR (peakOf (b, 1, 4800, 9600), peakOf (a, 1, 4800, 9600), 1e-4);
}

TEST (VoiceRender, MainAmpAndMainPan)
{
    struct Case { float amp, pan; double left, right; };
    for (auto c : { Case { 0.5f, 0.0f, 0.5, 0.5 }, Case { 1.0f, 0.5f, 0.5, 1.0 }, Case { 1.0f, -0.5f, 1.0, 0.5 } })
    {
        VoiceTestRig reference, rig;
        reference.oneSine();
        rig.oneSine();
        rig.set (ParamId::MAINAMP, c.amp);
        rig.set (ParamId::MAINPAN, c.pan);

        const auto a = reference.playNote (69, 9600);
        const auto b = rig.playNote (69, 9600);
        EXPECT_NEAR (peakOf (b, 0, 4800, 9600), c.left * peakOf (a, 0, 4800, 9600), 1e-3);
        EXPECT_NEAR (peakOf (b, 1, 4800, 9600), c.right * peakOf (a, 1, 4800, 9600), 1e-3);
    }
}

// Full velocity, ADSRAmt 1, MAINAMP 1: the factor after the filter is at most 0.5.
TEST (VoiceRender, FullNoteLevelIsHalf)
{
    VoiceTestRig rig;
    rig.oneSine();
    const auto out = rig.playNote (69, 9600);
    const double peak = peakOf (out, 0, 4800, 9600);
    EXPECT_GT (peak, 0.1);
    EXPECT_LE (peak, 0.5 + 1e-3);
}

// Attack times in milliseconds mean milliseconds at the host rate: the amp envelope leaves its
// attack after ADSRAttack and its decay after ADSRDecay.
TEST (VoiceRender, EnvelopeTimesAtTheHostRate)
{
    struct Case { double rate; float attackMs, decayMs; };
    for (auto c : { Case { 48000.0, 100.0f, 200.0f }, Case { 44100.0, 50.0f, 100.0f } })
    {
        VoiceTestRig rig (c.rate);
        ASSERT_TRUE (rig.processor->rebuildVoices (0, 8)); // voices rebuilt after preparation
        rig.oneSine();
        rig.set (ParamId::ADSRAttack, c.attackMs);
        rig.set (ParamId::ADSRDecay, c.decayMs);
        rig.set (ParamId::ADSRSustain, 0.5f);
        rig.synth().noteOn (1, 69, 1.0f);

        auto& v = rig.voice (0);
        int attackEnd = -1, decayEnd = -1;
        juce::AudioBuffer<float> one (2, 1);
        juce::MidiBuffer none;

        for (int i = 0; i < (int) c.rate && decayEnd < 0; ++i)
        {
            rig.synth().renderNextBlock (one, none, 0, 1);
            if (attackEnd < 0 && v.ampState.stage == 2) attackEnd = i + 1;
            if (decayEnd < 0 && v.ampState.stage == 3)  decayEnd = i + 1;
        }

        const double attackSamples = c.attackMs * 0.001 * c.rate, decaySamples = c.decayMs * 0.001 * c.rate;
        EXPECT_NEAR (attackEnd, attackSamples, attackSamples * 0.005 + 2.0);
        EXPECT_NEAR (decayEnd - attackEnd, decaySamples, decaySamples * 0.005 + 2.0);
    }
}

TEST (VoiceRender, StopRequestAddsNothingAndFreesTheVoice)
{
    VoiceTestRig rig;
    rig.oneSine();
    rig.synth().noteOn (1, 69, 1.0f);
    rig.renderSynth (256);
    rig.voice (0).stopRequest = true;

    const auto out = rig.renderSynth (256);
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
    EXPECT_FALSE (rig.voice (0).sounding.load());
    EXPECT_FALSE (rig.voice (0).isVoiceActive());
}

TEST (VoiceRender, AllOscillatorsOffStillEndsTheNote)
{
    VoiceTestRig rig;
    rig.set (ParamId::ADSRRelease, 10.0f);
    rig.synth().noteOn (1, 69, 1.0f);
    EXPECT_EQ (rig.renderSynth (480).getMagnitude (0, 480), 0.0f);
    rig.synth().noteOff (1, 69, 0.0f, true);
    rig.renderSynth (4800);
    EXPECT_FALSE (rig.voice (0).isVoiceActive());
    EXPECT_FALSE (rig.voice (0).sounding.load());
}

// A mono buffer gets the left channel and nothing is written beyond it.
TEST (VoiceRender, WritesOnlyTheChannelsTheBufferHas)
{
    VoiceTestRig rig;
    rig.oneSine();
    rig.synth().noteOn (1, 69, 1.0f);
    const auto mono = rig.renderSynth (2400, 1);
    EXPECT_EQ (mono.getNumChannels(), 1);
    EXPECT_GT (mono.getMagnitude (0, 0, 2400), 0.1f);
}

// Velocity routed to the oscillator's low and high EQ: after the 10 ms ramp both shelves of each
// kind sit at the modulated position.
TEST (VoiceRender, ModulatedEqRedesignsTheShelves)
{
    struct Case { double lowAmount, highAmount; float low, high; };
    const float lowEq = 0.2f, highEq = 0.8f;
    for (auto c : { Case { -0.5, 0.25, ModMatrix::uni (lowEq, -0.5), ModMatrix::uni (highEq, 0.25) },
                    Case { 0.5, -0.5, ModMatrix::uni (lowEq, 0.5), ModMatrix::uni (highEq, -0.5) } })
    {
        VoiceTestRig rig (48000.0);
        rig.oneSine();
        rig.set (ParamId::osc (0, ParamId::OscLowEq), lowEq);
        rig.set (ParamId::osc (0, ParamId::OscHiEq), highEq);
        rig.processor->modMatrix.routes[0] = { ModDestId::oscEqLow, ModSourceId::velocity, c.lowAmount };
        rig.processor->modMatrix.routes[1] = { ModDestId::oscEqHigh, ModSourceId::velocity, c.highAmount };

        rig.synth().noteOn (1, 60, 1.0f);
        rig.renderSynth (2048);

        auto& v = rig.voice (0);
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& lowShelf = v.oscillatorShelves[channel * 4];
            const auto& highShelf = v.oscillatorShelves[8 + channel * 4];
            EXPECT_DOUBLE_EQ (lowShelf.gainDb, -60.0 * (double) c.low) << c.lowAmount;
            EXPECT_DOUBLE_EQ (lowShelf.frequency, ((double) c.low * 17980.0 + 20.0) / 48000.0);
            EXPECT_DOUBLE_EQ (highShelf.gainDb, 60.0 * (double) c.high - 60.0) << c.highAmount;
            EXPECT_DOUBLE_EQ (highShelf.frequency, ((double) c.high * 17980.0 + 20.0) / 48000.0);
        }
    }
}

// ADSRAmt 0: silent but held until the release begins, then ended at the first released sample.
TEST (VoiceRender, ZeroAmpAmountIsSilentAndEndsAtTheFirstReleasedSample)
{
    VoiceTestRig rig;
    rig.oneSine();
    rig.set (ParamId::ADSRAmt, 0.0f);
    rig.synth().noteOn (1, 60, 1.0f);

    const auto held = rig.renderSynth (4800);
    EXPECT_EQ (peakOf (held, 0, 0, 4800), 0.0);
    EXPECT_TRUE (rig.voice (0).sounding.load());

    rig.synth().noteOff (1, 60, 0.0f, true);
    rig.renderSynth (1);
    EXPECT_FALSE (rig.voice (0).sounding.load());
    EXPECT_EQ (rig.synth().getNumActiveVoices(), 0);
}

// The cutoff is clamped after the filter envelope is added: 18000 Hz stays 18000 Hz.
TEST (VoiceRender, CutoffStaysAtItsTopWithAPositiveFilterEnvelope)
{
    struct Case { float cutoff, envelopeAmount; double expected; };
    for (auto c : { Case { 18000.0f, 1.0f, 18000.0 }, Case { 18000.0f, 0.0f, 18000.0 } })
    {
        VoiceTestRig rig;
        rig.oneSine();
        rig.set (ParamId::FILCUT, c.cutoff);
        rig.set (ParamId::FADSRAmt, c.envelopeAmount);
        rig.synth().noteOn (1, 60, 1.0f);
        rig.renderSynth (4800);
        for (const auto& settings : rig.voice (0).filterSettings)
            EXPECT_DOUBLE_EQ (settings.cutoff, c.expected) << c.envelopeAmount;
    }
}

// Positions beyond the block's LFO values read 0: a full-depth LFO1 route to main amp leaves a
// block longer than the LFO array sounding as if the LFO were absent there.
TEST (VoiceRender, LfoBeyondItsArrayReadsZero)
{
    VoiceTestRig plain, routed;
    for (auto* rig : { &plain, &routed })
    {
        rig->oneSine();
        rig->synth().noteOn (1, 69, 1.0f);
    }
    routed.processor->modMatrix.routes[0] = { ModDestId::ampGain, ModSourceId::lfo1, 1.0 };
    routed.processor->lfo1Values.clearQuick();

    const auto a = plain.renderSynth (VoiceTestRig::blockSize);
    const auto b = routed.renderSynth (VoiceTestRig::blockSize);
    for (int i = 0; i < VoiceTestRig::blockSize; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

// Unison on a sample source wraps its voices' positions at the zone's loop end although the
// instrument's loop is off.
TEST (VoiceRender, SampleUnisonWrapsAtTheLoopEndWithTheLoopOff)
{
    sf2test::Sample s;
    for (int i = 0; i < 400; ++i)
        s.data.push_back ((int16_t) ((i % 50) * 500));
    s.loopStart = 100;
    s.loopEnd = 300;
    s.rate = 48000;

    VoiceTestRig rig;
    rig.oneSine();
    rig.set (ParamId::osc (0, ParamId::OscDetune), 0.5f);
    rig.set (ParamId::osc (0, ParamId::UnisonVoices), 2.0f);

    auto& layer = rig.processor->oscillatorLayers[0];
    const auto bytes = sf2test::write (sf2test::Bank { { s } });
    ASSERT_TRUE (layer.sampleInstrument.loadFromMemory (bytes.data(), bytes.size(), "loop.ks2"));
    ASSERT_FALSE (layer.sampleInstrument.isLoopEnabled());
    layer.sourceKind = WaveSource::sampleInstrumentKind;

    rig.synth().noteOn (1, 60, 1.0f);
    rig.renderSynth (4800); // about 4800 samples of travel, far beyond the 400-sample zone

    const auto zone = layer.sampleInstrument.getZone (rig.voice (0).oscillatorStates[0].zoneIndex);
    for (int j = 0; j < 2; ++j)
    {
        const double left = rig.voice (0).unisonLeftPositions[0][j];
        const double right = rig.voice (0).unisonRightPositions[0][j];
        EXPECT_GE (left, zone.loopStartLeft) << j;
        EXPECT_LT (left, zone.loopEndLeft) << j;
        EXPECT_GE (right, zone.loopStartRight) << j;
        EXPECT_LT (right, zone.loopEndRight) << j;
    }
}
