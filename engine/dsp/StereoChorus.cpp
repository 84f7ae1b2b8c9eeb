#include "engine/dsp/StereoChorus.h"
#include "engine/dsp/EffectMath.h"

#include <algorithm>
#include <cmath>

void StereoChorus::prepare (double newSampleRate, int newMode)
{
    sampleRate = (float) newSampleRate;
    for (auto* half : { &left, &right })
    {
        half->sampleRate = sampleRate;
        half->lfo.sampleRate = sampleRate;
        half->line.sampleRate = newSampleRate;
    }
    setMode (newMode);
    designedFrequency = designedRate = -1.0f;
    update();
}

void StereoChorus::setMode (int newMode)
{
    mode = left.mode = right.mode = newMode;
    left.reset();
    right.reset();
    for (auto* f : { &highPassLeft, &highPassRight })
        f->x1 = f->x2 = f->y1 = f->y2 = 0.0f;
}

void StereoChorus::update() noexcept
{
    // The coefficients depend only on the frequency and the rate: redesign when one moves.
    if (highPassFrequency != designedFrequency || sampleRate != designedRate)
    {
        designedFrequency = highPassFrequency;
        designedRate = sampleRate;
        const float hz = (float) EffectMath::designFrequency (highPassFrequency, sampleRate > 0.0f ? sampleRate : 44100.0f);
        const float w = 2.0f * juce::MathConstants<float>::pi * hz / (sampleRate > 0.0f ? sampleRate : 44100.0f);
        const float k = std::cos (w) / (1.0f + std::sin (w));
        for (auto* f : { &highPassLeft, &highPassRight })
        {
            f->a0 = (1.0f + k) / 2.0f;
            f->a1 = -(1.0f + k) / 2.0f;
            f->a2 = 0.0f;
            f->b1 = -k;
            f->b2 = 0.0f;
        }
    }

    left.lfo.inverted = false;
    right.lfo.inverted = true;

    // Each half's line is updated with its swept time when it processes.
    for (auto* half : { &left, &right })
    {
        half->depth = depth;
        half->rate = rate;
        if (half->lfo.rate != rate)
        {
            half->lfo.rate = rate;
            half->lfo.updateIncrement();
        }
        half->lfo.shape = LfoTable::sine;
        half->line.feedbackPercent = 0.0f;
    }
}

void StereoChorus::processWet (float L, float R, float& wetL, float& wetR) noexcept
{
    const float dL = left.process (L);
    const float dR = right.process (R);
    const float hL = highPassLeft.process (-left.lastOutput);
    const float hR = highPassRight.process (-right.lastOutput);
    wetL = hL * highPassLevel / 100.0f + dL;
    wetR = hR * highPassLevel / 100.0f + dR;
}

void StereoChorus::processWetBlock (const float* L, const float* R, float* wetL, float* wetR, int count) noexcept
{
    float delayedL[ModulatedDelay::maxRun], delayedR[ModulatedDelay::maxRun];
    for (int offset = 0; offset < count; offset += ModulatedDelay::maxRun)
    {
        const int n = std::min (ModulatedDelay::maxRun, count - offset);
        float* outL = wetL + offset;
        float* outR = wetR + offset;
        ModulatedDelay::processPair (left, right, L + offset, R + offset, outL, outR, delayedL, delayedR, n);

        CBiQuad high[2] { highPassLeft, highPassRight };
        const float level = highPassLevel;
        for (int t = 0; t < n; ++t)
        {
            const float hL = high[0].process (-delayedL[t]);
            const float hR = high[1].process (-delayedR[t]);
            outL[t] = hL * level / 100.0f + outL[t];
            outR[t] = hR * level / 100.0f + outR[t];
        }
        highPassLeft = high[0];
        highPassRight = high[1];
    }
}
