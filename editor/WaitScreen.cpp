#include "editor/WaitScreen.h"

#include "resources/ThemeImageSet.h"

WaitScreen::WaitScreen()
{
    spinner = ThemeImageSet::fixedImage ("spinner");
}

void WaitScreen::visibilityChanged()
{
    if (isVisible())
        startTimer (33);
    else
        stopTimer();
}

void WaitScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 127));

    // Centred in the parent's coordinates, as the overlay lies at the parent's origin.
    if (spinner.isValid())
        g.drawImage (spinner, (getWidth() - cellSize) / 2 + getX(), (getHeight() - cellSize) / 2 + getY(), cellSize,
                     cellSize, 0, frame * cellSize, cellSize, cellSize);

    frame = (frame + 1) % cellsShown;
}
