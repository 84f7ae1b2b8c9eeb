#include "engine/dsp/DistortionUnit.h"
#include "engine/dsp/EffectMath.h"

#include <cmath>

DistortionUnit::DistortionUnit()
{
    punch.kind = BiquadDesign::peak;
    punch.frequency = (double) (80.0f / 44100.0f);
    punch.q = 1.0;
    punch.gainDb = 1.0;
    punch.design();
}

template <typename Run>
void DistortionUnit::withCurve (Run&& run) noexcept
{
    // Sets up the curve of the mode for the drive in amount (the clipping curves turn amount into
    // their gain) and hands it to run, which applies it to one sample or a block.
    const double a = amount;
    switch (mode)
    {
        case overdrive:
        {
            const double k = 10.0 * a + 1.0;
            run ([k] (double x) { return juce::jlimit (-0.5, 0.5, k * x) * 0.5; });
            break;
        }

        case decimate:
        {
            // Drives below 0 would make the counter run backwards or divide by zero: they tick
            // every sample, as drive 0 does.
            const float divisor = juce::jmax (1.0f, 99.0f * amount + 1.0f);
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
            decimatePhase = phase;
            break;
        }

        case hardClip:
        {
            amount = 6.0f * amount * amount + 1.0f;
            const double k = amount;
            run ([k] (double x) { return juce::jlimit (-1.0, 1.0, k * x); });
            break;
        }

        case softClip:
        {
            amount = 10.0f * amount + 1.0f;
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
                punch.gainDb = gainDb;
                punch.design();
            }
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

    float s = highPass.processSingleSampleRaw ((float) y);
    s = lowPass.processSingleSampleRaw (s);
    return (double) outputGain * (double) s;
}

void DistortionUnit::processBlock (float* samples, int count, float drive, double mix) noexcept
{
    // The tone stage's state in locals over the block.
    amount = drive;
    withCurve ([&] (auto&& curve)
    {
        ToneFilter high = highPass, low = lowPass;
        const double gain = outputGain;
        for (int t = 0; t < count; ++t)
        {
            const double x = samples[t];
            float s = high.processSingleSampleRaw ((float) curve (x));
            s = low.processSingleSampleRaw (s);
            samples[t] = (float) ((1.0 - mix) * x + mix * (gain * (double) s));
        }
        highPass = high;
        lowPass = low;
    });
}

void DistortionUnit::setTone (float tone) noexcept
{
    const double l = tone < 0.0f ? juce::jmin (-(double) tone, 1.0) : 0.0;
    const double h = tone < 0.0f ? 0.0 : juce::jmin ((double) tone, 1.0);
    const double rate = sampleRate;
    lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (rate, EffectMath::designFrequency (EffectMath::skewedCutoff (1.0 - l), rate)));
    highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, EffectMath::designFrequency (EffectMath::steepCutoff (h), rate)));
}
