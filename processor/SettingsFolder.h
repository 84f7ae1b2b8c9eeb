#pragma once

#include <juce_core/juce_core.h>
#include <functional>

// The settings folder (Documents/Brennivale/Orvantine/) and the data directory that data.kt names.

// The settings folder's full path, ending in a separator.
juce::String getSettingsFolderPath();
juce::File getSettingsFile (const juce::String& fileName);

// The data directory: the first "DATA_DIR=" line of data.kt, or the settings folder's "data/".
juce::String getDataDirectory();
// The settings folder's "data/": the data directory when data.kt names none.
juce::String getDefaultDataDirectory();

// The folder that file lookups walk on disk: the last "DATA_DIR=" line of data.kt wins here.
juce::String getLookupDirectory();

// True for a folder that holds a whole system rather than a library (links followed): a file
// system's root or a top-level system folder (/usr, /proc, /dev, C:\Windows ...). Walking one would
// take the whole disk into the library index.
bool isSystemFolder (const juce::String& path);

// True for a DATA_DIR value that can name a library here: an absolute path of a folder that is not
// a system folder, or of nothing at all (a folder that is missing now). Any other value is ignored.
bool isUsableDataDirectory (const juce::String& path);

// Text of a settings file: its bytes as UTF-8, or empty when they are not valid UTF-8 (damaged
// text must never reach code that walks characters), the file is larger than `maxBytes` (checked
// before reading) or it is not a regular file.
juce::String textFromBytes (const void* data, size_t numBytes);
juce::String loadSettingsText (const juce::File& file, juce::int64 maxBytes);

// The file that a name stands for: a symbolic link (or a chain of them) followed to its target,
// which need not exist yet; the file itself when it is no link. An empty File for a loop of links.
juce::File followLinks (const juce::File& file);

// Writes a file so that a crash or a full disk never loses the old one: the bytes go to a hidden
// temporary file beside the target, are read back and compared, and only then is the temporary
// moved over the target. Returns false, leaving the target untouched, when any step fails or the
// target is something other than a file (a folder, say). A target that already holds the bytes is
// not written again (true). A target that is a symbolic link is written through: its target is
// replaced and the link stays (a settings file kept in a synced folder, say); the file's
// permissions are kept.
// `writer` replaces the plain stream write (tests use it to fail half-way).
using FileWriter = std::function<bool (juce::OutputStream&, const void*, size_t)>;
bool writeFileSafely (const juce::File& target, const void* data, size_t numBytes,
                      bool createMissingFolders = true, const FileWriter& writer = {});
