#pragma once

#include "engine/RankedLock.h"

#include <juce_core/juce_core.h>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The editor's job threads (the oscillators' wave loads). The framework's pool stops its threads
// with a time limit and kills one that is merely late, which can take the host down; this one
// never kills. Going, it tells its threads to end and joins them without a limit. What is still
// queued runs first: each job is short, reaches only the processor (which outlives the editor),
// and one left undone would leave an oscillator's name and table apart.
class WorkerPool
{
public:
    explicit WorkerPool (int numThreads);
    ~WorkerPool();

    // The threads start with the first job.
    void addJob (std::function<void()> job);
    // Jobs queued or running.
    int getNumJobs() const;

private:
    class Worker;
    bool takeJob (std::function<void()>& job);
    void jobDone();

    const int numThreads;
    std::vector<std::unique_ptr<Worker>> workers;
    RankedLock queueLock { LockRank::workerJobs, "the worker pool's queue" };
    std::deque<std::function<void()>> queue;
    int running = 0;

    JUCE_DECLARE_NON_COPYABLE (WorkerPool)
};
