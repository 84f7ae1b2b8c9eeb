// The processor's library: index, file lookup by name, preset database and the library's
// entries in the custom wave bank.
#include "processor/KestraneV2AudioProcessor.h"

juce::String KestraneV2AudioProcessor::findLibraryFile (const juce::String& fileName) const
{
    return libraryIndex.find (fileName);
}

void KestraneV2AudioProcessor::rebuildLibraryIndex()
{
    libraryIndex.rebuild();
}

juce::StringArray KestraneV2AudioProcessor::getPresetFiles() const
{
    return libraryIndex.presetFiles();
}

void KestraneV2AudioProcessor::updatePresetDatabase()
{
    presetDatabase.update (getPresetFiles());
}

juce::StringArray KestraneV2AudioProcessor::getPresetTags (const juce::String& presetName) const
{
    return presetDatabase.getTags (presetName);
}

void KestraneV2AudioProcessor::editPresetTags (const juce::String& name, const juce::String& tags, bool categoryList,
                                               const juce::String& tagToRemove)
{
    presetDatabase.editTags (name, tags, categoryList, tagToRemove, categoryList ? getPresetFiles() : juce::StringArray());
}

//==================================================================================================
void KestraneV2AudioProcessor::addLibraryWave (int id, const juce::String& path)
{
    const RankedLock::ScopedLockType sl (libraryWaveLock);

    for (const auto& wave : libraryWaves)
        if (wave.name == path)
            return;

    libraryWaves.push_back ({ {}, id, path });
}

void KestraneV2AudioProcessor::addLibraryWaves()
{
    const auto entries = libraryIndex.entries();

    for (int i = 0; i < entries->size(); ++i)
    {
        const auto path = (*entries)[i][0].toString();
        if (LibraryPath::extension (path) == ".ktw")
            addLibraryWave (100 + i, path);
    }
}

void KestraneV2AudioProcessor::replaceLibraryWaves()
{
    const auto entries = libraryIndex.entries();
    const RankedLock::ScopedLockType sl (libraryWaveLock);
    libraryWaves.clear();

    for (int i = 0; i < entries->size(); ++i)
    {
        const auto path = (*entries)[i][0].toString();
        if (LibraryPath::extension (path) == ".ktw")
            libraryWaves.push_back ({ {}, 100 + i, path });
    }
}

int KestraneV2AudioProcessor::getNumLibraryWaves() const
{
    const RankedLock::ScopedLockType sl (libraryWaveLock);
    return (int) libraryWaves.size();
}

juce::String KestraneV2AudioProcessor::findLibraryWavePath (int id) const
{
    const RankedLock::ScopedLockType sl (libraryWaveLock);

    for (const auto& wave : libraryWaves)
        if (wave.id == id)
            return wave.name;

    return {};
}

juce::String KestraneV2AudioProcessor::findLibraryWaveNamed (const juce::String& fileName) const
{
    const RankedLock::ScopedLockType sl (libraryWaveLock);

    for (const auto& wave : libraryWaves)
        if (wave.name.equalsIgnoreCase (fileName))
            return wave.name;

    return {};
}
