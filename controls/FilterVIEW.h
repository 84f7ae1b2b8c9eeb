#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A sketch of the filter response drawn from the cutoff and resonance parameters. It repaints when
// one of them or the type has changed since its last repaint (refresh, asked by its owner).
class FilterVIEW : public juce::Component
{
public:
    FilterVIEW (juce::AudioParameterFloat& cutoff, juce::AudioParameterFloat& resonance);

    void paint (juce::Graphics&) override;
    void rebuildPath();
    void refresh();

    int filterType = 0; // 0 low-pass, 1 high-pass, 2 band-pass
    juce::Path path;

private:
    juce::AudioParameterFloat &cutoffParameter, &resonanceParameter;
    float shownCutoff = -1.0f, shownResonance = -1.0f; // as last asked to be drawn
    int shownType = -1;
};
