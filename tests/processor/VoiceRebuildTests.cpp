// Voice count and keyboard mode changes with and without audio blocks running, and state loads
// while voices hold notes or sound long releases.
#include "engine/KesVoice.h"
#include "tests/engine/VoiceTestRig.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using ProcessorTest::normalised;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    // Generous bounds: the faults these guard against waited whole seconds or for ever.
    constexpr int settleMs = 2000;
    constexpr double promptMs = 1000.0;

    std::unique_ptr<KestraneV2AudioProcessor> soundingProcessor (float releaseMs = 2500.0f)
    {
        auto p = ProcessorTest::make();
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        p->loadState = 1;
        p->setParameterPlain (ParamId::osc (0, ParamId::OscActive), 1.0f);
        p->setParameterPlain (ParamId::ADSRRelease, normalised (*p, ParamId::ADSRRelease, releaseMs));
        return p;
    }

    // One host callback as the wrappers make it: under the callback lock, parameter changes
    // delivered with it first, then the block.
    template <typename Changes>
    juce::AudioBuffer<float> hostCallback (KestraneV2AudioProcessor& p, juce::MidiBuffer midi, Changes&& changes)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        const juce::ScopedLock sl (p.getCallbackLock());
        changes();
        p.processBlock (block, midi);
        return block;
    }

    juce::AudioBuffer<float> hostCallback (KestraneV2AudioProcessor& p, juce::MidiBuffer midi = {})
    {
        return hostCallback (p, std::move (midi), [] {});
    }

    juce::AudioBuffer<float> render (KestraneV2AudioProcessor& p, int blocks)
    {
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            const auto block = hostCallback (p);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return out;
    }

    juce::MidiBuffer notesOn (std::initializer_list<int> notes)
    {
        juce::MidiBuffer midi;
        for (auto note : notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        return midi;
    }

    // As a host's automation or a control's gesture arrives: stored, then the listeners.
    void hostSets (KestraneV2AudioProcessor& p, int index, float plainValue)
    {
        auto* param = p.getParameters()[index];
        const auto value = normalised (p, index, plainValue);
        param->setValue (value);
        param->sendValueChangedMessageToListeners (value);
    }

    double millisecondsFor (const std::function<void()>& work)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - started;
    }
}

// A host that deactivated the plug-in while a note releases: no block runs, yet every change
// completes at once and leaves presetLock free.
TEST (VoiceRebuild, CompletesWithoutAudioBlocks)
{
    auto p = soundingProcessor();
    hostCallback (*p, notesOn ({ 60, 64 }));
    render (*p, 4);
    ASSERT_EQ (p->synth.getNumActiveVoices(), 2);

    struct Step { int index; float value; int voices; int monoMode; };
    for (auto step : { Step { ParamId::VCECNT, 4.0f, 4, 0 }, Step { ParamId::KEYMDE, 1.0f, 2, 1 },
                       Step { ParamId::KEYMDE, 0.0f, 4, 0 }, Step { ParamId::VCECNT, 100.0f, 100, 0 },
                       Step { ParamId::VCECNT, 0.0f, 0, 0 } })
    {
        hostSets (*p, step.index, step.value);
        ASSERT_TRUE (p->waitForPendingVoiceRebuild (settleMs)) << step.index << " = " << step.value;
        EXPECT_EQ (p->synth.getNumVoices(), step.voices) << step.index << " = " << step.value;
        EXPECT_EQ (p->synth.monoMode, step.monoMode) << step.index << " = " << step.value;
        EXPECT_EQ (p->synth.getNumActiveVoices(), 0);

        // The lock is free: a state load is not held up.
        EXPECT_LT (millisecondsFor ([&] { const RankedLock::ScopedLockType sl (p->presetLock); }), promptMs);
    }

    hostSets (*p, ParamId::VCECNT, 6.0f);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    EXPECT_LT (millisecondsFor ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); }), promptMs);
    EXPECT_EQ (p->synth.getNumVoices(), 6);
}

