#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A sketch of the filter response drawn from the cutoff and resonance parameters.
class FilterVIEW : public juce::Component,
                   private juce::Timer
{
public:
    FilterVIEW (juce::AudioParameterFloat& cutoff, juce::AudioParameterFloat& resonance);

    void paint (juce::Graphics&) override;
    void rebuildPath();

    int filterType = 0; // 0 low-pass, 1 high-pass, 2 band-pass
    juce::Path path;

private:
    void timerCallback() override;

    juce::AudioParameterFloat &cutoffParameter, &resonanceParameter;
};
