// The preset bar, the browser in the window and the library scan behind them: presets loaded by
// double-click, arrows, "Load" and "Initialize", saved with "Save", and oscillator sources picked
// through the browser.
#include "tests/editor/EditorTestFixture.h"

#include "processor/ParameterIds.h"
#include "tests/processor/LibraryFiles.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/NoteAudio.h"

using EditorTest::Fixture;
using LibraryTest::ScopedHome;

namespace
{
    // Builds a compact JSON array of the given strings, the form of control message the browser
    // test below passes to actionListenerCallback.
    juce::String tagged (std::initializer_list<juce::String> elements)
    {
        juce::Array<juce::var> parts;
        for (auto& e : elements)
            parts.add (e);
        return juce::JSON::toString (juce::var (parts), false);
    }

    // Writes a preset whose velocity curve is `curve` (the editor's own save), then puts the
    // processor back at 1.
    void writePreset (Fixture& f, const juce::File& file, float curve)
    {
        // Creating the parent folder first lets a nested path such as presets/P1.kt2 be written;
        // resetting to 1 afterwards means a later load that ends at `curve` must have read it from
        // the file.
        file.getParentDirectory().createDirectory();
        f.set (ParamId::VELCURVE, curve);
        f.editor->savePresetFile (file.getFullPathName());
        f.set (ParamId::VELCURVE, 1.0f);
        ASSERT_TRUE (file.existsAsFile());
    }

    float curve (Fixture& f) { return f.processor->value (ParamId::VELCURVE); }

    // Waits up to the harness's patience for every queued preset load to finish; false means a
    // load was still running.
    bool loadsDone (Fixture& f) { return f.processor->waitForPendingPresetLoads (Gui::patienceMs); }

    // The load ends with the velocity curve at `expected`, and the next tick hides the overlay.
    void loadEndsWith (Fixture& f, float expected)
    {
        // Asserting first stops the checks below from reading a state that is still being applied.
        ASSERT_TRUE (loadsDone (f));
        EXPECT_NEAR (curve (f), expected, 1e-6);
        EXPECT_TRUE (f.refreshAfterLoad());
        EXPECT_FALSE (f.editor->progressArea->isVisible());
    }

    // Counts audioProcessorChanged notifications, the ones a host display follows, and ignores
    // per-parameter changes.
    struct HostDisplay : juce::AudioProcessorListener
    {
        explicit HostDisplay (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostDisplay() override { processor.removeListener (this); }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++updates; }
        juce::AudioProcessor& processor;
        int updates = 0;
    };

    // Titles in entry order, for comparing a browser list with an expected array.
    juce::StringArray titles (const std::vector<BrowserEntry>& entries)
    {
        juce::StringArray t;
        for (auto& e : entries)
            t.add (e.title);
        return t;
    }

    // Linear search of the item list's current rows; -1 when the title is not shown.
    int rowOf (BrowserGUI& b, const juce::String& title)
    {
        for (int i = 0; i < b.itemList.getNumRows(); ++i)
            if (b.itemList.getItem (i).title == title)
                return i;
        return -1;
    }
}

