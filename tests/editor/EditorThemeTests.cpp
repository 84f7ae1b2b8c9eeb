// The theme switch: the configured theme at the end of the editor's construction, the settings
// panel's messages, what each theme puts into the slots and hands to the controls, and what keeps
// its construction picture until the next editor.
#include "tests/editor/EditorTestFixture.h"

#include "resources/ThemeImageSet.h"

using EditorTest::Fixture;

namespace
{
    // The table's size of every slot picture of a theme.
    void expectSlotSizes (const ThemeImageSlots& slots, const char* theme)
    {
        // Walks the whole theme table and compares each picture the named theme uses with the
        // table's own width and height; entries with a negative slot or belonging to another theme
        // are skipped.
        for (auto& entry : ThemeImageSet::table())
        {
            if (entry.slot < 0 || ! entry.inTheme (theme))
                continue;
            SCOPED_TRACE ("slot " + std::to_string (entry.slot));
            EXPECT_EQ (slots[(size_t) entry.slot].getBounds(), juce::Rectangle<int> (entry.width, entry.height));
        }
    }

    // Reference pictures of both themes, built once on first use by filling two fresh slot arrays;
    // index 0 holds the white set and index 1 the dark set, and callers index it with the theme
    // number.
    const ThemeImageSlots& themeSet (int theme)
    {
        static const auto sets = []
        {
            std::array<ThemeImageSlots, 2> s;
            ThemeImageSet::fill (s[0], ThemeImageSet::white);
            ThemeImageSet::fill (s[1], ThemeImageSet::dark);
            return s;
        }();
        return sets[(size_t) theme];
    }

    // Compares only five sample slots with the reference set, enough to tell one theme from the
    // other or from the probe pictures without checking every slot.
    bool holdsTheme (const ThemeImageSlots& slots, int theme)
    {
        for (int slot : { 0, 10, 23, 45, 46 })
            if (! (slots[(size_t) slot] == themeSet (theme)[(size_t) slot]))
                return false;
        return true;
    }
}

// The slots start white and config.kt asks for DARK, so the editor is built on white pictures and
// switches at the end of its construction.
TEST (EditorTheme, ADarkSettingBuildsFromTheWhiteSlotsThenSwitchesAndTheNextEditorStartsDark)
{
    Fixture f;
    // Overwrites the probe pictures the fixture installed, so the editor is built from the white
    // set.
    ThemeImageSet::fill (f.processor->ThemeImages, ThemeImageSet::white);
    const auto whiteSettingsButton = f.processor->ThemeImages[ThemeSlot::settingsButtonImage];
    const auto whiteFree = f.processor->ThemeImages[ThemeSlot::freeButtonImage];
    Fixture::setConfig ("THEME=DARK");

    auto& e = f.open();
    const auto& slots = f.processor->ThemeImages;
    EXPECT_TRUE (holdsTheme (slots, ThemeImageSet::dark));
    expectSlotSizes (slots, "dark");

    // Handed out again: the looks, the tabs, the pages and the theme's four further pictures.
    EXPECT_TRUE (e.mainLook->knobStrip == slots[ThemeSlot::mainKnobStrip]);
    EXPECT_TRUE (e.tuneKnobLook->knobStrip == slots[ThemeSlot::tuneKnobStrip]);
    EXPECT_TRUE (e.rangeKnobLook->knobStrip == slots[ThemeSlot::smallKnobStrip]);
    EXPECT_TRUE (e.volumeLook->thumbImage == slots[ThemeSlot::volumeThumb]);
    // The glide knob, the settings panel background and the keyboard mode button take their
    // pictures straight from ThemeImageSet for the theme, not from a slot.
    EXPECT_TRUE (e.glideKnobLook->knobStrip == ThemeImageSet::glideKnobStrip (ThemeImageSet::dark));
    EXPECT_TRUE (e.optionsPanel->backgroundImage == ThemeImageSet::settingsBackground (ThemeImageSet::dark));
    EXPECT_TRUE (e.keyboardModeButton->stateImage == ThemeImageSet::keyboardModeImage (ThemeImageSet::dark));
    EXPECT_TRUE (e.mainPage[0]->getImage() == slots[ThemeSlot::fxPageImage]);
    EXPECT_TRUE (e.lfoPage[1]->getImage() == slots[ThemeSlot::lfoPanel]);
    EXPECT_TRUE (e.matrixRow[7]->getImage() == slots[ThemeSlot::matrixLastRowImage]);
    const auto shot = Gui::snapshot (e);
    // The window point (189, 306) must show column 188, row 50 of the main tab sheet, so the tab
    // strip is drawn from the switched slot.
    EXPECT_EQ (shot.getPixelAt (1 + 128 + 60, 296 + 10), slots[ThemeSlot::mainTabSheet].getPixelAt (128 + 60, 20 * 2 + 10));

    // The settings button and the rate buttons keep the pictures they were built with.
    EXPECT_TRUE (e.settingsButton->stateImage == whiteSettingsButton);
    // Because whiteFree differs from the dark slot, this equality shows the rate button kept its
    // construction picture through the switch.
    EXPECT_TRUE (e.lfoFreeButton[0]->stateImage == whiteFree);
    EXPECT_FALSE (whiteFree == slots[ThemeSlot::freeButtonImage]);
    // The layout is kept through the switch.
    EXPECT_EQ (e.ampEnvTab->getBounds(), juce::Rectangle<int> (429, 57, 174, 22));

    // Opening again closes the first editor and builds a new one on the slots, which are now dark,
    // so these buttons take the dark pictures.
    auto& next = f.open();
    EXPECT_TRUE (next.settingsButton->stateImage == slots[ThemeSlot::settingsButtonImage]);
    EXPECT_TRUE (next.lfoFreeButton[0]->stateImage == slots[ThemeSlot::freeButtonImage]);
}

