#pragma once

#include "engine/dsp/CBiQuad.h"
#include "engine/dsp/ModulatedDelay.h"

// Chorus, flanger and vibrato: one LFO-swept delay per channel (the right LFO inverted) plus a
// first-order high-pass path fed from the delayed signal.
class StereoChorus
{
public:
    // Takes the host rate and the mode, resets both halves and the high-pass states, updates.
    void prepare (double newSampleRate, int newMode);

    // Applies rate, depth and high-pass frequency to both halves and the high-pass filters;
    // clears no state and keeps the LFO phases.
    void update() noexcept;

    // A mode change: both halves restart for the new range, the high-pass states become 0.
    void setMode (int newMode);

    // The wet signal of one sample pair: (high-pass x level + delayed) per channel.
    void processWet (float L, float R, float& wetL, float& wetR) noexcept;

    // count pairs of wet signal, as count calls of processWet give them.
    void processWetBlock (const float* L, const float* R, float* wetL, float* wetR, int count) noexcept;

    ModulatedDelay left, right;
    CBiQuad highPassLeft, highPassRight;
    float rate = 0.25f, depth = 50.0f, highPassLevel = 25.0f, highPassFrequency = 5000.0f;
    float sampleRate = 0.0f;
    int mode = ModulatedDelay::chorus;

private:
    // The high-pass filters on count pairs of delayed samples in place (each filter takes minus
    // the delayed sample, as processWet feeds it).
    void highPassBlock (float* samplesLeft, float* samplesRight, int count) noexcept;

    float designedFrequency = -1.0f, designedRate = -1.0f;
};
