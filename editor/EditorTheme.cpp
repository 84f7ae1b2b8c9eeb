// The two colour themes: the theme's pictures into the processor's slots, and the slots handed to
// every control and look that keeps a copy.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "editor/TabPictures.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/SettingsFolder.h"
#include "resources/ThemeImageSet.h"

namespace TabPictures
{
    // Cuts a normal and a pressed cell out of one sheet and gives them to the button. Hover reuses
    // the normal cell, and no colour is laid over any state.
    void setCells (juce::ImageButton& button, const juce::Image& sheet, juce::Rectangle<int> normalCell,
                   juce::Rectangle<int> downCell)
    {
        // A sheet that is not valid leaves the button with the pictures it already has.
        if (! sheet.isValid())
            return;
        const auto normal = sheet.getClippedImage (normalCell);
        const auto down = sheet.getClippedImage (downCell);
        const auto clear = juce::Colours::transparentBlack;
        // The first flag sizes the button to the picture, so callers have to lay the window out
        // again afterwards.
        button.setImages (true, true, true, normal, 1.0f, clear, normal, 1.0f, clear, down, 1.0f, clear, 0.0f);
    }

    // Column k starts at x = pitch * k. The pressed cell is row k and the normal cell is row (k +
    // 1) % n. For example, k = 3, h = 20, n = 4 gives pressed y = 60 and normal y = 0.
    void setSheetTab (juce::ImageButton& tab, const juce::Image& sheet, int k, int w, int h, int pitch, int n)
    {
        setCells (tab, sheet, { pitch * k, h * ((k + 1) % n), w, h }, { pitch * k, h * k, w, h });
    }

    // The picture holds two halves stacked: the top half is normal and the bottom half is pressed.
    // With an odd height, integer division drops the last row; a height of 41 gives two cells of
    // 20.
    void setTwoState (juce::ImageButton& button, const juce::Image& picture)
    {
        const int w = picture.getWidth(), h = picture.getHeight() / 2;
        setCells (button, picture, { 0, 0, w, h }, { 0, h, w, h });
    }
}

void KestraneV2AudioProcessorEditor::applyTheme (int theme)
{
    auto& images = processor->ThemeImages;

    // The theme's own pictures; any other theme value keeps what the slots and controls hold.
    if (theme == ThemeImageSet::white || theme == ThemeImageSet::dark)
    {
        // The slots are refilled first because every assignment below the block reads the slots,
        // not the theme.
        ThemeImageSet::fill (images, theme);
        glideKnobLook->knobStrip = ThemeImageSet::glideKnobStrip (theme);
        optionsPanel->setBackgroundImage (ThemeImageSet::settingsBackground (theme));
        optionsPanel->showTheme (theme);
        effectRack->smallKnobLook.knobStrip = ThemeImageSet::glideKnobStrip (theme);
        keyboardModeButton->stateImage = ThemeImageSet::keyboardModeImage (theme);
    }

    // These run for any theme value. With an unknown value, they hand out again whatever the slots
    // already hold.
    rangeKnobLook->knobStrip = images[ThemeSlot::smallKnobStrip];
    tuneKnobLook->knobStrip = images[ThemeSlot::tuneKnobStrip];
    mainLook->thumbImage = images[ThemeSlot::mainThumbImage];
    mainLook->knobStrip = images[ThemeSlot::mainKnobStrip];
    volumeLook->thumbImage = images[ThemeSlot::volumeThumb];
    // This copies mainLook's strip, so it has to follow the assignment just above it.
    effectRack->knobLook.knobStrip = mainLook->knobStrip;

    handOutSlotPictures();

    showRackPanelImages();
    effectRack->repaint();

    browser->setBackgroundImage (images[ThemeSlot::browserBackground]);

    // Setting a picture sizes its button to it; the layout puts every child back in its place.
    resized();
    repaint();
}

void KestraneV2AudioProcessorEditor::handOutSlotPictures()
{
    const auto& images = processor->ThemeImages;

    // Each index k picks one column of each sheet. All four power buttons share one on/off
    // picture.
    for (int k = 0; k < 4; ++k)
    {
        TabPictures::setSheetTab (*oscillators[k].tab, images[ThemeSlot::oscTabSheet], k, 59, 20, 60, 4);
        TabPictures::setTwoState (*oscillators[k].activeButton, images[ThemeSlot::onOffButtonImage]);
        TabPictures::setSheetTab (*mainTab[k], images[ThemeSlot::mainTabSheet], k, 128, 20, 128, 4);
        TabPictures::setSheetTab (*modEnvTab[k], images[ThemeSlot::modEnvTabSheet], k, 86, 20, 87, 4);
    }

    // With n = 2, the two envelope tabs mirror each other. The amp tab is normal on row 1 and
    // pressed on row 0; the filter tab is the reverse.
    TabPictures::setSheetTab (*ampEnvTab, images[ThemeSlot::envTabSheet], 0, 174, 20, 175, 2);
    TabPictures::setSheetTab (*filterEnvTab, images[ThemeSlot::envTabSheet], 1, 174, 20, 175, 2);

    // The order matches mainPage, and index 3 is the page that holds the wave editor.
    const int pageSlots[] { ThemeSlot::fxPageImage, ThemeSlot::modulationPageImage, ThemeSlot::arpPageImage,
                            ThemeSlot::waveEditPageImage };
    for (int k = 0; k < 4; ++k)
        mainPage[k]->setImage (images[(size_t) pageSlots[k]]);

    // Unlike the oscillator power buttons, this button gets the whole picture without splitting
    // it.
    arpOnButton->stateImage = images[ThemeSlot::onOffButtonImage];

    for (int l = 0; l < 2; ++l)
    {
        TabPictures::setSheetTab (*lfoTab[l], images[ThemeSlot::lfoTabSheet], l, 63, 20, 63, 2);
        lfoPage[l]->setImage (images[ThemeSlot::lfoPanel]);
    }

    // Row 0 and row 7 get their own pictures, and rows 1 to 6 share the middle one.
    for (int i = 0; i < 8; ++i)
        matrixRow[i]->setImage (images[i == 0 ? ThemeSlot::matrixFirstRowImage
                                       : i == 7 ? ThemeSlot::matrixLastRowImage : ThemeSlot::matrixRowImage]);
}

void KestraneV2AudioProcessorEditor::loadThemeSetting()
{
    // The whole text split at '=', the word after it matched exactly: a missing file is white, any
    // other word loads no pictures.
    const auto file = getSettingsFile ("config.kt");
    int theme = ThemeImageSet::white;
    if (file.exists())
    {
        juce::StringArray tokens;
        tokens.addTokens (loadSettingsText (file, 1024 * 1024), "=", "");
        // StringArray gives an empty string for an index that is out of range. Text with no '='
        // therefore matches neither word, and a trailing newline also prevents a match.
        const auto& value = tokens[1];
        // A value of -1 makes applyTheme skip refilling the slots.
        theme = value == "WHITE" ? ThemeImageSet::white : value == "DARK" ? ThemeImageSet::dark : -1;
    }
    applyTheme (theme);
}