TEST (EditorTheme, ConfigKtNamesTheThemeExactly)
{
    struct Case { const char* config; int theme; }; // -1: the slots keep the probe pictures
    // Only the exact upper-case text with nothing after it picks a theme; lower case, a missing
    // value or a trailing newline leave the probe pictures, and a missing file gives theme 0.
    const Case cases[] { { "THEME=DARK", 1 }, { "THEME=WHITE", 0 }, { "THEME=dark", -1 }, { "THEME", -1 },
                         { "THEME=DARK\n", -1 }, { nullptr, 0 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.config != nullptr ? c.config : "no config.kt");
        // A new fixture per case puts the probe theme back into the slots and rewrites config.kt
        // before the case's own file replaces it.
        Fixture f;
        auto& e = f.open();
        const auto probe = Gui::probeTheme();
        if (c.config != nullptr)
            Fixture::setConfig (c.config);
        else
            getSettingsFile ("config.kt").deleteFile();

        // Rereads the setting on the already open editor, so each case is applied without building
        // a new editor.
        e.loadThemeSetting();
        if (c.theme >= 0)
            EXPECT_TRUE (holdsTheme (f.processor->ThemeImages, c.theme));
        else
            for (int slot = 0; slot < ThemeSlot::numSlots; ++slot)
                EXPECT_EQ (f.processor->ThemeImages[(size_t) slot].getBounds(), probe[(size_t) slot].getBounds());
        // Equal bounds could happen by chance, so one pixel of slot 0 is compared with the probe
        // picture as well.
        if (c.theme < 0)
            EXPECT_EQ (f.processor->ThemeImages[0].getPixelAt (5, 5), probe[0].getPixelAt (5, 5));
    }
}

TEST (EditorTheme, AnUnknownThemeChangesNoSlotButHandsTheSlotsOutAgain)
{
    Fixture f;
    auto& e = f.open();
    auto& slots = f.processor->ThemeImages;
    const auto glide = e.glideKnobLook->knobStrip;
    const auto keyboard = e.keyboardModeButton->stateImage;
    const auto panel = e.optionsPanel->backgroundImage;
    const auto before = slots;

    // A slot changed behind the editor's back reaches its control at the switch.
    slots[ThemeSlot::fxPageImage] = Gui::probePicture (777, 249, 1, 1, 0, 0, 9000);
    // Two slots get new probe pictures with their own colours; applyTheme (-1) must leave every
    // other slot as it was, yet hand the current contents of the slots back to their controls.
    slots[ThemeSlot::mainKnobStrip] = Gui::probePicture (46, 2806, 61, 1, 0, 0, 9100);
    e.applyTheme (-1);
    for (int slot = 0; slot < ThemeSlot::numSlots; ++slot)
        if (slot != ThemeSlot::fxPageImage && slot != ThemeSlot::mainKnobStrip)
            EXPECT_TRUE (slots[(size_t) slot] == before[(size_t) slot]) << "slot " << slot;
    EXPECT_TRUE (e.mainPage[0]->getImage() == slots[ThemeSlot::fxPageImage]);
    EXPECT_TRUE (e.mainLook->knobStrip == slots[ThemeSlot::mainKnobStrip]);
    // The three pictures taken straight from ThemeImageSet are not handed out again for an unknown
    // theme.
    EXPECT_TRUE (e.glideKnobLook->knobStrip == glide);
    EXPECT_TRUE (e.keyboardModeButton->stateImage == keyboard);
    EXPECT_TRUE (e.optionsPanel->backgroundImage == panel);
}

TEST (EditorTheme, ThePanelsMessagesSwitchBothWaysWithEverySlotAtItsSize)
{
    Fixture f;
    auto& e = f.open();
    // The message is matched without regard to case: lower-case dark here and upper-case white
    // below both switch the theme.
    e.actionListenerCallback ("change_ui_theme_dark");
    EXPECT_TRUE (holdsTheme (f.processor->ThemeImages, ThemeImageSet::dark));
    expectSlotSizes (f.processor->ThemeImages, "dark");
    // A direct check of one dark slot's width, beside the table-driven size check.
    EXPECT_EQ (f.processor->ThemeImages[15].getWidth(), 129);

    e.actionListenerCallback ("CHANGE_UI_THEME_WHITE");
    EXPECT_TRUE (holdsTheme (f.processor->ThemeImages, ThemeImageSet::white));
    expectSlotSizes (f.processor->ThemeImages, "white");

    // The panel without a selection announces no theme: nothing changes.
    e.actionListenerCallback ("CHANGE_UI_THEME_");
    EXPECT_TRUE (holdsTheme (f.processor->ThemeImages, ThemeImageSet::white));

    // The shared pictures are the same in both themes.
    const auto about = f.processor->ThemeImages[ThemeSlot::aboutImage];
    // The About picture taken while the theme is white must be equal to the one present after the
    // switch to dark.
    e.actionListenerCallback ("CHANGE_UI_THEME_DARK");
    EXPECT_TRUE (f.processor->ThemeImages[ThemeSlot::aboutImage] == about);
}
