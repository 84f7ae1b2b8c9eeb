// The ARP page: its controls, the preset menu and files, the MIDI import and what the timer and
// the refresh take from the arpeggiator.
#include "tests/editor/EditorTestFixture.h"

#include "editor/ArpFiles.h"
#include "processor/ParameterIds.h"
#include "processor/StateChunk.h"
#include "tests/editor/MidiBytes.h"
#include "tests/processor/LibraryTestUtils.h"

#include <filesystem>

using EditorTest::Fixture;
using LibraryTest::ScopedHome;

namespace
{
    // Gives queued asynchronous work a chance to run before a test checks anything. This includes
    // the values the boxes announce later, change messages and the load hand-over.
    void settle() { Gui::pumpFor (20); }

    // Every preset the page lists or saves lives under this folder in the scoped home's data
    // folder. Several tests write files here before the editor opens, so the editor's first
    // listing already sees them.
    juce::File presetFolder (const ScopedHome& home) { return home.data().getChildFile ("arp_presets"); }

    // Creates the parent folder first, so a path such as "Leads/Deep.kpa" lands in a sub-folder
    // that need not exist yet. Returns the same file so a caller can write and keep the handle in
    // one expression.
    juce::File writeBytes (const juce::File& file, const void* data, size_t size)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data, size);
        return file;
    }

    // A preset of the given settings whose step 0 has the given octave and semitone, and one note.
    juce::File putPreset (const juce::File& file, int mode, int octave, int semitone)
    {
        // Only the mode and step 0's octave and semitone vary between callers. The shared sync 10,
        // length 12 and octave 3 let the loading tests check exactly these values after a load.
        ArpFiles::Preset p;
        p.sync = 10;
        p.length = 12;
        p.octave = 3;
        p.mode = mode;
        p.steps[0].octave = octave;
        p.steps[0].semitone = semitone;
        // A stored gate of 25 is what the loading test reads back as the divisor 4 - 25 x 3 / 100
        // = 3.25.
        p.steps[0].gate = 25;
        // Fields in the order sameList compares them: note, on or off, velocity, time, time
        // format. Note 48 goes on at time 0 with velocity 1 and off at time 96, both with time
        // format 96.
        p.notes = { { 48, true, 1.0f, 0, 96 }, { 48, false, 0.0f, 96, 96 } };
        // The preset is encoded in memory and written in one call, so each file holds exactly the
        // encoded bytes.
        const auto bytes = ArpFiles::encodePreset (p);
        return writeBytes (file, bytes.getData(), bytes.getSize());
    }

    // Two notes, 60 and then 67. The second ends with a note-on of velocity 0, which MIDI reads as
    // a note-off. The import tests expect event 3 to be an off event, so that reading must reach
    // the list.
    std::vector<uint8_t> smallMidiFile()
    {
        return MidiBytes::file (0, 480, { MidiBytes::track ({ { 0, { 0x90, 60, 100 } }, { 480, { 0x80, 60, 0 } },
                                                              { 0, { 0x90, 67, 90 } }, { 480, { 0x90, 67, 0 } } }) });
    }

    // Takes the arpeggiator's own list, the one it plays, so tests can compare it with what the
    // note view shows.
    std::vector<ArpMidiNote> playerList (Fixture& f) { return f.processor->arpeggiator.getMidiNotes(); }

    // Compares field by field and in order, with exact float equality for velocity. A list with
    // the same notes in another order, or a velocity that is only close, counts as different.
    bool sameList (const std::vector<NoteEvent>& a, const std::vector<ArpMidiNote>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].note != b[i].note || a[i].noteOn != b[i].noteOn || a[i].velocity != b[i].velocity
                || a[i].time != b[i].time || a[i].timeFormat != b[i].timeFormat)
                return false;
        return true;
    }

    // Opens the page, then applies a state as a host does while it is open.
    bool applyStateWhileOpen (Fixture& f, const juce::MemoryBlock& state)
    {
        // The editor must exist before the state arrives; this is the case where a host applies a
        // state while the page is open.
        f.open();
        settle();
        f.processor->setStateInformation (state.getData(), (int) state.getSize());
        // Waits for the processor's load flag to reach 2 before asking the editor to refresh.
        // Because of the short-circuit, refreshAfterLoad is never called if the wait times out,
        // and the helper then returns false.
        const bool loaded = Gui::pumpUntil ([&] { return f.processor->loadState.load() == 2; }) && f.refreshAfterLoad();
        settle();
        return loaded;
    }

    // Flattens the menu so a whole layout can be compared as one vector. Separators become "|" and
    // every other item contributes its text.
    std::vector<juce::String> itemTexts (KesDropdown& box)
    {
        std::vector<juce::String> texts;
        for (auto& item : box.getItems())
            texts.push_back (item.isSeparator ? juce::String ("|") : item.text);
        return texts;
    }
}

