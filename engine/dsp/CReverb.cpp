#include "engine/dsp/CReverb.h"
#include "engine/dsp/EffectMath.h"
#include "engine/Simd.h"

#include <cmath>

namespace
{
    // All-pass on the line's interpolated read: v = g d + input is written, d - g v comes out.
    inline float allPass (CDelay& line, float gain, float input) noexcept
    {
        const float d = line.readInterpolated();
        const float v = gain * d + input;
        line.write (v);
        return d - gain * v;
    }
}

int CReverb::lineLength (double rate) noexcept
{
    constexpr int longestTuning = 4096; // > (44.14 + 30) ms x 44.1 + 2
    return juce::jmax ((int) (0.1 * rate), longestTuning);
}

void CReverb::prepare()
{
    const double rate = sampleRate > 0.0f ? (double) sampleRate : 44100.0;
    preDelay.allocate (juce::jmax ((int) (2.0 * rate), 4410 + 2));
    for (auto* line : { &inputAllPass1, &inputAllPass2, &outputAllPassLeft, &outputAllPassRight })
        line->allocate (lineLength (rate));
    for (auto& comb : combs)
    {
        comb.allocate (lineLength (rate));
        comb.sampleRateInt = (int) rate;
    }

    // The lines start empty (allocate zeroes them); update below cooks every one.
    preDelay.state = 0.0f;

    for (auto* f : { &highPassLeft, &highPassRight })
        f->designHighPass (rate, 20.0);
    for (auto* f : { &lowPassLeft, &lowPassRight })
        f->designLowPass (rate, EffectMath::designFrequency (18000.0, rate));

    prepared = true;
    dampingFadeLeft.cancel();
    dampingFadeRight.cancel();
    dampingPending = false;
    tunedRt60 = tunedCombOffset = tunedRate = -1.0f;
    tunedDamping = -1.0e30f;
    update();
}

void CReverb::update() noexcept
{
    const auto tune = [] (CDelay& line, float ms, float gain)
    {
        line.timeMs = ms;
        line.cook();
        line.coefficient = gain;
    };

    preDelay.timeMs = preDelayMs;
    preDelay.attenuationDb = preDelayAttenuationDb;
    preDelay.cook();
    tune (inputAllPass1, allPass1Ms, allPass1Gain);
    tune (inputAllPass2, allPass2Ms, allPass2Gain);
    tune (outputAllPassLeft, allPass3Ms, allPass3Gain);
    tune (outputAllPassRight, allPass4Ms, allPass4Gain);

    // A decay of 0 or less would turn the comb gains above 1: the shortest decay stays positive.
    const float rt60 = std::isfinite (rt60Ms) ? juce::jmax (rt60Ms, 1.0e-3f) : 1800.0f;
    if (rt60 != tunedRt60 || combOffsetMs != tunedCombOffset || combMs != tunedCombMs)
    {
        tunedRt60 = rt60;
        tunedCombOffset = combOffsetMs;
        tunedCombMs = combMs;
        for (size_t j = 0; j < combs.size(); ++j)
        {
            auto& comb = combs[j];
            comb.timeMs = combMs[j] + combOffsetMs;
            comb.cook();
            const float rateInt = (float) juce::jmax (1, comb.sampleRateInt);
            comb.coefficient = std::pow (10.0f, (-3.0f * comb.delaySamples / rateInt) / (rt60 / 1000.0f));
        }
    }

    if (prepared && (dampingControl != tunedDamping || sampleRate != tunedRate))
        retuneDamping();

    preDelay.coefficient = inputLowPassCoefficient;
}

