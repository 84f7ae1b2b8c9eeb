#pragma once

#include "engine/dsp/ToneFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <vector>

// A fractional circular delay of up to two seconds with feedback and an optional tone stage on its
// output.
//
// Clearing is constant time and lock-free: clear() (from any thread) only raises a request, which
// the line's own process step takes up before it reads; the line counts the samples written since
// the last clear and reads every older slot as 0, so a two-second line at 192 kHz is emptied
// without touching its buffer and the audio thread never waits for a lock.
class DelayLine
{
public:
    // Sizes the buffer for two seconds of sampleRate (allocates only when the size changes),
    // designs the tone filters when they are on, then clears and updates.
    void prepare();

    // Forgets the line's contents; the write position stays. Takes effect before the next read.
    void clear() noexcept;

    // Takes up a pending clear now (the audio thread does this before it reads the line).
    void applyPendingClear() noexcept
    {
        if (clearRequested.load (std::memory_order_acquire) && clearRequested.exchange (false, std::memory_order_acq_rel))
        {
            writtenSinceClear = 0;
            lastDelayed = 0.0f;
        }
    }

    // Recomputes feedback and the read position from feedbackPercent and timeMs. The time is
    // clamped to 0..the line's length; a non-finite time is refused (the last one stays).
    void update() noexcept;

    // One sample in, one delayed (and tone-shaped) sample out.
    float process (float input) noexcept;

    // Tone of -1..1: 0 leaves 18000 Hz and 20 Hz, 1 closes the low-pass, -1 raises the high-pass.
    void setTone (float x) noexcept;

    // Takes another line's tone design (same rate) instead of designing the same filters again.
    void copyToneFrom (const DelayLine& other) noexcept;

    int getLength() const noexcept { return length; }

    double delaySamples = 0.0;
    float feedback = 0.0f;
    float lastDelayed = 0.0f;
    int readIndex = 0, writeIndex = 0;
    bool externalFeedback = false;
    float externalFeedbackValue = 0.0f;
    double timeMs = 0.0;
    float feedbackPercent = 0.0f;
    double sampleRate = 0.0;
    bool toneFilters = false;
    ToneFilter highPass, lowPass;
    float lastTone = 2.0f;

private:
    float sampleAt (int index) const noexcept;

    std::vector<float> buffer;
    int length = 0;
    int writtenSinceClear = 0;
    std::atomic<bool> clearRequested { false };
    double samplesPerMsRate = 0.0, samplesPerMs = 0.0;
};
