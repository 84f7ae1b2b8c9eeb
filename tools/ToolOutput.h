#pragma once

// Where the command-line tools write. A path that names a regular file, or nothing yet, gets a
// new file; a device or a pipe already there is written into as it stands, as a shell's
// redirection would, and is never removed (run as root, removing /dev/null breaks the machine);
// a folder is refused.

#include "engine/RegularFile.h"
#include "processor/SettingsFolder.h"

#include <juce_core/juce_core.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ToolOutput
{
    enum class Kind { newFile, existingStream, refused };

    inline Kind kindOf (const juce::File& target)
    {
        if (target.isDirectory())
            return Kind::refused;
        return target.exists() && ! isRegularFile (target) ? Kind::existingStream : Kind::newFile;
    }

    // Writes into an existing device or pipe: never created, truncated or removed here.
    class StreamWriter
    {
    public:
        explicit StreamWriter (const juce::File& target)
            : fd (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_NOCTTY | O_CLOEXEC)) {}
        ~StreamWriter() { if (fd >= 0) ::close (fd); }
        StreamWriter (const StreamWriter&) = delete;
        StreamWriter& operator= (const StreamWriter&) = delete;

        bool write (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const char*> (data);
            while (fd >= 0 && size > 0)
            {
                const auto written = ::write (fd, bytes, size);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return false;
                bytes += written;
                size -= (size_t) written;
            }
            return fd >= 0;
        }

    private:
        int fd;
    };

    // The bytes as the whole output at `target`: a new file is written aside and moved over the
    // old one only when complete.
    inline bool write (const juce::File& target, const void* data, size_t size)
    {
        switch (kindOf (target))
        {
            case Kind::refused:        return false;
            case Kind::existingStream: return StreamWriter (target).write (data, size);
            case Kind::newFile:        break;
        }
        return writeFileSafely (target, data, size, false);
    }

    // A file's whole content written into an existing device or pipe, for outputs that must be
    // written to a file of their own first (a WAV writer seeks back to its header).
    inline bool copyInto (const juce::File& source, const juce::File& target)
    {
        if (kindOf (target) != Kind::existingStream)
            return false;

        juce::FileInputStream in (source);
        StreamWriter out (target);
        if (! in.openedOk())
            return false;

        constexpr int bufferBytes = 1 << 16;
        juce::HeapBlock<char> buffer (bufferBytes);
        for (;;)
        {
            const auto got = in.read (buffer.get(), bufferBytes);
            if (got <= 0)
                return got == 0 && in.isExhausted();
            if (! out.write (buffer.get(), (size_t) got))
                return false;
        }
    }
}
