// Drop-down ids and menus, the tab menu button, the state-image button and the lamp.
#include "controls/FlipImage.h"
#include "controls/KesButton.h"
#include "controls/KesDropdown.h"
#include "controls/MenuButton.h"
#include "tests/controls/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
    // A, B (ids 1, 2), a separator (id 3), a sub-menu with C, D (ids 3, 4).
    void fillABSeparatorCD (KesDropdown& d)
    {
        // Item ids count up from 1 here, so A is 1 and B is 2.
        d.addItemList ({ "A", "B" }, 1);
        d.addSeparator();
        // The sub-menu starts at id 3, the same id the separator took, so ids need not be unique
        // across items.
        d.addSubMenu ("More", { "C", "D" }, 3);
    }
}

TEST (KesDropdown, IdsOfItemsSeparatorsAndSubMenusAndSelectionByIndex)
{
    KesDropdown d;
    fillABSeparatorCD (d);
    const auto& items = d.getItems();
    // The sub-menu is a single top-level item (with its first child's id 3), so four entries come
    // back, not five.
    ASSERT_EQ (items.size(), 3u + 1u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[1].id, 2);
    EXPECT_TRUE (items[2].isSeparator);
    EXPECT_EQ (items[2].id, 3);
    EXPECT_EQ (items[3].id, 3);

    KesDropdown first;
    // A separator in an empty dropdown takes id 1, the next id in line.
    first.addSeparator();
    EXPECT_EQ (first.getItems()[0].id, 1);

    // The selection index counts only the choosable leaves A, B, C and D. It skips the separator
    // and goes inside the sub-menu, so index 2 is C with id 3.
    const struct { int index; int id; const char* text; } cases[] { { 0, 1, "A" }, { 1, 2, "B" }, { 2, 3, "C" }, { 3, 4, "D" } };
    for (auto c : cases)
    {
        d.setSelectedIndex (c.index, false);
        EXPECT_EQ (d.getSelectedId(), c.id) << c.index;
        EXPECT_EQ (d.getText(), c.text) << c.index;
    }

    // No match: nothing changes and nothing is sent.
    Gui::ChangeCounter changes (d);
    d.setSelectedIndex (-1, true);
    d.setSelectedIndex (9, true);
    // The 20 ms pump gives any queued change time to arrive before the count is checked.
    Gui::pumpFor (20);
    EXPECT_EQ (d.getSelectedId(), 4);
    EXPECT_EQ (changes.count, 0);

    d.setSelectedIndex (0, true);
    // A valid index with notification sends its change asynchronously, so the test waits for it.
    EXPECT_TRUE (Gui::pumpUntil ([&] { return changes.count == 1; }));
}

TEST (KesDropdown, MenuTicksTheSelectionAndAPickIsReadByTheListener)
{
    Gui::FakeDialogs dialogs;
    KesDropdown d;
    fillABSeparatorCD (d);
    d.setSize (80, 20);
    d.setSelectedIndex (2, false); // C

    // 4 is D's id, inside the sub-menu.
    dialogs.menuAnswer = 4;
    int idSeenByListener = -1;
    Gui::ChangeCounter changes (d);
    // The listener reads the id while handling the change, which shows the selection is updated
    // before the change is sent.
    changes.onChange = [&] { idSeenByListener = d.getSelectedId(); };

    Gui::Mouse mouse (d);
    mouse.press ({ 10, 10 });
    ASSERT_EQ (dialogs.menusShown, 1);

    const auto& menu = dialogs.lastMenu;
    ASSERT_EQ (menu.size(), 4u);
    EXPECT_EQ (menu[0].id, 1);
    EXPECT_FALSE (menu[0].ticked);
    EXPECT_TRUE (menu[2].separator);
    ASSERT_TRUE (menu[3].subMenu);
    // The sub-menu row is ticked because the current selection, C, lies inside it.
    EXPECT_TRUE (menu[3].ticked);
    ASSERT_EQ (menu[3].children.size(), 2u);
    EXPECT_EQ (menu[3].children[0].id, 3);
    EXPECT_TRUE (menu[3].children[0].ticked);
    EXPECT_EQ (menu[3].children[1].id, 4);

    ASSERT_TRUE (Gui::pumpUntil ([&] { return changes.count == 1; }));
    EXPECT_EQ (idSeenByListener, 4);
    EXPECT_EQ (d.getText(), "D");
}

TEST (KesDropdown, ADismissedMenuKeepsTheSelectionButStillSendsItsChange)
{
    Gui::FakeDialogs dialogs;
    KesDropdown d;
    fillABSeparatorCD (d);
    d.setSelectedIndex (1, false);
    Gui::ChangeCounter changes (d);

    // 0 stands for a dismissed menu. The selection stays on B, but a change is still sent.
    dialogs.menuAnswer = 0;
    d.showPopup();
    ASSERT_TRUE (Gui::pumpUntil ([&] { return changes.count == 1; }));
    EXPECT_EQ (d.getSelectedId(), 2);
    EXPECT_EQ (d.getText(), "B");
}

