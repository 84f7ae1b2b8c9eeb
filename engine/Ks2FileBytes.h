#pragma once

#include "engine/Ks2Reader.h"
#include "engine/LoadCancellation.h"
#include "engine/RegularFile.h"

#include <juce_core/juce_core.h>
#include <limits>
#include <memory>

// A ".ks2" file's bytes, read with ordinary bounded reads as the reader asks for them. The size is
// the one the file had when it was opened: a file that shrinks meanwhile (a sync tool, a copy over
// it) makes a read come back short, which refuses the bank, and one whose size or time changed by
// the end of the load is refused too. Nothing is mapped, so no change to the file can raise a signal.
class Ks2FileBytes : public Ks2Bytes
{
public:
    // Opens a regular file only (links followed): a pipe or a device is no bank.
    explicit Ks2FileBytes (const juce::File& fileToRead)
        : file (fileToRead), modified (fileToRead.getLastModificationTime()), stream (openRegularFile (fileToRead))
    {
        if (stream != nullptr)
            length = stream->getTotalLength();
    }

    bool openedOk() const noexcept { return stream != nullptr && length >= 0; }
    // The file's size when it was opened (-1 when it was not).
    juce::int64 fileSize() const noexcept { return stream != nullptr ? length : -1; }

    size_t size() const noexcept override
    {
        return (size_t) juce::jlimit<juce::int64> (0, (juce::int64) (std::numeric_limits<size_t>::max() / 2), length);
    }

    bool read (size_t pos, size_t n, void* dest) override
    {
        // A load whose job is ending gives up: the bank is refused and the sound stays.
        if (stream == nullptr || LoadCancellation::requested() || pos > size() || n > size() - pos
            || ! stream->setPosition ((juce::int64) pos))
            return false;
        auto* out = static_cast<char*> (dest);
        while (n > 0)
        {
            const int piece = (int) std::min (n, (size_t) (1 << 30));
            if (stream->read (out, piece) != piece)
                return false;
            out += piece;
            n -= (size_t) piece;
        }
        return true;
    }

    bool unchanged() const override
    {
        return file.getSize() == length && file.getLastModificationTime() == modified;
    }

private:
    const juce::File file;
    const juce::Time modified;
    std::unique_ptr<juce::FileInputStream> stream;
    juce::int64 length = -1;
};
