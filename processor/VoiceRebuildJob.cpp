#include "processor/VoiceRebuildJob.h"

#include <optional>

namespace
{
    // The job polls instead of being signalled, because signalling takes a lock and requests may
    // come from the audio thread.
    constexpr int pollMilliseconds = 10;
    constexpr int retryMilliseconds = 50;
}

VoiceRebuildJob::VoiceRebuildJob (RebuildFunction rebuildToUse, RankedLock& lockToUse, RefreshFunction refreshToUse)
    : juce::Thread ("Voice rebuild and wave loads"), rebuild (std::move (rebuildToUse)), refresh (std::move (refreshToUse)), lock (lockToUse)
{
    startThread();
}

VoiceRebuildJob::VoiceRebuildJob (RebuildFunction rebuildToUse, RankedLock& lockToUse, RefreshFunction refreshToUse,
                                  const juce::CriticalSection& exclusiveLock, std::function<void()> startUpWork)
    : juce::Thread ("Voice rebuild and wave loads"), rebuild (std::move (rebuildToUse)), startUp (std::move (startUpWork)),
      refresh (std::move (refreshToUse)), lock (lockToUse), exclusive (&exclusiveLock)
{
    busy = startUp != nullptr;
    startThread();
}

VoiceRebuildJob::~VoiceRebuildJob()
{
    stop();
}

uint64_t VoiceRebuildJob::pack (int keyMode, int voiceCount) noexcept
{
    return ((uint64_t) (uint32_t) keyMode << 32) | (uint32_t) voiceCount;
}

void VoiceRebuildJob::request (int keyMode, int voiceCount) noexcept
{
    pending.store (pack (keyMode, voiceCount));
}

bool VoiceRebuildJob::takeRequest (int& keyMode, int& voiceCount) noexcept
{
    // Asked at every block: a plain read first keeps the usual case free of writes.
    if (pending.load() == noRequest)
        return false;

    const auto job = pending.exchange (noRequest);
    if (job == noRequest)
        return false;

    keyMode = (int) (uint32_t) (job >> 32);
    voiceCount = (int) (uint32_t) (job & 0xffffffffu);
    return true;
}

bool VoiceRebuildJob::takeRequestWithin (int voicesBuilt, int& keyMode, int& voiceCount) noexcept
{
    auto job = pending.load();
    if (job == noRequest)
        return false;

    const int mode = (int) (uint32_t) (job >> 32);
    const int count = (int) (uint32_t) (job & 0xffffffffu);
    if ((mode != 0 ? 2 : count) > voicesBuilt)
        return false;

    // A newer request that arrived meanwhile stays for the next taker.
    if (! pending.compare_exchange_strong (job, noRequest))
        return false;

    keyMode = mode;
    voiceCount = count;
    return true;
}

void VoiceRebuildJob::requestRefresh (int item) noexcept
{
    if (refresh && juce::isPositiveAndBelow (item, maxRefreshItems))
        pendingRefreshes.fetch_or (uint32_t { 1 } << item);
}

void VoiceRebuildJob::cancelPending() noexcept
{
    pending.store (noRequest);
    pendingRefreshes.store (0);
}

bool VoiceRebuildJob::waitUntilIdle (int milliseconds) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);

    while (pending.load() != noRequest || pendingRefreshes.load() != 0 || busy.load())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

void VoiceRebuildJob::stop()
{
    // Never killed, whatever it is doing: a rebuild and an LFO wave load take milliseconds, the
    // refreshes end between items and the start-up work at the end flag, so the join is short.
    stopThread (-1);
}

void VoiceRebuildJob::run()
{
    if (startUp != nullptr)
    {
        startUp();
        busy = false;
    }

    bool retrying = false;

    while (! threadShouldExit())
    {
        wait (retrying ? retryMilliseconds : pollMilliseconds);
        retrying = false;

        if (pending.load() == noRequest && pendingRefreshes.load() == 0)
            continue;

        const RankedLock::ScopedLockType sl (lock);
        busy = true;

        // Refreshes are quick; a rebuild may wait seconds for voices, so they go first.
        runRefreshes();

        if (pending.load() != noRequest && ! threadShouldExit())
        {
            std::optional<RankedLock::ScopedFrameworkLock> exclusiveScope;
            if (exclusive != nullptr)
                exclusiveScope.emplace (*exclusive, LockRank::callback, "the callback lock");

            int keyMode = 0, voiceCount = 0;

            if (takeRequest (keyMode, voiceCount))
            {
                if (rebuild (keyMode, voiceCount))
                {
                    ++completed;
                }
                else
                {
                    // Keep it unless a newer request has arrived meanwhile.
                    auto expected = noRequest;
                    pending.compare_exchange_strong (expected, pack (keyMode, voiceCount));
                    retrying = true;
                }
            }
        }

        busy = false;
    }
}

void VoiceRebuildJob::runRefreshes()
{
    auto items = pendingRefreshes.exchange (0);

    for (int item = 0; items != 0 && ! threadShouldExit(); ++item, items >>= 1)
        if ((items & 1u) != 0)
            refresh (item);
}
