#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

// Tells the host, from the message thread, the value a parameter was snapped to inside its own
// change callback. The plug-in wrappers ignore notifications made while they deliver a change, and
// the snap may run on the audio thread, which must neither call into the host nor allocate (posting
// a message can allocate), so it only records the value; a message-thread timer sends it.
//
// What is sent is the snap of the host's latest value, not whatever the parameter holds when the
// timer runs: a host may hand an earlier notification back after newer automation. JUCE's VST3
// hosting, told from a thread other than its own message thread (as the plug-in's message thread
// is while no editor is open), queues the value for its controller and passes it on at its next
// timer tick or save. A hand-back brings exactly the value last told; while a newer snap is due it
// is undone. (After a whole value the host sent itself it cannot be told from that value sent
// again, and stands.)
class SnappedValueNotifier : private juce::Timer
{
public:
    SnappedValueNotifier() { startTimer (20); }
    ~SnappedValueNotifier() override { stopTimer(); }

    void setParameter (juce::AudioProcessorParameter* p) noexcept { parameter = p; }

    // Any thread, lock- and allocation-free. The parameter has just taken a value from outside;
    // `whole` is the normalised value of its whole number and `snapped` says whether the value had
    // to be snapped to get there. Returns the normalised value the parameter must hold: `whole`, or
    // the snap still due when `whole` is only the last told value handed back. Several snaps before
    // the timer runs give one notification of the latest.
    float settle (float whole, bool snapped) noexcept
    {
        if (snapped)
        {
            due.store (whole);
            return whole;
        }

        const auto pending = due.load();

        if (isNone (pending) || whole == pending)
            return whole;

        if (whole == told.load())
            return pending;

        // The host sent a newer whole value itself: it already knows it, and the older snap is void.
        due.store (none);
        return whole;
    }

    // Delivers a due notification now (message thread).
    void deliverPending() { timerCallback(); }

private:
    static constexpr float none = -1.0f; // no normalised value
    static bool isNone (float v) noexcept { return v < 0.0f; }

    void timerCallback() override
    {
        const auto value = due.exchange (none);

        if (isNone (value) || parameter == nullptr)
            return;

        // Stored before the call, whose own change callback then finds the value already told.
        told.store (value);
        parameter->setValueNotifyingHost (value);
    }

    juce::AudioProcessorParameter* parameter = nullptr;
    std::atomic<float> due { none }, told { none };
};
