// Four threads as a host runs them: the audio thread renders blocks with notes, the host's own
// thread loads factory presets' states (and has the load thread load them under a browser's name),
// the message thread opens and closes the editor and turns the delay's TIME knob, and another host
// thread asks what hosts ask from any thread (program name and index, parameter texts, latency and
// tail). Under ThreadSanitizer (scripts/tsan.sh) any data race between them is a report; in every
// build the last state loaded is what the effects play afterwards.
#include "editor/KestraneV2AudioProcessorEditor.h"
#include "tests/controls/GuiHarness.h"
#include "tests/processor/HostAudioThread.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // Each of the six effects on in one of them; basic waves, custom wavetables and a sample
    // instrument as sources; two arpeggiator patterns, one of them the MIDI player's.
    const char* const stressPresetFiles[] { "FX/Echo Pluck.kt2", "FX/Chorus Strings.kt2", "FX/Phaser Sweep.kt2",
                                            "FX/Drive Saw.kt2", "FX/Hall Keys.kt2", "FX/Bright EQ.kt2",
                                            "Leads/Bright Lead.kt2", "Pads/Warm Pad.kt2", "Plucks/Glass Pluck.kt2",
                                            "Keys/Organ Keys.kt2", "Keys/Bell Keys.kt2", "Bass/Sub Bass.kt2",
                                            "Arp/Up Steps.kt2", "Arp/Groove Player.kt2" };
}

TEST (ThreadStress, EditorsStateLoadsDelayTimeTurnsAndHostQuestionsWhileNotesPlay)
{
    std::vector<juce::MemoryBlock> states;
    for (auto* name : stressPresetFiles)
    {
        states.emplace_back();
        ASSERT_TRUE (juce::File (ORV_FACTORY_DIR).getChildFile (name).loadFileAsData (states.back())) << name;
    }

    auto p = ProcessorTest::make();
    constexpr int blockSize = 256;
    p->setRateAndBufferSizeDetails (48000.0, blockSize);
    p->prepareToPlay (48000.0, blockSize);

    // Every name the program can have meanwhile: the one it starts with, each state's own, and
    // the browser's names for them.
    std::set<juce::String> names { p->getProgramName (0) };
    for (size_t i = 0; i < states.size(); ++i)
    {
        auto scratch = ProcessorTest::make();
        scratch->setStateInformation (states[i].getData(), (int) states[i].getSize());
        names.insert (scratch->getProgramName (0));
        names.insert ("Browsed " + juce::String ((int) i));
    }

    std::atomic<bool> loading { true };
    std::atomic<int> loads { 0 }, questions { 0 }, strangeAnswers { 0 };
    {
        HostAudioThread audio (*p, blockSize, 3);
        std::thread host ([&]
        {
            for (size_t i = 0; loading.load(); ++i)
            {
                const auto& state = states[i % states.size()];
                if (i % 2 == 0)
                    p->setStateInformation (state.getData(), (int) state.getSize());
                else
                    p->requestPresetLoad (state, "Browsed " + juce::String ((int) (i % states.size())));
                ++loads;
                audio.waitForBlocks (2);
            }
        });
        std::thread hostQuestions ([&]
        {
            while (loading.load())
            {
                const bool known = names.count (p->getProgramName (p->getCurrentProgram())) > 0;
                juce::String texts;
                for (auto* parameter : p->getParameters())
                    texts << parameter->getName (32) << parameter->getText (parameter->getValue(), 16)
                          << parameter->getCurrentValueAsText();
                const bool answered = texts.isNotEmpty() && p->getNumPrograms() == 1 && p->getLatencySamples() == 0
                                   && p->getTailLengthSeconds() == 0.0;
                strangeAnswers += known && answered ? 0 : 1;
                ++questions;
            }
        });

        for (int opening = 0; opening < 8; ++opening)
        {
            ProcessorTest::OpenEditor open (*p);
            auto& time = dynamic_cast<KestraneV2AudioProcessorEditor&> (*open.editor).effectRack->delayTimeSlider();
            for (int turn = 0; turn < 16; ++turn)
            {
                // Across the knob's travel in steps that jump back and forth.
                time.setValue (time.getMinimum() + (time.getMaximum() - time.getMinimum()) * ((turn * 7) % 16) / 15.0);
                audio.waitForBlocks (1);
                Gui::pumpFor (1);
            }
        }

        loading = false;
        host.join();
        hostQuestions.join();
        EXPECT_TRUE (p->waitForPendingPresetLoads (10000));
    }
    EXPECT_GT (loads.load(), 0);
    EXPECT_GT (questions.load(), 0);
    EXPECT_EQ (strangeAnswers.load(), 0);

    // Echo Pluck's delay, alone: a block later the lines play its 375 ms.
    p->setStateInformation (states[0].getData(), (int) states[0].getSize());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->value (ParamId::DELAYTIME), 375.0f);
    EXPECT_DOUBLE_EQ (p->stereoDelay.left.delaySamples, 375.0 * 48.0);
    EXPECT_DOUBLE_EQ (p->stereoDelay.right.delaySamples, 375.0 * 48.0);
}
