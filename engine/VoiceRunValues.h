#pragma once

#include "engine/ModMatrix.h"

// A voice's per-sample values for one run of its block. Voices render one after another on the
// audio thread, so one set serves every voice of a synthesiser: the pool's voices (up to the
// largest voice count) then carry none of this 20 KB each.
struct VoiceRunValues
{
    static constexpr int length = 64;
    static constexpr int numOscillators = 4;

    double amp[length], filt[length];
    float glideNote[length];
    double left[length], right[length];
    double layerLeft[length], layerRight[length];   // one oscillator's layer output
    float pan[length], gain[length];                 // main pan and gain, moving output
    // The matrix sums of the routed destinations per sample, replayed into the matrix
    // while the oscillators and filters render the run.
    double routedSums[ModMatrix::numRoutes][length];
    // Each oscillator's layer output and unison sums (left, right) on its deferred stretches.
    double oscLayer[numOscillators][2][length];
    double oscUnison[numOscillators][2][length];
};
