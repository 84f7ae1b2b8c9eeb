// Voice list management of KestraneV2AudioProcessor.
#include "processor/KestraneV2AudioProcessor.h"

bool KestraneV2AudioProcessor::rebuildVoices (int keyMode, int voiceCount)
{
    juce::ignoreUnused (keyMode, voiceCount);
    return true;
}

bool KestraneV2AudioProcessor::allVoicesReleased()
{
    return true;
}

float KestraneV2AudioProcessor::getPhaseIncrement (float fine, float glideNote, int note, float semitones,
                                                   float previousIncrement, int oscillator, bool isSample, int zone)
{
    juce::ignoreUnused (fine, glideNote, note, semitones, previousIncrement, oscillator, isSample, zone);
    return 0.0f;
}
