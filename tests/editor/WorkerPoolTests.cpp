// The editor's job threads: jobs run, are counted while queued or running, and the pool's end
// waits for them without a limit instead of killing a late one.
#include "editor/WorkerPool.h"
#include "tests/processor/HeldPastTheEnd.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>

TEST (WorkerPool, RunsJobsAndCountsThemUntilDone)
{
    WorkerPool pool (4);
    EXPECT_EQ (pool.getNumJobs(), 0);

    juce::WaitableEvent release { true };
    std::atomic<int> done { 0 };
    for (int i = 0; i < 10; ++i)
        pool.addJob ([&] { release.wait (60000); ++done; });

    EXPECT_EQ (pool.getNumJobs(), 10);
    release.signal();
    for (int i = 0; i < 60000 && pool.getNumJobs() > 0; ++i)
        juce::Thread::sleep (1);

    EXPECT_EQ (pool.getNumJobs(), 0);
    EXPECT_EQ (done.load(), 10);
}

// A job held past the pool's end request, and a job queued behind it: the end waits for the
// first and runs the second.
TEST (WorkerPool, EndingWaitsForARunningJobAndRunsWhatIsQueued)
{
    auto pool = std::make_unique<WorkerPool> (1);
    HeldPastTheEnd held;
    std::atomic<bool> queuedRan { false };

    pool->addJob ([&held] { held.run(); });
    pool->addJob ([&] { queuedRan = true; });

    ASSERT_TRUE (held.started.wait (60000));
    EXPECT_EQ (pool->getNumJobs(), 2);
    pool.reset();

    EXPECT_TRUE (held.endSeen.load());
    EXPECT_TRUE (held.finished.load());
    EXPECT_TRUE (queuedRan.load());
}
