#pragma once

#include <atomic>
#include <thread>

// Two copies of some data, one live for the audio thread and one spare for a loader. A loader
// fills the spare and publishes it with one atomic store, so readers never see half-built data
// and never wait or allocate. Readers register on the copy they use; before a loader writes into
// a copy it waits (on its own thread) until no reader is left on it.
//
// Writers must be serialised by the caller (the owning layer's or instrument's lock).
template <typename Data>
class DoubleBuffered
{
public:
    class ReadScope
    {
    public:
        explicit ReadScope (const DoubleBuffered& o) noexcept : owner (o)
        {
            for (;;)
            {
                slot = owner.live.load();
                owner.readers[slot].fetch_add (1);
                if (owner.live.load() == slot)
                    break;
                // A loader published in between: step off the retired copy and retry.
                owner.readers[slot].fetch_sub (1);
            }
        }
        ~ReadScope() { owner.readers[slot].fetch_sub (1); }
        const Data& operator*() const noexcept { return owner.slots[slot]; }
        const Data* operator->() const noexcept { return &owner.slots[slot]; }
        ReadScope (const ReadScope&) = delete;
        ReadScope& operator= (const ReadScope&) = delete;

    private:
        const DoubleBuffered& owner;
        int slot = 0;
    };

    // The spare copy, once no reader is left on it. Loader thread only.
    Data& beginWrite() noexcept
    {
        const int spare = 1 - live.load();
        waitForNoReaders (spare);
        return slots[spare];
    }

    // Makes the spare copy live and returns the retired one after its readers have left, so the
    // loader can release what it holds.
    Data& publish() noexcept
    {
        const int retired = live.load();
        live.store (1 - retired);
        waitForNoReaders (retired);
        return slots[retired];
    }

    // For the loader's own thread (it is the only writer, so the live copy cannot change).
    const Data& liveForWriter() const noexcept { return slots[live.load()]; }

private:
    void waitForNoReaders (int slot) const noexcept
    {
        while (readers[slot].load() != 0)
            std::this_thread::yield();
    }

    Data slots[2] {};
    std::atomic<int> live { 0 };
    mutable std::atomic<int> readers[2] { { 0 }, { 0 } };
};
