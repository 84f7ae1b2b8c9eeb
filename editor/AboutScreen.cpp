/*
 * Paints three layers, back to front: a translucent black fill, the stretched picture when one is
 * set, and the white version text.
 */
#include "editor/AboutScreen.h"

void AboutScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 163));

    g.setColour (juce::Colour (0xff000000));
    const auto& image = getImage();
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (0xffffffff));
    g.drawText (versionText, juce::Rectangle<int> (114, 136, 680, 320), juce::Justification::topLeft, true);
}