void CReverb::retuneDamping() noexcept
{
    const double rate = sampleRate;
    const double b = std::isfinite (dampingControl) ? (double) dampingControl : 0.0;
    const auto cutoffs = EffectMath::dampingCutoffs (b);
    // Only filters that hold a signal fade: at rest (as after preparation) a design changes nothing.
    bool resting = true;
    for (const auto* f : { &lowPassLeft, &lowPassRight, &highPassLeft, &highPassRight })
        resting = resting && f->atRest();
    const bool tuned = tunedDamping > -1.0e29f && sampleRate == tunedRate && ! resting;
    const double from = std::isfinite (tunedDamping) ? (double) tunedDamping : 0.0;
    const bool far = tuned && EffectMath::octavesApart (EffectMath::dampingCutoffs (from), cutoffs) > EffectMath::farOctaves;

    // A far jump during a fade waits for its end (process retunes then).
    if (far && dampingFadeLeft.active())
    {
        dampingPending = true;
        return;
    }

    dampingPending = false;
    tunedDamping = dampingControl;
    tunedRate = sampleRate;
    if (far)
        for (auto* fade : { &dampingFadeLeft, &dampingFadeRight })
            fade->begin (juce::roundToInt (rate * 0.01));

    // Each side carries its own state; the right takes the left's design. During a fade the
    // incoming filters take it.
    const bool fading = dampingFadeLeft.active();
    auto& lowLeft = fading ? dampingFadeLeft.first : lowPassLeft;
    auto& highLeft = fading ? dampingFadeLeft.second : highPassLeft;
    lowLeft.designLowPass (rate, EffectMath::designFrequency (cutoffs.low, rate));
    highLeft.designHighPass (rate, EffectMath::designFrequency (cutoffs.high, rate));
    (fading ? dampingFadeRight.first : lowPassRight).copyCoefficientsFrom (lowLeft);
    (fading ? dampingFadeRight.second : highPassRight).copyCoefficientsFrom (highLeft);
}

void CReverb::dampSides (float& left, float& right) noexcept
{
    if (! dampingFadeLeft.active())
    {
        left = highPassLeft.processSingleSampleRaw (lowPassLeft.processSingleSampleRaw (left));
        right = highPassRight.processSingleSampleRaw (lowPassRight.processSingleSampleRaw (right));
        return;
    }

    left = dampingFadeLeft.process (lowPassLeft, highPassLeft, left);
    right = dampingFadeRight.process (lowPassRight, highPassRight, right);
    if (dampingPending && ! dampingFadeLeft.active())
        retuneDamping();
}

void CReverb::process (float& L, float& R) noexcept
{
    if (! prepared)
        return;

    const float x = (L + R) * 0.5f;

    const float w = preDelay.delaySamples != 0.0f ? preDelay.readInterpolated() : x;
    preDelay.write (x);

    const float y1 = allPass (inputAllPass1, allPass1Gain, w * preDelay.gain);
    const float y2 = allPass (inputAllPass2, allPass2Gain, y1);

    const float k = preDelay.coefficient;
    const float e = (1.0f - k) * y2 + k * preDelay.state;
    preDelay.state = e;

    float c[8];
    for (size_t j = 0; j < 8; ++j)
    {
        auto& comb = combs[j];
        float cj = comb.readIndex != comb.writeIndex ? comb.readInterpolated() : 0.0f;
        comb.write (e + cj * comb.coefficient);
        if (comb.writeIndex == comb.readIndex)
            cj = e;
        c[j] = cj;
    }

    float left = 0.25f * (c[0] - c[1] + c[2] - c[3]);
    float right = 0.25f * (c[4] - c[5] + c[6] - c[7]);

    left = allPass (outputAllPassLeft, allPass3Gain, left);
    right = allPass (outputAllPassRight, allPass4Gain, right);

    dampSides (left, right);

    const float wet = wetPercent / 100.0f, dry = (100.0f - wetPercent) / 100.0f;
    L = dry * x + wet * left;
    R = dry * x + wet * right;
}

void CReverb::processBlock (float* left, float* right, int numSamples) noexcept
{
    if (! prepared)
        return;

    for (int offset = 0; offset < numSamples; offset += maxRun)
        processRun (left + offset, right + offset, std::min (maxRun, numSamples - offset));
}

