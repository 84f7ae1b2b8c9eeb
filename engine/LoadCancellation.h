#pragma once

#include <atomic>

// Lets a long file read (a sample bank of hundreds of megabytes) notice that the job running it was
// told to end, so that the job's owner joins it in milliseconds instead of after the whole read.
// A job marks the reads it runs with a Scope; reads elsewhere (the message thread) are never cut.
namespace LoadCancellation
{
    inline thread_local const std::atomic<bool>* endRequest = nullptr;

    // True when the job running this read was told to end: the read gives up as if the file ended.
    inline bool requested() noexcept
    {
        return endRequest != nullptr && endRequest->load (std::memory_order_relaxed);
    }

    class Scope
    {
    public:
        explicit Scope (const std::atomic<bool>& flag) noexcept : previous (endRequest) { endRequest = &flag; }
        ~Scope() { endRequest = previous; }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        const std::atomic<bool>* previous;
    };
}
