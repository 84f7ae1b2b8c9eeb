/*
 * The row's ideal size is its picture's, or zero without one. A 66 ms timer repaints the row,
 * which keeps its translucent highlight wash current.
 */
#include "controls/DropDownImage.h"

DropDownImage::DropDownImage (juce::Image rowImage)
    : juce::PopupMenu::CustomComponent (true), image (std::move (rowImage))
{
    startTimer (66);
}

void DropDownImage::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = image.isValid() ? image.getWidth() : 0;
    idealHeight = image.isValid() ? image.getHeight() : 0;
}

void DropDownImage::paint (juce::Graphics& g)
{
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
    if (isItemHighlighted())
    {
        g.setColour (juce::Colour (0x7fffffff));
        g.fillRect (getLocalBounds());
    }
}
