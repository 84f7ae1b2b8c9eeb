#pragma once

#include "controls/DragGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A number box changed by dragging up and down; a drag writes the parameter in one host gesture
// and sends a change message on every step. It repaints when its text has changed: at a drag
// step, or when its owner asks after a change made elsewhere (refresh).
class DragNumControl : public juce::Component,
                       public juce::ChangeBroadcaster
{
public:
    explicit DragNumControl (juce::AudioParameterFloat& parameter);

    void setRange (int min, int max) { displayRange = juce::NormalisableRange<float> ((float) min, (float) max); }
    void setPercentMode (bool on) { percentMode = on; }
    juce::String getDisplayText() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void refresh();

private:
    juce::AudioParameterFloat& parameter;
    DragGesture gesture { parameter };
    juce::NormalisableRange<float> displayRange { 0.0f, 1.0f };
    float startValue = 0.0f;
    bool percentMode = false;
    juce::String shownText; // as last asked to be drawn
};