//==================================================================================================
TEST (EditorArpPage, ControlsStartFromTheParameters)
{
    // Each test uses a scoped home, so preset folders and saved files from one test never leak
    // into another.
    ScopedHome home;
    Fixture f;
    f.set (ParamId::ARPSYNC, 20.0f);
    f.set (ParamId::ARPOCT, 3.0f);
    f.set (ParamId::ARPLEN, 12.0f);
    f.set (ParamId::ARPACTIVE, 1.0f);
    f.set (ParamId::ARPMODE, 6.0f);
    auto& e = f.open();
    settle();

    // The rate box selects by id, and the id is the parameter value itself, not an index.
    EXPECT_EQ (e.arpRateBox->getSelectedId(), 20);
    EXPECT_EQ (e.arpRateBox->getText(), "4");
    EXPECT_EQ (e.arpOctaveBox->getText(), "3");
    EXPECT_EQ (e.patternEditor->visibleSteps, 12);
    EXPECT_TRUE (e.arpOnButton->getToggleState());
    EXPECT_EQ (e.arpModeBox->getText(), "MIDI PLAYER");
    // Mode 6 is the one mode that shows the note view instead of the pattern editor; the mode loop
    // below checks this case by case.
    EXPECT_TRUE (e.noteView->isVisible());
    EXPECT_FALSE (e.patternEditor->isVisible());
    // No preset has been chosen yet, so the box shows the "---" row.
    EXPECT_EQ (e.arpPresetBox->getText(), "---");
    EXPECT_EQ (e.noteView->getParentComponent(), e.mainPage[2].get());
    EXPECT_EQ (e.arpLengthDrag->getBounds(), juce::Rectangle<int> (664, 3, 40, 22));

    // An empty preset folder leaves the four fixed rows.
    EXPECT_EQ (itemTexts (*e.arpPresetBox), (std::vector<juce::String> { "Load", "Save", "|", "---" }));
    // The rate menu's sub-menus: ids 1 to 27, dotted, plain, triplet.
    ASSERT_EQ (e.arpRateBox->getItems().size(), 9u);
    EXPECT_EQ (e.arpRateBox->getItems()[4].text, "16");
    EXPECT_EQ (e.arpRateBox->getItems()[4].id, 13);
    EXPECT_EQ (e.arpRateBox->getItems()[4].subItems, juce::StringArray ({ "16d", "16", "16t" }));
}

TEST (EditorArpPage, ModeZeroLeavesTheModeBoxAndEachModeShowsItsView)
{
    ScopedHome home;
    Fixture f;
    f.set (ParamId::ARPMODE, 0.0f);
    auto& e = f.open();
    settle();
    // 0 is outside the menu's ids 1 to 7, so the box shows no selection rather than snapping to a
    // mode.
    EXPECT_EQ (e.arpModeBox->getSelectedId(), 0);
    EXPECT_TRUE (e.patternEditor->isVisible()); // both as built, the pattern on top

    for (int id = 1; id <= 7; ++id)
    {
        // Index id - 1 selects the item with that id. The parameter is written asynchronously,
        // hence the wait for ARPMODE before the checks.
        e.arpModeBox->setSelectedIndex (id - 1, true);
        ASSERT_TRUE (Gui::pumpUntil ([&f, id] { return f.processor->value (ParamId::ARPMODE) == (float) id; }));
        settle();
        // The arpeggiator's mode follows the parameter, not only the box.
        EXPECT_EQ (f.processor->arpeggiator.getMode(), id);
        EXPECT_EQ (e.noteView->isVisible(), id == 6) << id;
        EXPECT_EQ (e.patternEditor->isVisible(), id != 6) << id;
    }
}

