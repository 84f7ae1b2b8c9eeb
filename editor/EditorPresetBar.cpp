// The preset bar (name, arrows, "Load", "Save"), the browser button and the library browser: how
// they are built and placed, what their clicks do, and the browser's messages to the editor.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "controls/UserDialogs.h"
#include "editor/PlatformFolders.h"
#include "engine/RegularFile.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/LibraryIndex.h"
#include "processor/SettingsFolder.h"
#include "processor/StateChunk.h"
#include "resources/ThemeImageSet.h"

namespace
{
    // The library's presets folder (the factory's is "Presets"), or the data directory without one.
    juce::File presetFolder() { return UserDialogs::startFolder (juce::File (getDataDirectory()), "presets", false); }

    // Copies the first BrowserKind::numSlots ints, so rows must hold at least that many.
    juce::Array<int> firstSlots (const int* rows)
    {
        juce::Array<int> copy;
        for (int i = 0; i < BrowserKind::numSlots; ++i)
            copy.add (rows[i]);
        return copy;
    }
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::createBrowser()
{
    // Hidden until asked for; the library scan fills its lists.
    browser = std::make_unique<BrowserGUI> (processor->browserProgress);
    // Added hidden, and it stays hidden until a click or a message shows it.
    addChildComponent (*browser);
}

void KestraneV2AudioProcessorEditor::createPresetNameButtons()
{
    // Labelled with the processor's stored name, so a reopened editor shows the current preset.
    presetNameButton = std::make_unique<juce::TextButton> (processor->presetName);
    previousPresetButton = std::make_unique<juce::TextButton>();
    nextPresetButton = std::make_unique<juce::TextButton>();

    // The main look draws no background: the arrows and the bar are painted by the window.
    for (auto* b : { presetNameButton.get(), previousPresetButton.get(), nextPresetButton.get() })
    {
        // The editor listens to all three, so their clicks reach presetBarButtonClicked through
        // buttonClicked.
        b->setLookAndFeel (mainLook.get());
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    presetNameButton->setTooltip ("Browse the presets");
    previousPresetButton->setTooltip ("Previous preset");
    nextPresetButton->setTooltip ("Next preset");
}

void KestraneV2AudioProcessorEditor::createBrowserButtonAndSettings()
{
    const auto& picture = processor->ThemeImages[ThemeSlot::browserButtonImage];
    browserButton = std::make_unique<juce::ImageButton> ("load");
    // Without a valid theme picture the button has no images. The picture holds two 61 by 16
    // strips: the top one is the normal image and the one below it the pressed image, with no
    // hover image.
    if (picture.isValid())
    {
        const auto clear = juce::Colours::transparentBlack;
        browserButton->setImages (true, false, true, picture.getClippedImage ({ 0, 0, 61, 16 }), 1.0f, clear, {}, 1.0f, clear,
                                  picture.getClippedImage ({ 0, 16, 61, 16 }), 1.0f, clear);
    }
    // This toggle state does not decide what a click does; the browser's visibility does.
    browserButton->setClickingTogglesState (true);
    browserButton->setTooltip ("Browse the library's MIDI files");
    browserButton->addListener (this);
    addAndMakeVisible (*browserButton);

    // Kept above its siblings, set to the oscillator sources list with the processor's remembered
    // rows, and then hidden.
    browser->setAlwaysOnTop (true);
    browser->setFilter (BrowserKind::oscillatorSources, {});
    browser->addChangeListener (this);
    browser->addActionListener (this);
    browser->setRememberedRows (processor->rememberedCategoryRows, processor->rememberedItemRows);
    browser->refresh();
    browser->setVisible (false);
}

void KestraneV2AudioProcessorEditor::createPresetLoadSaveButtons()
{
    const auto& images = processor->ThemeImages;
    presetSaveButton = makeToggle ("Save", images[ThemeSlot::presetSaveButtonImage], *this);
    presetLoadButton = makeToggle ("Load", images[ThemeSlot::presetLoadButtonImage], *this);
}

void KestraneV2AudioProcessorEditor::layOutPresetBar()
{
    // Fixed pixel positions. The browser takes the options panel's rectangle, which is why showing
    // one hides the other.
    presetNameButton->setBounds (501, 13, 306, 32);
    previousPresetButton->setBounds (482, 13, 14, 29);
    nextPresetButton->setBounds (809, 13, 14, 29);
    presetLoadButton->setBounds (432, 10, 38, 16);
    presetSaveButton->setBounds (432, 31, 38, 16);
    browserButton->setBounds (836, 10, 61, 16);
    browser->setBounds (0, 57, 907, 240);
}

//==================================================================================================
bool KestraneV2AudioProcessorEditor::presetBarButtonClicked (juce::Button* button)
{
    // True for any preset-bar button, which ends buttonClicked. The name button rebuilds the
    // library index first, so presets added on disk appear in the list.
    if (button == presetNameButton.get())
    {
        rebuildPresetList();
        browser->setRememberedRows (processor->rememberedCategoryRows, processor->rememberedItemRows);
        browser->setFilter (BrowserKind::presets, {});
        browser->refresh();
        browser->setVisible (true);
        optionsPanel->setVisible (false);
        browser->repaint();
        return true;
    }

    if (button == previousPresetButton.get() || button == nextPresetButton.get())
    {
        stepPreset (button == nextPresetButton.get());
        return true;
    }

    if (button == browserButton.get())
    {
        // A second click closes the browser whichever list it shows; opening it always switches to
        // the MIDI files.
        if (browser->isVisible())
        {
            browser->setVisible (false);
        }
        else
        {
            browser->setFilter (BrowserKind::midiFiles, {});
            browser->refresh();
            browser->setVisible (true);
            optionsPanel->setVisible (false);
            browser->repaint();
        }
        return true;
    }

    if (button == presetSaveButton.get())
    {
        choosePresetToSave();
        return true;
    }

    if (button == presetLoadButton.get())
    {
        choosePresetToLoad();
        return true;
    }

    return false;
}

void KestraneV2AudioProcessorEditor::stepPreset (bool next)
{
    // The preset list is chosen and refreshed first, so previous and next step through presets
    // rather than the last list shown.
    browser->setFilter (BrowserKind::presets, {});
    browser->setRememberedRows (processor->rememberedCategoryRows, processor->rememberedItemRows);
    browser->refresh();

    // The list's own change message then chooses the entry, as a double-click would.
    const auto entry = next ? browser->selectNextEntry() : browser->selectPreviousEntry();
    // An empty path means there was no entry to move to, and the name stays as it was.
    if (entry.path.isNotEmpty())
    {
        presetNameButton->setButtonText (entry.title);
        processor->setPresetName (entry.title);
    }
}

void KestraneV2AudioProcessorEditor::choosePresetToSave()
{
    // The chooser answers later; if the editor is gone by then, the answer does nothing.
    juce::Component::SafePointer<KestraneV2AudioProcessorEditor> safe (this);
    UserDialogs::current().chooseFileToSave (*this, "Save Preset", presetFolder(), "*.kt2",
                                             [safe] (const juce::Array<juce::File>& chosen)
    {
        if (safe == nullptr)
            return;

        if (! chosen.isEmpty())
        {
            const auto file = chosen.getFirst();
            // The file's name without its extension becomes the preset name.
            const auto name = file.getFileNameWithoutExtension();
            safe->processor->setPresetName (name);
            safe->savePresetFile (file.getFullPathName());
            safe->presetNameButton->setButtonText (name);
            safe->processor->updateHostDisplay();
        }

        // Chosen or not, the lists and the database follow the library on disk.
        safe->rebuildPresetList();
        safe->processor->updatePresetDatabase();
        // Turned off without notification, so no further click is handled.
        safe->presetSaveButton->setToggleState (false, juce::dontSendNotification);
        safe->presetSaveButton->repaint();
    });
}

void KestraneV2AudioProcessorEditor::choosePresetToLoad()
{
    juce::Component::SafePointer<KestraneV2AudioProcessorEditor> safe (this);
    UserDialogs::current().chooseFileFor (*this, "Load Preset", presetFolder(), "*.kt2", 5,
                                          [safe] (const juce::Array<juce::File>& chosen)
    {
        if (safe == nullptr)
            return;

        if (! chosen.isEmpty())
        {
            const auto file = chosen.getFirst();
            // A chosen file that no longer exists loads nothing, yet the host display is updated
            // all the same.
            if (file.existsAsFile())
            {
                safe->loadPresetFile (file.getFullPathName(), file.getFileNameWithoutExtension());
                safe->presetNameButton->setButtonText (file.getFileNameWithoutExtension());
                safe->processor->setPresetName (file.getFileNameWithoutExtension());
            }
            safe->processor->updateHostDisplay();
        }

        safe->presetLoadButton->setToggleState (false, juce::dontSendNotification);
        safe->presetLoadButton->repaint();
    });
}

void KestraneV2AudioProcessorEditor::initializePreset()
{
    const auto initPreset = processor->findInitPreset();
    const auto path = initPreset.getFullPathName();
    // Without an init preset nothing loads, but the name button still shows that file's name.
    if (initPreset.existsAsFile())
    {
        loadPresetFile (path, "Default");
        processor->setPresetName ("Default");
    }
    processor->updateHostDisplay();
    presetNameButton->setButtonText (LibraryPath::nameWithoutExtension (path));
}

void KestraneV2AudioProcessorEditor::openUserManual()
{
    UserDialogs::current().openFile (PlatformFolders::userManual());
}

void KestraneV2AudioProcessorEditor::openBrowserOnOscillatorSources (int k)
{
    browser->setFilter (BrowserKind::oscillatorSources, {});
    browser->targetOscillator = k;
    browser->refresh();
    optionsPanel->setVisible (false);
    browser->setVisible (true);
}

//==================================================================================================
bool KestraneV2AudioProcessorEditor::browserMessage (const juce::String& message)
{
    // True for the four known messages and false for any other, so the caller can try its own
    // handling.
    if (message == "PLAY_MIDI")
    {
        playMidiEntry (browser->getSelectedEntry().path);
        return true;
    }

    if (message == "LOAD_WAVE")
    {
        // LOAD_WAVE only closes the browser, and only when a row is selected.
        if (browser->getSelectedEntry().path.isNotEmpty())
            browser->setVisible (false);
        return true;
    }

    if (message == "LOAD_PRESET")
    {
        loadChosenPreset();
        return true;
    }

    if (message == "LOAD_OSC")
    {
        const auto entry = browser->getSelectedEntry();
        if (entry.path.isNotEmpty())
        {
            // The target is clamped to 0 to 3, so -1 picks oscillator 0 and 7 picks oscillator 3;
            // the item is found by the file name with its extension.
            auto& menu = *oscillators[juce::jlimit (0, 3, browser->targetOscillator)].menu;
            // The chooser's message, arriving later, loads the wave or the sample instrument.
            menu.setSelection (menu.findIdByName (LibraryPath::fileName (entry.path)), true);
            browser->setVisible (false);
        }
        return true;
    }

    return false;
}

void KestraneV2AudioProcessorEditor::loadChosenPreset()
{
    const auto entry = browser->getSelectedEntry();
    if (entry.path.isNotEmpty())
    {
        // Synthesis is suspended and voices released before the load, then resumed once the name
        // and host display are updated.
        processor->synthSuspended = true;
        releaseVoicesBounded();
        loadPresetFile (entry.path, entry.title);
        presetNameButton->setButtonText (entry.title);
        browser->setVisible (false);
        processor->setPresetName (entry.title);
        processor->updateHostDisplay();
        processor->synthSuspended = false;
    }

    // The browser's rows outlive this editor in the processor.
    processor->rememberedCategoryRows = firstSlots (browser->rememberedCategoryRows);
    processor->rememberedItemRows = firstSlots (browser->rememberedItemRows);
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::loadPresetFile (const juce::String& path, const juce::String& name)
{
    // Shown first and hidden again if the path is rejected.
    progressArea->toFront (false);
    progressArea->setVisible (true);

    // Only a regular file no larger than a chunk can be is a preset: a pipe would block the read
    // and a huge file would stall it.
    const juce::File file (path);
    // Rejects an empty or relative path, anything that is not a regular file, and a file larger
    // than maxStateChunkBytes.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! isRegularFile (file) || file.getSize() > maxStateChunkBytes)
    {
        UserDialogs::current().showMessage ("Error loading preset", "Preset does not exist or is corrupted");
        progressArea->setVisible (false);
        return;
    }

    // A first bit of progress shows before the load thread reports any.
    progressArea->progress = 0.1;

    // The file is read, unscrambled and applied on the processor's load thread, which reports
    // through loadState and loadProgress.
    processor->requestPresetFileLoad (file, name);
}

void KestraneV2AudioProcessorEditor::savePresetFile (const juce::String& path)
{
    processor->saveStateToFile (juce::File (path));
}