TEST (KesDropdown, ImageRowsAreCutFromTheStripAndCarryNoTick)
{
    Gui::FakeDialogs dialogs;
    KesDropdown d;
    d.addItemList ({ "SINE", "TRI", "SAW", "SQUARE", "CUSTOM" }, 1);
    // 122 = 4 × 25 + 22, so there are five rows and the last one is short.
    d.setImageStrip (Gui::probePicture (102, 122, 0, 1, 25)); // rows of 25, the fifth cut to 22
    d.setSelectedIndex (2, false);

    // imageRow takes the item id, starting at 1. Row 3 therefore starts at y = (3 − 1) × 25 = 50,
    // and row 5 starts at 100 and is 122 − 100 = 22 high.
    const auto row3 = d.imageRow (3);
    EXPECT_EQ (row3.getBounds(), juce::Rectangle<int> (102, 25));
    EXPECT_EQ (row3.getPixelAt (50, 0), Gui::probeColour (2)); // starts at y 50
    EXPECT_EQ (row3.getPixelAt (50, 24), Gui::probeColour (2));
    EXPECT_EQ (d.imageRow (5).getHeight(), 22);

    d.showPopup();
    ASSERT_EQ (dialogs.lastMenu.size(), 5u);
    for (auto& row : dialogs.lastMenu)
    {
        EXPECT_TRUE (row.custom);
        // Image rows are custom-drawn and carry no tick, even for SAW, which is selected (id 3).
        EXPECT_FALSE (row.ticked);
    }
    EXPECT_EQ (dialogs.lastMenu[2].id, 3);
}

TEST (KesDropdown, DisabledIgnoresPressesAndShowsAVeil)
{
    Gui::FakeDialogs dialogs;
    KesDropdown d;
    d.addItemList ({ "A" }, 1);
    d.setSize (60, 20);
    const auto enabledPixel = Gui::pixel (d, 2, 2);
    d.setEnabled (false);

    Gui::Mouse mouse (d);
    mouse.press ({ 5, 5 });
    EXPECT_EQ (dialogs.menusShown, 0);
    // The enabled control is transparent at this pixel. Once disabled, a half-opaque veil (alpha
    // 0x7f) covers it.
    EXPECT_EQ (enabledPixel.getAlpha(), 0);
    EXPECT_EQ (Gui::pixel (d, 2, 2).getAlpha(), 0x7f);
}

TEST (MenuButton, PlainRightClickOpensTheMenuAnyOtherPressIsAButtonPress)
{
    Gui::FakeDialogs dialogs;
    MenuButton tab;
    tab.setItems ({ "SOLO", "INITIALIZE" });
    tab.setSize (59, 20);
    Gui::ChangeCounter changes (tab);
    EXPECT_EQ (tab.getSelectedId(), -1);

    Gui::Mouse mouse (tab);
    // A right click with shift held counts as an ordinary button press and opens no menu.
    mouse.rightClick ({ 5, 5 }, juce::ModifierKeys::shiftModifier);
    mouse.release ({ 5, 5 });
    EXPECT_EQ (dialogs.menusShown, 0);

    // Menu ids start at 1, so 2 picks INITIALIZE.
    dialogs.menuAnswer = 2;
    mouse.rightClick ({ 5, 5 });
    ASSERT_EQ (dialogs.menusShown, 1);
    ASSERT_EQ (dialogs.lastMenu.size(), 2u);
    EXPECT_EQ (dialogs.lastMenu[0].text, "SOLO");
    EXPECT_EQ (dialogs.lastMenu[1].id, 2);
    ASSERT_TRUE (Gui::pumpUntil ([&] { return changes.count == 1; }));
    EXPECT_EQ (tab.getSelectedId(), 2);
    // After the menu closes, the button is not left held down.
    EXPECT_FALSE (tab.isDown());

    dialogs.menuAnswer = 0;
    // A dismissed menu sets the id to 0 and still sends a change.
    mouse.rightClick ({ 5, 5 });
    ASSERT_TRUE (Gui::pumpUntil ([&] { return changes.count == 2; }));
    EXPECT_EQ (tab.getSelectedId(), 0);
}

TEST (KesButton, StateImageHalvesOrFlatColours)
{
    KesButton button ("Load");
    button.setSize (38, 16);
    button.setClickingTogglesState (true);
    // The 32-pixel image holds two 16-pixel halves, one per toggle state, matching the button's
    // height. The top half shows when off and the bottom half when on.
    button.stateImage = Gui::probePicture (38, 32, 2);
    EXPECT_EQ (Gui::pixel (button, 19, 8), Gui::probeColour (0));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (Gui::pixel (button, 19, 8), Gui::probeColour (1));

    // Without an image, the button fills with one fixed colour for on and another for off.
    button.stateImage = {};
    EXPECT_EQ (Gui::pixel (button, 1, 1), juce::Colour (0xff51abfe));
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (Gui::pixel (button, 1, 1), juce::Colour (0xff2b4560));
}

TEST (FlipImage, ShowsTheTwentyPixelFrameItIsSetTo)
{
    FlipImage lamp;
    lamp.setSize (20, 20);
    // The 60-pixel strip holds three 20-pixel frames. Frame n shows rows 20n to 20n + 19.
    lamp.setImage (Gui::probePicture (20, 60, 3));
    EXPECT_EQ (Gui::pixel (lamp, 10, 10), Gui::probeColour (0));
    lamp.setFrame (1); // rows 20 to 39
    EXPECT_EQ (Gui::pixel (lamp, 10, 0), Gui::probeColour (1));
    EXPECT_EQ (Gui::pixel (lamp, 10, 19), Gui::probeColour (1));

    FlipImage empty;
    empty.setSize (20, 20);
    // With no image set, nothing is drawn.
    EXPECT_EQ (Gui::pixel (empty, 10, 10).getAlpha(), 0);
}
