// The processor's library: index, file lookup by name, preset database and the library's
// entries in the custom wave bank.
#include "processor/KestraneV2AudioProcessor.h"

#include "engine/RegularFile.h"
#include "processor/StateChunk.h"

#include <filesystem>
#include <utility>

juce::String KestraneV2AudioProcessor::findLibraryFile (const juce::String& fileName) const
{
    return libraryIndex.find (fileName);
}

void KestraneV2AudioProcessor::rebuildLibraryIndex()
{
    libraryIndex.rebuild();

    // The exchange sets the flag for good, so only the first cut-short walk adds a notice; later
    // rebuilds that are cut short add nothing.
    if (libraryIndex.walkWasCutShort() && ! walkLimitTold.exchange (true))
        addLibraryNotice ("Library not read to the end",
                          "The data directory '" + juce::File (getDataDirectory()).getFullPathName() + "' holds more than "
                              + juce::String (LibraryWalk::maxEntries)
                              + " files and folders: the library holds only those read first.");
}

// The search runs in three steps and stops at the first hit: the library index, then the exact
// name at the top of the data folder, then a case-insensitive name among that folder's own
// entries. An empty File means no match was found.
juce::File KestraneV2AudioProcessor::findInitPreset() const
{
    const auto indexed = findLibraryFile ("Init.kt2");
    if (indexed.isNotEmpty())
        return juce::File (indexed);

    const juce::File folder (getDataDirectory());
    if (! folder.isDirectory())
        return {};

    const auto top = folder.getChildFile ("Init.kt2");
    if (top.exists())
        return top;

    // Its name in another case: one pass over the top folder's names, nothing opened.
    namespace fs = std::filesystem;
    std::error_code error;
    // With the error_code overloads, a folder that fails to open or to advance ends the loop
    // without throwing, and the search falls through to the empty result.
    for (fs::directory_iterator it (fs::u8path (folder.getFullPathName().toStdString()), error);
         ! error && it != fs::directory_iterator(); it.increment (error))
    {
        const auto name = it->path().filename().u8string();
        if (juce::String (juce::CharPointer_UTF8 (name.c_str())).equalsIgnoreCase ("init.kt2"))
            return folder.getChildFile (juce::String (juce::CharPointer_UTF8 (name.c_str())));
    }

    return {};
}

bool KestraneV2AudioProcessor::loadInitPreset()
{
    const auto file = findInitPreset();
    if (file == juce::File())
        return false;

    juce::String refusal;
    juce::MemoryBlock bytes;
    // The folder test comes before the regular-file test so that a folder gets its own refusal
    // text. Files over the size cap or empty are refused before any bytes are read.
    if (file.isDirectory())
        refusal = "it is a folder";
    else if (! isRegularFile (file))
        refusal = "it is not a regular file";
    else if (file.getSize() > maxStateChunkBytes)
        refusal = "it is larger than " + juce::String (maxStateChunkBytes / (1024 * 1024)) + " MB";
    else if (file.getSize() == 0)
        refusal = "it is empty";
    else if (! loadFileUpTo (file, maxStateChunkBytes, bytes) || bytes.getSize() == 0)
        refusal = "it could not be read";
    else
    {
        // Read while the start sound plays: a state that reads leaves it.
        const RankedLock::ScopedLockType sl (presetLock);
        readState (scrambleState (std::move (bytes)));
        // readState clears onStartSound only after the chunk parses. A flag still set here means
        // the bytes were refused and the start sound is still in place.
        if (onStartSound)
            refusal = "it is not a preset";
    }

    // An empty refusal is the only success path; every other outcome is reported as a notice.
    if (refusal.isEmpty())
        return true;

    addLibraryNotice ("Init preset not loaded", "'" + file.getFullPathName() + "' was refused: " + refusal + ".");
    return false;
}

