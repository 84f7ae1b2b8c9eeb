#pragma once

#include "controls/DragGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A bipolar bar (the main pan). A drag writes the parameter in one host gesture (the processor
// reacts and the host is told); the slider's own value stays as it is. It repaints when the value
// it shows has changed: at a drag step, or when its owner asks (refresh).
class LCDSlider : public juce::Slider
{
public:
    LCDSlider (juce::AudioParameterFloat& parameter, double interval);

    void setBipolarStyle() { style = 2; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override { gesture.end(); }
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void refresh();

private:
    juce::AudioParameterFloat& parameter;
    DragGesture gesture { parameter };
    int style = 0;
    float shownValue = -1.0f; // as last asked to be drawn
};
