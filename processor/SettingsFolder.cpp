#include "processor/SettingsFolder.h"
#include "engine/RegularFile.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <random>

namespace
{
    constexpr const char* dataDirKey = "DATA_DIR=";

    // Every value of a data.kt line holding the key, in file order, with the key removed.
    juce::StringArray dataDirectoryLines()
    {
        juce::StringArray values;
        const auto file = getSettingsFile ("data.kt");

        // data.kt is one short line; anything huge is not ours to parse.
        juce::StringArray lines;
        lines.addLines (loadSettingsText (file, 1024 * 1024));

        for (const auto& line : lines)
            if (line.contains (dataDirKey))
                values.add (line.replace (dataDirKey, "", true));

        return values;
    }

    // Top-level folders that hold a system, its programs, its devices or other disks: never a
    // library. Windows names compare ignoring case.
    bool isSystemTopFolder (const juce::String& name)
    {
       #if JUCE_WINDOWS
        static const juce::StringArray names { "Windows", "Program Files", "Program Files (x86)", "ProgramData", "Users" };
        return names.contains (name, true);
       #else
        static const juce::StringArray names { "bin", "boot", "dev", "etc", "home", "lib", "lib32", "lib64", "libx32",
                                               "media", "mnt", "opt", "proc", "root", "run", "sbin", "snap", "srv",
                                               "sys", "usr", "var",
                                               "Applications", "Library", "System", "Users", "Volumes", "cores", "private" };
        return names.contains (name, false);
       #endif
    }

    // The new file takes the old one's permissions (a private file stays private); nothing to
    // keep when there is no old file.
    bool keepPermissions (const juce::File& from, const juce::File& to)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const auto old = fs::status (fs::u8path (from.getFullPathName().toStdString()), error);
        if (error)
            return ! from.exists();

        fs::permissions (fs::u8path (to.getFullPathName().toStdString()), old.permissions() & fs::perms::mask,
                         fs::perm_options::replace, error);
        return ! error;
    }
}

juce::String getSettingsFolderPath()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName() + "/Brennivale/Orvantine/";
}

juce::String getDefaultDataDirectory()
{
    return getSettingsFolderPath() + "data/";
}

juce::File getSettingsFile (const juce::String& fileName)
{
    return juce::File (getSettingsFolderPath() + fileName);
}

juce::String textFromBytes (const void* data, size_t numBytes)
{
    if (numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) numBytes))
        return {};

    // The text ends at a zero byte, as every reader of it would take it.
    const auto* text = static_cast<const char*> (data);
    const auto length = (int) (std::find (text, text + numBytes, '\0') - text);
    return juce::String::fromUTF8 (text, length);
}

juce::String loadSettingsText (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;
    if (! loadFileUpTo (file, maxBytes, bytes))
        return {};

    return textFromBytes (bytes.getData(), bytes.getSize());
}

bool isSystemFolder (const juce::String& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto folder = fs::canonical (fs::u8path (path.toStdString()), error);
    if (error)
        return false;

    if (folder == folder.root_path())
        return true;

    return folder.parent_path() == folder.root_path()
        && isSystemTopFolder (juce::String (juce::CharPointer_UTF8 (folder.filename().u8string().c_str())));
}

bool isUsableDataDirectory (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;

    // A folder that is not there (a library on a drive that is not plugged in) is still the one
    // named: the editor asks for it rather than quietly taking another library.
    const juce::File folder (path);
    return folder.isDirectory() ? ! isSystemFolder (path) : ! folder.exists();
}

juce::String getDataDirectory()
{
    const auto values = dataDirectoryLines();

    // A path from another system or something other than a folder falls back to the default.
    if (! values.isEmpty() && isUsableDataDirectory (values[0]))
        return values[0];

    return getDefaultDataDirectory();
}

juce::String getLookupDirectory()
{
    const auto values = dataDirectoryLines();

    if (! values.isEmpty() && isUsableDataDirectory (values[values.size() - 1]))
        return values[values.size() - 1];

    return getDataDirectory();
}

juce::File followLinks (const juce::File& file)
{
    namespace fs = std::filesystem;
    auto path = fs::u8path (file.getFullPathName().toStdString());

    // As many links as the system itself follows before it calls it a loop.
    for (int links = 0; links < 40; ++links)
    {
        std::error_code error;
        if (! fs::is_symlink (fs::symlink_status (path, error)))
            return links == 0 ? file : juce::File (juce::String (juce::CharPointer_UTF8 (path.u8string().c_str())));

        const auto linked = fs::read_symlink (path, error);
        if (error)
            return {};

        // A relative link counts from the link's folder; its folders are resolved as the system
        // resolves them (a ".." after a linked folder leaves the folder linked to).
        const auto next = linked.is_absolute() ? linked : path.parent_path() / linked;
        const auto folder = fs::weakly_canonical (next.parent_path(), error);
        if (error)
            return {};
        path = folder / next.filename();
    }

    return {};
}

bool writeFileSafely (const juce::File& link, const void* data, size_t numBytes,
                      bool createMissingFolders, const FileWriter& writer)
{
    // Replacing a link by a file would cut it from the file it names: the bytes go there.
    const auto target = followLinks (link);
    if (target == juce::File())
        return false;

    const auto folder = target.getParentDirectory();

    // Only a file is ever replaced: a folder (or a pipe, a device) of the same name is left alone.
    if (target.exists() && ! isRegularFile (target))
        return false;

    if (! folder.isDirectory() && ! (createMissingFolders && folder.createDirectory().wasOk()))
        return false;

    // A target that already holds exactly these bytes is left as it is: no write and no sync to
    // disk, so an unchanged library costs nothing each time an instance starts.
    if (target.existsAsFile() && target.getSize() == (juce::int64) numBytes)
    {
        juce::MemoryBlock current;
        if (loadFileUpTo (target, (juce::int64) numBytes, current) && current.getSize() == numBytes
            && (numBytes == 0 || std::memcmp (current.getData(), data, numBytes) == 0))
            return true;
    }

    // A short hidden name in the same folder: the framework's own adds some 14 bytes to the
    // target's, past the 255-byte limit of a name when the target's is long.
    const auto temporaryName = ".orv" + juce::String::toHexString ((int) std::random_device{}());
    juce::TemporaryFile temporary (target, folder.getNonexistentChildFile (temporaryName, ".tmp", false));
    bool written = false;

    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        written = writer ? writer (out, data, numBytes) : out.write (data, numBytes);
        out.flush(); // also syncs the file to disk
        written = written && out.getStatus().wasOk();
    }

    if (! written)
        return false;

    // What reached the disk is checked before it replaces anything.
    juce::MemoryBlock check;
    if (! temporary.getFile().loadFileAsData (check) || check.getSize() != numBytes
        || (numBytes > 0 && std::memcmp (check.getData(), data, numBytes) != 0))
        return false;

    // After the check: a file its owner cannot read (a write-only log, say) still gets its bytes.
    return keepPermissions (target, temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}
