/*
 * Declares the second look on the framework's V3 look: slider tracks are drawn empty, vertical
 * faders get a picture thumb, and toggle buttons are drawn by this look.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The second look-and-feel: light or black rounded toggle buttons and image-thumb faders.
class CustomLook2 : public juce::LookAndFeel_V3
{
public:
    CustomLook2();

    // Drawn only when it is a valid image; the owner assigns it.
    juce::Image thumbImage;

    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     const juce::Slider::SliderStyle, juce::Slider&) override {}
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    // The same thumb radius as CustomLook.
    int getSliderThumbRadius (juce::Slider&) override { return 15; }
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
};
