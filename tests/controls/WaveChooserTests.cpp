/*
 * Tests cMenu as a wave chooser whose selections reach listeners as action messages, each a JSON
 * array of three strings that MessageLog records and parses. The Chooser fixture gives the menu an
 * ID and bounds, and settle pumps messages for 20 ms so queued messages are logged before they are
 * checked. The tests cover menu picks answered by FakeDialogs, the arrow buttons, grouping of
 * entries into case-merged submenus, finding ids by name or file, and cutting long names.
 */
#include "controls/cMenu.h"
#include "tests/controls/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
    // Registers with the menu on construction and removes itself on destruction, so it must be
    // destroyed before the menu.
    struct MessageLog : juce::ActionListener
    {
        explicit MessageLog (cMenu& m) : menu (m) { menu.addActionListener (this); }
        ~MessageLog() override { menu.removeActionListener (this); }
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        // The third element of the last message ("id:..."), empty when none came.
        juce::String lastId() const
        {
            if (messages.isEmpty())
                return {};
            // Only the newest message is parsed; anything but a three-element array gives an empty
            // string, the same as no message at all.
            auto parsed = juce::JSON::parse (messages[messages.size() - 1]);
            return parsed.isArray() && parsed.size() == 3 ? parsed[2].toString() : juce::String();
        }
        cMenu& menu;
        juce::StringArray messages;
    };

    struct Chooser
    {
        Chooser()
        {
            menu.setComponentID ("oscMenu2");
            menu.setBounds (0, 0, 187, 22);
        }
        void settle() { Gui::pumpFor (20); }

        cMenu menu;
        // Declared after the menu, so it is built after it and destroyed before it.
        MessageLog log { menu };
    };

    // Builds entries with the given ids and names, all in one group, each with a path made from
    // its name.
    std::vector<WaveEntry> waves (std::initializer_list<std::pair<int, const char*>> ids, const char* group = "Pads")
    {
        std::vector<WaveEntry> out;
        for (auto& [id, name] : ids)
            out.push_back ({ id, name, "/nowhere/" + juce::String (name) + ".ktw", group });
        return out;
    }
}

TEST (WaveChooser, MessageIsTheMultiLineJsonOfThreeStrings)
{
    Chooser c;
    // Id -3 is shown as SAW, and a sending selection produces exactly one message.
    c.menu.setSelection (-3, true);
    c.settle();
    ASSERT_EQ (c.log.messages.size(), 1);
    // Passing false to JSON::toString asks for multi-line output, hence the newline check.
    EXPECT_EQ (c.log.messages[0], juce::JSON::toString (juce::var (juce::Array<juce::var> { "idC:oscMenu2", "Type:Menu", "id:-3" }), false));
    EXPECT_TRUE (c.log.messages[0].containsChar ('\n'));
    EXPECT_EQ (c.menu.getDisplayName(), "SAW");
}

TEST (WaveChooser, MenuChoicesAndSelections)
{
    // setTo of 0 means the menu is opened and answered with menuAnswer; sent is the id of the last
    // message, empty for none.
    struct Case { const char* what; int menuAnswer; int setTo; const char* shown; int stored; const char* sent; };
    // Browse sends -100 but keeps SINE at -5; 20000 is held at 10010; anything far below browse is
    // sent as -100; -40 is sent unchanged; an unknown 300 is stored without a message.
    const Case cases[] {
        { "TRIANGLE from the menu", 2, 0, "TRIANGLE", -4, "id:-4" },
        { "Browse leaves the choice", -100, 0, "SINE", -5, "id:-100" },
        { "dismissed menu", 0, 0, "SINE", -5, "" },
        { "beyond the last id", 0, 20000, "CUSTOM WAVETABLE", 10010, "id:10010" },
        { "far below browse", 0, -250, "SINE", -5, "id:-100" },
        { "between browse and SINE", 0, -40, "SINE", -5, "id:-40" },
        { "missing entry moves only the position", 0, 300, "SINE", 300, "" },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        Gui::FakeDialogs dialogs;
        Chooser c;
        if (k.setTo != 0)
            c.menu.setSelection (k.setTo, true);
        else
        {
            dialogs.menuAnswer = k.menuAnswer;
            Gui::Mouse (c.menu).press ({ 20.0f, 10.0f });
        }
        c.settle();
        EXPECT_EQ (c.menu.getDisplayName(), k.shown);
        EXPECT_EQ (c.menu.getSelectedId(), k.stored);
        EXPECT_EQ (c.log.lastId(), k.sent);
    }
}

TEST (WaveChooser, PressesOnTheArrowsOrWithoutTheLeftButtonOpenNoMenu)
{
    Gui::FakeDialogs dialogs;
    Chooser c;
    // x 170 lies on the arrows and x 150 still on the name, where the press opens the menu.
    Gui::Mouse (c.menu).press ({ 170.0f, 10.0f });
    Gui::Mouse (c.menu).rightClick ({ 20.0f, 10.0f });
    EXPECT_EQ (dialogs.menusShown, 0);
    Gui::Mouse (c.menu).press ({ 150.0f, 10.0f });
    EXPECT_EQ (dialogs.menusShown, 1);
}

