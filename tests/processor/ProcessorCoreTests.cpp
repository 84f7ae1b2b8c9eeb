/*
 * Checks what a host sees of the processor before any audio runs: its name, program handling and
 * capabilities, its bus layout rules, its starting state and its editor's size. Each test builds
 * its own processor through createPluginFilter or ProcessorTest::make.
 */
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>


TEST (ProcessorCore, HostQueries)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<KestraneV2AudioProcessor*> (p.get()), nullptr);

    EXPECT_EQ (p->getName(), "Orvantine");
    EXPECT_EQ (p->getNumPrograms(), 1);
    // With only one program, asking for program 3 leaves the current program at 0.
    p->setCurrentProgram (3);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Init");
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_FALSE (p->supportsDoublePrecisionProcessing());
}

TEST (ProcessorCore, ProgramNameIsThePresetNameOrInit)
{
    auto p = ProcessorTest::make();
    EXPECT_EQ (p->getProgramName (0), "Init");
    p->presetName = "Glass Pad";
    EXPECT_EQ (p->getProgramName (0), "Glass Pad");
    // An empty preset name falls back to "Init" again.
    p->presetName = juce::String();
    EXPECT_EQ (p->getProgramName (0), "Init");
}

TEST (ProcessorCore, NoInputAndAStereoOutputActiveByDefault)
{
    auto p = ProcessorTest::make();
    ASSERT_EQ (p->getBusCount (true), 0);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p->getBus (false, 0)->isEnabledByDefault());
    EXPECT_TRUE (p->getBus (false, 0)->isEnabled());
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 2);

    // What a wrapper does first: enable everything. Nothing changes.
    EXPECT_TRUE (p->enableAllBuses());
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    // Only the layout with no input bus and a stereo output is supported; a mono, disabled or 5.1
    // output is refused, and so is any input bus, even a disabled one.
    const struct { bool withInput; Set input, output; bool supported; } cases[] = {
        { false, {}, Set::stereo(), true },
        { false, {}, Set::mono(), false },
        { false, {}, Set::disabled(), false },
        { false, {}, Set::create5point1(), false },
        { true, Set::disabled(), Set::stereo(), false },
        { true, Set::stereo(), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.withInput)
            layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.supported) << c.input.getDescription() << " / " << c.output.getDescription();
    }

    // A host asking for mono or for no output keeps the stereo layout.
    EXPECT_FALSE (p->setChannelLayoutOfBus (false, 0, Set::mono()));
    EXPECT_FALSE (p->setChannelLayoutOfBus (false, 0, Set::disabled()));
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
}

TEST (ProcessorCore, StartsWithoutInitPresetWaitingForAnEditor)
{
    auto p = ProcessorTest::make();
    // Starting values: loadState 2, the first output level at -100, chorus mode 2, phaser mode 0
    // and every oscillator source "Sine".
    EXPECT_EQ (p->loadState.load(), 2);
    EXPECT_EQ (p->outputLevels[0].load(), -100.0f);
    EXPECT_EQ (p->chorusMode, 2);
    EXPECT_EQ (p->phaserMode, 0);
    for (const auto& source : p->oscillatorSources)
        EXPECT_EQ (source, "Sine");
    // The effect order starts as the identity, 0 to 5.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (p->getEffectOrder()[k], k);
    // MIDI note 69 must be within 0.001 of 440 Hz.
    EXPECT_NEAR (p->noteFrequencies[69], 440.0, 1.0e-3);
    // findLibraryFile gives an empty result for Init.kt2 on a fresh processor.
    EXPECT_TRUE (p->findLibraryFile ("Init.kt2").isEmpty());
}

TEST (ProcessorCore, EditorIsTheWindowSize)
{
    auto p = ProcessorTest::make();
    // OpenEditor hands the editor back through editorBeingDeleted when it goes out of scope at the
    // end of the test.
    ProcessorTest::OpenEditor window (*p);
    auto& editor = window.editor;
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 907);
    EXPECT_EQ (editor->getHeight(), 568);
}
