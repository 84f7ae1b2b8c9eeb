/*
 * Tests the processor's block path and its host-facing state. The velocity curve is checked
 * through curvedVelocity and shapeHostMidi. Each processBlock test builds a fresh processor with
 * preparedProcessor or ProcessorTest::make, runs a few blocks and reads public members such as
 * synthInputEventCount, positionInfo, outputLevels and the silence counters. Those tests cover
 * host-event gating by loadState and synthSuspended, block slicing, tempo taken from a play head,
 * meters and effect-chain skipping in silence, the global LFOs and the global envelope stage
 * rates.
 */
#include "processor/HostMidi.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // A play head whose answer each test sets between blocks: a position carrying `bpm`, or no
    // position at all when `answers` is false.
    struct FixedPlayHead : juce::AudioPlayHead
    {
        // Left empty, the position carries no tempo, which the processor must treat like an
        // unanswered query.
        juce::Optional<double> bpm;
        bool answers = true;

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! answers)
                return {};

            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    };

    // Prepared at 48 kHz with 512-sample blocks. In HostMidiReachesTheSynthOnlyWhenReady only
    // loadState 1 lets host events through, so the default makes host notes play.
    std::unique_ptr<KestraneV2AudioProcessor> preparedProcessor (int loadState = 1)
    {
        auto p = ProcessorTest::make();
        p->prepareToPlay (48000.0, 512);
        p->loadState = loadState;
        return p;
    }

    // Runs shapeHostMidi over `in` with the range 0 to 1024, which covers every position these
    // tests use (at most 50), and returns the shaped copy.
    juce::MidiBuffer shaped (const juce::MidiBuffer& in, float curve)
    {
        juce::MidiBuffer out;
        shapeHostMidi (in, 0, 1024, out, curve);
        return out;
    }

    // Copies the buffer's events out in buffer order so tests can index them and check types,
    // channels and timestamps.
    std::vector<juce::MidiMessage> messages (const juce::MidiBuffer& buffer)
    {
        std::vector<juce::MidiMessage> result;
        for (const auto metadata : buffer)
            result.push_back (metadata.getMessage());
        return result;
    }
}

TEST (VelocityCurve, MapsNoteOnVelocities)
{
    // Worked pairs: curve 0.5 maps 127 to 113, 64 to 88 and 1 to 63; curve 1 maps every velocity
    // to 127; curve 0 maps 127 to 100, 64 to 50 and 1 to 0.
    const struct { float curve; int in, out; } cases[] = {
        { 0.5f, 127, 113 }, { 0.5f, 1, 63 }, { 0.5f, 64, 88 },
        { 1.0f, 1, 127 }, { 1.0f, 127, 127 },
        { 0.0f, 127, 100 }, { 0.0f, 1, 0 }, { 0.0f, 64, 50 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (curvedVelocity (c.in, c.curve), c.out) << "curve " << c.curve << " velocity " << c.in;
}

TEST (VelocityCurve, ShapesHostEvents)
{
    // Mixes one event of each kind, to show that only note events change and that all five survive
    // in order at their own positions.
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 127), 10);
    in.addEvent (juce::MidiMessage::noteOff (3, 60, (juce::uint8) 64), 20);
    in.addEvent (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 0), 30);
    in.addEvent (juce::MidiMessage::controllerEvent (1, 1, 99), 40);
    const juce::uint8 sysex[] { 0x7e, 0x7f, 0x09, 0x01 };
    in.addEvent (juce::MidiMessage::createSysExMessage (sysex, 4), 50);

    const auto out = messages (shaped (in, 0.5f));
    ASSERT_EQ (out.size(), 5u);

    EXPECT_TRUE (out[0].isNoteOn());
    EXPECT_EQ (out[0].getChannel(), 3);
    EXPECT_EQ (out[0].getVelocity(), 113);
    EXPECT_EQ (out[0].getTimeStamp(), 10.0);

    // The host note-off's release velocity of 64 comes out as 0.
    EXPECT_TRUE (out[1].isNoteOff (false));
    EXPECT_EQ (out[1].getVelocity(), 0);
    EXPECT_EQ (out[1].getChannel(), 3);

    EXPECT_TRUE (out[2].isNoteOff (false)); // a note-on of velocity 0 becomes a real note-off
    EXPECT_EQ (out[2].getNoteNumber(), 62);
    EXPECT_EQ (out[2].getChannel(), 2);

    EXPECT_TRUE (out[3].isController());
    EXPECT_EQ (out[3].getControllerValue(), 99);
    EXPECT_TRUE (out[4].isSysEx());
    EXPECT_EQ (out[4].getSysExDataSize(), 4);
}

