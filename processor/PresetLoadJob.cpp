/*
 * Runs preset loads on one worker thread fed by a single request slot guarded by pendingLock.
 * request fills the slot, sets busy and wakes the thread, which takes the slot and runs the load
 * outside the lock. busy is cleared only when the thread finds the slot empty, and waitUntilIdle
 * polls it. stop empties the slot, raises ending, then joins the thread.
 */
#include "processor/PresetLoadJob.h"

#include "engine/LoadCancellation.h"

#include <memory>

PresetLoadJob::PresetLoadJob (LoadFunction f)
    : juce::Thread ("Preset load"), load (std::move (f))
{
}

PresetLoadJob::~PresetLoadJob()
{
    stop();
}

void PresetLoadJob::request (juce::MemoryBlock chunk, const juce::String& name)
{
    // std::function needs a copyable callable, so the chunk sits in a shared holder and is moved
    // out the one time the source is called.
    request ([held = std::make_shared<juce::MemoryBlock> (std::move (chunk))] { return std::move (*held); }, name);
}

void PresetLoadJob::request (ChunkSource source, const juce::String& name)
{
    {
        const RankedLock::ScopedLockType sl (pendingLock);
        pending = Request { std::move (source), name };
        // Set under the lock that run clears it under, so a request can never be lost between run
        // finding the slot empty and run clearing busy.
        busy = true;
    }

    if (! isThreadRunning())
        startThread();
    // The event keeps a signal given before the thread waits, so the thread checks the slot again
    // rather than sleeping past it.
    wake.signal();
}

bool PresetLoadJob::waitUntilIdle (int milliseconds) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (busy.load())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

void PresetLoadJob::stop()
{
    {
        const RankedLock::ScopedLockType sl (pendingLock);
        pending.reset();
    }
    ending = true;
    signalThreadShouldExit();
    wake.signal();
    stopThread (-1);
    // Cleared here because an exiting thread may never reach the branch that clears it.
    busy = false;
}

void PresetLoadJob::run()
{
    // Binds `ending` to the loads run on this thread, so stop can cut a running load short.
    const LoadCancellation::Scope cancellable (ending);
    while (! threadShouldExit())
    {
        std::optional<Request> next;
        {
            const RankedLock::ScopedLockType sl (pendingLock);
            // Swapping leaves the slot empty for the next request while the taken one runs outside
            // the lock.
            next.swap (pending);
            if (! next.has_value())
                busy = false;
        }

        if (! next.has_value())
        {
            wake.wait (-1);
            continue;
        }

        load (next->source(), next->name);
        ++completed;
    }
}
