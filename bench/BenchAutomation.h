#pragma once

#include "processor/KestraneV2AudioProcessor.h"

// Writes a parameter as a host's automation arrives through the plug-in wrappers: stored, then
// the processor's reaction runs.
inline void automate (KestraneV2AudioProcessor& p, int index, float plainValue)
{
    juce::AudioProcessorParameter* param = p.parameter (index);
    const float normalised = p.parameter (index)->convertTo0to1 (plainValue);
    param->setValue (normalised);
    param->sendValueChangedMessageToListeners (normalised);
}
