#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main look-and-feel: flat widgets in the accent colour and rotary knobs drawn from a
// 61-frame film strip (frame 0, the minimum, at the top).
class CustomLook : public juce::LookAndFeel_V4
{
public:
    CustomLook();

    juce::Image thumbImage; // thumb of vertical linear sliders
    juce::Image knobStrip;  // 61 frames stacked vertically

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     const juce::Slider::SliderStyle, juce::Slider&) override {}
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override { return 15; }
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    // The thumb picture of vertical sliders, shared with CustomLook2: left edge at x 0, centred on
    // the slider position; other styles draw nothing.
    static void drawVerticalThumb (juce::Graphics&, const juce::Image& thumb, juce::Slider::SliderStyle, float sliderPos);

    // The film-strip frame a value shows: trunc(value x 60).
    static int frameForValue (double value) { return (int) (value * 60.0); }

    // The progress bar's text: the whole percentage followed by "%".
    static juce::String progressText (double progress) { return juce::String ((int) (progress * 100.0)) + "%"; }
};
