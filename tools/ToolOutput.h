#pragma once

// Where the command-line tools write, and what they read. A path that names a regular file, or
// nothing yet, gets a new file, written beside it and moved over it only when every byte of it is
// written and on the disk; a symbolic link is written through to the file it names, and a file's
// permissions are kept. A device or a pipe already there is written into as it stands, as a
// shell's redirection would, and is never removed (run as root, removing /dev/null breaks the
// machine); a folder is refused. Any failed write, sync or close is told, never a success.
//
// Only the framework's core and the system: the image generator, built on its own, uses it too.

#include "engine/RegularFile.h"

#include <juce_core/juce_core.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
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

    // The file a new output replaces: the one a symbolic link names (through every link), so that
    // the link stays a link. A loop of links is left to the open that follows to refuse.
    inline juce::File replacedFile (const juce::File& target)
    {
        auto file = target;
        for (int links = 0; links < 40 && file.isSymbolicLink(); ++links)
            file = file.getLinkedTarget();
        return file;
    }

    // One output of a tool, whole or not at all: the bytes go to a hidden file beside the target
    // (or, for a device or a pipe, straight into it), each write is checked, and finish() tells
    // whether all of it arrived. An output not finished leaves the target as it was.
    class Writer
    {
    public:
        // `seekable`: the writer seeks back (a WAV header), so a device or a pipe gets the bytes
        // from an unnamed file of its own first, copied at the end.
        explicit Writer (const juce::File& targetIn, bool seekable = false)
            : target (targetIn), kind (kindOf (targetIn))
        {
            if (kind == Kind::refused)
                failWith ("is a folder");
            else if (kind == Kind::existingStream)
                openStream (seekable);
            else
                openBeside();
        }

        ~Writer()
        {
            closeAll();
            if (temporary != juce::File())
                ::unlink (temporary.getFullPathName().toRawUTF8());
        }

        Writer (const Writer&) = delete;
        Writer& operator= (const Writer&) = delete;

        bool failed() const { return error.isNotEmpty(); }

        bool write (const void* data, size_t size)
        {
            if (failed())
                return false;
            if (! writeAll (fd, data, size))
                return failWith (std::strerror (errno));
            position += (juce::int64) size;
            return true;
        }

        bool setPosition (juce::int64 newPosition)
        {
            if (failed())
                return false;
            if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
                return failWith (std::strerror (errno));
            position = newPosition;
            return true;
        }

        juce::int64 getPosition() const { return position; }

        // A stream onto this output for the framework's writers (they own and delete their
        // stream); it must not outlive this object.
        std::unique_ptr<juce::OutputStream> createStream() { return std::make_unique<Stream> (*this); }

        // Ends the output: synced and closed, then moved over the target (or copied into the
        // device or pipe). The result names what failed; the target is untouched unless it is ok.
        juce::Result finish()
        {
            if (! failed() && staged)
                copyStagedIntoStream();
            if (! failed() && kind == Kind::newFile && ::fsync (fd) != 0)
                failWith (std::strerror (errno));

            const auto closed = closeAll();
            if (! failed() && ! closed)
                failWith (std::strerror (errno));

            if (! failed() && kind == Kind::newFile)
            {
                if (::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
                    failWith (std::strerror (errno));
                else
                    temporary = juce::File();
            }
            return failed() ? juce::Result::fail ("cannot write " + target.getFullPathName() + ": " + error)
                            : juce::Result::ok();
        }

    private:
        // Every byte, through short writes and interruptions; false with errno set otherwise.
        static bool writeAll (int file, const void* data, size_t size)
        {
            const auto* bytes = static_cast<const char*> (data);
            while (size > 0)
            {
                const auto written = ::write (file, bytes, size);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                {
                    if (written == 0)
                        errno = EIO;
                    return false;
                }
                bytes += written;
                size -= (size_t) written;
            }
            return true;
        }

        class Stream : public juce::OutputStream
        {
        public:
            explicit Stream (Writer& w) : owner (w) {}
            void flush() override {}
            bool setPosition (juce::int64 newPosition) override { return owner.setPosition (newPosition); }
            juce::int64 getPosition() override { return owner.getPosition(); }
            bool write (const void* data, size_t size) override { return owner.write (data, size); }

        private:
            Writer& owner;
        };

        bool failWith (const juce::String& why)
        {
            if (error.isEmpty())
                error = why.isNotEmpty() ? why : juce::String ("failed");
            return false;
        }

        void openStream (bool seekable)
        {
            streamFd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (streamFd < 0)
            {
                failWith (std::strerror (errno));
                return;
            }
            if (! seekable)
            {
                fd = streamFd;
                streamFd = -1;
                return;
            }

            // Unnamed as soon as it is made: nothing is left behind, whatever happens.
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile (".orv-output-XXXXXX").getFullPathName().toStdString();
            fd = ::mkostemp (pattern.data(), O_CLOEXEC);
            if (fd < 0)
                failWith (std::strerror (errno));
            else
                ::unlink (pattern.c_str());
            staged = true;
        }

        void openBeside()
        {
            destination = replacedFile (target);
            const auto folder = destination.getParentDirectory();
            if (! folder.isDirectory())
            {
                failWith ("no folder " + folder.getFullPathName());
                return;
            }

            struct stat old {};
            const bool existed = ::stat (destination.getFullPathName().toRawUTF8(), &old) == 0;

            // A short hidden name: the target's own name may already be near the 255-byte limit.
            std::random_device random;
            for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
            {
                const auto name = folder.getChildFile (".orv" + juce::String::toHexString ((int) random()) + ".tmp");
                fd = ::open (name.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd >= 0)
                    temporary = name;
                else if (errno != EEXIST)
                    break;
            }
            if (fd < 0)
            {
                failWith (std::strerror (errno));
                return;
            }

            // The replaced file's permissions, and its owner where this user may give it (a file
            // of another user's becomes this one's otherwise, as an editor's save makes it).
            if (existed)
            {
                if (::fchmod (fd, old.st_mode & 0777) != 0)
                    failWith (std::strerror (errno));
                if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
                {
                    [[maybe_unused]] const auto given = ::fchown (fd, old.st_uid, old.st_gid);
                }
            }
        }

        void copyStagedIntoStream()
        {
            if (::lseek (fd, 0, SEEK_SET) != 0)
            {
                failWith (std::strerror (errno));
                return;
            }
            juce::HeapBlock<char> buffer (1 << 16);
            for (;;)
            {
                const auto got = ::read (fd, buffer.get(), 1 << 16);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                {
                    failWith (std::strerror (errno));
                    return;
                }
                if (got == 0)
                    return;
                if (! writeAll (streamFd, buffer.get(), (size_t) got))
                {
                    failWith (std::strerror (errno));
                    return;
                }
            }
        }

        // True when every close succeeded (a file system may report a lost write only here).
        bool closeAll()
        {
            bool ok = true;
            for (auto* handle : { &fd, &streamFd })
                if (*handle >= 0)
                {
                    ok = ::close (*handle) == 0 && ok;
                    *handle = -1;
                }
            return ok;
        }

        juce::File target, destination, temporary;
        Kind kind;
        int fd = -1, streamFd = -1;
        bool staged = false;
        juce::int64 position = 0;
        juce::String error;
    };

    // The bytes as the whole output at `target`.
    inline juce::Result write (const juce::File& target, const void* data, size_t size)
    {
        Writer out (target);
        out.write (data, size);
        return out.finish();
    }

    // A tool's input file, read as the plug-in reads its files: a regular file only (opening a
    // pipe waits for a writer that may never come), and no larger than `maxBytes`, checked before
    // anything is read (a huge or sparse file costs nothing). The result says why it is refused.
    inline juce::Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
    {
        const auto name = file.getFullPathName();
        if (! file.exists())
            return juce::Result::fail ("no such file: " + name);
        if (! isRegularFile (file))
            return juce::Result::fail ("not a regular file: " + name);
        if (file.getSize() > maxBytes)
            return juce::Result::fail ("larger than " + juce::File::descriptionOfSizeInBytes (maxBytes) + ": " + name);
        if (! loadFileUpTo (file, maxBytes, bytes))
            return juce::Result::fail ("cannot read " + name);
        return juce::Result::ok();
    }
}