TEST (WaveChooser, ArrowsStepThroughBuiltInsAndEntries)
{
    Chooser c;
    c.menu.setEntries (waves ({ { 105, "Glass" }, { 107, "Organ" } }), {});
    // From -1 the next arrow goes to 10010, CUSTOM WAVETABLE, then through the entries in order.
    c.menu.setSelection (-1, false);

    const char* right[] { "CUSTOM WAVETABLE", "Glass", "Organ" };
    for (auto* name : right)
    {
        c.menu.buttonClicked (&c.menu.nextButton);
        EXPECT_EQ (c.menu.getDisplayName(), name);
    }
    c.settle();
    EXPECT_EQ (c.log.lastId(), "id:107");

    // Right of the last entry: id 0, no message, same text; the next step selects the second entry.
    const int sent = c.log.messages.size();
    c.menu.buttonClicked (&c.menu.nextButton);
    c.settle();
    EXPECT_EQ (c.menu.getDisplayName(), "Organ");
    EXPECT_EQ (c.log.messages.size(), sent);
    c.menu.buttonClicked (&c.menu.nextButton);
    EXPECT_EQ (c.menu.getDisplayName(), "Glass");

    // Stepping left from 10010 lands on the last built-in, NOISE.
    c.menu.setSelection (10010, false);
    c.menu.buttonClicked (&c.menu.previousButton);
    EXPECT_EQ (c.menu.getDisplayName(), "NOISE");

    // Left of SINE asks for -6: shown as SINE, sent unchanged.
    c.menu.setSelection (-5, false);
    c.menu.buttonClicked (&c.menu.previousButton);
    c.settle();
    EXPECT_EQ (c.menu.getDisplayName(), "SINE");
    EXPECT_EQ (c.log.lastId(), "id:-6");
}

TEST (WaveChooser, EntriesAreGroupedOnceAndTheMenuMergesGroupsIgnoringCase)
{
    // Pads and PADS differ only in case, and setEntries runs twice to show entries are not added
    // again.
    Chooser c;
    auto list = waves ({ { 101, "a" } }, "Pads");
    auto more = waves ({ { 102, "b" } }, "Bass");
    auto pads = waves ({ { 103, "c" } }, "PADS");
    list.insert (list.end(), more.begin(), more.end());
    list.insert (list.end(), pads.begin(), pads.end());
    c.menu.setEntries (list, waves ({ { 200, "piano" } }, "Keys"));
    c.menu.setEntries (list, waves ({ { 200, "piano" } }, "Keys"));

    std::vector<int> ids;
    for (auto& e : c.menu.getEntries())
        ids.push_back (e.id);
    // 10010 comes first, then the case-merged Pads group (101, 103), Bass, then the second list's
    // 200.
    EXPECT_EQ (ids, (std::vector<int> { 10010, 101, 103, 102, 200 }));

    // Selecting 103 ticks both the PADS submenu and its second child, whose name is shown
    // upper-case.
    c.menu.setSelection (103, false);
    const auto rows = Gui::rowsOf (c.menu.buildMenu());
    std::vector<juce::String> subMenus;
    for (auto& r : rows)
        if (r.subMenu)
        {
            subMenus.push_back (r.text);
            if (r.text == "PADS")
            {
                EXPECT_TRUE (r.ticked);
                ASSERT_EQ (r.children.size(), 2u);
                EXPECT_EQ (r.children[1].text, "C");
                EXPECT_TRUE (r.children[1].ticked);
            }
        }
    EXPECT_EQ (subMenus, (std::vector<juce::String> { "PADS", "BASS", "KEYS" }));
}

TEST (WaveChooser, NamesAndFilesFindTheirIds)
{
    // A real file is needed because a file-name lookup only matches while the file exists, as the
    // last check shows.
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chooser-find");
    dir.createDirectory();
    auto file = dir.getChildFile ("Glass.ktw");
    file.replaceWithText ("x");
    Chooser c;
    c.menu.setEntries ({ { 105, "Glass", file.getFullPathName(), "Pads" } }, {});

    // An unknown name falls back to -5, the id shown as SINE elsewhere; names and file names match
    // ignoring case.
    EXPECT_EQ (c.menu.findIdByName ("Noise"), -1);
    EXPECT_EQ (c.menu.findIdByName ("glass"), 105);
    EXPECT_EQ (c.menu.findIdByName ("GLASS.KTW"), 105);
    EXPECT_EQ (c.menu.findIdByName ("CUSTOM WAVETABLE"), 10010);
    EXPECT_EQ (c.menu.findIdByName ("nothing"), -5);
    file.deleteFile();
    EXPECT_EQ (c.menu.findIdByName ("Glass.ktw"), -5);
    dir.deleteRecursively();
}

TEST (WaveChooser, LongNamesAreCutToTwentyTwoCharacters)
{
    const juce::String name ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    // 30 characters are cut to 22 plus "...".
    EXPECT_EQ (cMenu::shownText (name, 120), "ABCDEFGHIJKLMNOPQRSTUV...");
    EXPECT_EQ (cMenu::shownText ("SAW", 187), "SAW");
}