void CReverb::processRun (float* L, float* R, int count) noexcept
{
    // Each stage reads only its own line and state and the stage before it, so the stages can run
    // one after another over the run, as long as no line's reads wait for writes of the same run
    // (the pre-delay's writes, which are its inputs, may come first). The lines of the usual
    // tunings are all longer than a run; shorter ones step sample by sample.
    bool blockable = ! fadingDamping() && (preDelay.delaySamples == 0.0f || preDelay.writesMayPrecedeReads (count));
    for (const auto* line : { &inputAllPass1, &inputAllPass2, &outputAllPassLeft, &outputAllPassRight })
        blockable = blockable && line->readsPrecedeWrites (count);
    for (const auto& comb : combs)
        blockable = blockable && comb.readsPrecedeWrites (count);

    if (! blockable)
    {
        for (int t = 0; t < count; ++t)
            process (L[t], R[t]);
        return;
    }

    float x[maxRun], a[maxRun], d[maxRun], v[maxRun], e[maxRun], sumLeft[maxRun], sumRight[maxRun];

    for (int t = 0; t < count; ++t)
        x[t] = (L[t] + R[t]) * 0.5f;

    // Pre-delay (its writes are the plain inputs), then its gain.
    const int readStart = preDelay.readIndex;
    preDelay.writeBlock (x, count);
    if (preDelay.delaySamples != 0.0f)
    {
        // The reads start where the read index stood before the writes moved it on.
        const int readEnd = preDelay.readIndex;
        preDelay.readIndex = readStart;
        preDelay.readBlock (a, count);
        preDelay.readIndex = readEnd;
    }
    else
    {
        std::copy (x, x + count, a);
    }
    const float inputGain = preDelay.gain;
    for (int t = 0; t < count; ++t)
        a[t] = a[t] * inputGain;

    // All-pass on a line: v = g d + input is written, d - g v comes out (in place in io).
    const auto allPassRun = [&d, &v, count] (CDelay& line, float gain, float* io)
    {
        line.readBlock (d, count);
        for (int t = 0; t < count; ++t)
            v[t] = gain * d[t] + io[t];
        line.writeBlock (v, count);
        for (int t = 0; t < count; ++t)
            io[t] = d[t] - gain * v[t];
    };
    allPassRun (inputAllPass1, allPass1Gain, a);
    allPassRun (inputAllPass2, allPass2Gain, a);

    const float k = preDelay.coefficient;
    float state = preDelay.state;
    for (int t = 0; t < count; ++t)
    {
        state = (1.0f - k) * a[t] + k * state;
        e[t] = state;
    }
    preDelay.state = state;

    // The combs, summed per side with alternating signs in the order of the sample step.
    for (size_t j = 0; j < 8; ++j)
    {
        auto& comb = combs[j];
        comb.readBlock (d, count);
        const float g = comb.coefficient;
        for (int t = 0; t < count; ++t)
            v[t] = e[t] + d[t] * g;
        comb.writeBlock (v, count);

        float* side = j < 4 ? sumLeft : sumRight;
        switch (j % 4)
        {
            case 0:  std::copy (d, d + count, side); break;
            case 2:  for (int t = 0; t < count; ++t) side[t] = side[t] + d[t]; break;
            default: for (int t = 0; t < count; ++t) side[t] = side[t] - d[t]; break;
        }
    }
    for (int t = 0; t < count; ++t)
    {
        sumLeft[t] = 0.25f * sumLeft[t];
        sumRight[t] = 0.25f * sumRight[t];
    }

    allPassRun (outputAllPassLeft, allPass3Gain, sumLeft);
    allPassRun (outputAllPassRight, allPass4Gain, sumRight);

    // The damping filters of both sides side by side in one register.
    ToneFilterPair low (lowPassLeft, lowPassRight), high (highPassLeft, highPassRight);
    for (int t = 0; t < count; ++t)
    {
        const simd::Float4 s = high.process (low.process (simd::lanes (sumLeft[t], sumRight[t])));
        sumLeft[t] = s[0];
        sumRight[t] = s[1];
    }
    low.store();
    high.store();

    const float wet = wetPercent / 100.0f, dry = (100.0f - wetPercent) / 100.0f;
    for (int t = 0; t < count; ++t)
    {
        L[t] = dry * x[t] + wet * sumLeft[t];
        R[t] = dry * x[t] + wet * sumRight[t];
    }
}