TEST (EditorArpPage, SettingsAndPatternReachTheArpeggiator)
{
    ScopedHome home;
    Fixture f;
    auto& e = f.open();
    settle();

    // Index 16 is id 17, and octave index 1 is id 2; the wait below checks both values.
    e.arpRateBox->setSelectedIndex (16, true);
    e.arpOctaveBox->setSelectedIndex (1, true);
    // The boxes announce their choices later, on the message thread.
    ASSERT_TRUE (Gui::pumpUntil ([&f] { return f.processor->value (ParamId::ARPSYNC) == 17.0f
                                             && f.processor->value (ParamId::ARPOCT) == 2.0f; }));

    // A step edited with the mouse is what the arpeggiator plays.
    auto& step = *e.patternEditor->steps[2];
    Gui::Mouse mouse (step);
    // The press's position within the step picks the value; a press near the top sets octave +2,
    // as the check on the arpeggiator's step 2 shows.
    mouse.press ({ 5.0f, 15.0f }); // top row: octave +2
    mouse.release ({ 5.0f, 15.0f });
    settle();
    EXPECT_EQ (f.processor->arpeggiator.getSteps()[2].octave, 2);

    // The length control's change re-lays the pattern.
    f.set (ParamId::ARPLEN, 16.0f);
    e.arpLengthDrag->sendChangeMessage();
    settle();
    EXPECT_EQ (e.patternEditor->visibleSteps, 16);

    // Randomize: the first 32 steps change in the arpeggiator too, `on` stays.
    e.patternEditor->steps[5]->on = false;
    e.changeListenerCallback (e.patternEditor.get());
    EditorTest::click (*e.arpPatternButton);
    // The pattern button acts once per click and does not stay toggled.
    EXPECT_FALSE (e.arpPatternButton->getToggleState());
    const auto& steps = f.processor->arpeggiator.getSteps();
    EXPECT_FALSE (steps[5].on);
    // All 64 velocities must match between the editor and the arpeggiator, so the editor hands
    // over the whole pattern, not just the visible steps.
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ (steps[(size_t) i].velocity, e.patternEditor->steps[(size_t) i]->velocity);

    // On/off: the parameter follows the button.
    EditorTest::click (*e.arpOnButton);
    // Each click flips ARPACTIVE, starting from 0 in a fresh fixture.
    EXPECT_EQ (f.processor->value (ParamId::ARPACTIVE), 1.0f);
    EditorTest::click (*e.arpOnButton);
    EXPECT_EQ (f.processor->value (ParamId::ARPACTIVE), 0.0f);
}

TEST (EditorArpPage, PlayStepNeedsAPositionAndABeat)
{
    // Position 0 or beat 0 both give step 0. Otherwise the step is position / beat truncated, as
    // with 50000 / 24000 = 2.08 giving 2 below.
    EXPECT_EQ (arpPlayStep (0.0, 24000.0), 0);
    EXPECT_EQ (arpPlayStep (50000.0, 0.0), 0);
    EXPECT_EQ (arpPlayStep (50000.0, 0.4), 0); // a beat below one sample
    EXPECT_EQ (arpPlayStep (50000.0, 24000.0), 2);

    ScopedHome home;
    Fixture f;
    auto& e = f.open();
    f.set (ParamId::ARPLEN, 20.0f);
    e.noteView->playStep = 5;
    // Without a processed block the arpeggiator has no beat length, so the timer resets the play
    // step to 0. It still takes the loop length from ARPLEN (20 here) and the pattern position 0.
    e.timerCallback(); // no block has run: no beat length
    EXPECT_EQ (e.noteView->playStep, 0);
    EXPECT_EQ (e.noteView->loopLength, 20);
    EXPECT_EQ (e.patternEditor->position, 0);

    // After blocks with a key held, the timer shows where the arpeggiator is.
    auto& p = *f.processor;
    f.set (ParamId::ARPACTIVE, 1.0f);
    // 512-sample blocks at 48 kHz; 100 of them cover 51200 samples, enough for the arpeggiator to
    // move past step 0.
    p.prepareToPlay (48000.0, 512);
    p.loadState = 1;
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    // The key goes down only in the first block. Clearing the buffer after each block leaves it
    // held with no further events.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    for (int b = 0; b < 100; ++b)
    {
        p.processBlock (audio, midi);
        midi.clear();
    }
    e.timerCallback();
    const auto beat = p.arpeggiator.getBeatLength();
    ASSERT_GT (beat, 0.0);
    // The same truncation as arpPlayStep, with the beat cast to int first. For example, position
    // 50000 with beat 24000 shows step 2.
    EXPECT_EQ (e.noteView->playStep, (int) (p.arpeggiator.getPosition() / (int) beat));
    EXPECT_EQ (e.patternEditor->position, (int) p.arpeggiator.getPosition());
    EXPECT_EQ (e.patternEditor->cycleLength, (int) p.arpeggiator.getCycleLength());
    p.releaseResources();
}

