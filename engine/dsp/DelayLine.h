#pragma once

#include "engine/Simd.h"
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
    // A running stage carries its state over (see StateVariableForm); during a fade the incoming
    // stage takes the design.
    void setTone (float x) noexcept;

    // Crossfades the tone stage to x's design over samples steps (see ToneFade).
    void fadeToTone (float x, int samples) noexcept;
    bool fadingTone() const noexcept { return toneFade.active(); }

    // Takes another line's tone design (same rate) instead of designing the same filters again.
    void copyToneFrom (const DelayLine& other) noexcept;

    class Run;

    double delaySamples = 0.0;
    float feedback = 0.0f;
    float lastDelayed = 0.0f;
    int readIndex = 0, writeIndex = 0;
    // On: the owner feeds the line's output back itself (ping-pong); the line writes input + 0.
    bool externalFeedback = false;
    double timeMs = 0.0;
    float feedbackPercent = 0.0f;
    double sampleRate = 0.0;
    bool toneFilters = false;
    ToneFilter highPass, lowPass;
    ToneFade toneFade; // first the low-pass, then the high-pass
    float lastTone = 2.0f;

private:
    friend class Run;
    // The sample in slot index of a line whose next write goes to slot write, written samples
    // after its last clear: slots older than that read as 0. A slot's age is 1 for the newest sample and length for the one about
    // to be overwritten; both indices lie in 0..length-1, so one wrap brings the difference into range.
    static float slot (const float* data, int length, int write, int written, int index) noexcept
    {
        if (written >= length)
            return data[index];
        auto age = write - index - 1;
        if (age < 0)
            age += length;
        return age + 1 <= written ? data[index] : 0.0f;
    }
    float sampleAt (int index) const noexcept { return slot (buffer.data(), length, writeIndex, writtenSinceClear, index); }
    int readPosition (int write, double delay) const noexcept
    {
        const auto read = write - (int) delay;
        return read < 0 ? read + length : read;
    }
    void refreshRate() noexcept;

    std::vector<float> buffer;
    int length = 0;
    int writtenSinceClear = 0;
    std::atomic<bool> clearRequested { false };
    double samplesPerMsRate = 0.0, samplesPerMs = 0.0;
};

// A block of steps of one line with its moving state in locals, so that the block paths' loops
// keep it in registers (stores into the buffer could otherwise alias the line's float fields).
// Each step does what update (for a new time) and process do, before the tone stage. Only for a
// line in order (Run::fits): any clear requested is taken up once, at the block's start.
class DelayLine::Run
{
public:
    // A non-empty line whose indices lie in range and whose read position is where its delay
    // puts it (as update and process leave it).
    static bool fits (const DelayLine& line) noexcept
    {
        return line.length >= 1 && line.buffer.size() == (size_t) line.length
            && (unsigned) line.writeIndex < (unsigned) line.length
            && line.delaySamples >= 0.0 && line.delaySamples <= (double) line.length
            && line.readIndex == line.readPosition (line.writeIndex, line.delaySamples);
    }

    explicit Run (DelayLine& l) noexcept
        : line (l), data (l.buffer.data()), length (l.length), write (l.writeIndex), written (l.writtenSinceClear),
          feedback (l.feedback), lastDelayed (l.lastDelayed)
    {
        l.refreshRate();
        setDelay (l.delaySamples);
        timeMs = l.timeMs;
    }

    void setDelay (double samples) noexcept
    {
        delay = samples;
        fraction = (float) (delay - (double) (long long) delay); // delay is 0..length
    }

    // The time in ms as update takes it (a non-finite time keeps the last delay).
    void setTime (double ms) noexcept
    {
        timeMs = ms;
        if (std::isfinite (ms))
            setDelay (juce::jlimit (0.0, (double) length, line.samplesPerMs * ms));
    }

    // The delays and their fractions that setTime gives for count finite times, two at a time.
    void delaysFor (const float* ms, double* delays, float* fractions, int count) const noexcept
    {
        const double perMs = line.samplesPerMs, longest = (double) length;
        const auto delayOf = [perMs, longest] (float time) { return juce::jlimit (0.0, longest, perMs * (double) time); };
        int t = 0;
        const auto top = simd::broadcast<simd::Double2> (longest);
        for (; t + 2 <= count; t += 2)
        {
            // jlimit: 0 below 0, longest above it (a finite time gives no NaN).
            auto d = perMs * simd::toDouble2 (simd::loadTwo (ms + t));
            d = simd::select (top < d, top, d);
            d = simd::select (d < 0.0, simd::Double2 {}, d);
            simd::store (delays + t, d);
            // As setDelay: d lies in 0..length, so its whole part fits an int.
            simd::storeTwo (fractions + t, simd::toFloat4 (d - simd::wholePart (d)));
        }
        for (; t < count; ++t)
        {
            delays[t] = delayOf (ms[t]);
            fractions[t] = (float) (delays[t] - (double) (long long) delays[t]);
        }
    }

    // What setTime does for a finite time ms whose delay and fraction delaysFor gave.
    void setTime (double ms, double samples, float samplesFraction) noexcept
    {
        timeMs = ms;
        delay = samples;
        fraction = samplesFraction;
    }

    // One step; the written sample is input plus the delayed one times the feedback, or plus 0
    // for an external feedback.
    float step (float input, bool external = false) noexcept
    {
        const int read = line.readPosition (write, delay);
        const float d0 = (read == write && delay < 1.0) ? input : sample (read);
        const float d1 = sample (read == 0 ? length - 1 : read - 1);
        const float g = (1.0f - fraction) * d0 + fraction * d1;

        data[write] = input + (external ? 0.0f : g * feedback);
        written = written < length ? written + 1 : length;
        write = write + 1 == length ? 0 : write + 1;
        lastDelayed = g;
        return g;
    }

    float getLastDelayed() const noexcept { return lastDelayed; }

    // Writes the moving state back; a run that set times also leaves the last time and delay.
    void commit (bool timed) noexcept
    {
        line.writeIndex = write;
        line.writtenSinceClear = written;
        line.lastDelayed = lastDelayed;
        if (timed)
        {
            line.timeMs = timeMs;
            line.delaySamples = delay;
        }
        line.readIndex = line.readPosition (write, line.delaySamples);
    }

private:
    float sample (int index) const noexcept { return DelayLine::slot (data, length, write, written, index); }

    DelayLine& line;
    float* data;
    int length, write, written;
    double delay = 0.0, timeMs = 0.0;
    float fraction = 0.0f, feedback, lastDelayed;
};
