#include "engine/dsp/CReverb.h"
#include "engine/dsp/EffectMath.h"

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
    for (auto* line : { (CDelay*) &inputAllPass1, (CDelay*) &inputAllPass2, (CDelay*) &outputAllPassLeft, (CDelay*) &outputAllPassRight })
        line->allocate (lineLength (rate));
    for (auto& comb : combs)
    {
        comb.allocate (lineLength (rate));
        comb.sampleRateInt = (int) rate;
    }

    preDelay.state = 0.0f;
    for (auto* line : { (CDelay*) &preDelay, (CDelay*) &inputAllPass1, (CDelay*) &inputAllPass2, (CDelay*) &outputAllPassLeft, (CDelay*) &outputAllPassRight })
        line->reset();
    for (auto& comb : combs)
        comb.reset();

    for (auto* f : { &highPassLeft, &highPassRight })
        f->setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 20.0));
    for (auto* f : { &lowPassLeft, &lowPassRight })
        f->setCoefficients (juce::IIRCoefficients::makeLowPass (rate, EffectMath::designFrequency (18000.0, rate)));

    prepared = true;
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
    {
        tunedDamping = dampingControl;
        tunedRate = sampleRate;
        const double rate = sampleRate;
        const double b = std::isfinite (dampingControl) ? (double) dampingControl : 0.0;
        const auto low = EffectMath::skewedCutoff (1.0 - juce::jlimit (0.0, 1.0, b));
        const auto high = EffectMath::skewedCutoff (1.0 - juce::jlimit (0.0, 1.0, b + 1.0));
        const auto lowCoefficients = juce::IIRCoefficients::makeLowPass (rate, EffectMath::designFrequency (low, rate));
        const auto highCoefficients = juce::IIRCoefficients::makeHighPass (rate, EffectMath::designFrequency (high, rate));
        lowPassLeft.setCoefficients (lowCoefficients);
        lowPassRight.setCoefficients (lowCoefficients);
        highPassLeft.setCoefficients (highCoefficients);
        highPassRight.setCoefficients (highCoefficients);
    }

    preDelay.coefficient = inputLowPassCoefficient;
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

    left = highPassLeft.processSingleSampleRaw (lowPassLeft.processSingleSampleRaw (left));
    right = highPassRight.processSingleSampleRaw (lowPassRight.processSingleSampleRaw (right));

    const float wet = wetPercent / 100.0f, dry = (100.0f - wetPercent) / 100.0f;
    L = dry * x + wet * left;
    R = dry * x + wet * right;
}
