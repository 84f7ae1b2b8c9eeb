#pragma once

#include <juce_core/juce_core.h>
#include <filesystem>
#include <memory>

// Files from the library and the settings folder are read only when they are regular files (links
// followed): a pipe or a device of the same name would block the read or never end it, and a
// folder is not ours to read or replace.
inline bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
}

// A stream on a regular file (links followed), or nothing: a pipe is never opened, since opening
// one waits for a writer that may never come, and a folder or a device is no file of ours.
inline std::unique_ptr<juce::FileInputStream> openRegularFile (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    auto in = std::make_unique<juce::FileInputStream> (file);
    return in->openedOk() ? std::move (in) : nullptr;
}

// The whole content of a regular file of at most `maxBytes` (below 2 GiB). The size is checked
// before anything is read, so a huge (or sparse) file costs nothing: false and no bytes.
inline bool loadFileUpTo (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    jassert (maxBytes < std::numeric_limits<int>::max());
    bytes.reset();

    if (file.getSize() > maxBytes)
        return false;

    const auto in = openRegularFile (file);
    const auto size = in != nullptr ? in->getTotalLength() : -1;
    if (size < 0 || size > maxBytes)
        return false;

    bytes.setSize ((size_t) size);
    if (size == 0 || in->read (bytes.getData(), (int) size) == (int) size)
        return true;

    bytes.reset();
    return false;
}
