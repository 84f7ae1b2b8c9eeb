// The library browser: its queries, categories, scroll range, choices and tag dialogs.
#include "controls/BrowserGUI.h"
#include "tests/controls/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
    // Collects every message the browser sends through its actions broadcaster; the tests read
    // them with take(), and each take() is compared only with what the step just before it should
    // have sent.
    struct Messages : Gui::MessageLog
    {
        explicit Messages (BrowserGUI& b) : Gui::MessageLog (b.actions) {}
    };

    // Test fixture: a sized BrowserGUI plus helpers that add presets and categories and read back
    // the listed titles. progress is declared before browser, so it is built first and already
    // exists when browser is constructed from it.
    struct Browser
    {
        Browser() { browser.setSize (907, 240); }
        double progress = 0.0;
        BrowserGUI browser { progress };

        // Adds one entry with a path made from its category and title. For example, preset
        // ("Deep", "Bass") gives the path "/lib/Bass/Deep.kt2". The tests below find these entries
        // under BrowserKind::presets.
        void preset (const juce::String& title, const juce::String& category, juce::StringArray tags = {})
        {
            browser.addEntry ({ title, "/lib/" + category + "/" + title + ".kt2", category, tags });
        }

        // One preset in each of two categories, Bass and Pads.
        void twoCategories (const juce::String& bassPreset, const juce::String& padPreset)
        {
            preset (bassPreset, "Bass");
            preset (padPreset, "Pads");
            // The categories are registered after their entries. With "All" in front, the category
            // list reads All, Bass, Pads, and the later tests choose rows by that order.
            browser.addCategory ("Bass", BrowserKind::presets, {});
            browser.addCategory ("Pads", BrowserKind::presets, {});
        }

        // Reads the item list's rows in display order, so comparing against a StringArray checks
        // the order as well as the membership.
        juce::StringArray shownTitles() const
        {
            juce::StringArray titles;
            for (int i = 0; i < browser.itemList.getNumRows(); ++i)
                titles.add (browser.itemList.getItem (i).title);
            return titles;
        }
    };

    // Builds a JSON array of the given strings, in order. The tag tests compare parsed and
    // re-serialised forms, so the exact spacing of this text does not matter.
    juce::String json (std::initializer_list<const char*> elements)
    {
        juce::Array<juce::var> parts;
        for (auto* e : elements)
            parts.add (juce::String (e));
        return juce::JSON::toString (juce::var (parts));
    }
}