void KestraneV2AudioProcessor::loadInitPresetIfOnStartSound()
{
    // Held throughout: a load asked meanwhile waits, and the start sound is not taken from under it.
    const RankedLock::ScopedLockType sl (presetLock);
    if (onStartSound)
        loadInitPreset();
}

void KestraneV2AudioProcessor::addLibraryNotice (const juce::String& title, const juce::String& message)
{
    const RankedLock::ScopedLockType sl (libraryNoticeLock);
    libraryNotices.push_back ({ title, message });
    // The flag is set after the push, and under the same lock, so a reader that sees it will find
    // the notice.
    hasLibraryNotices = true;
}

std::vector<KestraneV2AudioProcessor::LibraryNotice> KestraneV2AudioProcessor::takeLibraryNotices()
{
    // Checking without the lock lets a poll with nothing waiting skip the lock entirely.
    if (! hasLibraryNotices.load())
        return {};

    const RankedLock::ScopedLockType sl (libraryNoticeLock);
    // The flag is cleared and the list is emptied under one hold. A notice added afterwards sets
    // the flag again and waits for the next take.
    hasLibraryNotices = false;
    return std::exchange (libraryNotices, {});
}

juce::StringArray KestraneV2AudioProcessor::getPresetFiles() const
{
    return libraryIndex.presetFiles();
}

void KestraneV2AudioProcessor::updatePresetDatabase()
{
    const auto setAside = presetDatabase.update (getPresetFiles());
    // An empty reason means the database was read without trouble. A non-empty backup file means
    // the old file was moved aside; otherwise it was left as it is.
    if (setAside.reason.isEmpty())
        return;

    const auto file = "'" + setAside.file.getFullPathName() + "'";
    if (setAside.backup != juce::File())
        addLibraryNotice ("Preset tags set aside",
                          file + " was set aside: " + setAside.reason + ". It is kept as '" + setAside.backup.getFullPathName()
                              + "', and the presets' tags start anew.");
    else
        addLibraryNotice ("Preset tags not read",
                          file + " was not read: " + setAside.reason + ". It could not be set aside and is left as it is;"
                              + " the presets show no tags meanwhile.");
}

juce::StringArray KestraneV2AudioProcessor::getPresetTags (const juce::String& presetName) const
{
    return presetDatabase.getTags (presetName);
}

void KestraneV2AudioProcessor::editPresetTags (const juce::String& name, const juce::String& tags, bool categoryList,
                                               const juce::String& tagToRemove)
{
    // The full preset list is gathered only for category edits; tag edits pass an empty list.
    presetDatabase.editTags (name, tags, categoryList, tagToRemove, categoryList ? getPresetFiles() : juce::StringArray());
}

//==================================================================================================
void KestraneV2AudioProcessor::addLibraryWave (int id, const juce::String& path)
{
    const RankedLock::ScopedLockType sl (libraryWaveLock);

    // A path already present keeps its first id, so calling this twice adds nothing new.
    for (const auto& wave : libraryWaves)
        if (wave.name == path)
            return;

    libraryWaves.push_back ({ {}, id, path });
}

void KestraneV2AudioProcessor::addLibraryWaves()
{
    // The shared snapshot stays fixed for the whole loop even if a rebuild swaps in a new one
    // meanwhile.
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
    // The snapshot is taken before the wave lock. Clearing and refilling then happen under one
    // hold, so readers never see a half-built list.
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

    // The first wave whose id matches wins; an empty string means no wave has that id.
    for (const auto& wave : libraryWaves)
        if (wave.id == id)
            return wave.name;

    return {};
}

juce::String KestraneV2AudioProcessor::findLibraryWaveNamed (const juce::String& fileName) const
{
    const RankedLock::ScopedLockType sl (libraryWaveLock);

    // The match ignores case, but the stored spelling is what gets returned.
    for (const auto& wave : libraryWaves)
        if (wave.name.equalsIgnoreCase (fileName))
            return wave.name;

    return {};
}
