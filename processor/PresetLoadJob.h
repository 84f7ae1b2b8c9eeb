#pragma once

#include "engine/RankedLock.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <optional>

// Runs preset loads off the message thread, one at a time, on one thread that the processor owns.
// A load asked while another is waiting replaces it, so of two loads asked close together the later
// one ends loaded; a load already running finishes first. Stopping waits for a running load.
class PresetLoadJob : private juce::Thread
{
public:
    // Loads the chunk, then names the preset `name` when that is not empty (as the editor chose it).
    using LoadFunction = std::function<void (juce::MemoryBlock chunk, const juce::String& name)>;

    explicit PresetLoadJob (LoadFunction load);
    ~PresetLoadJob() override;

    void request (juce::MemoryBlock chunk, const juce::String& name = {});
    // The same with the chunk made on the load thread (a file read there stalls no other thread).
    using ChunkSource = std::function<juce::MemoryBlock()>;
    void request (ChunkSource source, const juce::String& name = {});
    // Waits up to `milliseconds` for every asked load to be done; true when none is left.
    bool waitUntilIdle (int milliseconds) const;
    // Drops a waiting load and stops the thread, waiting for a running load to finish; a sample
    // bank that load is reading is given up, so the wait is short.
    void stop();

    int completedLoads() const noexcept { return completed.load(); }

private:
    void run() override;

    LoadFunction load;
    RankedLock pendingLock { LockRank::presetLoadRequest, "the preset load's request lock" };
    struct Request
    {
        ChunkSource source;
        juce::String name;
    };
    std::optional<Request> pending;
    juce::WaitableEvent wake;
    std::atomic<bool> busy { false };
    std::atomic<bool> ending { false };
    std::atomic<int> completed { 0 };
};