TEST (VelocityCurve, SoftNoteAtCurveZeroArrivesAsNoteOnOfVelocityZero)
{
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0);
    const auto out = shaped (in, 0.0f);

    const auto metadata = *out.begin();
    // A velocity of 1 at curve 0 shapes to 0, yet the bytes stay a channel-1 note-on (status 0x90)
    // of velocity 0. A host's zero-velocity note-on, by contrast, becomes a real note-off.
    ASSERT_EQ (metadata.numBytes, 3);
    EXPECT_EQ (metadata.data[0], 0x90);
    EXPECT_EQ (metadata.data[2], 0);
}

TEST (BlockProcessing, HostMidiReachesTheSynthOnlyWhenReady)
{
    // loadState 0 and 2 keep all host events from the synthesiser; loadState 1 delivers all three.
    const struct { int loadState; int expectedEvents; } cases[] = { { 0, 0 }, { 1, 3 }, { 2, 0 } };

    for (const auto& c : cases)
    {
        auto p = preparedProcessor (c.loadState);
        juce::AudioBuffer<float> audio (2, 256);
        // A non-zero input sample proves the output is cleared, not passed through.
        audio.setSample (0, 5, 0.5f);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 100);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 200);

        p->processBlock (audio, midi);

        EXPECT_EQ (p->synthInputEventCount, c.expectedEvents) << "loadState " << c.loadState;
        EXPECT_TRUE (midi.isEmpty()) << "the plug-in produces no MIDI";
        EXPECT_EQ (audio.getMagnitude (0, 256), 0.0f) << "outputs start cleared";
    }
}

TEST (BlockProcessing, SuspendedSynthGetsNoEvents)
{
    auto p = preparedProcessor();
    // Set directly, with no parameter involved, so the synthesiser receives nothing even in
    // loadState 1.
    p->synthSuspended = true;
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    p->processBlock (audio, midi);
    EXPECT_EQ (p->synthInputEventCount, 0);
    EXPECT_TRUE (midi.isEmpty());
}

TEST (BlockProcessing, LongBlocksRunInSlicesAndKeepEveryEvent)
{
    auto p = preparedProcessor();
    // Two full slices plus 100 samples. The events sit on the last sample of the first slice, the
    // first sample of the second and the block's final sample, so an event lost at a slice edge
    // would lower the count from 4.
    const auto length = KestraneV2AudioProcessor::maxSliceSamples * 2 + 100;
    juce::AudioBuffer<float> audio (2, length);
    juce::MidiBuffer midi;
    for (int position : { 0, KestraneV2AudioProcessor::maxSliceSamples - 1, KestraneV2AudioProcessor::maxSliceSamples, length - 1 })
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), position);

    p->processBlock (audio, midi);
    EXPECT_EQ (p->synthInputEventCount, 4);
}

TEST (BlockProcessing, EmptyBlockRuns)
{
    auto p = preparedProcessor();
    // A zero-length block must run without error and deliver nothing.
    juce::AudioBuffer<float> audio (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (audio, midi);
    EXPECT_EQ (p->synthInputEventCount, 0);
}

TEST (BlockProcessing, TempoFromThePlayHead)
{
    auto p = preparedProcessor();
    juce::AudioBuffer<float> audio (2, 32);
    juce::MidiBuffer midi;

    p->processBlock (audio, midi);
    // With no play head the tempo is 130.
    EXPECT_EQ (p->positionInfo.bpm, 130.0) << "no play head";

    FixedPlayHead head;
    p->setPlayHead (&head);

    // A tempo is taken only when it is offered, finite and in range: 0, NaN and 5000 are refused,
    // while 999 and 1 are accepted. Any refused or missing tempo keeps the last accepted one (97),
    // in both positionInfo and previousPositionInfo.
    const struct { juce::Optional<double> bpm; bool answers; double expected; } cases[] = {
        { 97.0, true, 97.0 },
        { {}, true, 97.0 },                                          // no tempo offered: keep the last
        { std::numeric_limits<double>::quiet_NaN(), true, 97.0 },
        { 0.0, true, 97.0 },
        { 5000.0, true, 97.0 },
        { 140.0, false, 97.0 },                                      // unanswered query
        { 999.0, true, 999.0 },
        { 1.0, true, 1.0 },
    };

    for (const auto& c : cases)
    {
        head.bpm = c.bpm;
        head.answers = c.answers;
        p->processBlock (audio, midi);
        EXPECT_EQ (p->positionInfo.bpm, c.expected);
        EXPECT_EQ (p->previousPositionInfo.bpm, c.expected);
    }

    // Removing the play head returns the tempo to 130, not to the last accepted 1.
    p->setPlayHead (nullptr);
    p->processBlock (audio, midi);
    EXPECT_EQ (p->positionInfo.bpm, 130.0);
}

// Nothing has sounded before the first block, and silence never lifts them: the meters stay on
// the floor from the start (no full-scale flash while the host starts or before audio runs).
TEST (BlockProcessing, MetersStayOnTheFloorThroughSilence)
{
    auto p = preparedProcessor();
    // The floor, -100, holds even before the first block.
    EXPECT_EQ (p->outputLevels[0].load(), -100.0f);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block) // more than the 100 ms ramp at 48 kHz
    {
        audio.clear();
        p->processBlock (audio, midi);
        EXPECT_FLOAT_EQ (p->outputLevels[0].load(), -100.0f) << block;
        EXPECT_FLOAT_EQ (p->outputLevels[1].load(), -100.0f) << block;
    }
}

