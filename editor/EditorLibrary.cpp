// The editor's view of the library: the browser's lists, the wave choosers' lists, the library's
// waves in the bank, and the choice of a data directory when there is none.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "controls/UserDialogs.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/LibraryIndex.h"
#include "processor/SettingsFolder.h"

void KestraneV2AudioProcessorEditor::scanLibrary()
{
    // Every list is built again from the index as it is now: after a rebuild of the index a file's
    // position, and so its id, may have changed, and appending would keep ids that name other files.
    processor->replaceLibraryWaves();
    const auto index = processor->getLibraryIndex();

    for (int k = 0; k < 3; ++k)
        browser->clearKind (k);
    wavetableEntries.clear();
    sampleEntries.clear();

    for (int i = 0; i < index->size(); ++i)
    {
        const auto path = index->getReference (i)[0].toString();
        const int id = 100 + i; // a file keeps the id of its position whatever its kind
        const auto title = LibraryPath::nameWithoutExtension (path);
        const auto folder = LibraryPath::folderName (path);
        const WaveEntry entry { id, title, path, folder };
        const BrowserEntry browserEntry { title, path, folder, {} };

        // The extension is compared as written: "b.Ks2" is neither kind.
        const auto extension = LibraryPath::extension (path);

        if (extension == ".ks2")
        {
            browser->entries[BrowserKind::oscillatorSources].push_back (browserEntry);
            browser->addCategory (folder, BrowserKind::oscillatorSources, "SAMPLES");
            sampleEntries.push_back (entry);
        }
        else if (extension == ".ktw")
        {
            // The bank's entry (samples read from the file when asked for) came with the index.
            browser->entries[BrowserKind::oscillatorSources].push_back (browserEntry);
            browser->addCategory (folder, BrowserKind::oscillatorSources, "WAVES");
            wavetableEntries.push_back (entry);
        }
        else if (extension == ".mid")
        {
            if (! folder.equalsIgnoreCase ("midi"))
                browser->addCategory (folder, BrowserKind::midiFiles, {});
            browser->entries[BrowserKind::midiFiles].push_back (browserEntry);
        }
        else if (extension == ".kt2")
        {
            if (! folder.equalsIgnoreCase ("presets"))
                browser->addCategory (folder, BrowserKind::presets, {});
            browser->addEntry ({ title, path, folder, processor->getPresetTags (title) });
        }
    }

    for (auto& categories : browser->categories)
        categories.sortNatural();

    updateWaveChoosers();
}

void KestraneV2AudioProcessorEditor::updateWaveChoosers()
{
    for (auto& o : oscillators)
    {
        if (o.menu == nullptr)
            continue; // the scan while the window is being built: the choosers take the lists later

        // A library choice stays on its file, whose id may have changed with its position.
        const auto chosen = o.menu->getEntry (o.menu->getSelectedId());
        o.menu->setEntries (wavetableEntries, sampleEntries);
        if (chosen.path.isEmpty())
            continue;

        for (auto& e : o.menu->getEntries())
            if (e.path == chosen.path)
            {
                o.menu->setSelection (e.id, false);
                break;
            }
    }
}

void KestraneV2AudioProcessorEditor::rebuildPresetList()
{
    processor->rebuildLibraryIndex();
    scanLibrary();
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::checkDataDirectory()
{
    // The chooser is this editor's: a host may create an editor and release it without ever
    // showing it, and an editor that is not on screen asks for nothing yet.
    if (dataDirectoryChecked || waitScreen->isVisible() || ! (isShowing() || showingAssumed))
        return;

    const juce::File folder (getDataDirectory());
    if (folder.isDirectory())
    {
        startTimer (33);
        dataDirectoryChecked = true;
        return;
    }

    // Nothing polls while the person chooses; the answer restarts the timer.
    stopTimer();
    waitScreen->setVisible (true);

    // A folder that data.kt names but that is not there (an unplugged drive) is named, so the
    // person knows which library is missing; the default one is simply not made yet.
    juce::String title ("Please Select Orvantine Data Directory.");
    if (folder != juce::File (getDefaultDataDirectory()))
        title << " The data directory '" << folder.getFullPathName() << "' is missing.";

    // It closes with this editor, its answer dropped: the next editor asks again.
    juce::Component::SafePointer<KestraneV2AudioProcessorEditor> safe (this);
    UserDialogs::current().chooseFolderFor (*this, title, [safe] (const juce::Array<juce::File>& chosen)
    {
        if (safe == nullptr)
            return;

        if (chosen.isEmpty())
            safe->waitScreen->setVisible (false);
        else
            safe->setDataDirectory (chosen.getFirst().getFullPathName());

        safe->startTimer (33);
        safe->dataDirectoryChecked = true;
    });
}

void KestraneV2AudioProcessorEditor::setDataDirectory (juce::String path)
{
    // The processor does the work; what it reports comes back to this editor only while it exists.
    juce::Component::SafePointer<KestraneV2AudioProcessorEditor> safe (this);
    processor->dataDirectorySetup->start (path, [safe, path] (DataDirectorySetup::Outcome outcome)
    {
        juce::MessageManager::callAsync ([safe, path, outcome]
        {
            if (safe != nullptr)
                safe->dataDirectorySetupReported (outcome, path);
        });
    });
}

void KestraneV2AudioProcessorEditor::dataDirectorySetupReported (DataDirectorySetup::Outcome outcome, const juce::String& path)
{
    using Outcome = DataDirectorySetup::Outcome;
    switch (outcome)
    {
        case Outcome::settingNotWritten:
            UserDialogs::current().showMessage ("Error", "Error with permissions creating file!");
            break;
        case Outcome::noInitPreset:
            // The index is the default folder's again: every id follows it.
            scanLibrary();
            UserDialogs::current().showMessage ("Init preset not found!",
                                                "Searched path '" + path + "' found no init.kt2 file!");
            break;
        case Outcome::ready:
            scanLibrary();
            // The library's init preset may be the sound now.
            presetNameButton->setButtonText (processor->getPresetName());
            break;
        case Outcome::finished:
            waitScreen->setVisible (false);
            break;
    }
}

void KestraneV2AudioProcessorEditor::showLibraryNotices()
{
    for (const auto& notice : processor->takeLibraryNotices())
        UserDialogs::current().showMessage (notice.title, notice.message);
}
