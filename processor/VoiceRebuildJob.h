#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <functional>

// Runs voice rebuilds off the calling thread. A parameter change may arrive on the audio thread,
// where a rebuild (which waits for the voices to fall silent) must never run, and no caller can
// tell reliably which thread it is on; so every request comes here. Posting is lock-free and
// allocation-free. The latest request wins; a rebuild that reports failure is retried until it
// succeeds or a newer request replaces it.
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
    VoiceRebuildJob (RebuildFunction rebuild, juce::CriticalSection& lock, RefreshFunction refresh = {});
    ~VoiceRebuildJob() override;

    void request (int keyMode, int voiceCount) noexcept;
    // `item` in [0, maxRefreshItems); ignored when the job has no refresh function.
    void requestRefresh (int item) noexcept;
    // Drops every pending rebuild and refresh.
    void cancelPending() noexcept;

    // Waits up to `milliseconds` for every posted request and refresh to be done; true when idle.
    bool waitUntilIdle (int milliseconds) const;

    // Stops the thread, waiting for a rebuild in progress to finish.
    void stop();

    int completedRebuilds() const noexcept { return completed.load(); }

private:
    void run() override;

    static constexpr uint64_t noRequest = ~uint64_t { 0 };
    static uint64_t pack (int keyMode, int voiceCount) noexcept;

    void runRefreshes();

    RebuildFunction rebuild;
    RefreshFunction refresh;
    juce::CriticalSection& lock;
    std::atomic<uint64_t> pending { noRequest };
    std::atomic<uint32_t> pendingRefreshes { 0 }; // one bit per item
    std::atomic<bool> busy { false };
    std::atomic<int> completed { 0 };
};