//==================================================================================================
TEST (LibraryScan, KindsCategoriesAndIdsFollowTheIndex)
{
    ScopedHome home;
    // A mix of kinds, extension casings and folders; the expectations below show which files the
    // scan lists, under which kind and which category.
    ScopedHome::putAll (home.data(), { "Presets/a.KT2", "Samples/b.Ks2", "Bass/Deep.kt2", "Presets/Init.kt2",
                                       "midi/Groove.mid", "Drums/Beat.mid", "Notes.txt" });
    LibraryFiles::writeWave (home.data().getChildFile ("Waves/Glass.ktw"), LibraryFiles::sineCycle (2048, 0.5f));
    Fixture f;
    auto& e = f.open();
    auto& b = *e.browser;
    const auto index = f.processor->getLibraryIndex();

    // Categories come from the parent folder: folders named Presets or midi add none, and the wave
    // folder appears with a WAVES: prefix among the oscillator sources.
    EXPECT_EQ (titles (b.entries[BrowserKind::presets]), juce::StringArray ({ "Deep", "Init" }));
    EXPECT_EQ (b.categories[BrowserKind::presets], juce::StringArray ({ "All", "Bass" })) << "\"Presets\" adds none";
    EXPECT_EQ (titles (b.entries[BrowserKind::oscillatorSources]), juce::StringArray ("Glass")) << "b.Ks2 is no instrument";
    EXPECT_EQ (b.categories[BrowserKind::oscillatorSources], juce::StringArray ({ "All", "WAVES:Waves" }));
    EXPECT_EQ (titles (b.entries[BrowserKind::midiFiles]).size(), 2);
    EXPECT_EQ (b.categories[BrowserKind::midiFiles], juce::StringArray ({ "All", "Drums" })) << "\"midi\" adds none";

    // Ids are 100 + the position in the index, whatever the kinds before.
    ASSERT_EQ (e.wavetableEntries.size(), 1u);
    // Finds Glass.ktw's position from the first column of each index row, counting files of every
    // kind.
    int position = -1;
    for (int i = 0; i < index->size(); ++i)
        if ((*index)[i][0].toString().endsWith ("Glass.ktw"))
            position = i;
    // For example, if Glass.ktw is the sixth entry of the index (position 5), its id is 105.
    EXPECT_EQ (e.wavetableEntries[0].id, 100 + position);
    EXPECT_GE (position, 4) << "the fifth file or later: files of other kinds count too";
}

TEST (LibraryScan, AfterAnIndexRebuildEveryIdNamesItsOwnFile)
{
    ScopedHome home;
    const auto waves = home.data().getChildFile ("Waves");
    // Distinct gains let each wave be recognised by its peak alone: A 0.2, B 0.4, C 0.6.
    const std::map<juce::String, float> gains { { "A", 0.2f }, { "B", 0.4f }, { "C", 0.6f } };
    for (auto& [name, gain] : gains)
        LibraryFiles::writeWave (waves.getChildFile (name + ".ktw"), LibraryFiles::sineCycle (2048, gain));
    Fixture f;
    auto& e = f.open();
    ASSERT_EQ (e.wavetableEntries.size(), 3u);
    // Oscillator 2 plays B, chosen as a person does.
    e.oscillators[2].menu->setSelection (e.wavetableEntries[1].id, true);
    // The menu change reaches the processor later, so the source name is polled; the editor's
    // timer step is then run once by hand instead of waiting for the timer.
    ASSERT_TRUE (Gui::pumpUntil ([&] { return f.processor->oscillatorSources[2] == "B.ktw"; }));
    e.timerCallback();

    // A file that sorts first moves every wave one place on.
    ScopedHome::put (home.data(), "0 First.kt2");
    // Clicking the preset name rescans the library, and the new first file moves every wave's
    // index position on by one, so ids built as 100 + position change.
    EditorTest::click (*e.presetNameButton);
    Gui::pumpFor (0);

    // Largest absolute sample, compared with the gain the file was written at.
    auto peak = [] (const juce::Array<double>& w) { double m = 0; for (auto v : w) m = juce::jmax (m, std::abs (v)); return m; };
    // For each listed wave the processor's wave under its id must peak at that file's gain (within
    // 0.01), and oscillator 0's menu must map the id to the same path.
    auto check = [&] (KestraneV2AudioProcessorEditor& editor)
    {
        ASSERT_EQ (editor.wavetableEntries.size(), 3u);
        for (auto& entry : editor.wavetableEntries)
        {
            SCOPED_TRACE (entry.name);
            EXPECT_NEAR (peak (f.processor->getCustomWave (entry.id)), gains.at (entry.name), 0.01);
            EXPECT_EQ (editor.oscillators[0].menu->getEntry (entry.id).path, entry.path);
        }
    };
    check (e);
    // The selection follows the file through the rescan: oscillator 2 still shows B although B's
    // id may have changed.
    EXPECT_EQ (e.oscillators[2].menu->getDisplayName(), "B");
    EXPECT_EQ (e.oscillators[2].menu->getEntry (e.oscillators[2].menu->getSelectedId()).name, "B") << "kept by file";

    // A new editor scans the rebuilt index: its ids name the same files in the bank.
    check (f.open());
}