TEST (LibraryBrowser, QueriesFilterByCategoryAndWords)
{
    Browser b;
    b.preset ("Deep Sub Bass", "Bass", { "dark", "mono" });
    b.preset ("Bright Lead", "Leads", { "Sharp" });
    b.preset ("deep pad", "Pads");
    b.preset ("one two three four five", "Pads");
    b.preset ("one two three four five six", "Pads");

    struct Case { const char* query; juce::StringArray expected; };
    // Each query is "category:" and/or "title:" joined by a comma. Category values match in any
    // case ("bass", "ALL"). Title words are matched against the title and the joined tags.
    // Expected titles keep the order the entries were added. The two five-of-six and four-of-five
    // cases bound how many words may miss. The capitalised "Title:" key is not read as a title
    // filter, so only the Pads category applies.
    const Case cases[] {
        { "", { "Deep Sub Bass", "Bright Lead", "deep pad", "one two three four five", "one two three four five six" } },
        { "category:ALL", { "Deep Sub Bass", "Bright Lead", "deep pad", "one two three four five", "one two three four five six" } },
        { "category:all", { "Deep Sub Bass", "Bright Lead", "deep pad", "one two three four five", "one two three four five six" } },
        { "category:bass", { "Deep Sub Bass" } },
        { "category:All,title:Deep Sub", { "Deep Sub Bass" } },           // both words, as written
        { "category:All,title:Deep", { "Deep Sub Bass" } },               // "deep pad" only in another case
        { "category:All,title:dark mono", { "Deep Sub Bass" } },          // the tags joined
        { "title:one two three four five seven", { "one two three four five", "one two three four five six" } }, // 5 of 6
        { "title:one two three four seven", {} },                         // 4 of 5 is not enough
        { "title:Sub ", { "Deep Sub Bass" } },                            // a trailing space is an empty word, found
        { "category:Pads,Title:Bright", { "deep pad", "one two three four five", "one two three four five six" } }, // key case
        { "category:Leads,title:Bright", { "Bright Lead" } },
        { "category:Leads,title:Deep", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        // setFilter both switches the browser to the kind and applies the query, so each case
        // starts from the same five presets.
        b.browser.setFilter (BrowserKind::presets, c.query);
        EXPECT_EQ (b.shownTitles(), c.expected);
    }

    // An empty word list fails wordsMatch, yet the empty query above lists everything, so that
    // full list does not come from this check.
    EXPECT_FALSE (BrowserGUI::wordsMatch ("anything", "")) << "no words never match";
}

TEST (LibraryBrowser, CategoriesAreNaturallySortedOnceEach)
{
    Browser b;
    // "Pad 10" is added twice but listed once. The natural sort is case-blind and numeric, so "pad
    // 9" comes before "Pad 10".
    for (auto* name : { "Pad 10", "pad 9", "Bass", "Pad 10" })
        b.browser.addCategory (name, BrowserKind::presets, {});
    b.browser.addCategory ("Basic", BrowserKind::oscillatorSources, "WAVES");
    b.browser.addCategory ("Basic", BrowserKind::oscillatorSources, "WAVES");
    // A prefixed category shows as "WAVES:Basic". The lower-case "basic"/"waves" repeat counts as
    // a duplicate, and the first spelling is kept.
    b.browser.addCategory ("basic", BrowserKind::oscillatorSources, "waves");
    b.preset ("X", "Bass");
    // The entry is pushed straight into the oscillator sources. Without any entry, that kind would
    // list nothing, not even its categories, as the midiFiles check below shows.
    b.browser.entries[BrowserKind::oscillatorSources].push_back ({ "Saw", "/lib/Basic/Saw.ktw", "Basic", {} });

    b.browser.setFilter (BrowserKind::presets, {});
    EXPECT_EQ (b.browser.shownCategories, juce::StringArray ({ "All", "Bass", "pad 9", "Pad 10" }));
    b.browser.setFilter (BrowserKind::oscillatorSources, {});
    EXPECT_EQ (b.browser.shownCategories, juce::StringArray ({ "All", "WAVES:Basic" }));

    // A kind with no entries shows nothing, not even its categories.
    b.browser.setFilter (BrowserKind::midiFiles, {});
    EXPECT_EQ (b.browser.categoryList.getNumRows(), 0);
    EXPECT_EQ (b.browser.itemList.getNumRows(), 0);
}

TEST (LibraryBrowser, ScrollRangeFollowsTheRows)
{
    struct Case { int items; double end; };
    // The three sizes cover a list shorter than a page (end 1.0), a few pages, and a very long
    // list. The ends are not proportional: 35 rows give 3.0 but 20000 give 1000.0.
    for (const auto& c : { Case { 35, 3.0 }, Case { 5, 1.0 }, Case { 20000, 1000.0 } })
    {
        SCOPED_TRACE (c.items);
        Browser b;
        for (int i = 0; i < c.items; ++i)
            b.preset ("P" + juce::String (i), "Bass");
        b.browser.setFilter (BrowserKind::presets, {});
        EXPECT_EQ (b.browser.scrollBar.getRangeLimit(), juce::Range<double> (0.0, c.end));
    }
}

TEST (LibraryBrowser, ChoosingAnItemSendsTheKindsMessageAndRemembersRows)
{
    Browser b;
    b.preset ("One", "Bass");
    b.preset ("Two", "Bass");
    b.browser.entries[BrowserKind::midiFiles].push_back ({ "Groove", "/lib/midi/Groove.mid", "midi", {} });
    // The log is attached before any choice, so the first take() holds only the preset message.
    Messages messages (b.browser);

    // Before any choice the entry is empty and nothing can be dragged.
    EXPECT_TRUE (b.browser.getSelectedEntry().path.isEmpty());
    EXPECT_TRUE (b.browser.dragPath().isEmpty());

    b.browser.setFilter (BrowserKind::presets, {});
    // The selection is set directly on the lists, and then the action that the item list would
    // send is delivered by hand. The callback reads these rows, not any mouse state.
    b.browser.itemList.multiSelectedRow = 1;
    b.browser.categoryList.selectedRow = -1;
    b.browser.actionListenerCallback ("MULTI_LIST_CHANGE");
    EXPECT_EQ (messages.take(), juce::StringArray ("LOAD_PRESET"));
    EXPECT_EQ (b.browser.getSelectedEntry().title, "Two");
    EXPECT_EQ (b.browser.getSelectedEntry().category, "Bass");
    // Rows are remembered per kind. A category row of -1 is stored as 0.
    EXPECT_EQ (b.browser.rememberedItemRows[BrowserKind::presets], 1);
    EXPECT_EQ (b.browser.rememberedCategoryRows[BrowserKind::presets], 0) << "no category selection counts as 0";

    // MIDI files: the message and a drag of the chosen file.
    b.browser.setFilter (BrowserKind::midiFiles, {});
    // Switching to MIDI files turns on file dragging for the item list.
    EXPECT_TRUE (b.browser.itemList.fileDragEnabled);
    b.browser.itemList.multiSelectedRow = 0;
    b.browser.actionListenerCallback ("MULTI_LIST_CHANGE");
    EXPECT_EQ (messages.take(), juce::StringArray ("PLAY_MIDI"));
    EXPECT_EQ (b.browser.dragPath(), "/lib/midi/Groove.mid");
    // The item list's own drag path follows the hovered row, while the browser's drag path follows
    // the chosen entry.
    b.browser.itemList.hoverRow = 0;
    EXPECT_EQ (b.browser.itemList.dragPath(), "/lib/midi/Groove.mid");

    // Oscillator sources: none listed, so the choice is empty.
    b.browser.setFilter (BrowserKind::oscillatorSources, {});
    EXPECT_FALSE (b.browser.itemList.fileDragEnabled);
    EXPECT_TRUE (b.browser.itemList.dragPath().isEmpty());
    // multiSelectedRow is still 0 from the MIDI step, but this kind lists no rows. The message is
    // still sent, and the chosen entry comes back empty.
    b.browser.actionListenerCallback ("MULTI_LIST_CHANGE");
    EXPECT_EQ (messages.take(), juce::StringArray ("LOAD_OSC"));
    EXPECT_TRUE (b.browser.getSelectedEntry().path.isEmpty());
}

TEST (LibraryBrowser, ACategoryChoiceClearsTheSearchAndListsTheCategory)
{
    Browser b;
    b.twoCategories ("Deep", "Wide");
    b.browser.setFilter (BrowserKind::presets, {});
    b.browser.searchBox.setText ("Dee", juce::sendNotification);
    // A zero-length pump lets the queued search-box notification run before the list is read.
    Gui::pumpFor (0);
    EXPECT_EQ (b.shownTitles(), juce::StringArray ("Deep"));
    // The log starts after the typing, so only the category choice's message is counted.
    Messages messages (b.browser);

    b.browser.categoryList.selectedRow = 2; // All, Bass, Pads
    b.browser.actionListenerCallback ("SINGLE_LIST_CHANGE");
    Gui::pumpFor (0);
    EXPECT_EQ (messages.take(), juce::StringArray ("CHANGE_LIST"));
    EXPECT_TRUE (b.browser.searchBox.isEmpty());
    EXPECT_EQ (b.shownTitles(), juce::StringArray ("Wide"));
    // Clearing the search leaves an empty title part in the stored query, not a missing one.
    EXPECT_EQ (b.browser.queries[BrowserKind::presets], "category:Pads,title:");
}

TEST (LibraryBrowser, TagMenusAndDialogs)
{
    Browser b;
    b.preset ("Deep", "Bass");
    b.browser.addCategory ("Bass", BrowserKind::presets, {});
    // The fake dialogs answer menus and text prompts from menuAnswer, textAccepted and textAnswer.
    // They also record the menus, the prompts and the accept-button labels that were shown.
    Gui::FakeDialogs dialogs;
    Messages messages (b.browser);

    // No tag menu for oscillator sources or MIDI files.
    for (int kind : { BrowserKind::oscillatorSources, BrowserKind::midiFiles })
    {
        // The kind is set directly, without setFilter. Both kinds of right click must then open no
        // menu at all.
        b.browser.kind = kind;
        b.browser.actionListenerCallback ("RIGHT_CLICK_ON_SELECTED");
        b.browser.actionListenerCallback ("MULTI_RIGHT_CLICK_ON_SELECTED");
    }
    Gui::pumpFor (0);
    EXPECT_EQ (dialogs.menusShown, 0);

    b.browser.setFilter (BrowserKind::presets, {});
    // Category row 1 is Bass and item row 0 is Deep. These are the names the tag messages carry as
    // the Parent and Child lists.
    b.browser.categoryList.selectedRow = 1;
    b.browser.itemList.multiSelectedRow = 0;

    struct Case
    {
        const char* rightClick;
        int menuChoice;
        bool accepted;
        const char* text;
        juce::StringArray expected;
        const char* acceptButton;
    };
    // Menu choice 1 adds tags and 2 removes them, with "Add" or "Remove" on the prompt's accept
    // button. A category right click sends "List:Parent" with the category, and an item right
    // click sends "List:Child" with the title. An empty text or a cancelled prompt still shows the
    // prompt but sends nothing.
    const Case cases[] {
        { "RIGHT_CLICK_ON_SELECTED", 1, true, "warm, soft", { json ({ "Type:addTags", "warm, soft", "List:Parent", "Bass" }) }, "Add" },
        { "RIGHT_CLICK_ON_SELECTED", 2, true, "warm", { json ({ "Type:removeTags", "warm", "List:Parent", "Bass" }) }, "Remove" },
        { "MULTI_RIGHT_CLICK_ON_SELECTED", 1, true, "solo", { json ({ "Type:addTags", "solo", "List:Child", "Deep" }) }, "Add" },
        { "MULTI_RIGHT_CLICK_ON_SELECTED", 2, true, "solo", { json ({ "Type:removeTags", "solo", "List:Child", "Deep" }) }, "Remove" },
        { "MULTI_RIGHT_CLICK_ON_SELECTED", 1, true, "", {}, "Add" },        // empty text
        { "RIGHT_CLICK_ON_SELECTED", 2, false, "warm", {}, "Remove" },      // "Cancel"
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rightClick) + " " + juce::String (c.menuChoice) + " " + c.text);
        dialogs.menuAnswer = c.menuChoice;
        dialogs.textAccepted = c.accepted;
        dialogs.textAnswer = c.text;
        // Cleared for each case, so every case must show exactly one prompt.
        dialogs.acceptTexts.clear();
        b.browser.actionListenerCallback (c.rightClick);
        Gui::pumpFor (0);
        EXPECT_EQ (dialogs.acceptTexts, juce::StringArray (c.acceptButton));
        const auto sent = messages.take();
        ASSERT_EQ (sent.size(), c.expected.size());
        for (int i = 0; i < sent.size(); ++i)
            EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (sent[i])), juce::JSON::toString (juce::JSON::parse (c.expected[i])));
    }

    // The menus' rows, and a dismissed menu asks nothing.
    EXPECT_EQ (dialogs.lastMenu.size(), 3u);
    EXPECT_EQ (dialogs.lastMenu[0].text, "Add 'Tags'");
    EXPECT_TRUE (dialogs.lastMenu[2].separator);
    dialogs.menuAnswer = 0;
    dialogs.prompts.clear();
    b.browser.actionListenerCallback ("MULTI_RIGHT_CLICK_ON_SELECTED");
    Gui::pumpFor (0);
    // The item menu's wording differs from the category menu's: "Tag" here against "Tags" above.
    EXPECT_EQ (dialogs.lastMenu[1].text, "Remove 'Tag'");
    EXPECT_TRUE (dialogs.prompts.isEmpty());
    EXPECT_TRUE (messages.take().isEmpty());
}

TEST (LibraryBrowser, RefreshRestoresRememberedRowsEvenBeyondAShrunkList)
{
    Browser b;
    b.twoCategories ("One", "Two");
    // These remembered rows make refresh pick category row 2 (Pads, after All and Bass) and item
    // row 1.
    b.browser.setRememberedRows ({ 0, 2 }, { 0, 1 });
    b.browser.setFilter (BrowserKind::presets, {});
    b.browser.refresh();
    // After refresh the query holds only the category part, unlike the "category:Pads,title:" that
    // a category click stores.
    EXPECT_EQ (b.browser.queries[BrowserKind::presets], "category:Pads");
    EXPECT_EQ (b.shownTitles(), juce::StringArray ("Two"));
    EXPECT_EQ (b.browser.itemList.multiSelectedRow, 1) << "the remembered row, beyond this shorter list";

    // Previous from there lands on the list's last row; the list says so.
    const auto entry = b.browser.selectPreviousEntry();
    EXPECT_EQ (entry.title, "Two");
}