//==================================================================================================
TEST (EditorArpPage, PresetsAreListedInNaturalOrderAndLoadFromSubFolders)
{
    ScopedHome home;
    const auto folder = presetFolder (home);
    // Written out of order and with mixed case, so only the editor's sorting can produce the
    // expected order.
    putPreset (folder.getChildFile ("Pad 10.kpa"), 1, 0, 0);
    putPreset (folder.getChildFile ("pad 2.kpa"), 1, 0, 0);
    putPreset (folder.getChildFile ("Pad 1.kpa"), 1, 0, 0);
    // In a sub-folder, with mode 6 and step 0 at octave -1 and semitone 7; this one preset is
    // loaded first below.
    putPreset (folder.getChildFile ("Leads/Deep.kpa"), 6, -1, 7);
    // Not a .kpa file, so it must not appear in the list.
    writeBytes (folder.getChildFile ("notes.txt"), "x", 1);

    Fixture f;
    auto& e = f.open();
    settle();
    e.timerCallback(); // the start-up hand-shake's refresh, before the preset loads
    // Natural order ignores case and compares numbers by value: "Pad 1" before "pad 2" before "Pad
    // 10". The sub-folder preset is listed by its bare name.
    EXPECT_EQ (e.listArpPresets(), juce::StringArray ({ "Deep", "Pad 1", "pad 2", "Pad 10" }));
    EXPECT_EQ (itemTexts (*e.arpPresetBox),
               (std::vector<juce::String> { "Load", "Save", "|", "---", "Deep", "Pad 1", "pad 2", "Pad 10" }));

    // The sub-folder's preset: item 5 reads the file it was listed from.
    e.arpPresetBox->setSelectedIndex (4, true);
    settle();
    auto& p = *f.processor;
    EXPECT_EQ (p.value (ParamId::ARPSYNC), 10.0f);
    EXPECT_EQ (p.value (ParamId::ARPLEN), 12.0f);
    EXPECT_EQ (p.value (ParamId::ARPOCT), 3.0f);
    EXPECT_EQ (p.value (ParamId::ARPMODE), 6.0f);
    EXPECT_EQ (e.arpRateBox->getSelectedId(), 10);
    EXPECT_EQ (e.arpOctaveBox->getSelectedId(), 3);
    EXPECT_EQ (e.arpModeBox->getSelectedId(), 6);
    EXPECT_EQ (e.patternEditor->visibleSteps, 12);
    EXPECT_EQ (e.patternEditor->steps[0]->octave, -1);
    // The stored gate 25 becomes the divisor 4 - 0.75 = 3.25.
    EXPECT_EQ (e.patternEditor->steps[0]->gateDivisor, 3.25f);
    EXPECT_TRUE (e.noteView->isVisible());
    EXPECT_EQ (p.arpeggiator.getSteps()[0].semitone, 7);
    EXPECT_FLOAT_EQ (p.arpeggiator.getSteps()[0].gate, 0.4375f);
    // Mode 6: the player takes the preset's notes.
    ASSERT_EQ (e.noteView->notes.size(), 2u);
    // In mode 6 the view and the arpeggiator receive the same two events, in the same order.
    EXPECT_TRUE (sameList (e.noteView->notes, playerList (f)));

    // Another mode empties the player's list, while the view shows the preset's notes.
    e.arpPresetBox->setSelectedIndex (5, true);
    settle();
    EXPECT_EQ (e.noteView->notes.size(), 2u);
    EXPECT_TRUE (playerList (f).empty());
    EXPECT_EQ (p.value (ParamId::ARPMODE), 1.0f);
    EXPECT_FALSE (e.noteView->isVisible());

    // A dismissed menu does not read the preset it shows again (the edit stays).
    e.patternEditor->steps[0]->semitone = 3;
    // Marks the menu as closed without a choice. The change message that follows must not reload
    // "Deep", so the hand edit to semitone 3 survives.
    e.arpPresetBox->lastMenuDismissed = true;
    e.arpPresetBox->sendChangeMessage();
    settle();
    EXPECT_EQ (e.patternEditor->steps[0]->semitone, 3);
}

