#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <future>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PipeTest
{
    // A named pipe at `file` (which must not exist yet).
    inline bool makePipe (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        return mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
    }

    inline bool isPipe (const juce::File& file)
    {
        struct stat info {};
        return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
    }

    // A hang detector for code that must never open a pipe for reading: once `boundMs` has passed,
    // it opens the pipe's writing end without blocking, which succeeds only while someone waits to
    // read it, and closes it at once. The reader then sees an empty file and returns, and fired()
    // tells the test that it had opened the pipe.
    class Watchdog
    {
    public:
        explicit Watchdog (const juce::File& pipeFile, int boundMs = 5000)
            : path (pipeFile.getFullPathName().toStdString()),
              thread ([this, boundMs] { watch (boundMs); })
        {
        }

        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }
            wake.notify_all();
            thread.join();
        }

        bool fired() const { return opened.load(); }

    private:
        void watch (int boundMs)
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (wake.wait_for (lock, std::chrono::milliseconds (boundMs), [this] { return done; }))
                return;

            while (! done)
            {
                const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                {
                    opened = true;
                    ::close (fd);
                }
                wake.wait_for (lock, std::chrono::milliseconds (10), [this] { return done; });
            }
        }

        std::string path;
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
        std::atomic<bool> opened { false };
        std::thread thread;
    };

    // What a writer puts into the pipe, read on a thread of its own until the writer closes it, or
    // until `boundMs` passes (a hang detector: a writer that never comes gives what arrived). The
    // pipe is opened here, before the writer starts, so that the pipe read is this one even if the
    // writer replaced its name.
    inline std::future<std::vector<char>> drain (const juce::File& pipeFile, int boundMs = 60000)
    {
        const int fd = ::open (pipeFile.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return std::async (std::launch::async, [fd, boundMs]
        {
            std::vector<char> bytes;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (boundMs);
            while (fd >= 0 && std::chrono::steady_clock::now() < end)
            {
                pollfd ready { fd, POLLIN, 0 };
                if (::poll (&ready, 1, 50) <= 0)
                    continue;

                char buffer[65536];
                const auto got = ::read (fd, buffer, sizeof (buffer));
                if (got > 0)
                    bytes.insert (bytes.end(), buffer, buffer + got);
                else if (got == 0 && (ready.revents & POLLHUP) != 0)
                    break; // the writer closed it
            }
            if (fd >= 0)
                ::close (fd);
            return bytes;
        });
    }
}
