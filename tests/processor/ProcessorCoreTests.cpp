#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>


TEST (ProcessorCore, HostQueries)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<KestraneV2AudioProcessor*> (p.get()), nullptr);

    EXPECT_EQ (p->getName(), "Orvantine");
    EXPECT_EQ (p->getNumPrograms(), 1);
    p->setCurrentProgram (3);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "");
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_FALSE (p->supportsDoublePrecisionProcessing());
}

TEST (ProcessorCore, OnlyNoInputAndStereoOutput)
{
    auto p = ProcessorTest::make();
    ASSERT_EQ (p->getBusCount (true), 1);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (p->getBus (true, 0)->isEnabledByDefault());
    EXPECT_FALSE (p->getBus (false, 0)->isEnabledByDefault());

    using Set = juce::AudioChannelSet;
    const struct { Set input, output; bool supported; } cases[] = {
        { Set::disabled(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.supported) << c.input.getDescription() << " / " << c.output.getDescription();
    }
}

TEST (ProcessorCore, StartsWithoutInitPresetWaitingForAnEditor)
{
    auto p = ProcessorTest::make();
    EXPECT_EQ (p->loadState.load(), 2);
    EXPECT_EQ (p->outputLevels[0].load(), 1.0f);
    EXPECT_EQ (p->chorusMode, 2);
    EXPECT_EQ (p->phaserMode, 0);
    for (const auto& source : p->oscillatorSources)
        EXPECT_EQ (source, "Sine");
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (p->getEffectOrder()[k], k);
    EXPECT_NEAR (p->noteFrequencies[69], 440.0, 1.0e-3);
    EXPECT_TRUE (p->findLibraryFile ("Init.kt2").isEmpty());
}

TEST (ProcessorCore, EditorIsTheWindowSize)
{
    auto p = ProcessorTest::make();
    ProcessorTest::OpenEditor window (*p);
    auto& editor = window.editor;
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 907);
    EXPECT_EQ (editor->getHeight(), 568);
}
