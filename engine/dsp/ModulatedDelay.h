#pragma once

#include "engine/dsp/DelayLine.h"
#include "engine/dsp/LfoTable.h"

// One chorus half: a delay line whose time an LFO sweeps over the mode's range.
class ModulatedDelay
{
public:
    enum Mode { flanger = 0, vibrato = 1, chorus = 2 };

    // Restarts the LFO at phase 0 and empties the line for the current mode.
    void reset();

    // The swept time in ms for an LFO value u of 0..1.
    float getModulatedTime (float u) const noexcept;

    float process (float input) noexcept;

    // count samples of two halves, as count calls of process on each give them; delayed
    // receives each step's lastOutput. A clear requested during the block lands at the next run
    // of samples.
    static void processPair (ModulatedDelay& left, ModulatedDelay& right, const float* inL, const float* inR,
                             float* outL, float* outR, float* delayedL, float* delayedR, int count) noexcept;

    static constexpr int maxRun = 256;

private:
    // One step for the LFO value u; the LFO values of a run; a run of at most maxRun steps.
    float stepAt (float u, float input) noexcept;
    void readLfo (float* u, int count) noexcept;
    void sweep (const float* input, const float* u, float* output, float* delayed, int count) noexcept;

public:

    LfoTable lfo;
    DelayLine line;
    float minDelayMs = 0.0f, maxDelayMs = 0.0f;
    float lastOutput = 0.0f;
    float depth = 0.0f, rate = 0.0f;
    int mode = chorus;
    float sampleRate = 0.0f;
};