TEST (BlockProcessing, EffectChainIsSkippedAfterTwoSecondsOfSilence)
{
    auto p = preparedProcessor();
    juce::AudioBuffer<float> audio (2, 4800);
    juce::MidiBuffer midi;

    // 20 blocks of 4800 samples are 96000 samples, exactly 2 s at 48 kHz. The 21st block passes
    // that, yet both counters read 96000, so they stop at two seconds.
    for (int block = 0; block < 20; ++block) // exactly 2 s: not yet more than two seconds
        p->processBlock (audio, midi);
    EXPECT_FALSE (p->effectChainSkipped);

    p->processBlock (audio, midi);
    EXPECT_TRUE (p->effectChainSkipped);
    EXPECT_EQ (p->preChainSilentSamples, 96000);
    EXPECT_EQ (p->postChainSilentSamples, 96000);
}

TEST (BlockProcessing, SyncDivisionNames)
{
    auto p = ProcessorTest::make();
    // The first three names show the straight, "t" and "d" forms of 1/16. getSyncDivisionName maps
    // normalised 0 and 1 to the first and last names.
    ASSERT_EQ (p->syncDivisionNames.size(), 24);
    EXPECT_EQ (p->syncDivisionNames[0], "1/16");
    EXPECT_EQ (p->syncDivisionNames[1], "1/16t");
    EXPECT_EQ (p->syncDivisionNames[2], "1/16d");
    EXPECT_EQ (p->syncDivisionNames[23], "4/1d");
    EXPECT_EQ (p->getSyncDivisionName (0.0f), "1/16");
    EXPECT_EQ (p->getSyncDivisionName (1.0f), "4/1d");

    // At 120 BPM a quarter note is 60000 / 120 = 500 ms, and a sixteenth is a quarter of that, 125
    // ms.
    p->validatedTempo = 120.0;
    EXPECT_DOUBLE_EQ (p->syncDivisionToMs ("1/4"), 500.0);
    EXPECT_DOUBLE_EQ (p->syncDivisionToMs ("1/16"), 125.0);
}

TEST (GlobalLfos, RatesFromSpeedAndVolumeAsGain)
{
    auto p = preparedProcessor();
    p->setParameter (ParamId::LFO1VOL, 1.0f);
    p->setParameter (ParamId::LFO2VOL, 1.0f);

    // Counts sign changes between neighbouring values among the first `count` entries; each full
    // cycle of a wave through zero gives two.
    const auto crossings = [] (const juce::Array<double>& values, int count)
    {
        int n = 0;
        for (int i = 1; i < count; ++i)
            n += (values[i - 1] < 0.0) != (values[i] < 0.0) ? 1 : 0;
        return n;
    };

    const auto block = 4800; // 0.1 s at 48 kHz
    juce::AudioBuffer<float> audio (2, block);
    juce::MidiBuffer midi;

    // LFO1 at 30 Hz: three cycles, six zero crossings.
    p->setParameter (ParamId::LFO1SPD, 1.0f);
    p->processBlock (audio, midi);
    // The tolerance of one crossing allows for where the LFO's phase falls at the block's ends.
    EXPECT_NEAR (crossings (p->lfo1Values, block), 6, 1);

    // LFO1SPD 0 stops LFO1; LFO2SPD 0 still runs LFO2 at 0.1 Hz.
    p->setParameter (ParamId::LFO1SPD, 0.0f);
    p->setParameter (ParamId::LFO2SPD, 0.0f);
    p->processBlock (audio, midi);
    // A stopped LFO1 holds one value across the whole block, while LFO2 at its slowest speed still
    // moves within 0.1 s.
    EXPECT_EQ (p->lfo1Values[0], p->lfo1Values[block - 1]);
    EXPECT_NE (p->lfo2Values[0], p->lfo2Values[block - 1]);

    // Volume 0 silences the LFO.
    p->setParameter (ParamId::LFO2VOL, 0.5f);
    p->processBlock (audio, midi);
    // Every sample of LFO2 must be exactly 0, not just small.
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (p->lfo2Values[i], 0.0);
}

