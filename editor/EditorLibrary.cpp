// The editor's view of the library: the wave choosers' lists, the library's waves in the bank, and
// the choice of a data directory when there is none.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "controls/UserDialogs.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/LibraryIndex.h"
#include "processor/SettingsFolder.h"

void KestraneV2AudioProcessorEditor::scanLibrary()
{
    // One snapshot for the whole scan, so every id is the position in the same index.
    const auto index = processor->getLibraryIndex();

    for (int i = 0; i < index->size(); ++i)
    {
        const auto path = index->getReference (i)[0].toString();
        const int id = 100 + i; // a file keeps the id of its position whatever its kind
        const WaveEntry entry { id, LibraryPath::nameWithoutExtension (path), path, LibraryPath::folderName (path) };

        // The extension is compared as written: "b.Ks2" is neither kind.
        const auto extension = LibraryPath::extension (path);

        if (extension == ".ks2")
        {
            // Not built yet: the browser's oscillator-source entry and its "SAMPLES" category.
            sampleEntries.push_back (entry);
        }
        else if (extension == ".ktw")
        {
            // Samples are read from the file whenever the bank is asked for this id.
            processor->addLibraryWave (id, path);
            // Not built yet: the browser's oscillator-source entry and its "WAVES" category.
            wavetableEntries.push_back (entry);
        }

        // Not built yet: ".mid" and ".kt2" files fill the browser's MIDI and preset lists.
    }
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::checkDataDirectory()
{
    if (dataDirectoryChecked || waitScreen->isVisible())
        return;

    if (juce::File (getDataDirectory()).isDirectory())
    {
        startTimer (33);
        dataDirectoryChecked = true;
        return;
    }

    // Nothing polls while the person chooses; the answer restarts the timer.
    stopTimer();
    waitScreen->setVisible (true);

    juce::Component::SafePointer<KestraneV2AudioProcessorEditor> safe (this);
    UserDialogs::current().chooseFile ("Please Select Orvantine Data Directory.", juce::File(), juce::String(), 9,
                                       [safe] (const juce::Array<juce::File>& chosen)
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
            UserDialogs::current().showMessage ("Init preset not found!",
                                                "Searched path '" + path + "' found no init.kt2 file!");
            break;
        case Outcome::ready:
            scanLibrary();
            for (auto& o : oscillators)
                o.menu->setEntries (wavetableEntries, sampleEntries);
            break;
        case Outcome::finished:
            waitScreen->setVisible (false);
            break;
    }
}
