// Plays a loaded VST3 instance through the plain VST3 processing interfaces, as a VST3 host does.
#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

struct TimedEvent
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// Renders totalSamples of stereo output in blocks, with the notes at their sample positions and a
// play head at a fixed tempo. Returns an empty buffer when the instance is no VST3 or refuses to run.
juce::AudioBuffer<float> playVst3 (juce::AudioPluginInstance& instance, double rate, int block, double tempo,
                                   juce::int64 totalSamples, const std::vector<TimedEvent>& events);
