#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An output level meter over a two-part picture (unlit above, lit below), with a slow line. Its
// owner sets the levels and asks it to refresh: it repaints when they moved visibly since the
// last repaint it asked for.
class VUMeter : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
    void refresh();

    juce::Image meterImage;
    float slowLevel = -100.0f, fastLevel = -100.0f; // dB

private:
    // Where the lit part begins in the picture and where the slow line lies, for the levels now.
    int litTop() const;
    float slowLine() const;

    int shownTop = -1; // as last asked to be drawn
    float shownLine = -1.0e9f;
};
