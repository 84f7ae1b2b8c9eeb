#include "engine/dsp/CPhaser.h"
#include "engine/dsp/EffectMath.h"

void CPhaser::prepare (double newSampleRate, float newRate, float newDepth, float newFeedbackPercent)
{
    depth = newDepth;
    rate = newRate;
    feedbackPercent = newFeedbackPercent;
    sampleRate = (float) newSampleRate;
    lfoSmoothing.setCoefficients (juce::IIRCoefficients::makeLowPass (newSampleRate, EffectMath::designFrequency (9000.0, newSampleRate)));
    lfoSmoothing.reset();

    for (auto& stage : stages)
        stage.x1 = stage.x2 = stage.y1 = stage.y2 = 0.0f;

    lfo.rate = rate;
    lfo.shape = shape;
    lfo.running = true;
    lfo.unipolar = true;
    lfo.sampleRate = sampleRate;
    lfo.phase = 0.0f;
    lfo.updateIncrement();
    feedbackLeft = feedbackRight = 0.0f;
}

void CPhaser::setAllPass (float frequency, int stage) noexcept
{
    // Past a quarter of the rate the tangent's approximation breaks down near its pole, and past
    // half the rate the stage would run away: frequencies stop below 0.45 of the rate.
    const float f = juce::jlimit (1.0f, (float) EffectMath::maxDesignFraction * sampleRate, frequency);
    const float w = juce::MathConstants<float>::pi * f / sampleRate;
    const float w2 = w * w, w4 = w2 * w2, w6 = w4 * w2;
    const float t = w * (135135.0f - 17325.0f * w2 + 378.0f * w4 - w6) / (135135.0f - 62370.0f * w2 + 3150.0f * w4 - 28.0f * w6);
    const float d = (t - 1.0f) / (t + 1.0f);

    for (auto index : { 2 * stage, 2 * stage + 1 })
    {
        auto& s = stages[(size_t) index];
        s.a0 = d;
        s.a1 = 1.0f;
        s.a2 = 0.0f;
        s.b1 = d;
        s.b2 = 0.0f;
    }
}

void CPhaser::process (float L, float R, float& outL, float& outR) noexcept
{
    const float u = lfo.running ? lfo.read() : 0.0f;
    const float s = lfoSmoothing.processSingleSampleRaw (u);

    for (int i = 0; i < 6; ++i)
        setAllPass (stageFrequency (i, s), i);

    const float fb = juce::jlimit (-maxFeedback, maxFeedback, feedbackPercent / 100.0f);
    const float a = depth / 200.0f;

    float r = fb * feedbackLeft + L;
    for (int i = 0; i < 6; ++i)
        r = stages[(size_t) (2 * i)].process (r);
    feedbackLeft = r;
    outL = L * (1.0f - a) + r * a;

    float t = fb * feedbackRight + R;
    for (int i = 0; i < 6; ++i)
        t = stages[(size_t) (2 * i + 1)].process (t);
    feedbackRight = t;
    outR = R * (1.0f - a) + t * a;
}
