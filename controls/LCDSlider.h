#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A bipolar bar (the main pan). Drags store the parameter directly: no processor reaction, no
// host notification, and the slider's own value stays as it is.
class LCDSlider : public juce::Slider,
                  private juce::Timer
{
public:
    LCDSlider (juce::AudioParameterFloat& parameter, double interval);

    void setBipolarStyle() { style = 2; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void timerCallback() override { repaint(); }

private:
    juce::AudioParameterFloat& parameter;
    int style = 0;
};
