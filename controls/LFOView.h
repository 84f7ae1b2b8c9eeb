#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The 2048-point shape of an LFO.
class LFOView : public juce::Component
{
public:
    LFOView();

    // Copies up to 2048 values; missing ones stay as they were.
    void setWave (const juce::Array<double>& values);
    void paint (juce::Graphics&) override;

    juce::Array<double> wave;
};
