// Every save chooser of the editor: where it starts, and the name it writes when the person types
// one without the extension (the platform's choosers return the name as typed).
#include "tests/editor/EditorTestFixture.h"

#include "tests/processor/LibraryTestUtils.h"

using EditorTest::Fixture;
using LibraryTest::ScopedHome;

namespace SaveChooserTest
{
    void settle() { Gui::pumpFor (20); }

    // One of the editor's file kinds: how its chooser opens (load or save), its pattern, the folder
    // of the data directory it starts in, and whether the editor's load list for it shows a name.
    struct Kind
    {
        const char* name;
        const char* pattern;
        const char* startFolder; // under the data directory; empty: the data directory itself
        std::function<void (KestraneV2AudioProcessorEditor&, Gui::FakeDialogs&, bool save)> open;
        std::function<bool (KestraneV2AudioProcessorEditor&, const juce::String& name)> listed;
    };

    void fromMenu (MenuButton& tab, Gui::FakeDialogs& dialogs, bool save)
    {
        dialogs.menuAnswer = save ? 2 : 1;
        Gui::Mouse (tab).rightClick ({ 5.0f, 5.0f });
        settle();
    }

    // The load chooser's own filter: what it offers in its start folder.
    bool offered (const juce::File& folder, const juce::String& pattern, const juce::String& name)
    {
        juce::WildcardFileFilter filter (pattern, "*", {});
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
            if (filter.isFileSuitable (file) && file.getFileNameWithoutExtension() == name)
                return true;
        return false;
    }

    std::vector<Kind> kinds()
    {
        return {
            { "preset", "*.kt2", "Presets",
              [] (auto& e, auto&, bool save) { EditorTest::click (save ? *e.presetSaveButton : *e.presetLoadButton); settle(); },
              [] (auto& e, const juce::String& name)
              {
                  for (const auto& entry : e.browser->entries[BrowserKind::presets])
                      if (entry.title == name)
                          return true;
                  return false;
              } },
            { "arp preset", "*.kpa", "arp_presets",
              [] (auto& e, auto&, bool save) { e.arpPresetBox->setSelectedIndex (save ? 1 : 0, true); settle(); },
              [] (auto& e, const juce::String& name)
              {
                  // The menu itself, and the file its item reads: ids from 5 follow Load, Save, the
                  // separator and "---".
                  for (const auto& item : e.arpPresetBox->getItems())
                      if (item.text == name && item.id >= 5)
                          return e.arpPresetFiles[item.id - 5].getFileNameWithoutExtension() == name;
                  return false;
              } },
            { "effect chain", "*.oec", "Presets",
              [] (auto& e, auto& dialogs, bool save) { fromMenu (*e.fxTab(), dialogs, save); }, {} },
            { "modulation routing", "*.orvmod", "Presets",
              [] (auto& e, auto& dialogs, bool save) { fromMenu (*e.modulationTab(), dialogs, save); }, {} },
            { "wave", "*.oew", "",
              [] (auto& e, auto& dialogs, bool save)
              {
                  dialogs.menuAnswer = save ? WaveEditor::savePreset : WaveEditor::loadPreset;
                  e.waveEditor->buttonClicked (e.waveEditor->generateButton.get());
                  settle();
              }, {} },
        };
    }
}

TEST (SaveChoosers, ANameTypedWithoutTheExtensionIsSavedWithItAndOfferedByTheLoadChooser)
{
    for (const auto& kind : SaveChooserTest::kinds())
    {
        SCOPED_TRACE (kind.name);
        ScopedHome home;
        home.data().getChildFile ("Presets").createDirectory();
        Fixture f;
        auto& e = f.open();
        SaveChooserTest::settle();
        Gui::FakeDialogs dialogs;

        const auto start = home.data().getChildFile (kind.startFolder);
        const juce::String extension (juce::String (kind.pattern).substring (1));
        struct Typed { const char* name; const char* written; };
        for (const auto typed : { Typed { "Mine", "Mine" }, Typed { "Two.Parts", "Two.Parts" }, Typed { "Dot.", "Dot" } })
        {
            dialogs.filesAnswer = { start.getChildFile (typed.name) };
            kind.open (e, dialogs, true);
            ASSERT_FALSE (dialogs.chooserTitles.isEmpty());
            EXPECT_EQ (dialogs.chooserPatterns.getReference (dialogs.chooserPatterns.size() - 1), kind.pattern);
            EXPECT_EQ (dialogs.chooserFlags.getLast(), 134);
            EXPECT_TRUE (start.getChildFile (juce::String (typed.written) + extension).existsAsFile()) << typed.name;
            EXPECT_FALSE (start.getChildFile (typed.name).exists()) << typed.name;
            EXPECT_TRUE (SaveChooserTest::offered (start, kind.pattern, typed.written)) << typed.name;
        }

        // A name typed with the extension, in any case, is written with the pattern's.
        dialogs.filesAnswer = { start.getChildFile ("Upper" + extension.toUpperCase()) };
        kind.open (e, dialogs, true);
        EXPECT_TRUE (SaveChooserTest::offered (start, kind.pattern, "Upper"));

        if (kind.listed)
        {
            // The lists the editor offers show the saved names at once: the preset browser and
            // the arp preset menu.
            EXPECT_TRUE (kind.listed (e, "Mine"));
            EXPECT_TRUE (kind.listed (e, "Two.Parts"));
            EXPECT_TRUE (kind.listed (e, "Upper"));
        }
    }
}

