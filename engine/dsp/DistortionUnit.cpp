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

double DistortionUnit::process (double x) noexcept
{
    const double a = amount;
    double y = x;

    switch (mode)
    {
        case overdrive:
            y = juce::jlimit (-0.5, 0.5, (10.0 * a + 1.0) * x) * 0.5;
            break;

        case decimate:
        {
            // Drives below 0 would make the counter run backwards or divide by zero: they tick
            // every sample, as drive 0 does.
            const float divisor = juce::jmax (1.0f, 99.0f * amount + 1.0f);
            decimatePhase += (sampleRate / divisor) / sampleRate;
            double held = 0.0;
            if (decimatePhase >= 1.0f)
            {
                decimatePhase = 0.0f;
                held = x;
            }
            y = (1.0 - a) * x + a * held;
            break;
        }

        case hardClip:
            amount = 6.0f * amount * amount + 1.0f;
            y = juce::jlimit (-1.0, 1.0, (double) amount * x);
            break;

        case softClip:
        {
            amount = 10.0f * amount + 1.0f;
            if (amount != softClipGain)
            {
                softClipGain = amount;
                softClipDivisor = std::atan (amount);
            }
            const float divisor = softClipDivisor;
            // atan(k x) / atan(k) tends to x as k tends to 0: that limit keeps drive -0.1 defined.
            y = std::abs (divisor) < 1.0e-6f ? x : juce::jlimit (-1.0, 1.0, std::atan ((double) amount * x) / (double) divisor);
            break;
        }

        case punchCurve:
            // The same gain gives the same design: only a moving drive redesigns.
            if (const double gainDb = 10.0 * a + 1.0; gainDb != punch.gainDb)
            {
                punch.gainDb = gainDb;
                punch.design();
            }
            y = (10.0 * a * punch.process (x) + x) * 0.5;
            break;

        default:
            break;
    }

    float s = highPass.processSingleSampleRaw ((float) y);
    s = lowPass.processSingleSampleRaw (s);
    return (double) outputGain * (double) s;
}

void DistortionUnit::setTone (float tone) noexcept
{
    const double l = tone < 0.0f ? juce::jmin (-(double) tone, 1.0) : 0.0;
    const double h = tone < 0.0f ? 0.0 : juce::jmin ((double) tone, 1.0);
    const double rate = sampleRate;
    lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (rate, EffectMath::designFrequency (EffectMath::skewedCutoff (1.0 - l), rate)));
    highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, EffectMath::designFrequency (EffectMath::steepCutoff (h), rate)));
}
