#include "processor/LibraryIndex.h"
#include "processor/SettingsFolder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace LibraryPath
{
    static int lastSeparator (const juce::String& path)
    {
        return path.lastIndexOfChar (juce::File::getSeparatorChar());
    }

    juce::String fileName (const juce::String& path)
    {
        return path.substring (lastSeparator (path) + 1);
    }

    juce::String nameWithoutExtension (const juce::String& path)
    {
        const auto name = fileName (path);
        const auto dot = name.lastIndexOfChar ('.');
        return dot >= 0 ? name.substring (0, dot) : name;
    }

    juce::String folderName (const juce::String& path)
    {
        const auto separator = lastSeparator (path);
        return separator >= 0 ? fileName (path.substring (0, separator)) : juce::String();
    }

    juce::String extension (const juce::String& path)
    {
        const auto dot = path.lastIndexOfChar ('.');
        return dot > lastSeparator (path) ? path.substring (dot) : juce::String();
    }
}

//==================================================================================================
namespace
{
    // Deeper than any real library; stops runaway paths that canonical names cannot catch.
    constexpr int maxFolderDepth = 64;

    // Paths cross as UTF-8 both ways: Windows keeps them as wide strings, and the narrow
    // conversion there would go through the ANSI code page.
    juce::String fromPath (const fs::path& p)
    {
        return juce::String (juce::CharPointer_UTF8 (p.u8string().c_str()));
    }

    fs::path toPath (const juce::String& s)
    {
        return fs::u8path (s.toStdString());
    }

    struct Walker
    {
        const std::function<bool (const juce::String&)>& visit;
        std::set<std::string> walkedFolders;

        bool walk (const fs::path& folder, int depth)
        {
            std::error_code error;
            const auto canonical = fs::canonical (folder, error);
            if (error || depth > maxFolderDepth || ! walkedFolders.insert (canonical.u8string()).second)
                return true;

            std::vector<fs::directory_entry> children;
            fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, error);
            for (; ! error && it != fs::directory_iterator(); it.increment (error))
                children.push_back (*it);

            std::sort (children.begin(), children.end(),
                       [] (const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

            for (const auto& child : children)
            {
                std::error_code statusError;
                if (child.is_directory (statusError))
                {
                    if (! walk (child.path(), depth + 1))
                        return false;
                }
                else if (child.is_regular_file (statusError))
                {
                    if (! visit (fromPath (child.path())))
                        return false;
                }
            }

            return true;
        }
    };

    struct SortKey
    {
        juce::String name;
        juce::var entry;
        int walkPosition;
    };
}

void walkLibraryFolder (const juce::String& folder, const std::function<bool (const juce::String&)>& visit)
{
    if (! juce::File::isAbsolutePath (folder))
        return;

    const auto root = juce::File (folder);
    if (! root.isDirectory())
        return;

    Walker walker { visit, {} };
    walker.walk (toPath (root.getFullPathName()), 0);
}

int compareLibraryEntries (const juce::var& first, const juce::var& second)
{
    const auto name = [] (const juce::var& entry)
    {
        const auto path = entry[0].toString();
        return LibraryPath::nameWithoutExtension (juce::File::isAbsolutePath (path) ? juce::File (path).getFullPathName() : path);
    };

    return name (first).compareNatural (name (second), false);
}

//==================================================================================================
juce::var LibraryIndex::makeEntry (const juce::String& path)
{
    juce::Array<juce::var> entry;
    entry.add (path, LibraryPath::nameWithoutExtension (path), LibraryPath::folderName (path));
    return entry;
}

void LibraryIndex::writeRecord (juce::OutputStream& out, const juce::var& entry)
{
    // writeString adds the terminating zero byte after the line feed.
    out.writeString (entry[0].toString() + "\t" + entry[1].toString() + "\t" + entry[2].toString() + "\n");
}

void LibraryIndex::rebuild()
{
    const auto directory = getDataDirectory();
    auto entries = std::make_shared<Entries>();
    juce::MemoryOutputStream mirror;

    walkLibraryFolder (directory, [&] (const juce::String& path)
    {
        const auto entry = makeEntry (path);
        writeRecord (mirror, entry);
        entries->add (entry);
        return true;
    });

    // The mirror keeps walk order; it is written only into an existing settings folder.
    writeFileSafely (getSettingsFile ("preset.kt"), mirror.getData(), mirror.getDataSize(), false);

    std::vector<SortKey> keys;
    keys.reserve ((size_t) entries->size());
    for (const auto& entry : *entries)
        keys.push_back ({ entry[1].toString(), entry, (int) keys.size() });

    // Equal names keep their walk order.
    std::sort (keys.begin(), keys.end(), [] (const SortKey& a, const SortKey& b)
    {
        const auto order = a.name.compareNatural (b.name, false);
        return order != 0 ? order < 0 : a.walkPosition < b.walkPosition;
    });

    for (int i = 0; i < entries->size(); ++i)
        entries->getReference (i) = keys[(size_t) i].entry;

    const std::lock_guard<std::mutex> guard (lock);
    current = std::move (entries);
}

std::shared_ptr<const LibraryIndex::Entries> LibraryIndex::entries() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return current;
}

juce::String LibraryIndex::find (const juce::String& fileName) const
{
    const auto mirror = getSettingsFile ("preset.kt");

    // Without a mirror the index may be stale or empty: the disk is searched, names as they are.
    if (! mirror.existsAsFile() || mirror.getSize() == 0)
    {
        juce::String found;
        walkLibraryFolder (getLookupDirectory(), [&] (const juce::String& path)
        {
            if (LibraryPath::fileName (path) != fileName)
                return true;
            found = path;
            return false;
        });
        return found;
    }

    const auto snapshot = entries(); // held for the whole scan
    for (const auto& entry : *snapshot)
    {
        const auto path = entry[0].toString();
        if (LibraryPath::fileName (path).equalsIgnoreCase (fileName))
            return path;
    }

    return {};
}

juce::StringArray LibraryIndex::presetFiles() const
{
    juce::StringArray result;
    const auto snapshot = entries();

    for (const auto& entry : *snapshot)
    {
        const auto path = entry[0].toString();
        if (LibraryPath::extension (path).equalsIgnoreCase (".kt2"))
            result.add (path);
    }

    return result;
}