//==================================================================================================
TEST (PresetBar, ArrowsLoadThroughTheBrowsersMessagesAlsoOnEmptyAndShrunkLists)
{
    ScopedHome home;
    home.data().createDirectory();
    Fixture f;
    auto& p = *f.processor;
    {
        auto& e = f.open();
        // No presets: the arrows select nothing and say nothing.
        EditorTest::click (*e.nextPresetButton);
        EditorTest::click (*e.previousPresetButton);
        Gui::pumpFor (0);
        EXPECT_EQ (e.presetNameButton->getButtonText(), "Default");
        EXPECT_FALSE (e.progressArea->isVisible());

        writePreset (f, home.data().getChildFile ("presets/P1.kt2"), 0.1f);
        writePreset (f, home.data().getChildFile ("presets/P2.kt2"), 0.2f);
        writePreset (f, home.data().getChildFile ("presets/P3.kt2"), 0.3f);
        // The index is rebuilt after the writes so that the editor opened next lists all three
        // presets.
        f.processor->rebuildLibraryIndex();
    }

    auto& e = f.open();
    struct Step { bool next; const char* name; float curve; };
    // The remembered rows start at row 0; next from the last row and previous from the first stay.
    for (const auto& step : { Step { true, "P2", 0.2f }, Step { true, "P3", 0.3f }, Step { true, "P3", 0.3f },
                              Step { false, "P2", 0.2f }, Step { false, "P1", 0.1f }, Step { false, "P1", 0.1f } })
    {
        SCOPED_TRACE (step.name);
        // The button text changes at once, while rememberedItemRows (five entries, index 1 holding
        // the preset row) is updated later and so is polled; from P2 on row 1, next gives P3 on
        // row 2.
        EditorTest::click (*(step.next ? e.nextPresetButton : e.previousPresetButton));
        EXPECT_EQ (e.presetNameButton->getButtonText(), step.name);
        ASSERT_TRUE (Gui::pumpUntil ([&] { return p.rememberedItemRows.size() == 5 && p.getPresetName() == step.name
                                              && p.rememberedItemRows[1] == rowOf (*e.browser, step.name); }));
        ASSERT_TRUE (loadsDone (f));
        // The entry's name outlasts the name stored in the file the load applies.
        EXPECT_EQ (p.getPresetName(), step.name);
        EXPECT_NEAR (curve (f), step.curve, 1e-6);
        EXPECT_TRUE (f.refreshAfterLoad());
    }

    // A remembered row beyond a list that has shrunk: previous lands on the last row.
    p.rememberedItemRows.set (1, 9);
    home.data().getChildFile ("presets/P3.kt2").deleteFile();
    EditorTest::click (*e.presetNameButton); // rebuilds the list
    EditorTest::click (*e.previousPresetButton);
    EXPECT_EQ (e.presetNameButton->getButtonText(), "P2");
    ASSERT_TRUE (Gui::pumpUntil ([&] { return p.rememberedItemRows[1] == 1; }));
    ASSERT_TRUE (loadsDone (f));
    EXPECT_NEAR (curve (f), 0.2f, 1e-6);
}

TEST (PresetBar, ANewEditorShowsTheRememberedRowsAndTheName)
{
    ScopedHome home;
    ScopedHome::putAll (home.data(), { "Bass/B1.kt2", "Bass/B2.kt2", "Pads/P1.kt2", "Pads/P2.kt2" });
    Fixture f;
    // An empty processor name is shown on the button as Default.
    f.processor->presetName = "";
    auto& first = f.open();
    EXPECT_EQ (first.presetNameButton->getButtonText(), "Default") << "an empty name reads Default";

    // Index 1 of both arrays holds the preset browser's rows: category 2 is Pads (after All and
    // Bass), and item 1 within Pads is P2.
    f.processor->rememberedCategoryRows = { 0, 2, 0, 0, 0 };
    f.processor->rememberedItemRows = { 0, 1, 0, 0, 0 };
    auto& e = f.open();
    EditorTest::click (*e.presetNameButton);
    EXPECT_TRUE (e.browser->isVisible());
    EXPECT_EQ (e.browser->kind, BrowserKind::presets);
    EXPECT_EQ (e.browser->categoryList.getSelectedTitle(), "Pads");
    EXPECT_EQ (e.browser->itemList.getSelectedItem()->title, "P2");
    // The browser button's toggle is brought in line with the browser on the timer step, so that
    // step is run by hand before the check.
    e.timerCallback();
    EXPECT_TRUE (e.browserButton->getToggleState()) << "the browser button follows the browser";

    // The browser toggle opens the MIDI files, and closes the browser again.
    EditorTest::click (*e.browserButton);
    EXPECT_FALSE (e.browser->isVisible());
    EditorTest::click (*e.browserButton);
    EXPECT_TRUE (e.browser->isVisible());
    EXPECT_EQ (e.browser->kind, BrowserKind::midiFiles);
}