TEST (EditorArpPage, SavedPresetsLoadBackAndAreListedAtOnceAndByTheNextEditor)
{
    ScopedHome home;
    // Stands in for the file chooser and message boxes. It records each chooser's title, flags,
    // pattern and folder, and answers with filesAnswer.
    Gui::FakeDialogs dialogs;
    const auto target = presetFolder (home).getChildFile ("Mine.kpa");

    Fixture f;
    {
        auto& e = f.open();
        settle();
        f.set (ParamId::ARPSYNC, 7.0f);
        f.set (ParamId::ARPLEN, 24.0f);
        f.set (ParamId::ARPMODE, 5.0f);
        auto& step = *e.patternEditor->steps[1];
        step.octave = -2;
        step.semitone = -12;
        step.on = false;
        step.gateDivisor = 4.0f;
        step.velocity = 0.5f;
        // A note with velocity 1 whose velocity is checked after the round trip below.
        e.noteView->setNotes ({ { 60, true, 1.0f, 0, 480 } });

        dialogs.filesAnswer = { target };
        // Index 1 is "Save". After saving, the box returns to "---" instead of staying on the
        // command.
        e.arpPresetBox->setSelectedIndex (1, true); // "Save"
        settle();
        EXPECT_EQ (dialogs.chooserTitles[0], "Save Preset");
        EXPECT_EQ (dialogs.chooserFlags[0], 134);
        EXPECT_EQ (dialogs.chooserPatterns[0], "*.kpa");
        EXPECT_EQ (dialogs.chooserFolders[0], presetFolder (home));
        EXPECT_EQ (e.arpPresetBox->getText(), "---");
        ASSERT_TRUE (target.existsAsFile());
        EXPECT_EQ (target.getSize(), 658);
        // Offered at once, and the choice is still "---".
        ASSERT_EQ (e.arpPresetBox->getItems().size(), 5u);
        EXPECT_EQ (e.arpPresetBox->getItems().back().text, "Mine");
        EXPECT_EQ (e.arpPresetBox->getText(), "---");
    }

    // The next editor lists it; loading it through "Load" brings everything back.
    f.set (ParamId::ARPSYNC, 14.0f);
    f.set (ParamId::ARPLEN, 8.0f);
    f.set (ParamId::ARPMODE, 1.0f);
    auto& e = f.open();
    settle();
    EXPECT_EQ (e.arpPresetBox->getItems().back().text, "Mine");
    // The view is emptied first, so the one note found after loading can only come from the file.
    e.noteView->setNotes ({});

    dialogs.filesAnswer = { target };
    e.arpPresetBox->setSelectedIndex (0, true); // "Load"
    settle();
    EXPECT_EQ (dialogs.chooserTitles.size(), 2);
    EXPECT_EQ (dialogs.chooserTitles[1], "Load Preset");
    EXPECT_EQ (dialogs.chooserFlags[1], 5);
    EXPECT_EQ (e.arpPresetBox->getText(), "---");
    EXPECT_EQ (f.processor->value (ParamId::ARPSYNC), 7.0f);
    EXPECT_EQ (f.processor->value (ParamId::ARPLEN), 24.0f);
    EXPECT_EQ (f.processor->value (ParamId::ARPMODE), 5.0f);
    auto& step = *e.patternEditor->steps[1];
    EXPECT_EQ (step.octave, -2);
    EXPECT_EQ (step.semitone, -12);
    EXPECT_FALSE (step.on);
    EXPECT_EQ (step.gateDivisor, 4.0f); // the shortest gate stays the shortest
    // 0.5 x 127 = 63.5 is stored as 64, so the loaded velocity is 64 / 127, not 0.5.
    EXPECT_FLOAT_EQ (step.velocity, 64.0f / 127.0f); // the nearest stored velocity
    EXPECT_FALSE (f.processor->arpeggiator.getSteps()[1].on);
    ASSERT_EQ (e.noteView->notes.size(), 1u);
    EXPECT_EQ (e.noteView->notes[0].velocity, 1.0f);
}

