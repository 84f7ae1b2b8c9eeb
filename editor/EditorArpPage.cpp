// The ARP page: the pattern editor and the MIDI note view over one another, the arpeggiator's
// settings above them, and the files behind its preset menu and the MIDI import.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "controls/UserDialogs.h"
#include "editor/ArpFiles.h"
#include "engine/RegularFile.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterTable.h"
#include "processor/SettingsFolder.h"
#include "resources/ThemeImageSet.h"

namespace
{
    using R = juce::Rectangle<int>;
    // The note view and the pattern editor share one rectangle; arpChange shows only one of them
    // at a time, by mode.
    const R noteViewBounds { 6, 31, 764, 214 }, arpOnBounds { 6, 3, 27, 26 }, patternButtonBounds { 712, 3, 65, 26 };
    const R modeBoxBounds { 322, 3, 78, 22 }, rateBoxBounds { 448, 3, 62, 22 }, presetBoxBounds { 84, 3, 188, 22 };
    const R octaveBoxBounds { 567, 3, 38, 22 }, lengthDragBounds { 664, 3, 40, 22 };

    // The mode box's ids are 1 to 5 for the pattern modes in its sub-menu, then 6 for "MIDI
    // PLAYER" and 7 for "VELOCITY MODE", so this is the MIDI player's id and the stored ARPMODE
    // value. In the preset menu, Load is 1, Save is 2, "---" is 4, and listed presets are numbered
    // from 5.
    constexpr int midiPlayerMode = 6;
    namespace PresetMenu { constexpr int load = 1, save = 2, none = 4, firstPreset = 5; }

    // The data directory's "arp_presets" folder, its name in any case.
    juce::File arpPresetFolder() { return UserDialogs::childFolder (juce::File (getDataDirectory()), "arp_presets"); }
    // The choosers start in it, made when the library has none yet. The default data directory is
    // made with it; a named one that is not there (an unplugged drive) is not made in its place.
    juce::File arpChooserFolder()
    {
        const juce::File data (getDataDirectory());
        if (data == juce::File (getDefaultDataDirectory()))
            data.createDirectory();
        return UserDialogs::startFolder (data, "arp_presets", true);
    }

    // Files larger than this are no preset or MIDI file of ours; they are not read into memory.
    constexpr juce::int64 maxArpFileBytes = 64 * 1024 * 1024;

    // Every arp preset or MIDI read goes through here with one size ceiling; a false result means
    // nothing usable was read.
    bool loadArpFile (const juce::File& file, juce::MemoryBlock& data)
    {
        return loadFileUpTo (file, maxArpFileBytes, data);
    }

    // A note list longer than the MIDI player takes is refused whole, before it is read: the
    // notes and settings in use stay.
    void refuseLongNoteList (const juce::File& file)
    {
        // Each note is a note-on plus a note-off, so the note count shown is half the event limit;
        // the size is shown in whole MB, truncated by integer division.
        UserDialogs::current().showMessage ("Too many notes",
            "\"" + file.getFileName() + "\" is not loaded: the MIDI player takes at most "
            + juce::String ((int) maxArpMidiNoteEvents / 2) + " notes ("
            + juce::String ((int) maxArpMidiNoteEvents) + " note-ons and note-offs), from MIDI files of at most "
            + juce::String ((int) (maxArpMidiFileBytes / (1024 * 1024))) + " MB.");
    }