TEST (PresetBar, SaveLoadAndTheirCancels)
{
    ScopedHome home;
    home.data().getChildFile ("presets").createDirectory();
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    Gui::FakeDialogs dialogs;
    // Counts the processor's change notifications for the Load check below.
    HostDisplay host (p);

    // A cancelled "Save" still reads the library again.
    ScopedHome::put (home.data(), "presets/Later.kt2");
    // No file answer is queued, so the chooser returns nothing; its flags, pattern and folder are
    // still recorded, and Later.kt2, added just before, must now be listed.
    EditorTest::click (*e.presetSaveButton);
    EXPECT_EQ (dialogs.chooserFlags.getLast(), 134);
    EXPECT_EQ (dialogs.chooserPatterns[dialogs.chooserPatterns.size() - 1], "*.kt2");
    EXPECT_EQ (dialogs.chooserFolders.getLast(), home.data().getChildFile ("presets"));
    EXPECT_TRUE (titles (e.browser->entries[BrowserKind::presets]).contains ("Later"));
    EXPECT_FALSE (e.presetSaveButton->getToggleState());

    // A chosen name without the extension is saved as a preset and listed.
    f.set (ParamId::VELCURVE, 0.4f);
    // The answer has no .kt2; the save adds it, and the preset name becomes the file's stem.
    dialogs.filesAnswer = { home.data().getChildFile ("presets/Mine") };
    EditorTest::click (*e.presetSaveButton);
    EXPECT_TRUE (home.data().getChildFile ("presets/Mine.kt2").existsAsFile());
    EXPECT_EQ (p.presetName, "Mine");
    EXPECT_EQ (e.presetNameButton->getButtonText(), "Mine");
    EXPECT_TRUE (titles (e.browser->entries[BrowserKind::presets]).contains ("Mine"));

    // "Load" of a path that is no file only updates the host display.
    f.set (ParamId::VELCURVE, 1.0f);
    // Taken before Load, so exactly one more update is expected from loading a path that does not
    // exist.
    const int updates = host.updates;
    dialogs.filesAnswer = { home.data().getChildFile ("presets/Gone.kt2") };
    EditorTest::click (*e.presetLoadButton);
    EXPECT_EQ (dialogs.chooserFlags.getLast(), 5);
    EXPECT_EQ (host.updates, updates + 1);
    EXPECT_FALSE (e.progressArea->isVisible());
    EXPECT_TRUE (dialogs.messages.isEmpty());
    EXPECT_EQ (p.presetName, "Mine");
    EXPECT_FALSE (e.presetLoadButton->getToggleState());

    // And of a preset, loads it.
    dialogs.filesAnswer = { home.data().getChildFile ("presets/Mine.kt2") };
    // The overlay shows right after the click while the load runs, and the next refresh in
    // loadEndsWith hides it.
    EditorTest::click (*e.presetLoadButton);
    EXPECT_TRUE (e.progressArea->isVisible());
    loadEndsWith (f, 0.4f);
}

