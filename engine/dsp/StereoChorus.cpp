/*
 * Runs the chorus's wet path: two LFO-swept delays whose taps also feed a first-order high-pass
 * per channel, mixed back at highPassLevel percent. prepare sets the rates, resets through setMode
 * and forces update to redesign; update recomputes the high-pass only when its frequency or the
 * rate has moved. processWet handles one sample pair. processWetBlock gives the same result in
 * runs of at most ModulatedDelay::maxRun samples, filtering both channels together in vector
 * lanes.
 */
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
    // Negative markers never equal a real frequency or rate, so the update just below always
    // redesigns the high-pass.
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
        // Before prepare the rate is 0, so 44100 stands in to keep the division finite.
        const float hz = (float) EffectMath::designFrequency (highPassFrequency, sampleRate > 0.0f ? sampleRate : 44100.0f);
        const float w = 2.0f * juce::MathConstants<float>::pi * hz / (sampleRate > 0.0f ? sampleRate : 44100.0f);
        // For example, w = pi/2 (a quarter of the rate) gives cos = 0 and so k = 0, which makes a0
        // = 0.5, a1 = -0.5 and b1 = 0.
        const float k = std::cos (w) / (1.0f + std::sin (w));
        for (auto* f : { &highPassLeft, &highPassRight })
        {
            f->a0 = (1.0f + k) / 2.0f;
            f->a1 = -(1.0f + k) / 2.0f;
            // a2 and b2 are 0, so the second-order section works as a first-order filter.
            f->a2 = 0.0f;
            f->b1 = -k;
            f->b2 = 0.0f;
        }
    }

    // The left LFO runs upright and the right one inverted, so the two delay times sweep in
    // opposite directions.
    left.lfo.inverted = false;
    right.lfo.inverted = true;

    // Each half's line is updated with its swept time when it processes.
    for (auto* half : { &left, &right })
    {
        half->depth = depth;
        half->rate = rate;
        // The increment is recomputed only when the rate moves, so repeated updates with the same
        // rate do no extra work.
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
    // Each filter takes the negated delayed sample that its half kept from the process call above,
    // so the halves must run before the filters.
    const float hL = highPassLeft.process (-left.lastOutput);
    const float hR = highPassRight.process (-right.lastOutput);
    wetL = hL * highPassLevel / 100.0f + dL;
    wetR = hR * highPassLevel / 100.0f + dR;
}

void StereoChorus::processWetBlock (const float* L, const float* R, float* wetL, float* wetR, int count) noexcept
{
    // The stack buffers hold one run, which is why the block is split into chunks of at most
    // maxRun samples.
    float delayedL[ModulatedDelay::maxRun], delayedR[ModulatedDelay::maxRun];
    for (int offset = 0; offset < count; offset += ModulatedDelay::maxRun)
    {
        const int n = std::min (ModulatedDelay::maxRun, count - offset);
        float* outL = wetL + offset;
        float* outR = wetR + offset;
        ModulatedDelay::processPair (left, right, L + offset, R + offset, outL, outR, delayedL, delayedR, n);

        // The recursions first (the high-passed signal in place of the delayed one), then the
        // mix in a plain loop the compiler vectorises, divisions included.
        highPassBlock (delayedL, delayedR, n);
        const float level = highPassLevel;
        for (int t = 0; t < n; ++t)
        {
            outL[t] = delayedL[t] * level / 100.0f + outL[t];
            outR[t] = delayedR[t] * level / 100.0f + outR[t];
        }
    }
}

void StereoChorus::highPassBlock (float* samplesLeft, float* samplesRight, int count) noexcept
{
    // Both filters side by side in the lanes of one section, each lane with its own filter's
    // coefficients and CBiQuad::process's arithmetic in its order.
    auto& l = highPassLeft;
    auto& r = highPassRight;
    using simd::lanes;
    DirectFormSection<simd::Float4> both;
    both.a0 = lanes (l.a0, r.a0); both.a1 = lanes (l.a1, r.a1); both.a2 = lanes (l.a2, r.a2);
    both.b1 = lanes (l.b1, r.b1); both.b2 = lanes (l.b2, r.b2);
    both.x1 = lanes (l.x1, r.x1); both.x2 = lanes (l.x2, r.x2);
    both.y1 = lanes (l.y1, r.y1); both.y2 = lanes (l.y2, r.y2);
    // The flush check is read once per block, and every sample in the block uses it.
    const bool flushing = EffectMath::resultsFlushToZero();
    for (int t = 0; t < count; ++t)
    {
        const simd::Float4 y = both.process (-lanes (samplesLeft[t], samplesRight[t]), flushing);
        samplesLeft[t] = y[0];
        samplesRight[t] = y[1];
    }
    // Only lanes 0 and 1 carry filters, and their states are written back so that later
    // single-sample calls continue from them.
    l.x1 = both.x1[0]; r.x1 = both.x1[1];
    l.x2 = both.x2[0]; r.x2 = both.x2[1];
    l.y1 = both.y1[0]; r.y1 = both.y1[1];
    l.y2 = both.y2[0]; r.y2 = both.y2[1];
}
