/*
 * Draws one 20 x 20 frame of a vertical picture strip, chosen by setFrame and scaled to the
 * component.
 */
#include "controls/FlipImage.h"

void FlipImage::setImage (const juce::Image& image)
{
    strip = image;
    frameWidth = frameHeight = 20.0f;
}

void FlipImage::setFrame (int n)
{
    frame = n;
    repaint();
}

void FlipImage::paint (juce::Graphics& g)
{
    if (! strip.isValid())
        return;
    // Frame n is read from source row 20 n, so frame 3 starts at row 60.
    g.drawImage (strip, 0, 0, getWidth(), getHeight(), 0, (int) ((float) frame * frameHeight), (int) frameWidth, (int) frameHeight);
}
