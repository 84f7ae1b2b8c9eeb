/*
 * Implements one distortion channel: withCurve builds the per-sample curve for the mode and drive
 * and hands it to a caller, process applies it and then the tone stage and output gain, and
 * processPair runs both channels over a buffer in runs, the curves first and then both tone stages
 * in SIMD lanes. The clipping modes rewrite amount into their gain, so every path sets amount to
 * the drive before building a curve.
 */
#include "engine/dsp/DistortionUnit.h"
#include "engine/dsp/EffectMath.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>

DistortionUnit::DistortionUnit()
{
    punch.kind = BiquadDesign::peak;
    // The peak's frequency is given as a fraction of 44100 Hz.
    punch.frequency = (double) (80.0f / 44100.0f);
    punch.q = 1.0;
    punch.gainDb = 1.0;
    punch.design();
}

template <typename Run>
forcedinline void DistortionUnit::withCurve (Run&& run) noexcept
{
    // Sets up the curve of the mode for the drive in amount (the clipping curves turn amount into
    // their gain) and hands it to run, which applies it to one sample or a block.
    const double a = amount;
    switch (mode)
    {
        case overdrive:
        {
            // Drive 0.5 gives k = 6: x = 0.1 becomes 0.6, clipped to 0.5 and halved, so this curve
            // stays within ±0.25.
            const double k = 10.0 * a + 1.0;
            run ([k] (double x) { return juce::jlimit (-0.5, 0.5, k * x) * 0.5; });
            break;
        }

        case decimate:
        {
            // Drives below 0 would make the counter run backwards or divide by zero: they tick
            // every sample, as drive 0 does.
            const float divisor = juce::jmax (1.0f, 99.0f * amount + 1.0f);
            // The step is 1 / divisor whatever the rate: drive 0.5 gives a divisor of 50.5, so
            // phase reaches 1 about every 51 samples and restarts at 0.
            const float step = (sampleRate / divisor) / sampleRate;
            float phase = decimatePhase;
            run ([&phase, step, a] (double x)
            {
                phase += step;
                double held = 0.0;
                if (phase >= 1.0f)
                {
                    phase = 0.0f;
                    held = x;
                }
                return (1.0 - a) * x + a * held;
            });
            // Stored back so the next call continues the count.
            decimatePhase = phase;
            break;
        }

        case hardClip:
        {
            // Drive 0.5 gives a gain of 2.5, so inputs beyond ±0.4 are clipped.
            amount = 6.0f * amount * amount + 1.0f;
            const double k = amount;
            run ([k] (double x) { return juce::jlimit (-1.0, 1.0, k * x); });
            break;
        }

        case softClip:
        {
            amount = 10.0f * amount + 1.0f;
            // Drive 0.5 gives a gain of 6 and a divisor atan(6) of about 1.406, so an input of 1
            // comes out at 1.
            if (amount != softClipGain)
            {
                softClipGain = amount;
                softClipDivisor = std::atan (amount);
            }
            const float divisor = softClipDivisor;
            const double k = amount;
            // atan(k x) / atan(k) tends to x as k tends to 0: that limit keeps drive -0.1 defined.
            if (std::abs (divisor) < 1.0e-6f)
                run ([] (double x) { return x; });
            else
                run ([k, divisor] (double x) { return juce::jlimit (-1.0, 1.0, std::atan (k * x) / (double) divisor); });
            break;
        }

        case punchCurve:
        {
            // The same gain gives the same design: only a moving drive redesigns.
            if (const double gainDb = 10.0 * a + 1.0; gainDb != punch.gainDb)
            {
                const auto before = punch.form();
                punch.gainDb = gainDb;
                punch.design();
                punch.carryStateFrom (before);
            }
            // The curve runs a local copy of the section, written back after run, so the filter
            // state a block leaves lands in punch.
            BiquadDesign section = punch;
            const double k = 10.0 * a;
            run ([&section, k] (double x) { return (k * section.process (x) + x) * 0.5; });
            punch = section;
            break;
        }

        default:
            run ([] (double x) { return x; });
            break;
    }
}

