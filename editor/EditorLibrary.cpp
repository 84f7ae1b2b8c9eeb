// The editor's view of the library: the wave choosers' lists and the library's waves in the bank.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "processor/KestraneV2AudioProcessor.h"
#include "processor/LibraryIndex.h"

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
