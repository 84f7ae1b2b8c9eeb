// The editor's one check of the data directory: the folder chooser, and the setup that the
// processor runs with the chosen folder (data.kt, the library, the wave choosers, the messages).
#include "tests/editor/EditorTestFixture.h"

#include "processor/ParameterIds.h"
#include "tests/processor/LibraryFiles.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/ProcessorTestUtils.h"

using EditorTest::Fixture;
using LibraryTest::ScopedHome;

namespace
{
    // The chooser's title; a missing folder named by data.kt adds a sentence after it, as the last
    // tests expect.
    const char* const chooserTitle = "Please Select Orvantine Data Directory.";

    juce::File dataKt() { return getSettingsFile ("data.kt"); }

    // Raw UTF-8 bytes without a terminator, so the comparison with a file's content shows any
    // extra line end.
    juce::MemoryBlock bytesOf (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // An editor whose data directory has not been checked yet; the setup does not pause.
    KestraneV2AudioProcessorEditor& openUnchecked (Fixture& f)
    {
        auto& e = f.open();
        // The flag is reset so the next tick runs the check again. showingAssumed makes the editor
        // count as on screen, without which no chooser opens.
        e.dataDirectoryChecked = false;
        e.showingAssumed = true;
        // With zero, the setup does not pause; -1 gives pauses that never end on their own.
        f.processor->dataDirectorySetup->pauseMilliseconds = 0;
        return e;
    }

    // Answers the chooser with `folder` at the editor's next tick and waits for the setup's end.
    void chooseFolder (KestraneV2AudioProcessorEditor& e, Gui::FakeDialogs& dialogs, const juce::File& folder)
    {
        dialogs.filesAnswer = { folder };
        // The check runs on a timer tick. The fake dialogs give `folder` as the answer when the
        // chooser opens, and the hidden wait screen marks the setup's end.
        e.timerCallback();
        ASSERT_TRUE (Gui::pumpUntil ([&e] { return ! e.waitScreen->isVisible(); }));
    }

    // An init preset file whose sound is told by its cutoff (the start sound's is 18000 Hz).
    juce::File writeInitPresetWithCutoff (const juce::File& file, float cutoff)
    {
        auto p = ProcessorTest::make();
        // The cutoff tells this preset apart: 2500 Hz after loading it, against 18000 Hz for the
        // start sound.
        p->setParameter (ParamId::FILCUT, ProcessorTest::normalised (*p, ParamId::FILCUT, cutoff));
        p->presetName = "Init";
        const auto state = p->writeState();
        // The preset may go in a subfolder such as Presets, which has to exist before the write.
        file.getParentDirectory().createDirectory();
        file.replaceWithData (state.getData(), state.getSize());
        return file;
    }

    // True when any index entry's first element, its path text, ends with the name; a matching
    // suffix of a longer name counts too.
    bool indexHolds (KestraneV2AudioProcessor& p, const juce::String& fileName)
    {
        for (const auto& entry : *p.getLibraryIndex())
            if (entry[0].toString().endsWith (fileName))
                return true;
        return false;
    }
}

TEST (EditorDataDirectory, AnExistingFolderIsCheckedOnceAndAsksNothing)
{
    ScopedHome home;
    home.data().createDirectory();
    Fixture f;
    auto& e = openUnchecked (f);
    Gui::FakeDialogs dialogs;
    // A single tick finds the default data folder, marks the check done, and keeps the timer
    // polling every 33 ms.
    e.timerCallback();
    EXPECT_TRUE (e.dataDirectoryChecked);
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_EQ (e.getTimerInterval(), 33);
    EXPECT_TRUE (dialogs.chooserTitles.isEmpty());
}

TEST (EditorDataDirectory, AMissingFolderAsksOnceAndACancelWritesNothing)
{
    ScopedHome home;
    Fixture f;
    auto& e = openUnchecked (f);
    Gui::FakeDialogs dialogs;
    dialogs.holdChooser = true;

    e.timerCallback();
    ASSERT_EQ (dialogs.chooserTitles, juce::StringArray { chooserTitle });
    EXPECT_EQ (dialogs.chooserFolders[0], juce::File());
    EXPECT_EQ (dialogs.chooserPatterns[0], "");
    EXPECT_EQ (dialogs.chooserFlags[0], 9);
    EXPECT_TRUE (e.waitScreen->isVisible());
    // The timer stops while the chooser is open, and the wait overlay stays up.
    EXPECT_FALSE (e.isTimerRunning()) << "nothing polls while the chooser is open";
    e.timerCallback();
    EXPECT_EQ (dialogs.chooserTitles.size(), 1) << "the wait overlay keeps a second chooser away";

    // An empty answer counts as a cancel: the overlay goes, polling resumes at 33 ms, the check is
    // done, and data.kt is not written.
    dialogs.heldChooser ({});
    EXPECT_FALSE (e.waitScreen->isVisible());
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_EQ (e.getTimerInterval(), 33);
    EXPECT_TRUE (e.dataDirectoryChecked);
    EXPECT_FALSE (dataKt().exists());

    // One check per editor: this one asks no more, the next one asks again.
    e.timerCallback();
    EXPECT_EQ (dialogs.chooserTitles.size(), 1);
    dialogs.holdChooser = false;
    // The flag belongs to each editor: a new editor checks again even though the folder is still
    // missing.
    auto& next = openUnchecked (f);
    next.timerCallback();
    EXPECT_EQ (dialogs.chooserTitles.size(), 2);
}

// A host may create an editor and release it unshown: the chooser waits for the window on screen.
TEST (EditorDataDirectory, AnEditorNotOnScreenAsksNothingYet)
{
    ScopedHome home;
    Fixture f;
    auto& e = openUnchecked (f);
    // Until the editor counts as on screen, ticks neither open the chooser nor mark the check
    // done.
    e.showingAssumed = false;
    Gui::FakeDialogs dialogs;
    dialogs.holdChooser = true;
    for (int tick = 0; tick < 3; ++tick)
        e.timerCallback();
    EXPECT_TRUE (dialogs.chooserTitles.isEmpty());
    EXPECT_FALSE (e.dataDirectoryChecked);
    EXPECT_FALSE (e.waitScreen->isVisible());

    e.showingAssumed = true;
    e.timerCallback();
    EXPECT_EQ (dialogs.chooserTitles, juce::StringArray { chooserTitle });
}

// The chooser is its editor's: an answer that comes after the editor went is dropped, and the next
// editor asks again.
TEST (EditorDataDirectory, AnAnswerAfterItsEditorWentIsDroppedAndTheNextEditorAsks)
{
    ScopedHome home;
    const auto library = home.home.getChildFile ("Library");
    ScopedHome::put (library, "Init.kt2");
    Fixture f;
    Gui::FakeDialogs dialogs;
    dialogs.holdChooser = true;
    openUnchecked (f).timerCallback();
    ASSERT_EQ (dialogs.chooserTitles.size(), 1);

    // The editor is closed while the chooser waits, so the late answer that follows must write
    // neither data.kt nor the default data folder.
    f.close();
    dialogs.heldChooser ({ library });
    Gui::pumpFor (50);
    EXPECT_FALSE (dataKt().exists());
    EXPECT_FALSE (home.data().exists());

    openUnchecked (f).timerCallback();
    EXPECT_EQ (dialogs.chooserTitles.size(), 2);
}

TEST (EditorDataDirectory, AFolderWithItsInitPresetInAnyCaseBecomesTheLibrary)
{
    struct Case { const char* initPreset; };
    // The init preset is found in any letter case and in a subfolder as well as at the top.
    for (auto c : { Case { "Init.kt2" }, Case { "Presets/INIT.KT2" } })
    {
        SCOPED_TRACE (c.initPreset);
        ScopedHome home;
        const auto library = home.home.getChildFile ("My Library");
        writeInitPresetWithCutoff (library.getChildFile (c.initPreset), 2500.0f); // a preset that loads: nothing to tell
        LibraryFiles::writeWave (library.getChildFile ("Waves/Glass.ktw"), LibraryFiles::cycle (2048, { { 1, 0.5f } }));
        LibraryFiles::writeInstrument (library.getChildFile ("Samples/Tone.ks2"), LibraryFiles::sineInstrument());

        Fixture f;
        auto& e = openUnchecked (f);
        Gui::FakeDialogs dialogs;
        chooseFolder (e, dialogs, library);

        // The setting holds exactly "DATA_DIR=" and the full path, with no line end.
        EXPECT_EQ (bytesOf (dataKt()), bytesOf ("DATA_DIR=" + library.getFullPathName()));
        EXPECT_EQ (juce::File (getDataDirectory()), library);
        EXPECT_TRUE (indexHolds (*f.processor, "Glass.ktw"));
        EXPECT_TRUE (dialogs.messages.isEmpty());
        ASSERT_EQ (e.wavetableEntries.size(), 1u);
        ASSERT_EQ (e.sampleEntries.size(), 1u);
        for (auto& o : e.oscillators)
        {
            EXPECT_NE (o.menu->findIdByName ("Glass.ktw"), -5) << "every wave chooser offers the library";
            EXPECT_EQ (o.menu->getEntry (e.sampleEntries[0].id).name, "Tone");
        }
        // Choosing the library also writes the preset database into the settings folder.
        EXPECT_TRUE (getSettingsFile ("presetdb.kt").existsAsFile());
    }
}

TEST (EditorDataDirectory, AFolderWithoutAnInitPresetIsRefusedNamingItsPath)
{
    ScopedHome home;
    const auto folder = home.home.getChildFile ("Elsewhere");
    // Names that must not count as the init preset: a backup file, a folder named Init.kt2, and a
    // preset of another name.
    ScopedHome::putAll (folder, { "Bass/One.kt2", "init.kt2.bak", "Init.kt2/readme.txt" });
    Fixture f;
    auto& e = openUnchecked (f);
    Gui::FakeDialogs dialogs;
    chooseFolder (e, dialogs, folder);

    EXPECT_FALSE (dataKt().exists()) << "the default folder is the library again";
    EXPECT_EQ (dialogs.messages, juce::StringArray { "Init preset not found!: Searched path '" + folder.getFullPathName()
                                                     + "' found no init.kt2 file!" });
    EXPECT_FALSE (indexHolds (*f.processor, "One.kt2"));
    EXPECT_TRUE (e.wavetableEntries.empty());
}

TEST (EditorDataDirectory, AFailedWriteKeepsTheOldSettingAndSaysSo)
{
    ScopedHome home;
    const auto old = ScopedHome::put (home.settings(), "data.kt", "DATA_DIR=/nowhere/old");
    const auto library = home.home.getChildFile ("Library");
    ScopedHome::put (library, "Init.kt2");
    Fixture f;
    auto& e = openUnchecked (f);
    f.processor->dataDirectorySetup->settingWriter = [] (juce::OutputStream& out, const void* data, size_t size)
    {
        // Half the bytes are written and failure is reported: the old data.kt must stay as it was,
        // and the new library must not be indexed.
        out.write (data, size / 2);
        return false;
    };
    Gui::FakeDialogs dialogs;
    chooseFolder (e, dialogs, library);

    EXPECT_EQ (old.loadFileAsString(), "DATA_DIR=/nowhere/old");
    EXPECT_EQ (dialogs.messages, juce::StringArray { "Error: Error with permissions creating file!" });
    EXPECT_FALSE (indexHolds (*f.processor, "Init.kt2"));
}

TEST (EditorDataDirectory, TheSettingWritesLineFeedsOfThePathAsCrLf)
{
    // A line feed inside the path is written as CR LF; a path without one passes unchanged.
    EXPECT_EQ (DataDirectorySetup::settingText ("/a\nb"), "DATA_DIR=/a\r\nb");
    EXPECT_EQ (DataDirectorySetup::settingText ("/music/lib"), "DATA_DIR=/music/lib");
}

TEST (EditorDataDirectory, AnEditorClosedAndAProcessorDestroyedMidSetupEndAtOnce)
{
    ScopedHome home;
    const auto library = home.home.getChildFile ("Library");
    ScopedHome::put (library, "Init.kt2");
    {
        Fixture f;
        auto& e = f.open();
        e.dataDirectoryChecked = false;
        e.showingAssumed = true;
        // Pauses that never end on their own: only cutting them short lets the processor go (the
        // test times out otherwise).
        f.processor->dataDirectorySetup->pauseMilliseconds = -1;
        Gui::FakeDialogs dialogs;
        dialogs.filesAnswer = { library };
        e.timerCallback();
        EXPECT_TRUE (e.waitScreen->isVisible());

        f.close();
        f.processor.reset();
    }
    // The work itself was done before the processor went; what it posted finds no editor.
    Gui::pumpFor (50);
    // The setting was written before the processor went; only what the setup posted back to the
    // editor is dropped.
    EXPECT_EQ (bytesOf (dataKt()), bytesOf ("DATA_DIR=" + library.getFullPathName()));
}

TEST (EditorDataDirectory, WithoutAScreenTheRealChooserCountsAsACancel)
{
    // Runs only without a display, where the real chooser cannot open and counts as a cancel.
    if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "a screen is there: the real chooser would open";
    ScopedHome home;
    Fixture f;
    auto& e = openUnchecked (f);
    e.timerCallback();
    EXPECT_TRUE (Gui::pumpUntil ([&e] { return ! e.waitScreen->isVisible(); }));
    EXPECT_TRUE (e.dataDirectoryChecked);
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_FALSE (dataKt().exists());
}

TEST (EditorDataDirectory, AChosenLibraryGivesAnInstanceOnItsStartSoundTheLibrarysInitPreset)
{
    // An instance whose host has set a state since keeps it.
    for (const bool hostStateFirst : { false, true })
    {
        SCOPED_TRACE (hostStateFirst ? "host state first" : "start sound");
        ScopedHome home;
        const auto library = home.home.getChildFile ("My Library");
        writeInitPresetWithCutoff (library.getChildFile ("Presets/Init.kt2"), 2500.0f);
        Fixture f;
        auto& p = *f.processor;
        EXPECT_NEAR (p.value (ParamId::FILCUT), 18000.0f, 1.0f);
        if (hostStateFirst)
        {
            auto other = ProcessorTest::make();
            other->setParameter (ParamId::FILCUT, ProcessorTest::normalised (*other, ParamId::FILCUT, 700.0f));
            other->presetName = "Session";
            juce::MemoryBlock state;
            other->getStateInformation (state);
            // A state set by the host before the folder is chosen must survive: cutoff 700 Hz and
            // preset name "Session" stay.
            p.setStateInformation (state.getData(), (int) state.getSize());
        }

        auto& e = openUnchecked (f);
        Gui::FakeDialogs dialogs;
        chooseFolder (e, dialogs, library);
        // Loading the library's init preset is finished by the fixture's refresh; the cutoff and
        // name are checked after it.
        ASSERT_TRUE (f.refreshAfterLoad());

        EXPECT_NEAR (p.value (ParamId::FILCUT), hostStateFirst ? 700.0f : 2500.0f, 1.0f);
        EXPECT_EQ (p.getPresetName(), hostStateFirst ? "Session" : "Init");
        EXPECT_EQ (e.presetNameButton->getButtonText(), p.getPresetName());
        EXPECT_TRUE (dialogs.messages.isEmpty());
    }
}

TEST (EditorDataDirectory, AFolderThatDataKtNamesButIsNotThereIsAskedForByName)
{
    ScopedHome home;
    // A preset in the default folder, to show that folder's library is not indexed while data.kt
    // names another folder.
    ScopedHome::put (home.data(), "Presets/Lead.kt2"); // the default folder's library is not taken instead
    const auto missing = home.home.getChildFile ("Unplugged/Library");
    ScopedHome::put (home.settings(), "data.kt", "DATA_DIR=" + missing.getFullPathName());
    Fixture f;
    EXPECT_FALSE (indexHolds (*f.processor, "Lead.kt2"));
    auto& e = openUnchecked (f);
    Gui::FakeDialogs dialogs;
    dialogs.holdChooser = true;
    e.timerCallback();
    ASSERT_EQ (dialogs.chooserTitles, juce::StringArray { juce::String (chooserTitle) + " The data directory '"
                                                          + missing.getFullPathName() + "' is missing." });
    EXPECT_EQ (dialogs.chooserFlags[0], 9);
    EXPECT_TRUE (e.waitScreen->isVisible());
    dialogs.heldChooser ({});
    // Cancelling the chooser does not create the missing folder.
    EXPECT_FALSE (missing.exists());
}

TEST (EditorDataDirectory, WhatTheLibraryHasToTellIsSaidOnceByTheFirstEditor)
{
    ScopedHome home;
    home.data().createDirectory();
    const auto init = home.data().getChildFile ("Init.kt2");
    ASSERT_TRUE (init.create().wasOk());
    Fixture f;
    // Opened without openUnchecked, so the editor keeps its own check state and setup pause.
    auto& e = f.openRaw();
    Gui::FakeDialogs dialogs;
    e.timerCallback();
    // Two ticks give a single message about the empty init preset.
    e.timerCallback();
    EXPECT_EQ (dialogs.messages, juce::StringArray { "Init preset not loaded: '" + init.getFullPathName()
                                                     + "' was refused: it is empty." });

    auto& next = f.openRaw();
    next.timerCallback();
    // A second editor does not say the same thing again.
    EXPECT_EQ (dialogs.messages.size(), 1);
}

TEST (EditorDataDirectory, APresetDatabaseSetAsideIsSaidInTheWindowWithWhereItWent)
{
    ScopedHome home;
    ScopedHome::put (home.data(), "Lead.kt2");
    // A preset database cut off mid-JSON, which the processor sets aside as damaged.
    const auto database = ScopedHome::put (home.settings(), "presetdb.kt", "[[\"Lead\", \"warm");
    Fixture f;
    auto& e = f.openRaw();
    Gui::FakeDialogs dialogs;
    e.timerCallback();
    EXPECT_EQ (dialogs.messages, juce::StringArray { "Preset tags set aside: '" + database.getFullPathName()
                                                     + "' was set aside: it is damaged. It is kept as '"
                                                     + database.getFullPathName() + ".bak', and the presets' tags start anew." });
    // The copy kept as presetdb.kt.bak holds the damaged text byte for byte.
    EXPECT_EQ (home.settings().getChildFile ("presetdb.kt.bak").loadFileAsString(), "[[\"Lead\", \"warm");
}