double DistortionUnit::process (double x) noexcept
{
    double y = x;
    withCurve ([&y, x] (auto&& curve) { y = curve (x); });

    float s;
    if (toneFade.active())
    {
        // High-pass first, the same order as the steady path below.
        s = toneFade.process (highPass, lowPass, (float) y);
    }
    else
    {
        s = highPass.processSingleSampleRaw ((float) y);
        s = lowPass.processSingleSampleRaw (s);
    }
    return (double) outputGain * (double) s;
}

void DistortionUnit::curveBlock (const float* samples, float* shaped, int count, float drive) noexcept
{
    // Setting amount once per run matches stepPair setting it each sample, since the curve and its
    // gain are built once for the whole run.
    amount = drive;
    withCurve ([&] (auto&& curve)
    {
        for (int t = 0; t < count; ++t)
            shaped[t] = (float) curve ((double) samples[t]);
    });
}

void DistortionUnit::processPair (DistortionUnit& left, DistortionUnit& right, float* l, float* r, int count,
                                  float drive, double mix) noexcept
{
    // The lane loop handles only a steady tone stage, so while either channel fades every sample
    // goes through stepPair.
    if (left.toneFade.active() || right.toneFade.active())
    {
        for (int t = 0; t < count; ++t)
            stepPair (left, right, l[t], r[t], drive, mix);
        return;
    }

    // The curves over a run first, then the two tone stages side by side in the lanes of one
    // register (each lane does what its channel's step does).
    float shapedL[maxRun], shapedR[maxRun];
    for (int offset = 0; offset < count; offset += maxRun)
    {
        // A count of 600 runs as 256, 256 and 88 samples, fitting the shaped arrays.
        const int n = std::min (maxRun, count - offset);
        float* blockL = l + offset;
        float* blockR = r + offset;
        left.curveBlock (blockL, shapedL, n, drive);
        right.curveBlock (blockR, shapedR, n, drive);

        ToneFilterPair high (left.highPass, right.highPass), low (left.lowPass, right.lowPass);
        const simd::Double2 gain { (double) left.outputGain, (double) right.outputGain };
        const double wet = mix, dry = 1.0 - mix;
        for (int t = 0; t < n; ++t)
        {
            // High-pass then low-pass, as process applies them, then gain and mix in double per
            // lane.
            const simd::Float4 s = low.process (high.process (simd::lanes (shapedL[t], shapedR[t])));
            const simd::Double2 x = simd::toDouble2 (simd::lanes (blockL[t], blockR[t]));
            const simd::Float4 out = simd::toFloat4 (dry * x + wet * (gain * simd::toDouble2 (s)));
            blockL[t] = out[0];
            blockR[t] = out[1];
        }
        high.store();
        low.store();
    }
}

EffectMath::ToneCutoffs DistortionUnit::toneCutoffs (float tone) noexcept
{
    // -0.5 gives a low-pass at 4515 Hz and a high-pass at 20 Hz; 0.5 gives 18000 Hz and about 37.6
    // Hz.
    const double l = tone < 0.0f ? juce::jmin (-(double) tone, 1.0) : 0.0;
    const double h = tone < 0.0f ? 0.0 : juce::jmin ((double) tone, 1.0);
    return { EffectMath::skewedCutoff (1.0 - l), EffectMath::steepCutoff (h) };
}

void DistortionUnit::setTone (float tone) noexcept
{
    const auto cutoffs = toneCutoffs (tone);
    const double rate = sampleRate;
    // During a fade the design goes into the incoming stage, second being the low-pass and first
    // the high-pass.
    const bool fading = toneFade.active();
    (fading ? toneFade.second : lowPass).designLowPass (rate, EffectMath::designFrequency (cutoffs.low, rate));
    (fading ? toneFade.first : highPass).designHighPass (rate, EffectMath::designFrequency (cutoffs.high, rate));
}

void DistortionUnit::fadeToTone (float tone, int samples) noexcept
{
    // The fade begins before the design so setTone writes into the incoming stage.
    toneFade.begin (samples);
    setTone (tone);
}