// A change delivered with the audio callback takes effect before that callback's notes, which
// then sound on the new voices at their pitch.
TEST (VoiceRebuild, NoteArrivingWithTheChangeSoundsOnTheNewVoices)
{
    struct Case { int index; float value; std::initializer_list<int> notes; int voices; int sounding; };
    for (auto c : { Case { ParamId::KEYMDE, 1.0f, { 69 }, 2, 1 },
                    Case { ParamId::VCECNT, 3.0f, { 69, 72, 76, 79, 84 }, 3, 3 },
                    Case { ParamId::VCECNT, 12.0f, { 57, 60, 64, 67, 69, 72, 76, 79, 81, 84 }, 12, 10 } })
    {
        auto p = soundingProcessor (50.0f);
        // An older note on the old voices, cut by the change.
        hostCallback (*p, notesOn ({ 48 }));

        // Holding presetLock keeps the background job out: the audio thread applies the change.
        const RankedLock::ScopedLockType sl (p->presetLock);
        hostCallback (*p, notesOn (c.notes), [&] { hostSets (*p, c.index, c.value); });

        EXPECT_EQ (p->synth.getNumVoices(), c.voices) << c.index;
        EXPECT_EQ (p->synth.getNumActiveVoices(), c.sounding) << c.index;
        for (int i = 0; i < p->synth.getNumVoices(); ++i)
            EXPECT_NE (p->synth.getVoice (i)->getCurrentlyPlayingNote(), 48);

        if (c.notes.size() == 1)
        {
            const auto out = render (*p, 40);
            EXPECT_NEAR (measuredFrequency (out, 0, blockSize, rate), 440.0, 2.0);
            EXPECT_GT (peakOf (out, 0, 0, out.getNumSamples()), 0.1);
        }
    }
}

// A rebuild requested off the audio thread while blocks run: whichever side takes it, blocks
// keep coming and the change lands.
TEST (VoiceRebuild, ChangesFromTheMessageThreadWhileBlocksRun)
{
    auto p = soundingProcessor (50.0f);
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        int block = 0;
        while (running.load())
            hostCallback (*p, (block++ % 8) == 0 ? notesOn ({ 60, 67 }) : juce::MidiBuffer {});
    });

    for (int i = 0; i < 20; ++i)
    {
        hostSets (*p, ParamId::VCECNT, (float) (2 + i % 9));
        hostSets (*p, ParamId::KEYMDE, (float) (i % 3 == 0 ? 1 : 0));
        juce::Thread::sleep (2);
    }

    hostSets (*p, ParamId::KEYMDE, 0.0f);
    hostSets (*p, ParamId::VCECNT, 5.0f);
    ASSERT_TRUE (p->waitForPendingVoiceRebuild (settleMs));
    running = false;
    audio.join();

    // A block after the last request has been taken, on one side or the other.
    hostCallback (*p);
    EXPECT_EQ (p->synth.getNumVoices(), 5);
    EXPECT_EQ (p->synth.monoMode, 0);
}

// A load waits for the voices to give their notes back, not for their releases to end.
TEST (StateLoadWait, DoesNotWaitOutReleases)
{
    struct Case { const char* name; int keyMode; bool blocksRun; };
    for (auto c : { Case { "poly, no audio", 0, false }, Case { "mono, no audio", 1, false },
                    Case { "poly, audio running", 0, true }, Case { "mono, audio running", 1, true } })
    {
        auto p = soundingProcessor (2500.0f);
        if (c.keyMode != 0)
            ASSERT_TRUE (p->rebuildVoices (1, 1));

        juce::MemoryBlock state;
        p->getStateInformation (state);

        hostCallback (*p, notesOn ({ 60 }));
        render (*p, 4);
        // Released: a 2.5 s release is sounding (poly), or the key is still held (mono).
        if (c.keyMode == 0)
        {
            juce::MidiBuffer off;
            off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            hostCallback (*p, off);
        }
        ASSERT_GT (peakOf (render (*p, 2), 0, 0, 2 * blockSize), 0.01) << c.name;

        std::atomic<bool> running { c.blocksRun };
        std::thread audio ([&] { while (running.load()) { hostCallback (*p); juce::Thread::sleep (1); } });

        const auto elapsed = millisecondsFor ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); });
        running = false;
        audio.join();

        EXPECT_LT (elapsed, promptMs) << c.name;
        EXPECT_EQ (p->synth.getNumActiveVoices(), 0) << c.name;
        EXPECT_EQ (p->loadState.load(), 1) << c.name;

        // Playing again afterwards.
        hostCallback (*p, notesOn ({ 69 }));
        const auto out = render (*p, 40);
        EXPECT_NEAR (measuredFrequency (out, 0, blockSize, rate), 440.0, 2.0) << c.name;
    }
}

// stopAllNotes from the editor waits for a block in progress instead of writing the voices and
// the processor-level envelope states beside it.
TEST (StopAllNotes, WaitsForTheBlockInProgress)
{
    auto p = soundingProcessor();
    hostCallback (*p, notesOn ({ 60 }));

    std::atomic<bool> stopped { false };
    std::thread editor;
    {
        const juce::ScopedLock block (p->getCallbackLock());
        editor = std::thread ([&] { p->stopAllNotes(); stopped = true; });
        juce::Thread::sleep (50);
        EXPECT_FALSE (stopped.load());
        EXPECT_EQ (p->synth.getVoice (0)->getCurrentlyPlayingNote(), 60);
    }
    editor.join();
    EXPECT_TRUE (stopped.load());
    EXPECT_EQ (p->synth.getVoice (0)->getCurrentlyPlayingNote(), -1);
}
