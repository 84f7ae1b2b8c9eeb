#include "engine/dsp/CStereoDelay.h"

#include <cmath>

void CStereoDelay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto* line : { &left, &right })
        line->sampleRate = newSampleRate;

    update (false);
    left.prepare();
    right.prepare();
}

void CStereoDelay::update (bool recompute) noexcept
{
    for (auto* line : { &left, &right })
    {
        line->feedbackPercent = feedbackPercent;
        line->timeMs = timeMs;
        line->toneFilters = true;
    }

    feedback = feedbackPercent / 100.0f;
    mix = mixPercent / 100.0f;

    if (recompute)
    {
        left.update();
        right.update();
    }
}

void CStereoDelay::setTime (double ms) noexcept
{
    if (std::isfinite (ms))
        timeMs = ms;
}

void CStereoDelay::clear() noexcept
{
    left.clear();
    right.clear();
}

void CStereoDelay::setTone (float x) noexcept
{
    left.setTone (x);
    if (! (right.lastTone == left.lastTone) && right.sampleRate == left.sampleRate)
        right.copyToneFrom (left);
    else
        right.setTone (x);
}

void CStereoDelay::process (float& leftSample, float& rightSample) noexcept
{
    // A clear requested from another thread lands before any delayed sample is read.
    left.applyPendingClear();
    right.applyPendingClear();

    const float L = leftSample, R = rightSample;
    float dL = L, dR = R;

    switch (type)
    {
        case normal:
            left.externalFeedback = right.externalFeedback = false;
            dL = left.process (L);
            dR = right.process (R);
            break;

        case pingPong:
            left.externalFeedback = right.externalFeedback = true;
            left.externalFeedbackValue = right.externalFeedbackValue = 0.0f;
            dL = left.process ((R + L) + right.lastDelayed * feedback);
            dR = right.process (dL * feedback);
            break;

        default:
            left.externalFeedback = right.externalFeedback = false;
            break;
    }

    leftSample = mix * dL + (1.0f - mix) * L;
    rightSample = mix * dR + (1.0f - mix) * R;
}
