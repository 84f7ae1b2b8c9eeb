/*
 * Keeps, per thread, a fixed list of the ranked locks it holds, and checks each take against that
 * list. willTake runs before a blocking enter; taken adds an entry after the enter, and released
 * removes one before the exit. A breach goes to the installed handler, or else is printed and
 * aborts. Without ORV_LOCK_RANKS the lock methods only forward to the critical section.
 */
#include "engine/RankedLock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
    // The locks one thread holds, in the order it took them (a reentry counts again). Fixed
    // storage: the bookkeeping never allocates, on the audio thread or anywhere.
    struct RankedHeldLock
    {
        const void* lock;
        int rank;
        const char* name;
    };

    constexpr int maxRankedHeldLocks = 32;

    struct RankedHeldLocks
    {
        RankedHeldLock entries[maxRankedHeldLocks];
        int count;
    };

    thread_local RankedHeldLocks rankedHeldLocks {};

    void printRankBreachAndAbort (const char* message)
    {
        std::fprintf (stderr, "Lock order: %s\n", message);
        std::fflush (stderr);
        std::abort();
    }

    std::atomic<RankedLock::BreachHandler> rankBreachHandler { nullptr };

    void reportRankBreach (const char* message) noexcept
    {
        // Loaded once per report, so a handler swapped meanwhile is used whole or not at all.
        const auto handler = rankBreachHandler.load();
        (handler != nullptr ? handler : printRankBreachAndAbort) (message);
    }
}

void RankedLock::willTake (const void* lock, int rank, bool reentrant, const char* name) noexcept
{
    const auto& held = rankedHeldLocks;

    // A separate first pass: without it, the lock's own entry, whose rank equals rank, would be
    // reported by the loop below.
    for (int i = 0; i < held.count; ++i)
    {
        const auto& h = held.entries[i];

        // A lock this thread holds already never blocks it again.
        if (h.lock == lock && reentrant)
            return;
    }

    for (int i = 0; i < held.count; ++i)
    {
        const auto& h = held.entries[i];

        // Uses >= rather than >, so two different locks of the same rank may not nest either.
        if (h.rank >= rank)
        {
            char message[256];
            if (h.lock == lock)
                std::snprintf (message, sizeof message, "%s (rank %d) is taken again by the thread that holds it", name, rank);
            else
                std::snprintf (message, sizeof message, "%s (rank %d) is taken while %s (rank %d) is held", name, rank, h.name, h.rank);
            reportRankBreach (message);
            // Only the first breach found is reported, and if the handler returns, the take goes
            // ahead.
            return;
        }
    }
}

void RankedLock::taken (const void* lock, int rank, const char* name) noexcept
{
    auto& held = rankedHeldLocks;

    // At 32 entries the take is reported but not recorded.
    if (held.count == maxRankedHeldLocks)
    {
        reportRankBreach ("a thread holds more locks than the checker keeps");
        return;
    }

    held.entries[held.count++] = { lock, rank, name };
}

void RankedLock::released (const void* lock) noexcept
{
    // Usually the last one taken; scopes may also end out of order.
    auto& held = rankedHeldLocks;

    // Searched from the newest entry, so a reentered lock's latest take is removed first, and
    // later entries shift down to keep take order.
    for (int i = held.count; --i >= 0;)
    {
        if (held.entries[i].lock == lock)
        {
            for (int j = i + 1; j < held.count; ++j)
                held.entries[j - 1] = held.entries[j];
            --held.count;
            return;
        }
    }
}

void RankedLock::enter() const noexcept
{
   #if ORV_LOCK_RANKS
    willTake (this, rank, canReenter, name);
    section.enter();
    taken (this, rank, name);
   #else
    section.enter();
   #endif
}

bool RankedLock::tryEnter() const noexcept
{
    if (! section.tryEnter())
        return false;
   #if ORV_LOCK_RANKS
    // Listed so that locks taken under it are checked against its rank.
    taken (this, rank, name);
   #endif
    return true;
}

void RankedLock::exit() const noexcept
{
   #if ORV_LOCK_RANKS
    released (this);
   #endif
    section.exit();
}

RankedLock::ScopedFrameworkLock::ScopedFrameworkLock (const juce::CriticalSection& lockToUse, LockRank rankToUse,
                                                      const char* nameToUse, bool take) noexcept
    : lock (lockToUse), takes (take)
{
   #if ORV_LOCK_RANKS
    willTake (&lock, (int) rankToUse, true, nameToUse);
   #else
    juce::ignoreUnused (rankToUse, nameToUse);
   #endif
    if (takes)
        lock.enter();
   #if ORV_LOCK_RANKS
    // Recorded even when nothing was taken, so the locks taken inside an alreadyHeld scope are
    // checked against its rank.
    taken (&lock, (int) rankToUse, nameToUse);
   #endif
}

RankedLock::ScopedFrameworkLock::~ScopedFrameworkLock()
{
   #if ORV_LOCK_RANKS
    released (&lock);
   #endif
    if (takes)
        lock.exit();
}

bool RankedLock::checksOrder() noexcept
{
   #if ORV_LOCK_RANKS
    return true;
   #else
    return false;
   #endif
}

RankedLock::BreachHandler RankedLock::setBreachHandler (BreachHandler handler) noexcept
{
    // exchange hands each concurrent setter the handler it actually replaced.
    return rankBreachHandler.exchange (handler);
}
