#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Pictures of image buttons cut from the theme's sheets: resized to the picture now, rescaled with
// the button keeping proportions, opaque, no overlay colour, every pixel clickable.
namespace TabPictures
{
    // The normal cell for the normal and mouse-over states, the down cell for pressed and on. An
    // invalid sheet leaves the button as it is.
    void setCells (juce::ImageButton& button, const juce::Image& sheet, juce::Rectangle<int> normalCell,
                   juce::Rectangle<int> downCell);

    // Tab k of a sheet of n rows whose cells (w x h) lie `pitch` apart: row r shows the bar with tab
    // r selected, so tab k is normal in row (k + 1) mod n and on in row k.
    void setSheetTab (juce::ImageButton& tab, const juce::Image& sheet, int k, int w, int h, int pitch, int n);

    // A two-state picture: off in the upper half, on in the lower half.
    void setTwoState (juce::ImageButton& button, const juce::Image& picture);
}
