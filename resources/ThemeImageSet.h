#pragma once

#include "resources/ImageTable.h"

#include <juce_graphics/juce_graphics.h>
#include <array>

// Names of the processor's 54 theme image slots (index = slot number).
namespace ThemeSlot
{
    enum : int
    {
        background = 0, oscPanel = 1, filterPanel = 2, envelopePanel = 3, lfoPanel = 4,
        waveEditPageImage = 5, lfoTabSheet = 6, envTabSheet = 7, oscTabSheet = 8, onOffButtonImage = 9,
        browserBackground = 10, effectPanelImages = 11, // 11 to 16: reverb, delay, chorus, phaser, distortion, EQ
        masterPanel = 17, modulationPageImage = 18, matrixRowImage = 19, matrixFirstRowImage = 20,
        matrixLastRowImage = 21, fxPageImage = 22, mainTabSheet = 23, modEnvTabSheet = 24, arpPageImage = 25,
        mainThumbImage = 28, browserButtonImage = 29, settingsButtonImage = 31, presetLoadButtonImage = 32,
        presetSaveButtonImage = 33, freeButtonImage = 34, syncButtonImage = 35, aboutImage = 38,
        volumeThumb = 42, retrigButtonImage = 44, tuneKnobStrip = 45, mainKnobStrip = 46, smallKnobStrip = 48,
        lfoEditButtonImage = 49, meterImage = 50, presetBarImage = 51, presetArrowLeftImage = 52,
        presetArrowRightImage = 53,
        numSlots = 54
    };
}

using ThemeImageSlots = std::array<juce::Image, ThemeSlot::numSlots>;

// The pictures embedded in the plug-in (stored as resources/PixelRuns.h describes), read on
// request once per process and shared through the framework's image cache.
namespace ThemeImageSet
{
    enum Theme : int { white = 0, dark = 1 };

    // Puts the theme's pictures into the slots that the theme fills; any other theme value loads
    // nothing. Slots no theme fills are left as they are.
    void fill (ThemeImageSlots& slots, int theme);

    // The theme pictures without a slot, and the fixed pictures, by their table name.
    juce::Image glideKnobStrip (int theme);
    juce::Image settingsBackground (int theme);
    juce::Image keyboardModeImage (int theme);
    juce::Image fixedImage (const std::string& name);

    // A picture by table name and theme (white or dark); an empty image when there is none.
    juce::Image picture (const std::string& name, int theme);

    // The embedded table and the raw embedded file of an entry (for checks of the stored data).
    const std::vector<ImageTable::Entry>& table();
    juce::MemoryBlock fileData (const ImageTable::Entry& entry, int theme);
}
