#include "engine/dsp/StereoChorus.h"
#include "engine/dsp/EffectMath.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <xmmintrin.h>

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
    auto& l = highPassLeft;
    auto& r = highPassRight;
    if (! (l.a0 == r.a0 && l.a1 == r.a1 && l.a2 == r.a2 && l.b1 == r.b1 && l.b2 == r.b2))
    {
        for (int t = 0; t < count; ++t)
        {
            samplesLeft[t] = l.process (-samplesLeft[t]);
            samplesRight[t] = r.process (-samplesRight[t]);
        }
        return;
    }

    // Both filters share their design (update designs them together): side by side in the lanes
    // of one register, each lane with CBiQuad::process's arithmetic in its order. With results
    // flushing to zero no output is a denormal, and adding +0 does what the flush does (-0 to
    // +0, nothing else), one step on the recursion instead of three.
    const bool flushing = EffectMath::resultsFlushToZero();
    const __m128 a0 = _mm_set1_ps (l.a0), a1 = _mm_set1_ps (l.a1), a2 = _mm_set1_ps (l.a2), b1 = _mm_set1_ps (l.b1), b2 = _mm_set1_ps (l.b2);
    const __m128 sign = _mm_set1_ps (-0.0f), zero = _mm_setzero_ps();
    const __m128 above = _mm_set1_ps (CBiQuad::smallestNormal), below = _mm_set1_ps (-CBiQuad::smallestNormal);
    __m128 x1 = _mm_setr_ps (l.x1, r.x1, 0.0f, 0.0f), x2 = _mm_setr_ps (l.x2, r.x2, 0.0f, 0.0f);
    __m128 y1 = _mm_setr_ps (l.y1, r.y1, 0.0f, 0.0f), y2 = _mm_setr_ps (l.y2, r.y2, 0.0f, 0.0f);
    for (int t = 0; t < count; ++t)
    {
        const __m128 x = _mm_xor_ps (_mm_setr_ps (samplesLeft[t], samplesRight[t], 0.0f, 0.0f), sign);
        __m128 y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (a0, x), _mm_mul_ps (a1, x1)), _mm_mul_ps (a2, x2));
        y = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (b1, y1)), _mm_mul_ps (b2, y2));
        if (flushing)
            y = _mm_add_ps (y, zero);
        else
            y = _mm_andnot_ps (_mm_and_ps (_mm_cmpgt_ps (y, below), _mm_cmplt_ps (y, above)), y);
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        samplesLeft[t] = _mm_cvtss_f32 (y);
        samplesRight[t] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
    }

    alignas (16) float lanes[4][4];
    for (auto [v, i] : { std::pair { x1, 0 }, { x2, 1 }, { y1, 2 }, { y2, 3 } })
        _mm_store_ps (lanes[i], v);
    l.x1 = lanes[0][0]; r.x1 = lanes[0][1];
    l.x2 = lanes[1][0]; r.x2 = lanes[1][1];
    l.y1 = lanes[2][0]; r.y1 = lanes[2][1];
    l.y2 = lanes[3][0]; r.y2 = lanes[3][1];
}
