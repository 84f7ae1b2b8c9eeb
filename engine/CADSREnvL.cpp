/*
 * Turns stage times into per-sample rates and advances one envelope state by a sample per call.
 * Attack climbs the stage value to 1. Decay runs the value back to 0 while the output falls from 1
 * to the sustain level. Sustain holds, and release runs down to idle. The rates, sustain level and
 * curve belong to the object and serve every state it processes, while each state keeps its own
 * stage and levels. applyStages replaces them but keeps the release rate while fastRelease is set.
 */
#include "engine/CADSREnvL.h"

#include <cmath>

double CADSREnvL::timeToRate (double timeMs, double rate) noexcept
{
    // The abs terms clamp timeMs to 0.1..60000 without branches. For example, 100 ms at rate 48000
    // gives 1/4800, so an uncurved stage lasts 4800 samples.
    const double t = (std::abs (timeMs - 0.1) + 0.1 + 60000.0 - std::abs (timeMs - 60000.0)) / 2.0;
    return 1.0 / rate / (t / 1000.0);
}

CADSREnvL::Stages CADSREnvL::stagesAt (double rate, double attackMs, double decayMs, double sustainValue, double releaseMs,
                                       double curveAmount) noexcept
{
    return { timeToRate (attackMs, rate), timeToRate (decayMs, rate), timeToRate (releaseMs, rate), sustainValue, curveAmount };
}

void CADSREnvL::applyStages (const Stages& stages) noexcept
{
    attackRate = stages.attackRate;
    decayRate = stages.decayRate;
    if (fastRelease == 0)
        releaseRate = stages.releaseRate;
    sustainLevel = stages.sustainLevel;
    curve = stages.curve;
}

double CADSREnvL::process (EnvelopeState& state) const noexcept
{
    // A curved stage moves slowly where its running value is small and e^b times faster near 1.
    const double b = (double) ((float) curve + 1.0f);
    const auto step = [this, b] (double value, double rate)
    {
        return curve > 0.0 ? std::exp (b * value) * 0.25 * rate : rate;
    };

    double output = state.level;

    switch (state.stage)
    {
        case attack:
            state.level = (float) (state.level + step (state.level, attackRate));
            output = state.level;
            // A zero rate ends the attack at once instead of leaving it stuck.
            if (state.level > 0.999 || attackRate == 0.0)
            {
                state.level = 1.0;
                state.stage = decay;
                output = 1.0;
            }
            break;

        case decay:
            state.level = (float) (state.level - step (state.level, decayRate));
            // For example, sustain 0.5 and a stage value of 0.4 output 0.7.
            output = sustainLevel + (1.0 - sustainLevel) * state.level;
            if (state.level < 0.000001)
            {
                state.stage = sustain;
                state.level = 0.0;
                output = sustainLevel;
            }
            break;

        case sustain:
            output = sustainLevel;
            break;

        case release:
            if (releaseFromLevel)
            {
                // Runs the stage value itself down, always curved: a state released from sustain
                // (level 0) ends on the next sample.
                state.level = state.level - std::exp (2.0 * state.level) * 0.25 * releaseRate;
                output = state.level;
            }
            else
            {
                state.releaseLevel = (float) (state.releaseLevel - step (state.releaseLevel, releaseRate));
                state.level = state.releaseLevel;
                output = state.level;
            }

            // A zero release rate goes idle at once.
            if (output < 0.000001 || releaseRate == 0.0)
            {
                state.stage = idle;
                state.level = 0.0;
            }
            break;

        // Idle outputs the stored level, which the release's exit sets to 0.
        default:
            break;
    }

    // state.output keeps the unscaled value, which can dip below 0 on the last release sample. The
    // returned value is scaled by velocity and clamped to 0..1.
    state.output = output;
    return (double) juce::jlimit (0.0f, 1.0f, (float) (output * state.velocityFactor));
}
