// The browser's list: presses, keys, previous and next (also on empty and shrunk lists), the
// column layout, the wheel and the category badges.
#include "controls/cList.h"
#include "tests/controls/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
    // Ties a message log to the list's action broadcaster. Each test builds it after the list is
    // filled and set up, so only messages sent from then on are recorded.
    struct Messages : Gui::MessageLog
    {
        explicit Messages (cList& l) : Gui::MessageLog (l.actions) {}
    };

    // Builds a list in the given mode with `rows` rows titled "Row 0", "Row 1" and so on, each
    // with its own path and all in the category "Cat". Zero rows gives the empty list used by the
    // empty-list cases.
    std::unique_ptr<cList> listOf (int mode, int rows, int width = 160, int height = 200)
    {
        auto l = std::make_unique<cList> (mode);
        l->setSize (width, height);
        for (int i = 0; i < rows; ++i)
            l->addItem ("Row " + juce::String (i), "/lib/row" + juce::String (i) + ".mid", "Cat");
        return l;
    }

    // An empty optional reads as "none", so a missing item can be compared as text in the case
    // tables.
    juce::String titleOf (const std::optional<ListItem>& item) { return item.has_value() ? item->title : "none"; }
}

TEST (ItemList, PressesKeysAndRightClicks)
{
    // One press: the list's mode and row count, the two selection fields before the press, where
    // the press lands and its modifier bits, and then the selections, messages and selected title
    // expected afterwards.
    struct Case
    {
        const char* name;
        int mode, rows, selectedBefore, multiBefore;
        juce::Point<float> at;
        int mods;
        int expectSelected, expectMulti;
        juce::StringArray expectMessages;
        const char* expectItem;
    };
    // These are plain ints so a case can OR in shift or ctrl bits. Mouse::press turns them back
    // into ModifierKeys.
    const int left = juce::ModifierKeys::leftButtonModifier, right = juce::ModifierKeys::rightButtonModifier;
    // Taken together, the cases imply rows 20 pixels high: y 30 gives row 1, y 45 row 2 and y 150
    // row 7. Row 7 lies beyond three rows, so it is reported and stored, yet getSelectedItem
    // yields nothing. In multi mode only multiSelectedRow moves.
    const Case cases[] {
        { "a left press below the last row still reports", cList::single, 3, -1, -1, { 20, 150 }, left, 7, -1,
          { "SINGLE_LIST_CHANGE" }, "none" },
        { "a left press on row 1 selects it", cList::single, 3, -1, -1, { 20, 30 }, left, 1, -1, { "SINGLE_LIST_CHANGE" }, "Row 1" },
        { "shift held selects nothing", cList::single, 3, -1, -1, { 20, 30 }, left | juce::ModifierKeys::shiftModifier, -1, -1, {}, "none" },
        { "ctrl held selects nothing", cList::multi, 3, -1, -1, { 20, 30 }, left | juce::ModifierKeys::ctrlModifier, -1, -1, {}, "none" },
        { "a right press with nothing selected sends nothing", cList::single, 3, -1, -1, { 20, 30 }, right, -1, -1, {}, "none" },
        { "a right press with the other selection set reports", cList::single, 3, -1, 2, { 20, 30 }, right, 1, 2,
          { "SINGLE_LIST_CHANGE", "RIGHT_CLICK_ON_SELECTED" }, "Row 1" },
        { "a single click in multi mode only selects", cList::multi, 3, -1, -1, { 20, 30 }, left, -1, 1, {}, "Row 1" },
        { "a right press in multi mode", cList::multi, 3, -1, 0, { 20, 45 }, right, -1, 2, { "MULTI_RIGHT_CLICK_ON_SELECTED" }, "Row 2" },
    };

    // Each case gets a fresh list and log, so no selection or message carries over. SCOPED_TRACE
    // names the failing case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto list = listOf (c.mode, c.rows);
        // The fields are written directly instead of by earlier presses, so setting up sends
        // nothing.
        list->selectedRow = c.selectedBefore;
        list->multiSelectedRow = c.multiBefore;
        Messages messages (*list);
        // The press goes straight to mouseDown with a synthetic event; no window or desktop peer
        // is involved.
        Gui::Mouse (*list).press (c.at, juce::ModifierKeys (c.mods));
        EXPECT_EQ (list->selectedRow, c.expectSelected);
        EXPECT_EQ (list->multiSelectedRow, c.expectMulti);
        // take() pumps the queue first. Action messages are delivered asynchronously, so without
        // that pump the log would still be empty.
        EXPECT_EQ (messages.take(), c.expectMessages);
        // getSelectedItem follows the field of the list's own mode. In the multi cases the title
        // comes from multiSelectedRow even though selectedRow stays -1.
        EXPECT_EQ (titleOf (list->getSelectedItem()), c.expectItem);
    }
}

