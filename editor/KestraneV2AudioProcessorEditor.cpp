#include "editor/KestraneV2AudioProcessorEditor.h"

#include "processor/KestraneV2AudioProcessor.h"

KestraneV2AudioProcessorEditor::KestraneV2AudioProcessorEditor (KestraneV2AudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (&p)
{
    setSize (907, 568);
    startTimerHz (30);
}

KestraneV2AudioProcessorEditor::~KestraneV2AudioProcessorEditor()
{
    stopTimer();
}

void KestraneV2AudioProcessorEditor::timerCallback()
{
    // A load that finished while this editor existed: refresh once, then let MIDI through again.
    if (processor->loadState.load() == 2)
    {
        refreshAllControls();
        processor->loadState = 1;
        processor->loadProgress = 0.0;
    }
}

void KestraneV2AudioProcessorEditor::refreshAllControls() {}