TEST (PresetBar, InitializeAndHelpFromTheSettingsMenu)
{
    ScopedHome home;
    home.data().createDirectory();
    Fixture f;
    auto& e = f.open();
    Gui::FakeDialogs dialogs;

    // Without "Init.kt2": nothing loads and the name is empty.
    dialogs.menuAnswer = 1;
    // With the queued menu answer and no Init.kt2 in the data folder, the name is cleared, no
    // message is shown and nothing loads.
    EditorTest::click (*e.settingsButton);
    Gui::pumpFor (0);
    EXPECT_EQ (e.presetNameButton->getButtonText(), "");
    EXPECT_TRUE (dialogs.messages.isEmpty());
    EXPECT_FALSE (e.progressArea->isVisible());

    // With it: loaded, and the processor's name is "Default".
    writePreset (f, home.data().getChildFile ("Init.kt2"), 0.7f);
    // Rebuilding the index lets the menu find the new Init.kt2; the button then shows the file's
    // stem while the processor stores the name Default.
    f.processor->rebuildLibraryIndex();
    EditorTest::click (*e.settingsButton);
    Gui::pumpFor (0);
    ASSERT_TRUE (loadsDone (f));
    EXPECT_NEAR (curve (f), 0.7f, 1e-6);
    EXPECT_EQ (e.presetNameButton->getButtonText(), "Init");
    EXPECT_EQ (f.processor->presetName, "Default");

    // "Help" opens the manual with the system's handler.
    dialogs.menuAnswer = 16;
    EditorTest::click (*e.settingsButton);
    Gui::pumpFor (0);
    // FakeDialogs records each file handed to the system handler, so exactly one is expected.
    ASSERT_EQ (dialogs.openedFiles.size(), 1);
    EXPECT_EQ (dialogs.openedFiles[0].getFileName(), "TQR Orvantine Manual.pdf");
}

//==================================================================================================
TEST (BrowserMessages, BrowseInOscillatorThreeThenADoubleClickChoosesThere)
{
    ScopedHome home;
    LibraryFiles::writeWave (home.data().getChildFile ("Waves/Glass.ktw"), LibraryFiles::sineCycle (2048, 0.5f));
    Fixture f;
    auto& e = f.open();
    // The options panel is shown first so the test can see the browser message hide it.
    e.optionsPanel->setVisible (true);

    // A menu message from oscMenu3 with the value -100 opens the browser on oscillator sources,
    // aimed at oscillator 3.
    e.actionListenerCallback (tagged ({ "idC:oscMenu3", "Type:Menu", "id:-100" }));
    EXPECT_TRUE (e.browser->isVisible());
    EXPECT_FALSE (e.optionsPanel->isVisible());
    EXPECT_EQ (e.browser->kind, BrowserKind::oscillatorSources);
    EXPECT_EQ (e.browser->targetOscillator, 3);

    // A double-click on the wave's row.
    const int row = rowOf (*e.browser, "Glass");
    ASSERT_GE (row, 0);
    auto& items = e.browser->itemList;
    // Rows are taken as 20 pixels high, so the point lies 5 pixels into the wave's row; row 0
    // would be hit at y 5.
    const juce::Point<float> at (10.0f, (float) (row * 20 + 5));
    Gui::Mouse mouse (items);
    items.mouseMove (mouse.event (at, {}));
    mouse.press (at);
    mouse.release (at);
    // The double-click follows a full press and release and carries a click count of 2.
    items.mouseDoubleClick (mouse.event (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2));

    const int id = e.wavetableEntries[0].id;
    ASSERT_TRUE (Gui::pumpUntil ([&] { return e.oscillators[3].menu->getSelectedId() == id; }));
    EXPECT_FALSE (e.browser->isVisible());
    // Only oscillator 3 takes the wave: oscillators 0 to 2 must not hold its id.
    for (int k = 0; k < 3; ++k)
        EXPECT_NE (e.oscillators[k].menu->getSelectedId(), id) << k;
    ASSERT_TRUE (Gui::pumpUntil ([&] { return f.processor->oscillatorSources[3] == "Glass.ktw"; }));
}

