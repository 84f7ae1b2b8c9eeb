#pragma once

#include "controls/DragGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// An ADSR envelope bound to four parameters; its corner points can be dragged. A drag writes only
// the values its handle moves (an axis the mouse has not left is not written), each parameter in
// one host gesture that lasts until the release.
class VisualADSR : public juce::Component
{
public:
    VisualADSR (juce::AudioParameterFloat& attack, juce::AudioParameterFloat& decay,
                juce::AudioParameterFloat& sustain, juce::AudioParameterFloat& release);

    // Ignored while a handle is dragged; repaints only when a value changed.
    void setValues (float attack, float decay, float sustain, float release, float curve);

    // The four corner points: attack peak, decay end, sustain end, release end.
    juce::Point<float> corner (int handle) const;
    int getUnit() const { return unit; }
    int getActiveHandle() const { return activeHandle; }
    bool isDragging() const { return dragging; }

    void paint (juce::Graphics&) override;
    void resized() override { unit = (getWidth() - 5) / 4; }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    float attack = 0.0f, decay = 1.0f, sustain = 1.0f, release = 0.3f, curve = 1.0f;

private:
    juce::AudioParameterFloat &attackParameter, &decayParameter, &sustainParameter, &releaseParameter;
    DragGesture attackGesture { attackParameter }, decayGesture { decayParameter }, sustainGesture { sustainParameter },
                releaseGesture { releaseParameter };
    int unit = 0;
    int activeHandle = -1;
    bool dragging = false;
    juce::Point<float> handleAtPress;
    bool movedAcross = false, movedUpOrDown = false; // this drag has left the press column / row
};