TEST (EditorArpPage, PresetsReadBackTheSameStepsHoweverOftenTheyAreSaved)
{
    ScopedHome home;
    Fixture f;
    auto& e = f.open();
    settle();
    auto& pattern = *e.patternEditor;
    const auto file = presetFolder (home).getChildFile ("Cycle.kpa");
    presetFolder (home).createDirectory();

    struct Values { float velocity, divisor; };
    // Writes each value into both the step and the velocity editor. patternNow then checks that a
    // load kept the two in agreement.
    auto setPattern = [&pattern] (const std::array<Values, 64>& values)
    {
        for (size_t s = 0; s < 64; ++s)
        {
            pattern.steps[s]->velocity = pattern.velocityEditor->velocities[s] = values[s].velocity;
            pattern.steps[s]->gateDivisor = values[s].divisor;
        }
    };
    auto patternNow = [&pattern]
    {
        std::array<Values, 64> values;
        for (size_t s = 0; s < 64; ++s)
        {
            values[s] = { pattern.steps[s]->velocity, pattern.steps[s]->gateDivisor };
            EXPECT_EQ (pattern.velocityEditor->velocities[s], values[s].velocity);
        }
        return values;
    };
    // Returns the bytes just written, so later cycles can compare files byte for byte, not only
    // the values read back.
    auto saveAndLoad = [&e, &file]
    {
        e.writeArpPreset (file);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        e.readArpPreset (file);
        return bytes;
    };

    // Every velocity and gate a loaded file or the random pattern gives a step (v / 127, the
    // divisor 4 - g x 3 / 100), then values that drags set between those.
    std::vector<std::array<Values, 64>> patterns (3);
    for (size_t s = 0; s < 64; ++s)
    {
        for (int r = 0; r < 2; ++r)
        {
            // k runs over 0 to 127 across the first two patterns, so every stored velocity is
            // tried. Gates are clamped with jmin because the stored gates end at 100.
            const int k = r * 64 + (int) s;
            patterns[(size_t) r][s] = { (float) k / 127.0f, ArpFiles::divisorFromStoredGate (juce::jmin (k, 100)) };
        }
        const auto dragged = (float) s / 63.0f;
        // Velocities fall from 1 to 1 - 63/75 = 0.16 and divisors from 4 to 1 in even steps, so
        // most of them fall between stored values.
        patterns[2][s] = { 1.0f - (float) s / 75.0f, 4.0f - dragged * 3.0f };
    }

    for (size_t p = 0; p < patterns.size(); ++p)
    {
        SCOPED_TRACE (p);
        setPattern (patterns[p]);
        const auto firstFile = saveAndLoad();
        const auto loaded = patternNow();
        for (size_t s = 0; s < 64; ++s)
        {
            // Values that were already stored ones must come back exactly.
            if (p < 2)
            {
                EXPECT_EQ (loaded[s].velocity, patterns[p][s].velocity) << s;
                EXPECT_EQ (loaded[s].divisor, patterns[p][s].divisor) << s;
            }
            else
            {
                // A value between two stored ones comes back as the nearer of them.
                EXPECT_NEAR (loaded[s].velocity, patterns[p][s].velocity, 0.5f / 127.0f + 1.0e-6f) << s;
                EXPECT_NEAR (loaded[s].divisor, patterns[p][s].divisor, 0.015f + 1.0e-5f) << s;
            }
        }

        // After the first rounding, saving again must give the same file and the same values every
        // time, so nothing drifts over repeated saves.
        for (int cycle = 2; cycle <= 5; ++cycle)
        {
            EXPECT_EQ (saveAndLoad(), firstFile) << cycle;
            const auto again = patternNow();
            for (size_t s = 0; s < 64; ++s)
            {
                EXPECT_EQ (again[s].velocity, loaded[s].velocity) << cycle << " " << s;
                EXPECT_EQ (again[s].divisor, loaded[s].divisor) << cycle << " " << s;
            }
        }
    }
}

TEST (EditorArpPage, FailedAndRefusedPresetFilesChangeNothing)
{
    ScopedHome home;
    const auto folder = presetFolder (home);
    // Mode 3 preset; its bytes are kept so the failed write can be compared against them.
    const auto existing = putPreset (folder.getChildFile ("Keep.kpa"), 3, 1, 1);
    juce::MemoryBlock before;
    existing.loadFileAsData (before);

    Fixture f;
    auto& e = f.open();
    settle();

    // A write that fails half-way keeps the old file whole.
    e.arpPresetWriter = [] (juce::OutputStream& out, const void* data, size_t) { out.write (data, 10); return false; };
    e.writeArpPreset (existing);
    juce::MemoryBlock after;
    existing.loadFileAsData (after);
    EXPECT_EQ (after, before);

    // A folder in the preset's place is not replaced; a missing file changes nothing.
    const auto folderTarget = folder.getChildFile ("Folder.kpa");
    folderTarget.createDirectory();
    // An empty hook restores the default writer, so the next write fails only because a folder
    // sits at the target path.
    e.arpPresetWriter = {};
    e.writeArpPreset (folderTarget);
    EXPECT_TRUE (folderTarget.isDirectory());

    // Set just before the reads, so any preset data applied by mistake would change ARPSYNC.
    f.set (ParamId::ARPSYNC, 9.0f);
    e.readArpPreset (folder.getChildFile ("Missing.kpa"));
    e.readArpPreset (folderTarget);
    settle();
    EXPECT_EQ (f.processor->value (ParamId::ARPSYNC), 9.0f);
}