TEST (BrowserMessages, LoadPresetCopiesRowsAndRefusesMissingFiles)
{
    ScopedHome home;
    home.data().createDirectory();
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    Gui::FakeDialogs dialogs;

    // Nothing chosen: only the rows go to the processor; the lower-case token does nothing.
    e.browser->setRememberedRows ({ 1, 2, 3 }, { 4, 5, 6 });
    const auto before = p.rememberedItemRows;
    // Tokens are case-sensitive: the lower-case one changes nothing.
    e.actionListenerCallback ("load_preset");
    EXPECT_EQ (p.rememberedItemRows, before);
    e.actionListenerCallback ("LOAD_PRESET");
    EXPECT_EQ (p.rememberedCategoryRows, juce::Array<int> ({ 1, 2, 3, 0, 0 }));
    EXPECT_EQ (p.rememberedItemRows, juce::Array<int> ({ 4, 5, 6, 0, 0 }));
    EXPECT_EQ (p.presetName, "Default");

    // An empty path, a folder, a missing file: refused, overlay hidden, nothing changed.
    f.set (ParamId::VELCURVE, 0.5f);
    // An empty path, the data folder itself and a missing file each give the same single message.
    for (auto path : { juce::String(), home.data().getFullPathName(), home.data().getChildFile ("Nope.kt2").getFullPathName() })
    {
        SCOPED_TRACE (path);
        dialogs.messages.clear();
        e.loadPresetFile (path);
        EXPECT_EQ (dialogs.messages, juce::StringArray ("Error loading preset: Preset does not exist or is corrupted"));
        EXPECT_FALSE (e.progressArea->isVisible());
    }
    // A damaged file is read and refused by the state reader: the sound stays.
    const auto damaged = ScopedHome::put (home.data(), "Damaged.kt2", "not a preset at all");
    // Unlike the paths above this file exists and is read; the state reader refuses it, so the
    // curve stays at 0.5 and the overlay closes on the next refresh.
    e.loadPresetFile (damaged.getFullPathName());
    loadEndsWith (f, 0.5f);
}

TEST (BrowserMessages, APresetChosenWhileNotesSoundWithoutAudioLoads)
{
    ScopedHome home;
    home.data().createDirectory();
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    const auto file = home.data().getChildFile ("presets/Soft.kt2");
    writePreset (f, file, 0.3f);
    f.processor->rebuildLibraryIndex();

    // A note held, then no more audio blocks.
    f.set (ParamId::osc (0, ParamId::OscActive), 1.0f);
    p.loadState = 1;
    // After these two notes no more blocks are rendered, so the load below has to finish without
    // the audio callback running.
    NoteAudio::playNote (p, 60, 0.05);
    EXPECT_GT (NoteAudio::rms (NoteAudio::playNote (p, 64, 0.05), 0.0, 0.05), 0.0) << "notes sound";

    e.browser->currentEntry = { "Soft", file.getFullPathName(), "presets", {} };
    e.actionListenerCallback ("LOAD_PRESET");
    // The synth is not left suspended, and the entry's name is taken at once, before the load
    // ends.
    EXPECT_FALSE (p.synthSuspended.load());
    EXPECT_EQ (p.presetName, "Soft");
    ASSERT_TRUE (loadsDone (f));
    EXPECT_NEAR (curve (f), 0.3f, 1e-6);
}

TEST (PresetLoads, TheLaterOfTwoQuickLoadsEndsLoadedAndClosingMidLoadIsSafe)
{
    ScopedHome home;
    home.data().createDirectory();
    const auto a = home.data().getChildFile ("A.kt2"), b = home.data().getChildFile ("B.kt2");
    {
        Fixture f;
        f.open();
        writePreset (f, a, 0.2f);
        writePreset (f, b, 0.8f);
    }

    for (int round = 0; round < 5; ++round)
    {
        Fixture f;
        auto& e = f.open();
        // Two loads are queued back to back, and the later one's curve, 0.8, must be the result;
        // five rounds vary how the two overlap.
        e.loadPresetFile (a.getFullPathName());
        e.loadPresetFile (b.getFullPathName());
        ASSERT_TRUE (loadsDone (f));
        EXPECT_NEAR (curve (f), 0.8f, 1e-6);
    }

    // The editor closed and the processor destroyed while loads are running: the processor waits.
    for (int round = 0; round < 5; ++round)
    {
        Fixture f;
        auto& e = f.open();
        e.loadPresetFile (a.getFullPathName());
        e.loadPresetFile (b.getFullPathName());
        // The editor closes and the processor is destroyed while both loads may still run; a round
        // passes only if teardown neither crashes nor hangs.
        f.close();
        f.processor.reset();
    }
}
