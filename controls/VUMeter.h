#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An output level meter over a two-part picture (unlit above, lit below), with a slow line.
class VUMeter : public juce::Component,
                private juce::Timer
{
public:
    VUMeter() { startTimer (33); }

    void paint (juce::Graphics&) override;

    juce::Image meterImage;
    float slowLevel = -100.0f, fastLevel = -100.0f; // dB

private:
    void timerCallback() override;
};
