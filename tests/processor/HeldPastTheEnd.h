#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

// The body of a job that its thread's owner asks to end while it runs: it holds the thread until
// that request and then a second longer, more than the framework's pool waits before it kills a
// thread. Whoever joins without a limit sees it finish.
struct HeldPastTheEnd
{
    void run()
    {
        started.signal();
        for (int i = 0; i < 60000 && ! juce::Thread::currentThreadShouldExit(); ++i)
            juce::Thread::sleep (1);
        endSeen = juce::Thread::currentThreadShouldExit();
        juce::WaitableEvent().wait (1000);
        finished = true;
    }

    juce::WaitableEvent started;
    std::atomic<bool> endSeen { false }, finished { false };
};
