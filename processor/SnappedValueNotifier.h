#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

// Tells the host, from the message thread, the value a parameter was snapped to inside its own
// change callback. The plug-in wrappers ignore notifications made while they deliver a change, and
// the snap may run on the audio thread, which must neither call into the host nor allocate (posting
// a message can allocate), so it only raises a flag; a message-thread timer sends the notification.
class SnappedValueNotifier : private juce::Timer
{
public:
    SnappedValueNotifier() { startTimer (20); }
    ~SnappedValueNotifier() override { stopTimer(); }

    void setParameter (juce::AudioProcessorParameter* p) noexcept { parameter = p; }

    // Any thread, lock- and allocation-free. Several snaps before the timer runs give one
    // notification of the latest value.
    void snapped() noexcept { pending.store (true); }

    // Delivers a pending notification now (message thread).
    void deliverPending() { timerCallback(); }

private:
    void timerCallback() override
    {
        if (pending.exchange (false) && parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->getValue());
    }

    juce::AudioProcessorParameter* parameter = nullptr;
    std::atomic<bool> pending { false };
};
