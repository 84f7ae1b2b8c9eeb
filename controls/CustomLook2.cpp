/*
 * Implements the second look: a small palette set in the constructor, vertical fader thumbs drawn
 * by CustomLook's shared helper from this look's own thumbImage, and toggle buttons painted as
 * rounded pills.
 */
#include "controls/CustomLook2.h"
#include "controls/CustomLook.h"

CustomLook2::CustomLook2()
{
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff6495ed));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xcc000000));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xfffafad2));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000));
}

void CustomLook2::drawLinearSliderThumb (juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                         const juce::Slider::SliderStyle style, juce::Slider&)
{
    // Sharing the static helper keeps thumbs placed the same way in both looks.
    CustomLook::drawVerticalThumb (g, thumbImage, style, sliderPos);
}

// On draws a black pill with white text; off draws a light gradient from y 5 to the bottom with
// black text. The pressed state is ignored, and hovering lays a translucent dark wash over the
// whole pill after the text.
void CustomLook2::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();

    if (on)
        g.setColour (juce::Colour (0xff000000));
    else
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), 0.0f, 5.0f,
                                                 juce::Colour (0xffb4b4b4), 0.0f, bounds.getHeight(), false));
    g.fillRoundedRectangle (bounds, 5.0f);

    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.setColour (on ? juce::Colours::white : juce::Colours::black);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);

    if (isMouseOver)
    {
        g.setColour (juce::Colour (0x66000000));
        g.fillRoundedRectangle (bounds, 5.0f);
    }
}