TEST (SaveChoosers, EveryChooserStartsInAnExistingFolderOfTheLibrary)
{
    // The factory's library ("Presets" capitalised, no "arp_presets"), no library yet, and a
    // library that data.kt names on a drive that is not there.
    enum Library { factory, none, unplugged };
    for (const auto library : { factory, none, unplugged })
    {
        for (const auto& kind : SaveChooserTest::kinds())
        {
            for (const bool save : { false, true })
            {
                SCOPED_TRACE (juce::String (kind.name) + (save ? " save, library " : " load, library ") + juce::String ((int) library));
                ScopedHome home;
                const auto missing = home.home.getChildFile ("Unplugged/Library");
                if (library == factory)
                    ScopedHome::put (home.data(), "Presets/Lead.kt2");
                if (library == unplugged)
                    ScopedHome::put (home.settings(), "data.kt", "DATA_DIR=" + missing.getFullPathName());
                Fixture f;
                auto& e = f.open();
                SaveChooserTest::settle();
                Gui::FakeDialogs dialogs;
                kind.open (e, dialogs, save);

                ASSERT_EQ (dialogs.chooserFolders.size(), 1);
                const auto start = dialogs.chooserFolders[0];
                // A start that is no folder would put its last name into the chooser's name field.
                EXPECT_TRUE (start.isDirectory()) << start.getFullPathName();
                if (library == factory)
                    EXPECT_EQ (start, home.data().getChildFile (kind.startFolder));
                EXPECT_FALSE (missing.exists()) << "nothing is made in place of a missing library";
            }
        }
    }
}

TEST (SaveChoosers, AnExtensionIsAddedOnlyWhereTheNameLacksIt)
{
    const juce::File folder ("/music/lib");
    struct Case { const char* chosen; const char* pattern; const char* expected; };
    const Case cases[] {
        { "Pad", "*.kt2", "Pad.kt2" },     { "Pad.kt2", "*.kt2", "Pad.kt2" },   { "Pad.KT2", "*.kt2", "Pad.kt2" },
        { "Pad.kpa", "*.kt2", "Pad.kpa.kt2" }, { "Pad..", "*.oew", "Pad.oew" }, { "Pad", "*.wav;*.flac", "Pad.wav" },
        { "Pad", "", "Pad" },              { "Pad", "*", "Pad" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UserDialogs::withPatternExtension (folder.getChildFile (c.chosen), c.pattern), folder.getChildFile (c.expected))
            << c.chosen << " " << c.pattern;
    EXPECT_EQ (UserDialogs::withPatternExtension ({}, "*.kt2"), juce::File());
}

// Every file chooser belongs to the editor that opens it (or to its part that asks), so that it
// closes with that editor when a host closes it.
TEST (SaveChoosers, EveryChooserBelongsToItsEditor)
{
    ScopedHome home;
    home.data().getChildFile ("Presets").createDirectory();
    Fixture f;
    auto& e = f.open();
    SaveChooserTest::settle();
    Gui::FakeDialogs dialogs;
    for (const auto& kind : SaveChooserTest::kinds())
        for (const bool save : { false, true })
        {
            SCOPED_TRACE (juce::String (kind.name) + (save ? " save" : " load"));
            const int before = dialogs.chooserOwners.size();
            kind.open (e, dialogs, save);
            ASSERT_EQ (dialogs.chooserOwners.size(), before + 1);
            auto* owner = dialogs.chooserOwners.getLast();
            EXPECT_TRUE (owner == &e || e.isParentOf (owner));
        }
}
