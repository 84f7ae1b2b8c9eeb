#pragma once

#include "engine/RankedLock.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <functional>

// Holds the latest voice rebuild request and runs it off the calling thread. A parameter change may
// arrive on any thread and no caller can tell reliably which one it is on; so every request comes
// here. Posting is lock-free and allocation-free. The latest request wins; a rebuild that reports
// failure is retried until it succeeds or a newer request replaces it. The audio thread may take
// a pending request itself (takeRequest) and rebuild at the top of its next block; whichever of
// the two takes a request runs it, exactly once.
//
// The same thread refreshes numbered items for other work too heavy for the audio thread (the
// LFOs' custom wave loads). A refresh request carries no value: the refresh function reads the
// current settings itself, so repeated requests for one item collapse and the latest setting wins.
class VoiceRebuildJob : private juce::Thread
{
public:
    // The rebuild itself: returns false when it could not rebuild (voices did not stop in time).
    using RebuildFunction = std::function<bool (int keyMode, int voiceCount)>;
    // Brings item `item` up to date with the current settings.
    using RefreshFunction = std::function<void (int item)>;
    static constexpr int maxRefreshItems = 32;

    // `lock` is held around taking a request and running it, so a state load that holds it and
    // rebuilds itself can cancel what is pending without a stale request overtaking it.
    VoiceRebuildJob (RebuildFunction rebuild, RankedLock& lock, RefreshFunction refresh = {});
    // When set, a rebuild request is taken and run while this lock is held too (the processor's
    // callback lock, taken at its rank after `lock`), so the job and the audio thread never both
    // hold one request. `startUp` is work the job does first, before it takes any request, under
    // neither lock (the voices the constructor left to it); the job counts as busy meanwhile.
    VoiceRebuildJob (RebuildFunction rebuild, RankedLock& lock, RefreshFunction refresh,
                     const juce::CriticalSection& exclusiveLock, std::function<void()> startUp = {});
    ~VoiceRebuildJob() override;

    void request (int keyMode, int voiceCount) noexcept;
    // Takes the pending rebuild request, if any, for the caller to run; lock-free.
    bool takeRequest (int& keyMode, int& voiceCount) noexcept;
    // The same, but only a request that needs no more than `voicesBuilt` voices (a mono mode needs
    // two); a larger one stays for the job.
    bool takeRequestWithin (int voicesBuilt, int& keyMode, int& voiceCount) noexcept;
    // `item` in [0, maxRefreshItems); ignored when the job has no refresh function.
    void requestRefresh (int item) noexcept;
    // Drops every pending rebuild and refresh.
    void cancelPending() noexcept;

    // Waits up to `milliseconds` for every posted request and refresh to be done; true when idle.
    bool waitUntilIdle (int milliseconds) const;

    // Stops the thread, waiting without a limit for a rebuild in progress to finish.
    void stop();

    int completedRebuilds() const noexcept { return completed.load(); }

private:
    void run() override;

    static constexpr uint64_t noRequest = ~uint64_t { 0 };
    static uint64_t pack (int keyMode, int voiceCount) noexcept;

    void runRefreshes();

    RebuildFunction rebuild;
    std::function<void()> startUp;
    RefreshFunction refresh;
    RankedLock& lock;
    const juce::CriticalSection* exclusive = nullptr;
    std::atomic<uint64_t> pending { noRequest };
    std::atomic<uint32_t> pendingRefreshes { 0 }; // one bit per item
    std::atomic<bool> busy { false };
    std::atomic<int> completed { 0 };
};
