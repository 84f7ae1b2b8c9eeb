#include "processor/VoiceRebuildJob.h"
#include "tests/processor/HeldPastTheEnd.h"

#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <vector>

namespace
{
    constexpr int waitMs = 5000;
}

TEST (VoiceRebuildJob, FailedRebuildIsRetriedUntilItSucceeds)
{
    RankedLock lock { LockRank::preset, "the job's lock", RankedLock::reentrant };
    std::atomic<int> attempts { 0 };
    VoiceRebuildJob job ([&] (int, int) { return ++attempts >= 3; }, lock);

    job.request (0, 4);
    ASSERT_TRUE (job.waitUntilIdle (waitMs));
    EXPECT_EQ (attempts.load(), 3);
    EXPECT_EQ (job.completedRebuilds(), 1);
}

TEST (VoiceRebuildJob, LatestRequestWins)
{
    RankedLock lock { LockRank::preset, "the job's lock", RankedLock::reentrant };
    std::mutex m;
    std::vector<int> counts;
    VoiceRebuildJob job ([&] (int, int count) { std::lock_guard<std::mutex> g (m); counts.push_back (count); return true; }, lock);

    {
        // While the lock is held nothing runs, so these collapse into the last one.
        const RankedLock::ScopedLockType sl (lock);
        for (int count = 1; count <= 10; ++count)
            job.request (0, count);
    }

    ASSERT_TRUE (job.waitUntilIdle (waitMs));
    std::lock_guard<std::mutex> g (m);
    ASSERT_FALSE (counts.empty());
    EXPECT_EQ (counts.back(), 10);
    EXPECT_LE (counts.size(), 2u);
}

TEST (VoiceRebuildJob, CancelledRequestDoesNotRun)
{
    RankedLock lock { LockRank::preset, "the job's lock", RankedLock::reentrant };
    std::atomic<int> runs { 0 };
    VoiceRebuildJob job ([&] (int, int) { ++runs; return true; }, lock);

    {
        const RankedLock::ScopedLockType sl (lock);
        job.request (1, 1);
        job.cancelPending();
    }

    ASSERT_TRUE (job.waitUntilIdle (waitMs));
    EXPECT_EQ (runs.load(), 0);
}

// A rebuild held past the request to end: stopping waits for it, without a limit.
TEST (VoiceRebuildJob, StoppingWaitsForARebuildHeldPastTheEndRequest)
{
    RankedLock lock { LockRank::preset, "the job's lock", RankedLock::reentrant };
    HeldPastTheEnd held;
    auto job = std::make_unique<VoiceRebuildJob> ([&held] (int, int) { held.run(); return true; }, lock);

    job->request (0, 8);
    ASSERT_TRUE (held.started.wait (60000));
    job.reset();

    EXPECT_TRUE (held.endSeen.load());
    EXPECT_TRUE (held.finished.load());
}

TEST (VoiceRebuildJob, RefreshRequestsCollapsePerItemAndCanBeCancelled)
{
    RankedLock lock { LockRank::preset, "the job's lock", RankedLock::reentrant };
    std::mutex m;
    std::vector<int> refreshed;
    VoiceRebuildJob job ([] (int, int) { return true; }, lock,
                         [&] (int item) { std::lock_guard<std::mutex> g (m); refreshed.push_back (item); });

    {
        // While the lock is held nothing runs: each item is refreshed once afterwards.
        const RankedLock::ScopedLockType sl (lock);
        for (int i = 0; i < 5; ++i)
        {
            job.requestRefresh (1);
            job.requestRefresh (0);
        }
    }
    ASSERT_TRUE (job.waitUntilIdle (waitMs));

    {
        const RankedLock::ScopedLockType sl (lock);
        job.requestRefresh (0);
        job.cancelPending();
    }
    ASSERT_TRUE (job.waitUntilIdle (waitMs));

    std::lock_guard<std::mutex> g (m);
    EXPECT_EQ (refreshed, (std::vector<int> { 0, 1 }));
}

// The audio thread may take a request itself; the job never runs one that was taken, and takes
// its own only while holding the exclusive lock, so the two never hold one request each.
TEST (VoiceRebuildJob, RequestTakenElsewhereIsNotRunAgain)
{
    RankedLock lock { LockRank::preset, "the job's lock", RankedLock::reentrant };
    juce::CriticalSection exclusive;
    std::atomic<int> runs { 0 };
    VoiceRebuildJob job ([&] (int, int) { ++runs; return true; }, lock, {}, exclusive);

    int keyMode = -1, voiceCount = -1;
    {
        const juce::ScopedLock sl (exclusive);
        job.request (1, 9);
        juce::Thread::sleep (30); // the job cannot take it meanwhile
        ASSERT_TRUE (job.takeRequest (keyMode, voiceCount));
    }
    EXPECT_EQ (keyMode, 1);
    EXPECT_EQ (voiceCount, 9);
    EXPECT_FALSE (job.takeRequest (keyMode, voiceCount));

    ASSERT_TRUE (job.waitUntilIdle (waitMs));
    EXPECT_EQ (runs.load(), 0);

    job.request (0, 3);
    ASSERT_TRUE (job.waitUntilIdle (waitMs));
    EXPECT_EQ (runs.load(), 1);
}

// The audio thread takes only what the built voices allow; a larger count stays for the job,
// which does its start-up work (building the rest of the voices) before any request and counts
// as busy meanwhile.
TEST (VoiceRebuildJob, ACountBeyondTheBuiltVoicesIsLeftToTheJobAfterItsStartUp)
{
    RankedLock lock { LockRank::preset, "the job's lock", RankedLock::reentrant };
    juce::CriticalSection exclusive;
    juce::WaitableEvent startUpMayEnd;
    std::atomic<bool> startedUp { false };
    std::vector<int> runs;
    std::mutex m;
    VoiceRebuildJob job ([&] (int, int count)
    {
        EXPECT_TRUE (startedUp.load()) << "a request ran before the start-up work ended";
        std::lock_guard<std::mutex> g (m);
        runs.push_back (count);
        return true;
    }, lock, {}, exclusive, [&] { startUpMayEnd.wait (waitMs); startedUp = true; });

    EXPECT_FALSE (job.waitUntilIdle (20)) << "busy with its start-up";

    int keyMode = -1, voiceCount = -1;
    struct Case { int keyMode, voiceCount, built; bool taken; };
    for (auto c : { Case { 0, 50, 8, false }, Case { 0, 8, 8, true }, Case { 1, 99, 2, true }, Case { 1, 5, 1, false } })
    {
        job.request (c.keyMode, c.voiceCount);
        EXPECT_EQ (job.takeRequestWithin (c.built, keyMode, voiceCount), c.taken) << c.voiceCount;
        if (c.taken)
            EXPECT_EQ (voiceCount, c.voiceCount);
    }

    job.request (0, 50);
    EXPECT_FALSE (job.takeRequestWithin (8, keyMode, voiceCount));
    startUpMayEnd.signal();
    ASSERT_TRUE (job.waitUntilIdle (waitMs));
    std::lock_guard<std::mutex> g (m);
    EXPECT_EQ (runs, (std::vector<int> { 50 }));
}