TEST (GlobalLfos, OscillatorPreviewIsOneCycle)
{
    auto p = ProcessorTest::make();
    juce::Array<double> preview;
    // Oscillator 0's preview is 2048 values of one cycle: about two zero crossings and a maximum
    // above 0.1. Index 7 leaves the array empty.
    p->renderOscillatorPreview (0, preview);
    ASSERT_EQ (preview.size(), 2048);

    int crossings = 0;
    for (int i = 1; i < preview.size(); ++i)
        crossings += (preview[i - 1] < 0.0) != (preview[i] < 0.0) ? 1 : 0;
    EXPECT_NEAR (crossings, 2, 1);
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (preview.getRawDataPointer(), preview.size()), 0.1);

    p->renderOscillatorPreview (7, preview);
    EXPECT_TRUE (preview.isEmpty());
}

TEST (BlockProcessing, LoadingMutesTheVoicesEveryBlock)
{
    auto p = preparedProcessor (1);
    p->setParameter (ParamId::osc (0, ParamId::OscActive), 1.0f);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    p->processBlock (audio, midi);
    // In loadState 1 the host note starts a voice.
    ASSERT_GT (p->synth.getNumActiveVoices(), 0);

    p->loadState = 2; // no all-notes-off: the note keeps sounding, new host notes are ignored
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    p->processBlock (audio, midi);
    // The second note-on was ignored and the first voice is still the only one.
    EXPECT_EQ (p->synth.getNumActiveVoices(), 1);

    // Every block sends all-notes-off; the voices end once their quick release has run.
    p->loadState = 0;
    // processBlock leaves the MIDI buffer empty, so each block carries only the note-on added
    // here. That note must start nothing, and the loop gives up after 40 blocks of 256 samples if
    // voices remain.
    for (int block = 0; block < 40 && p->synth.getNumActiveVoices() > 0; ++block)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
        p->processBlock (audio, midi);
    }
    EXPECT_EQ (p->synth.getNumActiveVoices(), 0);
}

// The processor's own envelopes keep their stages while nothing they come from moves, and take new
// ones from a moved setting or a new sample rate.
TEST (BlockProcessing, GlobalEnvelopeStagesFollowTheirSettingsAndTheRate)
{
    using namespace ParamId;
    auto p = preparedProcessor();
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    // Converts a plain value through ProcessorTest::normalised before setting it, as automation
    // would arrive.
    const auto set = [&p] (int index, float plain) { p->setParameter (index, ProcessorTest::normalised (*p, index, plain)); };

    struct Step { int parameter; float plain; double rate; };
    // The steps move the attack twice, then a modulation envelope stage, then the filter release.
    // The last step repeats the same release at 44.1 kHz, so only the rate changes.
    const Step steps[] = { { ADSRAttack, 10.0f, 48000.0 }, { ADSRAttack, 250.0f, 48000.0 }, { modEnv (0, 2), 30.0f, 48000.0 },
                           { FADSRRelease, 900.0f, 48000.0 }, { FADSRRelease, 900.0f, 44100.0 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.parameter) + " " + juce::String (step.plain) + " at " + juce::String (step.rate));
        // prepareToPlay runs only when the rate changes, so the other steps test a moved setting
        // alone.
        if (step.rate != p->getSampleRate())
        {
            p->setRateAndBufferSizeDetails (step.rate, 512);
            p->prepareToPlay (step.rate, 512);
        }
        set (step.parameter, step.plain);
        p->processBlock (audio, midi);
        p->processBlock (audio, midi);

        // Each stage rate must equal exactly CADSREnvL::timeToRate of the current setting at the
        // current rate: envelope 0 tracks the attack, 1 the filter release and 2 the modulation
        // envelope's decay.
        EXPECT_EQ (p->globalEnvelopes[0].attackRate, CADSREnvL::timeToRate (p->value (ADSRAttack), step.rate));
        EXPECT_EQ (p->globalEnvelopes[1].releaseRate, CADSREnvL::timeToRate (p->value (FADSRRelease), step.rate));
        EXPECT_EQ (p->globalEnvelopes[2].decayRate, CADSREnvL::timeToRate (p->value (modEnv (0, 2)), step.rate));
    }
}