//==================================================================================================
TEST (EditorArpPage, DropsAndTheBrowserImportTheSameListWithoutAudio)
{
    ScopedHome home;
    Fixture f;
    auto& e = f.open();
    settle();

    const auto bytes = smallMidiFile();
    const auto file = writeBytes (home.home.getChildFile ("song.mid"), bytes.data(), bytes.size());

    // No audio runs: the hand-over must not wait for a block.
    e.noteView->filesDropped ({ file.getFullPathName() }, 10, 10);
    settle();
    ASSERT_EQ (e.noteView->notes.size(), 4u);
    EXPECT_FALSE (e.noteView->notes[3].noteOn);
    EXPECT_TRUE (sameList (e.noteView->notes, playerList (f)));
    EXPECT_TRUE (f.processor->arpeggiator.isResetPending());
    const auto dropped = e.noteView->notes;

    e.noteView->setNotes ({});
    // Both the view and the player are cleared, so the browser path below must refill them on its
    // own.
    f.processor->arpeggiator.setMidiNotes ({});
    e.playMidiEntry (file.getFullPathName());
    EXPECT_TRUE (sameList (dropped, playerList (f)));
    EXPECT_EQ (e.noteView->notes.size(), 4u);

    // No browser entry: nothing changes.
    e.playMidiEntry ({});
    // With an empty browser entry, the "PLAY_MIDI" message changes nothing, and the four events
    // stay.
    e.actionListenerCallback ("PLAY_MIDI");
    EXPECT_EQ (playerList (f).size(), 4u);

    // The browser's chosen MIDI file, through its message.
    e.noteView->setNotes ({});
    f.processor->arpeggiator.setMidiNotes ({});
    // The message carries no path; the editor reads the browser's current entry.
    e.browser->currentEntry.path = file.getFullPathName();
    e.actionListenerCallback ("PLAY_MIDI");
    EXPECT_TRUE (sameList (dropped, playerList (f)));
    EXPECT_EQ (e.noteView->notes.size(), 4u);

    // A broken file empties the view and the list.
    const auto broken = writeBytes (home.home.getChildFile ("broken.mid"), "MThd", 4);
    // A JSON array of "key:value" strings, addressed to the note view with the load type and the
    // file's path.
    juce::Array<juce::var> message { "idC:noteView", "Type:ArpMidiLoad", "filename:" + broken.getFullPathName() };
    e.actionListenerCallback (juce::JSON::toString (juce::var (message), true));
    EXPECT_TRUE (e.noteView->notes.empty());
    EXPECT_TRUE (playerList (f).empty());
}

TEST (EditorArpPage, NoteListsOverThePlayersLimitsAreRefusedAndTheNotesInUseStay)
{
    ScopedHome home;
    Gui::FakeDialogs dialogs;
    Fixture f;
    auto& e = f.open();
    settle();

    const auto small = smallMidiFile();
    e.playMidiEntry (writeBytes (home.home.getChildFile ("song.mid"), small.data(), small.size()).getFullPathName());
    ASSERT_EQ (e.noteView->notes.size(), 4u);
    const auto inUse = e.noteView->notes;
    // A value no refused preset may overwrite.
    f.set (ParamId::ARPSYNC, 9.0f);

    // 100,001 notes; a MIDI file over 1 MB and a preset of more than 200,000 note events, both
    // sparse (a header, then nothing written).
    const auto many = MidiBytes::strikes (100001, true);
    const auto manyFile = writeBytes (home.home.getChildFile ("many.mid"), many.data(), many.size());
    const auto largeFile = writeBytes (home.home.getChildFile ("large.mid"), small.data(), small.size());
    // Padded to one byte over the MIDI size limit. The content stays the small file, so only the
    // size check can refuse it.
    std::filesystem::resize_file (largeFile.getFullPathName().toStdString(), maxArpMidiFileBytes + 1);
    const auto largePreset = putPreset (presetFolder (home).getChildFile ("Large.kpa"), 6, 1, 1);
    // The same for a preset: one byte over maxPresetBytes.
    std::filesystem::resize_file (largePreset.getFullPathName().toStdString(), ArpFiles::maxPresetBytes + 1);

    e.playMidiEntry (manyFile.getFullPathName());
    e.noteView->filesDropped ({ largeFile.getFullPathName() }, 10, 10);
    settle();
    e.readArpPreset (largePreset);
    settle();

    // One message per refused file, in the order tried. Each names the file and states both
    // limits, whichever one was broken.
    ASSERT_EQ (dialogs.messages.size(), 3);
    for (const auto& [message, name] : { std::pair (dialogs.messages[0], "many.mid"), std::pair (dialogs.messages[1], "large.mid"),
                                         std::pair (dialogs.messages[2], "Large.kpa") })
    {
        EXPECT_TRUE (message.startsWith ("Too many notes: \"" + juce::String (name) + "\" is not loaded")) << message;
        EXPECT_TRUE (message.contains ("at most 100000 notes")) << message;
        EXPECT_TRUE (message.contains ("at most 1 MB")) << message;
    }
    // Nothing refused replaced the notes in use, and the oversized preset's settings were not
    // applied either, since ARPSYNC is still 9.
    EXPECT_TRUE (sameList (inUse, playerList (f)));
    EXPECT_TRUE (sameList (e.noteView->notes, playerList (f)));
    EXPECT_EQ (f.processor->value (ParamId::ARPSYNC), 9.0f);

    // A list at the limit is taken.
    const auto limit = MidiBytes::strikes (100000, true);
    e.playMidiEntry (writeBytes (home.home.getChildFile ("limit.mid"), limit.data(), limit.size()).getFullPathName());
    // 100000 strikes make exactly 200000 events, which is accepted without a new message.
    EXPECT_EQ (e.noteView->notes.size(), 200000u);
    EXPECT_EQ (playerList (f).size(), 200000u);
    EXPECT_EQ (dialogs.messages.size(), 3);
}