    // Only a regular file is measured. A missing path or a directory is never over the limit; its
    // read fails in loadArpFile instead.
    bool isOverLimit (const juce::File& file, std::size_t maxBytes)
    {
        return isRegularFile (file) && file.getSize() > (juce::int64) maxBytes;
    }
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::createArpPage()
{
    using namespace ParamId;
    // The third main page holds the arpeggiator controls.
    auto& page = *mainPage[2];

    noteView = std::make_unique<ArpEditor>();
    noteView->setComponentID ("noteView");
    // The note view starts from the notes the arpeggiator already holds, converted from its own
    // form to NoteEvents.
    noteView->setNotes (ArpFiles::fromArpMidiNotes (processor->arpeggiator.getMidiNotes()));
    noteView->addActionListener (this);
    page.addAndMakeVisible (*noteView);

    patternEditor = std::make_unique<PatternArp>();
    // The step count comes from ARPLEN before the steps are loaded, so the editor has its length
    // when the steps arrive.
    patternEditor->setNumSteps (wholeValue (ARPLEN));
    patternEditor->loadSteps (processor->arpeggiator.getSteps());
    patternEditor->addChangeListener (this);
    page.addAndMakeVisible (*patternEditor);

    arpOnButton = makeToggle ({}, processor->ThemeImages[ThemeSlot::onOffButtonImage], page);
    // Set without notification, so building the page does not reach arpButtonClicked, which would
    // clear the pattern and stop notes.
    arpOnButton->setToggleState (processor->value (ARPACTIVE) != 0.0f, juce::dontSendNotification);
    arpOnButton->setTooltip ("Arpeggiator on/off");

    arpPatternButton = std::make_unique<KesButton> (juce::String());
    arpPatternButton->stateImage = ThemeImageSet::fixedImage ("patternButton");
    arpPatternButton->addListener (this);
    arpPatternButton->setTooltip ("New random pattern for the first 32 steps");
    page.addAndMakeVisible (*arpPatternButton);

    // Every drop-down reports to this editor as a change broadcaster, so its choices arrive in
    // arpChange.
    auto dropdown = [this, &page] (const juce::String& tooltip)
    {
        auto box = std::make_unique<KesDropdown>();
        box->setLookAndFeel (mainLook.get());
        box->addChangeListener (this);
        box->setTooltip (tooltip);
        page.addAndMakeVisible (*box);
        return box;
    };

    arpModeBox = dropdown ("Arpeggiator mode");
    arpModeBox->addSubMenu ("PATTERN", { "PTN - UP", "PTN - DOWN", "PTN - ORDER", "PTN - RANDOM", "PTN - POLY" }, 1);
    arpModeBox->addItemList ({ "MIDI PLAYER", "VELOCITY MODE" }, 6);
    // ARPMODE holds the item id; id 1 is index 0, hence the minus one, rounded to the nearest
    // whole number.
    arpModeBox->setSelectedIndex (toWholeNumber (processor->value (ARPMODE) - 1.0f), true);

    arpRateBox = dropdown ("Step length");
    // Each length gets three ids in order: dotted, straight, triplet. For i = 4 ("16") they are 13
    // "16d", 14 "16" and 15 "16t", so an ARPSYNC of 14 means straight sixteenths.
    const char* const lengths[] { "256", "128", "64", "32", "16", "8", "4", "2", "1" };
    for (int i = 0; i < 9; ++i)
    {
        const juce::String n (lengths[i]);
        arpRateBox->addSubMenu (n, { n + "d", n, n + "t" }, 1 + 3 * i);
    }
    arpRateBox->setSelectedIndex (toWholeNumber (processor->value (ARPSYNC) - 1.0f), false);

    arpPresetBox = dropdown ("Arpeggiator presets");
    fillArpPresetBox();

    arpOctaveBox = dropdown ("Octave range");
    // The ids 1 to 4 equal the octave count itself.
    arpOctaveBox->addItemList ({ "1", "2", "3", "4" }, 1);
    arpOctaveBox->setSelectedIndex (toWholeNumber (processor->value (ARPOCT) - 1.0f), false);

    auto* length = processor->parameter (ARPLEN);
    arpLengthDrag = std::make_unique<DragNumControl> (*length);
    // The drag range is the ARPLEN parameter's range, rounded to whole steps.
    arpLengthDrag->setRange (toWholeNumber (length->range.start), toWholeNumber (length->range.end));
    arpLengthDrag->addChangeListener (this);
    page.addAndMakeVisible (*arpLengthDrag);
}

void KestraneV2AudioProcessorEditor::layOutArpPage()
{
    noteView->setBounds (noteViewBounds);
    patternEditor->setBounds (noteViewBounds);
    arpOnButton->setBounds (arpOnBounds);
    arpPatternButton->setBounds (patternButtonBounds);
    arpModeBox->setBounds (modeBoxBounds);
    arpRateBox->setBounds (rateBoxBounds);
    arpPresetBox->setBounds (presetBoxBounds);
    arpOctaveBox->setBounds (octaveBoxBounds);
    arpLengthDrag->setBounds (lengthDragBounds);
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::handPatternToArpeggiator()
{
    // The arpeggiator takes the editor's whole pattern at once, as a var.
    processor->arpeggiator.setStepsFromVar (patternEditor->getPatternVar());
}

bool KestraneV2AudioProcessorEditor::arpButtonClicked (juce::Button* button)
{
    if (button == arpOnButton.get())
    {
        // After the switch is written, the running pattern is cleared and sounding notes are
        // stopped, so notes started before the switch do not hang on.
        assign (ParamId::ARPACTIVE, button->getToggleState() ? 1.0f : 0.0f);
        processor->arpeggiator.clearPattern();
        processor->stopAllNotes();
        return true;
    }
    if (button == arpPatternButton.get())
    {
        // The new steps go to the arpeggiator right away, so what plays matches what is shown.
        patternEditor->randomize();
        handPatternToArpeggiator();
        return true;
    }
    // False lets the caller offer the button to its other handlers.
    return false;
}

void KestraneV2AudioProcessorEditor::arpChange (juce::ChangeBroadcaster* source)
{
    using namespace ParamId;

    // An id of 0 means nothing is selected, so it is ignored. Only mode 6 shows the note view. The
    // pattern modes and velocity mode show the step editor.
    if (source == arpModeBox.get() && arpModeBox->getSelectedId() > 0)
    {
        const int id = arpModeBox->getSelectedId();
        assign (ARPMODE, (float) id);
        noteView->setVisible (id == midiPlayerMode);
        patternEditor->setVisible (id != midiPlayerMode);
        processor->arpeggiator.setMode (id);
    }

    // A dismissed menu keeps the preset it shows: re-reading it would drop the edits made since.
    if (source == arpPresetBox.get() && ! arpPresetBox->lastMenuDismissed)
        arpPresetChosen (arpPresetBox->getSelectedId());

    // The drag control is built on the ARPLEN parameter, so the editor reads its step count back
    // from that parameter.
    if (source == arpLengthDrag.get())
        patternEditor->setNumSteps (wholeValue (ARPLEN));

    // ARPSYNC stores the menu id itself, for example 14 for a straight "16".
    if (source == arpRateBox.get() && arpRateBox->getSelectedId() > 0)
        assign (ARPSYNC, (float) arpRateBox->getSelectedId());

    if (source == arpOctaveBox.get() && arpOctaveBox->getSelectedId() > 0)
    {
        assign (ARPOCT, (float) arpOctaveBox->getSelectedId());
        // The octave count is read back from the parameter as a whole number rather than taken
        // from the box.
        processor->arpeggiator.setOctaves (wholeValue (ARPOCT));
    }

    // Every edit in the pattern editor is handed straight to the arpeggiator.
    if (source == patternEditor.get())
        handPatternToArpeggiator();
}

void KestraneV2AudioProcessorEditor::arpPresetChosen (int id)
{
    // The chooser callbacks run later, when the editor may be gone, so they hold a SafePointer.
    // Whether a file was chosen or not, backToNone puts the box back on "---" so it does not keep
    // showing Load or Save.
    juce::Component::SafePointer<KestraneV2AudioProcessorEditor> safe (this);
    auto backToNone = [safe]
    {
        if (safe == nullptr)
            return;
        safe->arpPresetBox->setSelectedIndex (PresetMenu::none - 1, false);
        safe->arpPresetBox->repaint();
    };

    if (id == PresetMenu::load)
    {
        UserDialogs::current().chooseFileFor (*this, "Load Preset", arpChooserFolder(), "*.kpa", 5,
                                              [safe, backToNone] (const juce::Array<juce::File>& chosen)
        {
            // Only the first chosen file is read. A cancelled dialog reads nothing but still
            // resets the box.
            if (safe != nullptr && ! chosen.isEmpty())
            {
                safe->readArpPreset (chosen.getFirst());
                safe->handPatternToArpeggiator();
            }
            backToNone();
        });
    }
    else if (id == PresetMenu::save)
    {
        UserDialogs::current().chooseFileToSave (*this, "Save Preset", arpChooserFolder(), "*.kpa",
                                                 [safe, backToNone] (const juce::Array<juce::File>& chosen)
        {
            if (safe != nullptr && ! chosen.isEmpty())
            {
                safe->writeArpPreset (chosen.getFirst());
                safe->fillArpPresetBox(); // the saved preset is offered at once
            }
            backToNone();
        });
    }
    else if (id >= PresetMenu::firstPreset && id - PresetMenu::firstPreset < arpPresetFiles.size())
    {
        // The file the item was listed from, also when it lies in a sub-folder.
        readArpPreset (arpPresetFiles[id - PresetMenu::firstPreset]);
        // The loaded steps are handed to the arpeggiator, just as a pattern edit is.
        handPatternToArpeggiator();
    }
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::followArpeggiator()
{
    using namespace ParamId;
    auto& arp = processor->arpeggiator;

    // Position and cycle length are rounded to whole steps for the pattern display.
    patternEditor->position = toWholeNumber ((float) arp.getPosition());
    patternEditor->cycleLength = toWholeNumber ((float) arp.getCycleLength());

    // The note view is told its play step and loop length from the same arpeggiator state.
    noteView->playStep = arpPlayStep (arp.getPosition(), arp.getBeatLength());
    noteView->loopLength = wholeValue (ARPLEN);

    // The drag control is refreshed only while it is on screen.
    if (isShownInWindow (*arpLengthDrag))
        arpLengthDrag->refresh();
}

// The beat length is rounded to a whole number s, and the step is position / s rounded to the
// nearest. For example, a position of 1130 with a beat length of 250.4 gives s = 250 and 4.52, so
// step 5. A zero position or an s of 0 gives step 0, which also avoids a division by zero.
int arpPlayStep (double position, double beatLength)
{
    const int s = toWholeNumber ((float) beatLength);
    return (s != 0 && position != 0.0) ? toWholeNumber ((float) (position / s)) : 0;
}

void KestraneV2AudioProcessorEditor::refreshArpContent()
{
    // Steps and notes are both read back from the arpeggiator, in the same way createArpPage first
    // fills them.
    patternEditor->loadSteps (processor->arpeggiator.getSteps());
    noteView->setNotes (ArpFiles::fromArpMidiNotes (processor->arpeggiator.getMidiNotes()));
}

void KestraneV2AudioProcessorEditor::refreshArpSettings()
{
    using namespace ParamId;
    // Each box shows its parameter's stored id at index id minus one, rounded to the nearest.
    arpModeBox->setSelectedIndex (toWholeNumber (processor->value (ARPMODE) - 1.0f), true);
    arpRateBox->setSelectedIndex (toWholeNumber (processor->value (ARPSYNC) - 1.0f), false);
    arpOctaveBox->setSelectedIndex (toWholeNumber (processor->value (ARPOCT) - 1.0f), false);
    arpOnButton->setToggleState (processor->value (ARPACTIVE) != 0.0f, juce::dontSendNotification);
    // Delivered later, so the length handler sees the loaded ARPLEN.
    arpLengthDrag->sendChangeMessage();
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::fillArpPresetBox()
{
    // The box is rebuilt whole: Load 1, Save 2, a separator, "---" 4, then one item per preset
    // from id 5 in arpPresetFiles order. That order is what lets arpPresetChosen turn an id back
    // into a file.
    arpPresetBox->clear();
    arpPresetBox->addItemList ({ "Load", "Save" }, PresetMenu::load);
    arpPresetBox->addSeparator();
    arpPresetBox->addItemList ({ "---" }, PresetMenu::none);
    arpPresetFiles = findArpPresets();
    juce::StringArray names;
    for (auto& f : arpPresetFiles)
        names.add (f.getFileNameWithoutExtension());
    arpPresetBox->addItemList (names, PresetMenu::firstPreset);
    arpPresetBox->setSelectedIndex (PresetMenu::none - 1, false);
}

juce::Array<juce::File> KestraneV2AudioProcessorEditor::findArpPresets() const
{
    // The search goes through sub-folders too.
    auto files = arpPresetFolder().findChildFiles (juce::File::findFiles, true, "*.kpa");
    // Names are compared without extension, naturally and without regard to case, so "Bass2" comes
    // before "bass10". The stable sort keeps the search order for equal names, such as the same
    // name in two sub-folders.
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false) < 0;
    });
    return files;
}

juce::StringArray KestraneV2AudioProcessorEditor::listArpPresets() const
{
    // The names come in the same order as the preset menu.
    juce::StringArray names;
    for (auto& f : findArpPresets())
        names.add (f.getFileNameWithoutExtension());
    return names;
}

void KestraneV2AudioProcessorEditor::readArpPreset (const juce::File& file)
{
    using namespace ParamId;

    juce::MemoryBlock data;
    // A file above the preset size limit is refused before it is read, and nothing changes.
    if (isOverLimit (file, ArpFiles::maxPresetBytes))
    {
        refuseLongNoteList (file);
        return;
    }
    // A failed read leaves the parameters, steps and notes as they were.
    if (! loadArpFile (file, data))
        return;

    const auto preset = ArpFiles::parsePreset (data.getData(), data.getSize());

    // The parameters are written first, and then each box is set to stored id minus one.
    assign (ARPSYNC, (float) preset.sync);
    assign (ARPLEN, (float) preset.length);
    assign (ARPOCT, (float) preset.octave);
    assign (ARPMODE, (float) preset.mode);

    arpRateBox->setSelectedIndex (preset.sync - 1, true);
    arpOctaveBox->setSelectedIndex (preset.octave - 1, true);
    arpModeBox->setSelectedIndex (preset.mode - 1, true);

    // The step count follows the ARPLEN just loaded.
    patternEditor->setNumSteps (wholeValue (ARPLEN));

    // All 64 steps are overwritten, not only those within the length. A stored velocity of 0 to
    // 127 becomes 0 to 1 (127 gives 1.0, 64 about 0.504), and the velocity editor gets the same
    // value so both views agree.
    for (size_t s = 0; s < 64; ++s)
    {
        const auto& step = preset.steps[s];
        auto& p = *patternEditor->steps[s];
        p.octave = step.octave;
        p.semitone = step.semitone;
        p.velocity = (float) step.velocity / 127.0f;
        p.gateDivisor = ArpFiles::divisorFromStoredGate (step.gate);
        p.on = step.on;
        patternEditor->velocityEditor->velocities[s] = p.velocity;
    }
    patternEditor->repaint();

    noteView->setNotes (preset.notes);
    noteView->repaint();

    // The change message reaches arpChange, which sets the step count from ARPLEN again.
    arpLengthDrag->sendChangeMessage();

    // The running pattern starts again; only the MIDI player's mode keeps the preset's notes.
    processor->arpeggiator.clearPattern();
    // In every other mode an empty list is handed over, so the player drops its old notes.
    handOverMidiNotes (preset.mode == midiPlayerMode ? preset.notes : std::vector<NoteEvent>());

    // The whole page is repainted, since boxes, steps and notes may all have changed.
    mainPage[2]->repaint();
}

void KestraneV2AudioProcessorEditor::writeArpPreset (const juce::File& file)
{
    using namespace ParamId;

    ArpFiles::Preset preset;
    // The parameters are cast to int, so any fraction is dropped.
    preset.sync = (int) processor->value (ARPSYNC);
    preset.length = (int) processor->value (ARPLEN);
    preset.octave = (int) processor->value (ARPOCT);
    preset.mode = (int) processor->value (ARPMODE);

    // The pattern var holds 64 steps. Each step is an array of octave, semitone, velocity (0 to
    // 1), gate and on, read by position.
    const auto pattern = patternEditor->getPatternVar();
    for (int s = 0; s < 64; ++s)
    {
        const auto& values = *pattern.getReference (s).getArray();
        auto& step = preset.steps[(size_t) s];
        step.octave = (int) values[0];
        step.semitone = (int) values[1];
        step.velocity = ArpFiles::storedVelocity ((double) values[2]);
        step.gate = ArpFiles::storedGate ((float) (double) values[3]);
        step.on = (bool) values[4];
    }
    // The notes saved are those the note view shows, in every mode.
    preset.notes = noteView->notes;

    // A failed write keeps the file that was there.
    const auto bytes = ArpFiles::encodePreset (preset);
    writeFileSafely (file, bytes.getData(), bytes.getSize(), true, arpPresetWriter);
}

void KestraneV2AudioProcessorEditor::loadMidiFileIntoArp (const juce::String& path)
{
    juce::MemoryBlock data;
    std::vector<NoteEvent> events;
    // A path that is not absolute reads nothing, so the empty list clears both the note view and
    // the player.
    if (juce::File::isAbsolutePath (path))
    {
        // Refused from its size before it is read, or from its note count.
        const juce::File file (path);
        // The file starts as an empty, not-over-limit result unless its size alone is too large.
        // It is replaced only when the file is read. A failed read therefore ends with an empty
        // list, which clears the notes.
        auto read = ArpFiles::MidiNotes { {}, isOverLimit (file, maxArpMidiFileBytes) };
        if (! read.overLimit && loadArpFile (file, data))
            read = ArpFiles::readMidiNotes (data.getData(), data.getSize());
        if (read.overLimit)
        {
            refuseLongNoteList (file);
            return;
        }
        events = std::move (read.notes);
    }

    noteView->setNotes (events);
    handOverMidiNotes (events);
}

void KestraneV2AudioProcessorEditor::handOverMidiNotes (const std::vector<NoteEvent>& events)
{
    // The list is swapped whole and the old one freed here, so no block ever reads a half-made list
    // and nothing waits for the audio thread; the block after the request silences what played.
    processor->arpeggiator.requestReset();
    // The reset is requested before the new list is set.
    processor->arpeggiator.setMidiNotes (ArpFiles::toArpMidiNotes (events));
}

void KestraneV2AudioProcessorEditor::playMidiEntry (const juce::String& entryPath)
{
    // An empty path is ignored. Any other path reaches loadMidiFileIntoArp, where one that is not
    // absolute clears the notes.
    if (entryPath.isNotEmpty())
        loadMidiFileIntoArp (entryPath);
}
