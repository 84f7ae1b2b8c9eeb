// The arpeggiator as the processor drives it: onsets and pitches in the rendered audio, the mode
// applied from the parameter, and no hanging notes when it starts or stops.
#include "tests/processor/ProcessorTestUtils.h"
#include "tests/processor/TimedRender.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
    using namespace TimedRender;
    constexpr int blockSize = 512;

    void set (KestraneV2AudioProcessor& p, int index, float plainValue)
    {
        p.setParameter (index, ProcessorTest::normalised (p, index, plainValue));
    }

    // As a host's automation arrives through the plug-in wrappers.
    void automate (KestraneV2AudioProcessor& p, int index, float plainValue)
    {
        juce::AudioProcessorParameter* param = p.parameter (index);
        const auto normalised = p.parameter (index)->convertTo0to1 (plainValue);
        param->setValue (normalised);
        param->sendValueChangedMessageToListeners (normalised);
    }

    std::unique_ptr<KestraneV2AudioProcessor> sineProcessor()
    {
        auto p = ProcessorTest::make();
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        p->loadState = 1;
        set (*p, ParamId::osc (0, ParamId::OscActive), 1.0f);
        set (*p, ParamId::ADSRAttack, 0.0f);
        set (*p, ParamId::ADSRRelease, 0.0f); // 0.1 ms
        return p;
    }

    // The first sample from `from` on whose magnitude reaches `threshold`.
    long onsetAfter (const std::vector<float>& x, long from, float threshold = 1.0e-3f)
    {
        for (auto i = (size_t) from; i < x.size(); ++i)
            if (std::abs (x[i]) >= threshold)
                return (long) i;
        return -1;
    }

}

TEST (ArpeggiatorProcessor, UpModeOnsetsAndPitchesInTheAudio)
{
    auto p = sineProcessor();
    set (*p, ParamId::ARPMODE, 1.0f);
    set (*p, ParamId::ARPACTIVE, 1.0f);

    // The host's tempo is 120 BPM: a sixteenth (ARPSYNC 14) every 6000 samples.
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { PositionInfo i; i.setBpm (120.0); return i; }
    } head;
    p->setPlayHead (&head);

    // Gate 0.5: each note lasts 0.5 x 24000 - 100 scaled samples, 2975 real ones, leaving a
    // silent gap before the next step (2 ms release).
    set (*p, ParamId::ADSRRelease, 2.0f);
    p->arpeggiator.editSteps ([] (auto& steps) { for (auto& step : steps) step.gate = 0.5f; });

    const auto x = render (*p, 4 * 6000, { { 0, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 127) },
                                           { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
                                           { 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127) } });

    const int expected[] { 60, 64, 67, 60 };
    for (int k = 0; k < 4; ++k)
    {
        const long stepStart = k * 6000;
        EXPECT_LT (peak (x, stepStart + 2975 + 300, stepStart + 6000), 1.0e-4f) << "step " << k;

        // The voice's start is a short ramp: its first audible sample follows the note-on closely.
        const auto onset = onsetAfter (x, stepStart == 0 ? 0 : stepStart - 2000, 1.0e-4f);
        EXPECT_GE (onset, stepStart) << "step " << k;
        EXPECT_LE (onset, stepStart + 160) << "step " << k;
        EXPECT_NEAR (frequency (x, stepStart + 300, stepStart + 2900), hz (expected[k]), hz (expected[k]) * 2.0e-3) << "step " << k;
        EXPECT_GT (peak (x, stepStart + 300, stepStart + 2900), 0.05f) << "step " << k;
    }

    p->setPlayHead (nullptr);
}

TEST (ArpeggiatorProcessor, VelocitySourceFollowsTheSteps)
{
    auto p = sineProcessor();
    set (*p, ParamId::ARPACTIVE, 1.0f);
    p->arpeggiator.editSteps ([] (auto& steps)
    {
        for (size_t k = 0; k < steps.size(); ++k)
            steps[k].velocity = k == 0 ? 0.3f : 0.9f;
    });

    render (*p, blockSize, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    EXPECT_NEAR (p->arpVelocitySource[0], 0.3, 1.0e-6);
    EXPECT_NEAR (p->arpVelocitySource[blockSize - 1], 0.3, 1.0e-6);
}

TEST (ArpeggiatorProcessor, ModeFollowsTheParameterWithoutAnEditor)
{
    // A new processor plays in pressing order until ARPMODE is set.
    auto fresh = ProcessorTest::make();
    EXPECT_EQ (fresh->arpeggiator.getMode(), 0);

    for (auto mode : { 2, 5, 7, 1 })
    {
        automate (*fresh, ParamId::ARPMODE, (float) mode);
        EXPECT_EQ (fresh->arpeggiator.getMode(), mode);
    }

    // A host restoring a project applies the stored mode with no editor open.
    auto source = ProcessorTest::make();
    set (*source, ParamId::ARPMODE, 6.0f);
    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto restored = ProcessorTest::make();
    ASSERT_EQ (restored->getActiveEditor(), nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored->arpeggiator.getMode(), 6);
}

TEST (ArpeggiatorProcessor, StartingEndsTheHostsNotes)
{
    auto p = sineProcessor();
    // Channel 2: the arpeggiator's own all-notes-off (channel 1) would not reach this note.
    auto x = render (*p, 4800, { { 0, juce::MidiMessage::noteOn (2, 69, (juce::uint8) 127) } });
    ASSERT_GT (peak (x, 2400, 4800), 0.05f);

    automate (*p, ParamId::ARPACTIVE, 1.0f);
    x = render (*p, 9600);
    EXPECT_LT (peak (x, 4800, 9600), 1.0e-4f);
}

TEST (ArpeggiatorProcessor, StoppingEndsItsNotes)
{
    auto p = sineProcessor();
    set (*p, ParamId::ARPACTIVE, 1.0f);
    set (*p, ParamId::ARPLEN, 4.0f);
    // The key's own note-off cannot end the arpeggiator's note.
    p->arpeggiator.editSteps ([] (auto& steps) { for (auto& step : steps) step.semitone = 7; });

    auto x = render (*p, 3000, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } });
    ASSERT_GT (peak (x, 1000, 3000), 0.05f);

    automate (*p, ParamId::ARPACTIVE, 0.0f);       // the key stays down
    x = render (*p, 48000);
    EXPECT_LT (peak (x, 4800, 48000), 1.0e-4f);

    // Starting and stopping by automation on every block leaves nothing hanging either.
    for (int b = 0; b < 40; ++b)
    {
        automate (*p, ParamId::ARPACTIVE, (float) (b % 2));
        render (*p, blockSize, { { 0, juce::MidiMessage::noteOn (1, 62 + b % 5, (juce::uint8) 100) },
                                 { 100, juce::MidiMessage::noteOff (1, 62 + (b + 2) % 5) } });
    }
    automate (*p, ParamId::ARPACTIVE, 1.0f);
    render (*p, blockSize);
    automate (*p, ParamId::ARPACTIVE, 0.0f);
    x = render (*p, 9600);
    EXPECT_LT (peak (x, 4800, 9600), 1.0e-4f);
}

TEST (ArpeggiatorProcessor, OnlyExactlyOneRunsIt)
{
    auto p = sineProcessor();
    set (*p, ParamId::ARPACTIVE, 0.5f);
    set (*p, ParamId::ARPSYNC, 2.0f); // a step every 1/64 beat would sound nothing like the key
    const auto x = render (*p, 9600, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });
    EXPECT_NEAR (frequency (x, 1000, 9000), 440.0, 1.0);
    EXPECT_EQ (p->arpeggiator.getNumHeldKeys(), 0);
}
