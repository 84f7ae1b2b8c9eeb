#include "engine/dsp/ModulatedDelay.h"

void ModulatedDelay::reset()
{
    lfo.phase = 0.0f;
    lfo.updateIncrement();

    line.sampleRate = sampleRate;
    line.prepare();
    lfo.unipolar = true;

    switch (mode)
    {
        case vibrato: minDelayMs = 0.0f; maxDelayMs = 7.0f; break;
        case chorus:  minDelayMs = 5.0f; maxDelayMs = 30.0f; break;
        default:      minDelayMs = 0.1f; maxDelayMs = 7.0f; break;
    }
    line.feedbackPercent = 0.0f;

    lfo.shape = LfoTable::sine;
    lfo.rate = rate;
    lfo.updateIncrement();
    line.update();

    lastOutput = 0.0f;
    lfo.running = true;
}

float ModulatedDelay::getModulatedTime (float u) const noexcept
{
    if (mode < flanger || mode > chorus)
        return 0.0f;
    return minDelayMs + (maxDelayMs - minDelayMs) * u * depth / 100.0f;
}

float ModulatedDelay::process (float input) noexcept
{
    const float u = lfo.running ? lfo.read() : 0.0f;
    line.timeMs = getModulatedTime (u);
    line.update();
    const float out = line.process (input);
    lastOutput = line.lastDelayed;
    return out;
}
