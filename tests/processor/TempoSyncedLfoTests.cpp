// Tempo-synced LFOs run at the division's rate for the tempo the blocks validated, whenever the
// tempo changes and after loads and settings made before any block.
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>

namespace
{
    struct TempoHead : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    };

    // LFO1SPD's position of the division at `index` of the 24 names (its middle, away from the
    // truncation's edges): 6 is "1/4", 9 "1/2", 3 "1/8".
    float divisionPosition (int index) { return ((float) index + 0.5f) / 23.0f; }

    void block (KestraneV2AudioProcessor& p)
    {
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        p.processBlock (audio, midi);
    }

    // The rate the LFO runs at from its next block on.
    double lfoRate (const KestraneV2AudioProcessor& p, int lfo) { return p.lfoLayers[lfo].chosen().rateHz; }
}

TEST (TempoSyncedLfo, FollowsEveryTempoChange)
{
    auto p = ProcessorTest::make();
    p->prepareToPlay (48000.0, 64);
    TempoHead head;
    p->setPlayHead (&head);

    // Set before any block, at the default tempo of 130.
    p->setParameter (ParamId::LFO1SPD, divisionPosition (6));
    p->setParameter (ParamId::LFO1SYN, 1.0f);
    p->setParameter (ParamId::LFO2SPD, divisionPosition (9));
    p->setParameter (ParamId::LFO2SYN, 1.0f);
    EXPECT_NEAR (lfoRate (*p, 0), 130.0 / 60.0, 1.0e-3);

    struct Case { double bpm, lfo1Hz, lfo2Hz; };
    for (auto c : { Case { 120.0, 2.0, 1.0 }, Case { 90.0, 1.5, 0.75 }, Case { 174.0, 2.9, 1.45 }, Case { 120.0, 2.0, 1.0 } })
    {
        head.bpm = c.bpm;
        block (*p);
        EXPECT_NEAR (lfoRate (*p, 0), c.lfo1Hz, 1.0e-3) << c.bpm;
        EXPECT_NEAR (lfoRate (*p, 1), c.lfo2Hz, 1.0e-3) << c.bpm;
    }

    // The LFO's own output follows: 2 Hz at 120 BPM is 0.1 cycles per 0.05 s block of 2400 samples.
    juce::AudioBuffer<float> audio (2, 2400);
    juce::MidiBuffer midi;
    const auto before = p->globalLfoStates[0].phase;
    p->processBlock (audio, midi);
    const auto advance = std::fmod (p->globalLfoStates[0].phase - before + 1.0, 1.0);
    EXPECT_NEAR (advance, 0.1, 1.0e-3);

    // Sync off: the free rate, whatever the tempo.
    p->setParameter (ParamId::LFO1SYN, 0.0f);
    head.bpm = 60.0;
    block (*p);
    EXPECT_FALSE (p->lfo1SyncOn);
    EXPECT_NEAR (lfoRate (*p, 1), 0.5, 1.0e-3);
    p->setPlayHead (nullptr);
}

// A state with a synced LFO, loaded before the first block or while a tempo is known.
TEST (TempoSyncedLfo, LoadedStatesRunAtTheHostTempo)
{
    auto source = ProcessorTest::make();
    source->setParameter (ParamId::LFO1SPD, divisionPosition (6));
    source->setParameter (ParamId::LFO1SYN, 1.0f);
    juce::MemoryBlock state;
    source->getStateInformation (state);

    for (bool blockFirst : { false, true })
    {
        auto p = ProcessorTest::make();
        p->prepareToPlay (48000.0, 64);
        TempoHead head;
        p->setPlayHead (&head);
        if (blockFirst)
            block (*p);

        p->setStateInformation (state.getData(), (int) state.getSize());
        if (blockFirst)
            EXPECT_NEAR (lfoRate (*p, 0), 2.0, 1.0e-3) << "the load uses the validated tempo";

        block (*p);
        EXPECT_NEAR (lfoRate (*p, 0), 2.0, 1.0e-3) << (blockFirst ? "block first" : "load first");
        p->setPlayHead (nullptr);
    }
}

// The tempo that other threads use is the one the audio thread published; they never write the
// audio thread's position.
TEST (TempoSyncedLfo, OtherThreadsReadThePublishedTempo)
{
    auto p = ProcessorTest::make();
    p->prepareToPlay (48000.0, 64);
    TempoHead head;
    head.bpm = 150.0;
    p->setPlayHead (&head);
    block (*p);
    EXPECT_EQ (p->validatedTempo.load(), 150.0);

    p->positionInfo.bpm = 0.0;
    EXPECT_DOUBLE_EQ (p->syncDivisionToMs ("1/4"), 400.0);
    EXPECT_EQ (p->positionInfo.bpm, 0.0);

    p->setPlayHead (nullptr);
    block (*p);
    EXPECT_EQ (p->validatedTempo.load(), 130.0) << "no play head";
}
