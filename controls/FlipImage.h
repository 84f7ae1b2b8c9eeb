#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A lamp showing one 20 x 20 frame of a vertical picture strip.
class FlipImage : public juce::Component
{
public:
    void setImage (const juce::Image& image);
    void setFrame (int n);
    int getFrame() const { return frame; }

    void paint (juce::Graphics&) override;

private:
    juce::Image strip;
    float frameWidth = 0.0f, frameHeight = 0.0f;
    int frame = 0;
};
