// The settings panel: config.kt's bytes as the theme box reads and writes them, the messages it
// sends, and quality selections that are announced only when they change.
#include "editor/OptionsPanel.h"
#include "tests/controls/GuiHarness.h"
#include "tests/processor/LibraryTestUtils.h"

#include <gtest/gtest.h>

using LibraryTest::ScopedHome;

namespace
{
    // Records every message the broadcaster sends; it registers on construction and unregisters on
    // destruction, so it must not outlive the broadcaster it refers to.
    struct MessageLog : juce::ActionListener
    {
        explicit MessageLog (juce::ActionBroadcaster& b) : broadcaster (b) { broadcaster.addActionListener (this); }
        ~MessageLog() override { broadcaster.removeActionListener (this); }
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }

        // Messages are delivered later, on the message thread.
        bool arrived (int count) { return Gui::pumpUntil ([this, count] { return messages.size() >= count; }); }
        // Pumps the message loop for 100 ms first, so a message posted by the previous call has
        // had time to arrive before emptiness is judged.
        bool staysQuiet() { Gui::pumpFor (100); return messages.isEmpty(); }

        juce::ActionBroadcaster& broadcaster;
        juce::StringArray messages;
    };

    // Reads the whole file into a fresh block; a missing file leaves the block empty, so a
    // comparison with expected text fails instead of throwing.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Takes the text's bytes without the terminating zero, so it matches a file that was written
    // with no line end.
    juce::MemoryBlock bytesOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }
}

TEST (OptionsPanel, ThemeChoicesWriteConfigKtAndAnnounceTheTheme)
{
    ScopedHome home;
    ASSERT_TRUE (home.settings().createDirectory());
    const auto config = home.settings().getChildFile ("config.kt");

    // Constructing the panel is enough to create config.kt when it is absent, before any selection
    // is made.
    OptionsPanel panel;
    EXPECT_EQ (bytesOf (config), bytesOf ("THEME=WHITE")) << "a missing file is created white";
    EXPECT_EQ (panel.themeBox.getSelectedItemIndex(), 0);
    // The log attaches after construction, so messages sent earlier, by the constructor, are not
    // recorded.
    MessageLog log (panel);

    panel.themeBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (bytesOf (config), bytesOf ("THEME=DARK")); // ten bytes, no line end
    ASSERT_TRUE (log.arrived (1));
    EXPECT_EQ (log.messages[0], "CHANGE_UI_THEME_DARK");

    panel.themeBox.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (bytesOf (config), bytesOf ("THEME=WHITE"));
    ASSERT_TRUE (log.arrived (2));
    EXPECT_EQ (log.messages[1], "CHANGE_UI_THEME_WHITE");

    // A write that fails half-way keeps the old file; the theme is announced all the same.
    panel.configWriter = [] (juce::OutputStream& out, const void* data, size_t size)
    {
        out.write (data, size / 2);
        return false;
    };
    // The writer now writes half the bytes and reports failure, so selecting dark must leave
    // config.kt white while the announcement still goes out.
    panel.themeBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (bytesOf (config), bytesOf ("THEME=WHITE"));
    ASSERT_TRUE (log.arrived (3));
    EXPECT_EQ (log.messages[2], "CHANGE_UI_THEME_DARK");
    // Only visible files are counted, so exactly one means the failed write left no partial file
    // beside config.kt.
    EXPECT_EQ (home.settings().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 1);
}

TEST (OptionsPanel, WithoutASettingsFolderNothingIsWrittenButTheThemeIsAnnounced)
{
    ScopedHome home;
    OptionsPanel panel;
    EXPECT_FALSE (home.settings().exists());
    // Selected id 0 means no item is chosen, because there is no config file to read.
    EXPECT_EQ (panel.themeBox.getSelectedId(), 0);

    MessageLog log (panel);
    panel.themeBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_FALSE (home.settings().exists());
    ASSERT_TRUE (log.arrived (1));
    EXPECT_EQ (log.messages[0], "CHANGE_UI_THEME_DARK");
}

TEST (OptionsPanel, TheFirstLineOfConfigKtChoosesTheTheme)
{
    struct Case { const char* content; int index; };
    // The first line decides: THEME=WHITE in any case selects 0; any other text after THEME, even
    // BLUE or nothing at all, selects 1; a first line not starting with upper-case THEME leaves
    // nothing selected (-1).
    const Case cases[] {
        { "THEME=WHITE", 0 }, { "THEME=white", 0 }, { "THEME=DARK", 1 }, { "THEME=dark", 1 },
        { "THEME=BLUE", 1 },  { "THEME", 1 },       { "THEME=DARK\nTHEME=WHITE", 1 },
        { "theme=WHITE", -1 }, { "", -1 },          { "DATA_DIR=/x", -1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.content);
        ScopedHome home;
        // Each case gets a fresh home, so one case's config.kt never carries over into the next.
        const auto config = ScopedHome::put (home.settings(), "config.kt", c.content);
        OptionsPanel panel;
        EXPECT_EQ (panel.themeBox.getSelectedItemIndex(), c.index);
        // Line ends are normalised before comparing, so the check is only that the panel did not
        // rewrite the content.
        EXPECT_EQ (config.loadFileAsString().replace ("\r\n", "\n"), c.content) << "an existing file is only read";
    }
}

TEST (OptionsPanel, AQualityIsAnnouncedOnlyWhenItChangesAndAnUnknownOneClearsTheBox)
{
    ScopedHome home;
    OptionsPanel panel;
    MessageLog log (panel);
    EXPECT_EQ (panel.romQualityBox.getText(), "Medium");
    EXPECT_EQ (panel.oscQualityBox.getText(), "Medium");

    // 1 is the quality already shown (Medium), so nothing is announced; 2 below switches to High
    // and is announced.
    panel.setRomQuality (1);
    EXPECT_TRUE (log.staysQuiet());

    panel.setRomQuality (2);
    EXPECT_EQ (panel.romQualityBox.getText(), "High");
    EXPECT_TRUE (log.messages.isEmpty()) << "announced later, not during the call";
    ASSERT_TRUE (log.arrived (1));
    EXPECT_EQ (log.messages[0], "OPT_QUALITY_CHANGED");

    // 5 is not a known quality: the box is cleared to no selection and a change is still
    // announced.
    panel.setOscQuality (5);
    EXPECT_EQ (panel.oscQualityBox.getSelectedId(), 0);
    EXPECT_EQ (panel.oscQualityBox.getSelectedItemIndex(), -1);
    ASSERT_TRUE (log.arrived (2));

    // The close button hides the panel.
    panel.setVisible (true);
    // triggerClick delivers the click through the message loop, so the hidden state is polled
    // rather than checked at once.
    panel.closeButton.triggerClick();
    EXPECT_TRUE (Gui::pumpUntil ([&panel] { return ! panel.isVisible(); }));
}
