#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A scroll bar whose thumb also sets a zoom: dragging the body moves it, dragging one of its ends
// makes it longer or shorter. Every drag step is broadcast.
class ZoomBar : public juce::Component,
                public juce::ChangeBroadcaster
{
public:
    float position = 0.0f;  // 0..1 along the free length
    float zoom = 0.5f;      // 0..1; the thumb is zoom x 60 + 40 pixels long
    float positionAtPress = 0.0f, zoomAtPress = 0.0f;
    bool draggingStart = false, draggingEnd = false, draggingBody = false;
    int orientation = 0;    // 0 horizontal, 1 vertical

    float thumbLength() const { return zoom * 60.0f + 40.0f; }
    float barLength() const { return (float) (orientation == 0 ? getWidth() : getHeight()); }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;

private:
    // Which part of the thumb lies under a point: 0 none, 1 body, 2 start handle, 3 end handle.
    int partAt (juce::Point<int>) const;
};
