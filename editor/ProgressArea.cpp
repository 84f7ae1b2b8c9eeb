#include "editor/ProgressArea.h"

ProgressArea::ProgressArea()
{
    bar.setLookAndFeel (&look);
    addAndMakeVisible (bar);
}

ProgressArea::~ProgressArea()
{
    // The look is destroyed before the bar (reverse declaration order), so the bar must stop
    // pointing at it first.
    bar.setLookAndFeel (nullptr);
}

void ProgressArea::paint (juce::Graphics& g)
{
    // Alpha 51 of 255 dims whatever lies below by 20% black.
    g.fillAll (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 51));
    juce::DropShadow (juce::Colour (0xff000000), 30, {}).drawForRectangle (g, bar.getBounds());
}

void ProgressArea::resized()
{
    bar.setBounds (getLocalBounds().withSizeKeepingCentre (340, 60));
}
