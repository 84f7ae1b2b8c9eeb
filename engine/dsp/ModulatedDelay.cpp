/*
 * Sweeps a delay line's time with a unipolar sine LFO over a range set by the mode. Samples go
 * either one at a time through stepAt, or in runs of at most maxRun: processPair reads both
 * halves' LFO values for a run, then sweep works out all the run's times and delays before
 * stepping the line through a DelayLine::Run and writing the tone filters back. reset sets up the
 * range, LFO increment and line, so it must run before processing.
 */
#include "engine/dsp/ModulatedDelay.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>

void ModulatedDelay::reset()
{
    lfo.phase = 0.0f;
    line.sampleRate = sampleRate;
    line.prepare();
    lfo.unipolar = true;

    // Every mode other than vibrato and chorus, flanger included, takes the 0.1..7 ms range.
    switch (mode)
    {
        case vibrato: minDelayMs = 0.0f; maxDelayMs = 7.0f; break;
        case chorus:  minDelayMs = 5.0f; maxDelayMs = 30.0f; break;
        default:      minDelayMs = 0.1f; maxDelayMs = 7.0f; break;
    }
    line.feedbackPercent = 0.0f;

    lfo.shape = LfoTable::sine;
    lfo.rate = rate;
    lfo.updateIncrement();
    line.update();

    lastOutput = 0.0f;
    lfo.running = true;
}

float ModulatedDelay::getModulatedTime (float u) const noexcept
{
    // A mode outside the enum gives 0 ms. Chorus at depth 50 with u 0.5: 5 + 25 x 0.5 x 50 / 100 =
    // 11.25 ms.
    if (mode < flanger || mode > chorus)
        return 0.0f;
    return minDelayMs + (maxDelayMs - minDelayMs) * u * depth / 100.0f;
}

float ModulatedDelay::process (float input) noexcept
{
    return stepAt (lfo.running ? lfo.read() : 0.0f, input);
}

forcedinline float ModulatedDelay::stepAt (float u, float input) noexcept
{
    line.timeMs = getModulatedTime (u);
    line.update();
    const float out = line.process (input);
    // lastOutput keeps the line's lastDelayed sample, which the block path reports as delayed.
    lastOutput = line.lastDelayed;
    return out;
}

void ModulatedDelay::readLfo (float* u, int count) noexcept
{
    if (lfo.running)
        lfo.readBlock (u, count);
    else
        std::fill (u, u + count, 0.0f);
}

void ModulatedDelay::processPair (ModulatedDelay& left, ModulatedDelay& right, const float* inL, const float* inR,
                                  float* outL, float* outR, float* delayedL, float* delayedR, int count) noexcept
{
    float uL[maxRun], uR[maxRun];
    for (int offset = 0; offset < count; offset += maxRun)
    {
        const int n = std::min (maxRun, count - offset);
        // LFOs in step (the chorus restarts both together at one rate) read their table once.
        if (left.lfo.running && right.lfo.running)
        {
            left.lfo.readBlock (uL, right.lfo, uR, n);
        }
        else
        {
            left.readLfo (uL, n);
            right.readLfo (uR, n);
        }
        left.sweep (inL + offset, uL, outL + offset, delayedL + offset, n);
        right.sweep (inR + offset, uR, outR + offset, delayedR + offset, n);
    }
}

void ModulatedDelay::sweep (const float* input, const float* u, float* output, float* delayed, int count) noexcept
{
    line.applyPendingClear();
    // A line that a Run cannot handle falls back to stepAt each sample, which updates the line
    // every step.
    if (! DelayLine::Run::fits (line))
    {
        for (int t = 0; t < count; ++t)
        {
            output[t] = stepAt (u[t], input[t]);
            delayed[t] = lastOutput;
        }
        return;
    }

    // Each step's update sets the feedback from its percentage first.
    line.feedback = line.feedbackPercent / 100.0f;
    DelayLine::Run run (line);
    // The tone filters are stepped as local copies and stored back after the loop.
    ToneFilter low = line.lowPass, high = line.highPass;
    const bool tone = line.toneFilters;

    // The swept times and the delays they give first, in plain loops the compiler vectorises
    // (unless a time is not finite: such a time keeps the last delay, which the steps then give).
    float ms[maxRun], fractions[maxRun];
    double delays[maxRun];
    const bool swept = mode >= flanger && mode <= chorus;
    const float shortest = minDelayMs, range = maxDelayMs - minDelayMs, amount = depth;
    // As getModulatedTime, four at a time; finite: every exponent below all ones.
    constexpr int exponent = 0x7f800000;
    simd::Int4 infinite {};
    int first = 0;
    // Skipped entirely when the mode is not swept, leaving every sample to the scalar loop below.
    for (; swept && first + 4 <= count; first += 4)
    {
        const simd::Float4 time = shortest + range * simd::load<simd::Float4> (u + first) * amount / 100.0f;
        simd::store (ms + first, time);
        // A lane whose exponent bits are all ones holds an infinity or NaN, and marks the whole
        // run as not finite.
        infinite |= ((simd::Int4) time & exponent) == exponent;
    }
    bool finite = ! simd::anyLane (infinite);
    // The tail of fewer than four samples, or every sample when unswept, goes through
    // getModulatedTime, which gives 0 ms for other modes.
    for (int t = first; t < count; ++t)
    {
        ms[t] = getModulatedTime (u[t]);
        finite = finite && std::isfinite (ms[t]);
    }
    if (finite)
        run.delaysFor (ms, delays, fractions, count);

    for (int t = 0; t < count; ++t)
    {
        if (finite)
            run.setTime (ms[t], delays[t], fractions[t]);
        else
            run.setTime (ms[t]);
        float g = run.step (input[t]);
        delayed[t] = g;
        if (tone)
            g = high.processSingleSampleRaw (low.processSingleSampleRaw (g));
        output[t] = g;
    }

    run.commit (true);
    line.lowPass = low;
    line.highPass = high;
    // With count 0, lastOutput keeps its previous value.
    if (count > 0)
        lastOutput = delayed[count - 1];
}