TEST (ItemList, PreviousAndNextStayInsideTheRows)
{
    // The starting row goes into the field of the list's mode. `next` picks selectNext over
    // selectPrevious, and only the number of messages is checked.
    struct Case
    {
        const char* name;
        int mode, rows, selection;
        bool next;
        int expectSelection;
        const char* expectItem;
        int expectMessages;
    };
    // The tables encode clamping before stepping: from 9 with four rows, both previous and next
    // land on 3, and previous from 4 also gives 3, not 2. With no rows the stored index is left as
    // it was (0, -1 or 2) and nothing is sent.
    const Case cases[] {
        { "previous on row 0 stays and reports", cList::single, 4, 0, false, 0, "Row 0", 1 },
        { "previous from row 2", cList::multi, 4, 2, false, 1, "Row 1", 1 },
        { "next on the last row stays and reports", cList::multi, 4, 3, true, 3, "Row 3", 1 },
        { "next in multi mode with nothing selected picks row 0", cList::multi, 4, -1, true, 0, "Row 0", 1 },
        { "next in single mode with nothing selected does nothing", cList::single, 4, -1, true, -1, "none", 0 },
        { "previous with nothing selected does nothing", cList::multi, 4, -1, false, -1, "none", 0 },
        // A remembered row beyond a list that has shrunk comes back onto its last row.
        { "previous from beyond a shrunk list", cList::multi, 4, 9, false, 3, "Row 3", 1 },
        { "next from beyond a shrunk list", cList::single, 4, 9, true, 3, "Row 3", 1 },
        { "previous on the last of a shrunk list's rows", cList::multi, 4, 4, false, 3, "Row 3", 1 },
        // No rows: nothing to select, nothing to say.
        { "previous on an empty list", cList::multi, 0, 0, false, 0, "none", 0 },
        { "next on an empty list", cList::multi, 0, -1, true, -1, "none", 0 },
        { "next on an empty single list", cList::single, 0, 2, true, 2, "none", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto list = listOf (c.mode, c.rows);
        (c.mode == cList::single ? list->selectedRow : list->multiSelectedRow) = c.selection;
        Messages messages (*list);
        // Both calls return the newly selected item, or an empty optional when nothing gets
        // selected.
        const auto item = c.next ? list->selectNext() : list->selectPrevious();
        EXPECT_EQ (titleOf (item), c.expectItem);
        EXPECT_EQ (c.mode == cList::single ? list->selectedRow : list->multiSelectedRow, c.expectSelection);
        // Only the number of messages is checked, so their wording is free to differ between
        // modes.
        EXPECT_EQ (messages.take().size(), c.expectMessages);
    }
}

TEST (ItemList, LayoutWheelAndSelectedTitle)
{
    // 200 pixels high: ten rows a column, so row 10 from the first starts column 1.
    auto multi = listOf (cList::multi, 30, 800, 200);
    // Worked layout: x 205 lies in column 1 and y 5 in its first slot, so with firstRow 0 the
    // hovered row is 0 + 10 + 0 = 10.
    multi->mouseMove (Gui::Mouse (*multi).event ({ 205, 5 }, {}));
    EXPECT_EQ (multi->hoverRow, 10);
    // Moving firstRow shifts every cell: (205, 45) becomes 3 + 10 + 2 = 15.
    multi->firstRow = 3;
    multi->mouseMove (Gui::Mouse (*multi).event ({ 205, 45 }, {}));
    EXPECT_EQ (multi->hoverRow, 15);

    // A quarter wheel step: the strip 5 pixels up in single mode, one step reported in multi mode.
    auto single = listOf (cList::single, 30, 160, 200);
    // The strip position is set directly. The expected firstRow is 45 × 30 / 180 in integer
    // arithmetic, which is 7.
    single->stripPosition = 50;
    single->mouseWheelMove (Gui::Mouse (*single).event ({ 5, 5 }, {}), juce::MouseWheelDetails { 0.0f, 0.25f, false, false, false });
    EXPECT_EQ (single->stripPosition, 45);
    EXPECT_EQ (single->firstRow, 45 * 30 / 180);
    // The log listens only to the multi list, so the single list's wheel move above is not
    // counted.
    Messages messages (*multi);
    multi->mouseWheelMove (Gui::Mouse (*multi).event ({ 5, 5 }, {}), juce::MouseWheelDetails { 0.0f, 0.25f, false, false, false });
    // A quarter of a wheel step still counts as one whole step in multi mode.
    EXPECT_EQ (multi->wheelSteps, 1);
    EXPECT_EQ (messages.take(), juce::StringArray ("SCROLL_WHEEL"));

    // A selection beyond the rows reads as the last row and is kept so.
    single->selectedRow = 40;
    // Reading the title clamps the stored index as a side effect: selectedRow goes from 40 to 29
    // and stays there.
    EXPECT_EQ (single->getSelectedTitle(), "Row 29");
    EXPECT_EQ (single->selectedRow, 29);
    single->clearItems();
    // With no rows the title reads as an empty string rather than failing.
    EXPECT_EQ (single->getSelectedTitle(), "");
}

TEST (ItemList, CategoryBadgesShowTheWordAndTheNameAtFifty)
{
    // Titles in white, so a snapshot shows where text was drawn.
    auto drawnColumns = [] (const juce::String& title)
    {
        // A fresh 200 × 40 list for each title, holding one row with empty path and category, so
        // only the title's drawing shows.
        cList list (cList::single);
        list.setSize (200, 40);
        list.addItem (title, {}, {});
        const auto image = Gui::snapshot (list);
        juce::Array<int> columns;
        // Scans the first 20 pixel rows for columns 0..189 and records each column holding any
        // non-transparent pixel. The break keeps each column to one entry.
        for (int x = 0; x < 190; ++x)
            for (int y = 0; y < 20; ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    columns.add (x);
                    break;
                }
        return columns;
    };

    // True when any drawn column falls in [from, to).
    auto inRange = [] (const juce::Array<int>& columns, int from, int to)
    {
        for (auto x : columns)
            if (x >= from && x < to)
                return true;
        return false;
    };

    // The colon splits "Bass" into a badge drawn from x 3 and "Deep Sub" into a name starting
    // within x 50..59.
    const auto badge = drawnColumns ("Bass:Deep Sub");
    EXPECT_TRUE (inRange (badge, 3, 8)) << "the badge starts at x 3";
    EXPECT_TRUE (inRange (badge, 50, 60)) << "the name starts at x 50";
    const auto plain = drawnColumns ("Deep Sub");
    EXPECT_FALSE (inRange (plain, 0, 4)) << "plain text starts at x 5, with no badge";
    // With two colons, the expectation is that nothing appears from x 70 to 179, although the
    // third piece alone would run far past x 70.
    const auto third = drawnColumns ("A:B:Third piece that is long");
    EXPECT_FALSE (inRange (third, 70, 180)) << "only the first two pieces are drawn";
}