TEST (EditorArpPage, AStateAppliedWhileOpenBringsBackThePage)
{
    ScopedHome home;
    juce::MemoryBlock state;
    {
        // The state comes from a separate processor, so everything the page shows afterwards must
        // travel through the saved bytes.
        Fixture source;
        source.set (ParamId::ARPMODE, 6.0f);
        source.set (ParamId::ARPSYNC, 22.0f);
        source.set (ParamId::ARPOCT, 4.0f);
        source.set (ParamId::ARPLEN, 20.0f);
        source.set (ParamId::ARPACTIVE, 1.0f);
        source.processor->arpeggiator.editSteps ([] (auto& steps)
        {
            steps[3].octave = 1;
            steps[3].semitone = -5;
            // Gate 0.25 appears in the editor as the divisor 4.0, the shortest gate.
            steps[3].gate = 0.25f;
            steps[3].on = false;
        });
        source.processor->arpeggiator.setMidiNotes ({ { 62, true, 0.5f, 0, 96 }, { 62, false, 0.0f, 96, 96 } });
        source.processor->getStateInformation (state);
    }

    Fixture f;
    ASSERT_TRUE (applyStateWhileOpen (f, state));
    auto& e = *f.editor;

    auto& step = *e.patternEditor->steps[3];
    EXPECT_EQ (step.octave, 1);
    EXPECT_EQ (step.semitone, -5);
    EXPECT_EQ (step.gateDivisor, 4.0f);
    EXPECT_FALSE (step.on);
    ASSERT_EQ (e.noteView->notes.size(), 2u);
    EXPECT_EQ (e.noteView->notes[0].note, 62);
    EXPECT_EQ (e.arpModeBox->getSelectedId(), 6);
    EXPECT_TRUE (e.noteView->isVisible());
    EXPECT_EQ (e.arpRateBox->getSelectedId(), 22);
    EXPECT_EQ (e.arpOctaveBox->getSelectedId(), 4);
    EXPECT_TRUE (e.arpOnButton->getToggleState());
    EXPECT_EQ (e.patternEditor->visibleSteps, 20);
}

TEST (EditorArpPage, StateGatesSurviveEditsOfOtherStepsThroughEverySave)
{
    // Gates 0.25 and 1 are stored in a state as 25 and 100. Loaded with the page open, another
    // step edited (which hands the whole pattern to the arpeggiator) and saved again, they must
    // still be 25 and 100, cycle after cycle.
    ScopedHome home;
    const auto storedSteps = [] (const juce::MemoryBlock& state)
    {
        // Decodes the arp steps from a saved state. If decoding fails, it records a test failure
        // and returns a default-built step array.
        const auto data = readStateChunk (scrambleState (state), ParamId::numParameters);
        EXPECT_TRUE (data.has_value());
        return data.has_value() ? data->arpSteps : decltype (data->arpSteps) {};
    };

    juce::MemoryBlock state;
    {
        Fixture source;
        source.processor->arpeggiator.editSteps ([] (auto& steps)
        {
            steps[2].gate = 0.25f;
            steps[6].gate = 1.0f;
            steps[9].gate = 0.66f;
        });
        source.processor->getStateInformation (state);
    }
    // Checks that the starting state already stores 25 and 100 before any cycle runs.
    ASSERT_EQ (storedSteps (state)[2].gate, 25);
    ASSERT_EQ (storedSteps (state)[6].gate, 100);

    for (int cycle = 1; cycle <= 4; ++cycle)
    {
        SCOPED_TRACE (cycle);
        Fixture f;
        ASSERT_TRUE (applyStateWhileOpen (f, state));
        auto& e = *f.editor;

        auto& other = *e.patternEditor->steps[4];
        other.semitone = cycle;
        // Editing one step hands the whole pattern to the arpeggiator. That includes steps 2, 6
        // and 9, whose gates came from the state.
        other.sendChangeMessage();
        settle();
        ASSERT_EQ (f.processor->arpeggiator.getSteps()[4].semitone, cycle);

        // Cleared so this save is the state's whole content; it becomes the input of the next
        // cycle's fresh fixture.
        state.reset();
        f.processor->getStateInformation (state);
        const auto steps = storedSteps (state);
        EXPECT_EQ (steps[2].gate, 25);
        EXPECT_EQ (steps[6].gate, 100);
        // 0.66 is stored as 66 and must also survive the cycles.
        EXPECT_EQ (steps[9].gate, 66);
        // Step 0 was never edited and is expected to be stored as 100.
        EXPECT_EQ (steps[0].gate, 100);
    }
}
