/*
 * Runs two delay lines as one stereo effect whose time, feedback, mix and type live here and reach
 * the lines through update. Each sample pair goes through the lines in normal routing, where each
 * line feeds itself back, or ping-pong routing, where the left line feeds the right and the right
 * returns to the left. processBlock gives the same output as repeated calls of process but keeps
 * the lines' moving state in locals, and falls back to process whenever its loops cannot handle
 * the lines or settings.
 */
#include "engine/dsp/CStereoDelay.h"
#include "engine/Simd.h"

#include <cmath>

void CStereoDelay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto* line : { &left, &right })
        line->sampleRate = newSampleRate;

    // Runs before the lines' prepare so that they hold this rate's settings and have their tone
    // stages switched on when prepare designs them; each prepare ends with its own update, so
    // recompute is not needed.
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

    // Percent to gain: 35 percent gives a feedback of 0.35, and a mix of 30 percent gives 0.3 wet
    // and 0.7 dry.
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
    // Only the stored time changes; the lines take it at the next update.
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
    // The right line copies the left's coefficients only when the left now holds a different
    // design and both run at one rate; otherwise it designs its own, which returns at once when
    // its tone already equals x.
    if (! (right.lastTone == left.lastTone) && right.sampleRate == left.sampleRate)
        right.copyToneFrom (left);
    else
        right.setTone (x);
}

void CStereoDelay::fadeToTone (float x, int samples) noexcept
{
    left.fadeToTone (x, samples);
    right.fadeToTone (x, samples);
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
            // Neither line writes its own feedback here: the left takes both inputs plus the
            // right's last delayed sample, before its tone stage, times feedback.
            dL = left.process ((R + L) + right.lastDelayed * feedback);
            dR = right.process (dL * feedback);
            break;

        default:
            left.externalFeedback = right.externalFeedback = false;
            break;
    }

    // An unknown type leaves dL and dR as the dry pair, so the output equals the input whatever
    // the mix.
    leftSample = mix * dL + (1.0f - mix) * L;
    rightSample = mix * dR + (1.0f - mix) * R;
}

void CStereoDelay::processBlock (float* leftSamples, float* rightSamples, int numSamples) noexcept
{
    left.applyPendingClear();
    right.applyPendingClear();

    // The block loops handle only in-order lines, the two known types and a steady, enabled tone
    // stage.
    if (! (DelayLine::Run::fits (left) && DelayLine::Run::fits (right)) || (type != normal && type != pingPong) || fadingTone()
        || ! (left.toneFilters && right.toneFilters))
    {
        for (int j = 0; j < numSamples; ++j)
            process (leftSamples[j], rightSamples[j]);
        return;
    }

    const bool pingPongRouting = type == pingPong;
    left.externalFeedback = right.externalFeedback = pingPongRouting;

    // Both lines, their tone stages and the settings in locals for the block.
    DelayLine::Run lineL (left), lineR (right);
    const float wet = mix, fb = feedback;
    if (! pingPongRouting)
    {
        // Normal routing: the two tone stages side by side.
        ToneFilterPair low (left.lowPass, right.lowPass), high (left.highPass, right.highPass);
        for (int j = 0; j < numSamples; ++j)
        {
            const float L = leftSamples[j], R = rightSamples[j];
            const float gL = lineL.step (L);
            const float gR = lineR.step (R);
            const simd::Float4 d = high.process (low.process (simd::lanes (gL, gR)));
            leftSamples[j] = wet * d[0] + (1.0f - wet) * L;
            rightSamples[j] = wet * d[1] + (1.0f - wet) * R;
        }
        low.store();
        high.store();
    }
    else
    {
        // Ping-pong: the right line takes the left line's shaped output.
        ToneFilter lowL = left.lowPass, highL = left.highPass, lowR = right.lowPass, highR = right.highPass;
        for (int j = 0; j < numSamples; ++j)
        {
            const float L = leftSamples[j], R = rightSamples[j];
            const float gL = lineL.step ((R + L) + lineR.getLastDelayed() * fb, true);
            const float dL = highL.processSingleSampleRaw (lowL.processSingleSampleRaw (gL));
            const float dR = highR.processSingleSampleRaw (lowR.processSingleSampleRaw (lineR.step (dL * fb, true)));
            leftSamples[j] = wet * dL + (1.0f - wet) * L;
            rightSamples[j] = wet * dR + (1.0f - wet) * R;
        }
        left.lowPass = lowL; left.highPass = highL;
        right.lowPass = lowR; right.highPass = highR;
    }
    // No time is set during the block, so commit leaves time and delay and only recomputes each
    // read position from the new write index.
    lineL.commit (false);
    lineR.commit (false);
}
