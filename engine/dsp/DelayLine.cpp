/*
 * Implements the delay line's setup and per-sample path: prepare sizes the buffer and resets the
 * line, update turns time and feedback into a delay in samples and a read index, and process reads
 * an interpolated delayed sample, writes input plus feedback and runs the tone stage. The tone
 * methods design, copy or crossfade its low-pass and high-pass.
 */
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/EffectMath.h"

#include <cmath>

void DelayLine::prepare()
{
    // Never while the line is processed: preparation runs with the audio stopped.
    length = sampleRate > 0.0 ? (int) (2.0 * sampleRate) : 0;
    if ((int) buffer.size() != length)
        buffer.assign ((size_t) length, 0.0f);
    writeIndex = EffectMath::wrap (writeIndex, length);

    if (toneFilters && sampleRate > 0.0)
    {
        highPass.designHighPass (sampleRate, 20.0);
        lowPass.designLowPass (sampleRate, EffectMath::designFrequency (18000.0, sampleRate));
        // The tone setting is designed anew at the new rate by the next setTone.
        lastTone = 2.0f;
        toneFade.cancel();
    }

    clearRequested = false;
    writtenSinceClear = 0;
    readIndex = 0;
    lastDelayed = 0.0f;
    update();
}

void DelayLine::clear() noexcept
{
    clearRequested.store (true, std::memory_order_release);
}

void DelayLine::update() noexcept
{
    feedback = feedbackPercent / 100.0f;

    refreshRate();

    if (std::isfinite (timeMs))
        delaySamples = juce::jlimit (0.0, (double) length, samplesPerMs * timeMs);

    const auto read = readPosition (writeIndex, delaySamples);
    readIndex = (unsigned) read < (unsigned) length ? read : EffectMath::wrap (read, length);
}

void DelayLine::refreshRate() noexcept
{
    // samplesPerMs is redone only when the rate differs from the one it was computed for.
    if (sampleRate != samplesPerMsRate)
    {
        samplesPerMsRate = sampleRate;
        samplesPerMs = sampleRate / 1000.0;
    }
}

float DelayLine::process (float input) noexcept
{
    applyPendingClear();

    float g;
    {
        const auto delay = delaySamples;

        if (length < 1)
        {
            g = delay < 1.0 ? input : 0.0f;
        }
        else
        {
            // Fields may have been written from another thread: every index is bounded here.
            if ((unsigned) writeIndex >= (unsigned) length)
                writeIndex = EffectMath::wrap (writeIndex, length);
            const auto read = (unsigned) readIndex < (unsigned) length ? readIndex : EffectMath::wrap (readIndex, length);
            // A delay below one sample reads the slot about to be written, which still holds an
            // old sample, so the current input stands in for it.
            const float d0 = (read == writeIndex && delay < 1.0) ? input : sampleAt (read);
            const float d1 = sampleAt (read == 0 ? length - 1 : read - 1);
            const auto f = (float) (delay - (double) (long long) delay); // delay is 0..length
            // Linear interpolation: a delay of 2.25 gives f = 0.25, so 0.75 of the sample two back
            // plus 0.25 of the one three back.
            g = (1.0f - f) * d0 + f * d1;

            buffer[(size_t) writeIndex] = input + (externalFeedback ? 0.0f : g * feedback);
            writtenSinceClear = juce::jmin (writtenSinceClear + 1, length);
            writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
            readIndex = read + 1 == length ? 0 : read + 1;
        }
        // Kept before the tone stage, as the ping-pong routing reads it.
        lastDelayed = g;
    }

    if (toneFilters)
        g = toneFade.active() ? toneFade.process (lowPass, highPass, g)
                              : highPass.processSingleSampleRaw (lowPass.processSingleSampleRaw (g));

    return g;
}

void DelayLine::setTone (float x) noexcept
{
    // x = 0.5 gives a low-pass at 4515 Hz and a high-pass at 20 Hz; x = -0.5 gives 18000 Hz and
    // 4515 Hz.
    if (x == lastTone || sampleRate <= 0.0)
        return;

    const auto cutoffs = EffectMath::dampingCutoffs (x);
    const bool fading = toneFade.active();
    (fading ? toneFade.first : lowPass).designLowPass (sampleRate, EffectMath::designFrequency (cutoffs.low, sampleRate));
    (fading ? toneFade.second : highPass).designHighPass (sampleRate, EffectMath::designFrequency (cutoffs.high, sampleRate));
    lastTone = x;
}

void DelayLine::fadeToTone (float x, int samples) noexcept
{
    if (sampleRate <= 0.0)
        return;
    toneFade.begin (samples);
    // Resetting lastTone makes setTone design even when x equals the current tone, so the incoming
    // stage is always filled.
    lastTone = 2.0f;
    setTone (x);
}

void DelayLine::copyToneFrom (const DelayLine& other) noexcept
{
    // The stage being designed: the incoming one during a fade.
    const bool fading = toneFade.active(), otherFading = other.toneFade.active();
    (fading ? toneFade.first : lowPass).copyCoefficientsFrom (otherFading ? other.toneFade.first : other.lowPass);
    (fading ? toneFade.second : highPass).copyCoefficientsFrom (otherFading ? other.toneFade.second : other.highPass);
    lastTone = other.lastTone;
}
