// The lock order checker: which takes it reports, in every build (the checker is there even where
// the locks do not call it), and that the locks call it where the build checks.
#include "engine/RankedLock.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string> rankBreachesSeen;

    void recordRankBreach (const char* message) { rankBreachesSeen.emplace_back (message); }

    // Records the breaches this thread's takes report instead of aborting.
    struct RankBreachRecorder
    {
        RankBreachRecorder() : previous (RankedLock::setBreachHandler (recordRankBreach)) { rankBreachesSeen.clear(); }
        ~RankBreachRecorder() { RankedLock::setBreachHandler (previous); }
        RankedLock::BreachHandler previous;
    };

    struct RankStep
    {
        char op;       // '+' takes, '-' releases
        int lock;      // which of the fake locks
        int rank;
        bool reentrant;
    };

    const char* const rankLockNames[] = { "lock A", "lock B", "lock C" };
}

TEST (RankedLock, TheCheckerReportsEveryTakeAgainstTheOrder)
{
    struct Case
    {
        const char* what;
        std::vector<RankStep> steps;
        const char* breach; // nullptr: none; otherwise a part of the message
    };

    const Case cases[] {
        { "down the order", { { '+', 0, 1, false }, { '+', 1, 2, false }, { '+', 2, 3, false } }, nullptr },
        { "up the order", { { '+', 1, 2, false }, { '+', 0, 1, false } }, "lock A (rank 1) is taken while lock B (rank 2) is held" },
        { "up past a lock in between", { { '+', 0, 2, false }, { '+', 1, 3, false }, { '+', 2, 1, false } }, "lock C (rank 1) is taken while lock A (rank 2) is held" },
        { "two locks of one rank", { { '+', 0, 2, true }, { '+', 1, 2, true } }, "lock B (rank 2) is taken while lock A (rank 2) is held" },
        { "a reentrant lock again, under a lower one", { { '+', 0, 1, true }, { '+', 1, 2, false }, { '+', 0, 1, true } }, nullptr },
        { "a lock that is not reentrant again", { { '+', 0, 1, false }, { '+', 0, 1, false } }, "lock A (rank 1) is taken again" },
        { "up the order once the lower lock is given back", { { '+', 1, 2, false }, { '-', 1, 2, false }, { '+', 0, 1, false } }, nullptr },
        { "scopes ended out of order", { { '+', 0, 1, false }, { '+', 1, 2, false }, { '-', 0, 1, false }, { '+', 2, 1, false } }, "lock C (rank 1) is taken while lock B (rank 2) is held" },
    };

    int fakeLocks[3] {};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const RankBreachRecorder recorder;
        std::vector<int> held;

        for (const auto& step : c.steps)
        {
            const void* lock = &fakeLocks[step.lock];
            if (step.op == '+')
            {
                RankedLock::willTake (lock, step.rank, step.reentrant, rankLockNames[step.lock]);
                RankedLock::taken (lock, step.rank, rankLockNames[step.lock]);
                held.push_back (step.lock);
            }
            else
            {
                RankedLock::released (lock);
                held.erase (std::find (held.begin(), held.end(), step.lock));
            }
        }

        for (auto it = held.rbegin(); it != held.rend(); ++it)
            RankedLock::released (&fakeLocks[*it]);

        if (c.breach == nullptr)
        {
            EXPECT_TRUE (rankBreachesSeen.empty()) << rankBreachesSeen.front();
        }
        else
        {
            ASSERT_EQ (rankBreachesSeen.size(), 1u);
            EXPECT_NE (rankBreachesSeen[0].find (c.breach), std::string::npos) << rankBreachesSeen[0];
        }
    }
}

// The locks themselves, and the framework's locks taken or held through them, report an inversion
// at the take, with no second thread involved.
TEST (RankedLock, ChecksTakesWhereTheBuildChecks)
{
    if (! RankedLock::checksOrder())
        GTEST_SKIP() << "this build's locks do not check the order";

    RankedLock outer { LockRank::preset, "outer", RankedLock::reentrant };
    RankedLock inner { LockRank::layer, "inner" };
    // Taken only against the order, so that the inversion is this checker's find alone (a
    // sanitizer that watches lock pairs would see a cycle with `outer`).
    RankedLock late { LockRank::preset, "late" };
    juce::CriticalSection framework;
    const RankBreachRecorder recorder;

    {
        const RankedLock::ScopedLockType a (outer);
        const RankedLock::ScopedLockType b (inner);
        const RankedLock::ScopedLockType again (outer);
        const RankedLock::ScopedFrameworkLock c (framework, LockRank::callback, "framework");
    }
    EXPECT_TRUE (rankBreachesSeen.empty());

    {
        const RankedLock::ScopedLockType b (inner);
        const RankedLock::ScopedLockType a (late);
    }
    const auto rankOf = [] (LockRank r) { return std::to_string ((int) r); };
    ASSERT_EQ (rankBreachesSeen.size(), 1u);
    EXPECT_EQ (rankBreachesSeen[0], "late (rank " + rankOf (LockRank::preset) + ") is taken while inner (rank " + rankOf (LockRank::layer) + ") is held");

    {
        const auto host = RankedLock::ScopedFrameworkLock::alreadyHeld (framework, LockRank::callback, "framework");
        const RankedLock::ScopedLockType b (inner);
        EXPECT_TRUE (inner.tryEnter()) << "a try never waits, and is not checked";
        inner.exit();
    }
    ASSERT_EQ (rankBreachesSeen.size(), 2u);
    EXPECT_EQ (rankBreachesSeen[1], "inner (rank " + rankOf (LockRank::layer) + ") is taken while framework (rank " + rankOf (LockRank::callback) + ") is held");

    // Everything was given back: the order starts afresh.
    {
        const RankedLock::ScopedLockType a (outer);
        const RankedLock::ScopedLockType b (inner);
    }
    EXPECT_EQ (rankBreachesSeen.size(), 2u);
}

// Without a handler of its own, a breach ends the process with the message.
TEST (RankedLockDeathTest, ABreachAbortsWithItsMessage)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe"); // the process has threads of its own
    int first = 0, second = 0;
    EXPECT_DEATH ({
        RankedLock::taken (&second, 5, "the second");
        RankedLock::willTake (&first, 3, false, "the first");
    }, "Lock order: the first \\(rank 3\\) is taken while the second \\(rank 5\\) is held");
}
