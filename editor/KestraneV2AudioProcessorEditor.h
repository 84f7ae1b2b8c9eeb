#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KestraneV2AudioProcessor;

// The plug-in's window.
class KestraneV2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                       private juce::Timer
{
public:
    explicit KestraneV2AudioProcessorEditor (KestraneV2AudioProcessor& processor);
    ~KestraneV2AudioProcessorEditor() override;

    void paint (juce::Graphics&) override {}

    // One tick of the editor's poll of the processor (30 per second).
    void timerCallback() override;

private:
    void refreshAllControls();

    KestraneV2AudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraneV2AudioProcessorEditor)
};
