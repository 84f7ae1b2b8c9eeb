#include "engine/LoadCancellation.h"
#include "processor/PresetLoadJob.h"

#include <gtest/gtest.h>
#include <atomic>

TEST (PresetLoadJob, StoppingReachesTheReadsOfALoadStillRunning)
{
    // A load runs as a long bank read does: until its job is told to end. A load left alone is
    // never told so; stop() tells the running one, whose reads then give up, and joins it.
    std::atomic<int> loads { 0 };
    std::atomic<bool> endSeenAtStart { true }, endSeenLater { false };
    juce::WaitableEvent secondStarted;
    PresetLoadJob job ([&] (juce::MemoryBlock, const juce::String&) {
        if (++loads == 1)
        {
            endSeenAtStart = LoadCancellation::requested();
            return;
        }
        secondStarted.signal();
        // A bound far above the moment stop() takes to arrive: without the hand-over it runs out.
        for (int i = 0; i < 20000 && ! LoadCancellation::requested(); ++i)
            juce::Thread::sleep (1);
        endSeenLater = LoadCancellation::requested();
    });

    job.request (juce::MemoryBlock (4));
    ASSERT_TRUE (job.waitUntilIdle (10000));
    EXPECT_FALSE (endSeenAtStart.load());

    job.request (juce::MemoryBlock (4));
    ASSERT_TRUE (secondStarted.wait (10000));
    job.stop();
    EXPECT_TRUE (endSeenLater.load());
    EXPECT_FALSE (LoadCancellation::requested()); // the test's own thread is no job
}
