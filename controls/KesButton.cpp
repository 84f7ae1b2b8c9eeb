/*
 * Paints a toggle either from a two-state picture or, without one, as a box with its name, light
 * blue when on.
 */
#include "controls/KesButton.h"

KesButton::KesButton (const juce::String& name) : juce::Button (name)
{
    setButtonText (name);
}

void KesButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    if (stateImage.isValid())
    {
        // The off state is the upper half and the on state the lower half: a 40-pixel image draws
        // rows 20 to 39 when on.
        const int half = stateImage.getHeight() / 2;
        g.drawImage (stateImage, 0, 0, getWidth(), getHeight(), 0, on ? half : 0, stateImage.getWidth(), half);
        return;
    }

    g.fillAll (on ? juce::Colour (0xff51abfe) : juce::Colour (0xff2b4560));
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.setColour (on ? juce::Colour (0xff263643) : juce::Colour (0xff55b1ff));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
