#pragma once

#include "engine/RankedLock.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

// Path pieces of library files, taken at the last separator and the last dot after it. The pieces
// are always valid text: bytes of a name that are not UTF-8 read as Latin-1 characters.
namespace LibraryPath
{
    juce::String fileName (const juce::String& path);             // with extension
    juce::String nameWithoutExtension (const juce::String& path);
    juce::String folderName (const juce::String& path);           // of the folder that holds it
    juce::String extension (const juce::String& path);            // from the dot, or empty
}

// The library walk's bounds. A real library holds a few thousand files a few folders deep; a data
// directory that holds far more (a whole disk, a mount of someone else's files) must not hold up
// every instance's start: the walk looks at no more than `maxEntries` entries, files and folders
// together (a few tenths of a second, some 2 MB of preset.kt), and goes no deeper than
// `maxFolderDepth` folders below the data directory, which also stops runaway paths that
// canonical names cannot catch. What lies beyond is left out of the index, the same at every walk.
namespace LibraryWalk
{
    constexpr int maxEntries = 20000;
    constexpr int maxFolderDepth = 16;
}

// Walks `folder` recursively and calls `visit` with the full path of every file (hidden ones
// included), folder by folder with entries in name order, within the bounds above. A folder
// reached again (through a symlink or otherwise) is not walked twice, so links never loop;
// unreadable folders are skipped. `visit` returns false to stop the walk. Returns true when the
// walk stopped at its count of entries with entries left unseen.
bool walkLibraryFolder (const juce::String& folder, const std::function<bool (const juce::String&)>& visit);

// Orders two library index entries by their names, digits by value, ignoring case.
int compareLibraryEntries (const juce::var& first, const juce::var& second);

// The library index: one entry [full path, name without extension, folder name] per file under
// the data directory, sorted by name, mirrored in the settings folder's preset.kt. A rebuild
// builds a new array aside and swaps it in under a short lock, so a reader on another thread
// (a preset load) always sees a whole index.
class LibraryIndex
{
public:
    using Entries = juce::Array<juce::var>;

    // Walks the data directory, rewrites preset.kt and replaces the index.
    void rebuild();

    // The full path of the first library file named `fileName` (with extension), or empty.
    juce::String find (const juce::String& fileName) const;

    // Paths of every entry whose extension is ".kt2" in any case, in index order.
    juce::StringArray presetFiles() const;

    std::shared_ptr<const Entries> entries() const;
    // True when the last rebuild's walk stopped at its count of entries: files are missing.
    bool walkWasCutShort() const;

    // The bytes of one preset.kt record.
    static void writeRecord (juce::OutputStream& out, const juce::var& entry);
    static juce::var makeEntry (const juce::String& path);

private:
    RankedLock lock { LockRank::libraryIndex, "the library index's lock" };
    std::shared_ptr<const Entries> current = std::make_shared<const Entries>();
    bool lastWalkCutShort = false;
};
