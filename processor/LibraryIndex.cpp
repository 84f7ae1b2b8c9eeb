#include "processor/LibraryIndex.h"
#include "processor/SettingsFolder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace LibraryPath
{
    // Paths are cut at their bytes, not at characters: a name read from disk need not be valid
    // UTF-8, and the framework's character stepping goes astray in such text (it cuts
    // "\xff/Init.kt2" to "t"). The full path keeps the bytes that open the file.
    static std::string_view bytesOf (const juce::String& path)
    {
        return path.toRawUTF8();
    }

    static size_t afterLastSeparator (std::string_view bytes)
    {
        const auto separator = bytes.find_last_of ((char) juce::File::getSeparatorChar());
        return separator == std::string_view::npos ? 0 : separator + 1;
    }

    // The length of the well-formed UTF-8 sequence at the start of `bytes` (no overlong forms, no
    // surrogates, nothing above U+10FFFF), or 0.
    static size_t sequenceLength (std::string_view bytes, juce::juce_wchar& character)
    {
        const auto byte = [&bytes] (size_t i) { return (uint32_t) (uint8_t) bytes[i]; };
        const auto lead = byte (0);
        size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                      : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
        if (length == 0 || length > bytes.size())
            return 0;

        uint32_t value = length == 1 ? lead : lead & (0x7fu >> length);
        for (size_t i = 1; i < length; ++i)
        {
            if ((byte (i) & 0xc0) != 0x80)
                return 0;
            value = (value << 6) | (byte (i) & 0x3f);
        }

        const uint32_t smallest[] { 0, 0, 0x80, 0x800, 0x10000 };
        if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return 0;

        character = (juce::juce_wchar) value;
        return length;
    }

    static juce::String textOfBytes (std::string_view bytes)
    {
        if (std::all_of (bytes.begin(), bytes.end(), [] (char c) { return (uint8_t) c < 0x80; }))
            return juce::String (bytes.data(), bytes.size());

        std::u32string text;
        text.reserve (bytes.size());

        while (! bytes.empty())
        {
            juce::juce_wchar character = 0;
            auto length = sequenceLength (bytes, character);

            // A byte outside any sequence is taken as Latin-1, the code page such names mostly
            // come from: every name is valid text and reads the same at every walk.
            if (length == 0)
            {
                character = (juce::juce_wchar) (uint8_t) bytes[0];
                length = 1;
            }

            text.push_back ((char32_t) character);
            bytes.remove_prefix (length);
        }

        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.c_str())));
    }

    juce::String fileName (const juce::String& path)
    {
        const auto bytes = bytesOf (path);
        return textOfBytes (bytes.substr (afterLastSeparator (bytes)));
    }

    juce::String nameWithoutExtension (const juce::String& path)
    {
        const auto bytes = bytesOf (path);
        const auto name = bytes.substr (afterLastSeparator (bytes));
        return textOfBytes (name.substr (0, name.find_last_of ('.')));
    }

    juce::String folderName (const juce::String& path)
    {
        const auto bytes = bytesOf (path);
        const auto start = afterLastSeparator (bytes);
        if (start == 0)
            return {};

        const auto folder = bytes.substr (0, start - 1);
        return textOfBytes (folder.substr (afterLastSeparator (folder)));
    }

    juce::String extension (const juce::String& path)
    {
        const auto bytes = bytesOf (path);
        const auto name = bytes.substr (afterLastSeparator (bytes));
        const auto dot = name.find_last_of ('.');
        return dot == std::string_view::npos ? juce::String() : textOfBytes (name.substr (dot));
    }
}

//==================================================================================================
namespace
{
    // Paths cross as UTF-8 both ways: Windows keeps them as wide strings, and the narrow
    // conversion there would go through the ANSI code page. Elsewhere the bytes pass unchanged,
    // valid UTF-8 or not, as the framework's own directory listing passes them.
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
        int entriesLeft = LibraryWalk::maxEntries;
        bool cutShort = false; // entries were left unseen when the count ran out

        bool walk (const fs::path& folder, int depth)
        {
            if (depth > LibraryWalk::maxFolderDepth)
                return true;

            std::error_code error;
            const auto canonical = fs::canonical (folder, error);
            if (error || ! walkedFolders.insert (canonical.u8string()).second)
                return true;

            std::vector<fs::directory_entry> children;
            fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, error);
            for (; ! error && it != fs::directory_iterator(); it.increment (error), --entriesLeft)
            {
                if (entriesLeft <= 0)
                {
                    cutShort = true;
                    break;
                }
                children.push_back (*it);
            }

            std::sort (children.begin(), children.end(),
                       [] (const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

            for (auto child = children.begin(); child != children.end(); ++child)
            {
                std::error_code statusError;
                if (child->is_directory (statusError))
                {
                    if (! walk (child->path(), depth + 1))
                    {
                        cutShort = cutShort || (entriesLeft <= 0 && std::next (child) != children.end());
                        return false;
                    }
                }
                else if (child->is_regular_file (statusError))
                {
                    if (! visit (fromPath (child->path())))
                        return false;
                }
            }

            return entriesLeft > 0;
        }
    };

    struct SortKey
    {
        juce::String name;
        juce::var entry;
        int walkPosition;
    };
}

bool walkLibraryFolder (const juce::String& folder, const std::function<bool (const juce::String&)>& visit)
{
    if (! juce::File::isAbsolutePath (folder))
        return false;

    const auto root = juce::File (folder);
    if (! root.isDirectory())
        return false;

    Walker walker { visit, {} };
    walker.walk (toPath (root.getFullPathName()), 0);
    return walker.cutShort;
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

    const bool cutShort = walkLibraryFolder (directory, [&] (const juce::String& path)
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

    const RankedLock::ScopedLockType guard (lock);
    current = std::move (entries);
    lastWalkCutShort = cutShort;
}

bool LibraryIndex::walkWasCutShort() const
{
    const RankedLock::ScopedLockType guard (lock);
    return lastWalkCutShort;
}

std::shared_ptr<const LibraryIndex::Entries> LibraryIndex::entries() const
{
    const RankedLock::ScopedLockType guard (lock);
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
