#pragma once

#include "engine/dsp/OnePoleFilter.h"

// Four-pole zero-delay-feedback ladder; the output is a mix of the input and the four stage taps,
// which gives its 2- and 4-pole low-, high- and band-pass modes (filterType 2, 3, 4, 6, 7, 8).
class MoogFilter final : public cFilter
{
public:
    MoogFilter() { filterType = 6; }

    void setQControl (double qc) override;
    double process (double x) override;
    virtual void update();

    // Takes the coefficients update() would compute from the other filter's settings, for a
    // filter whose settings, type and rate equal the other's; the stage states stay.
    void copyCoefficientsFrom (const MoogFilter& other) noexcept;

    // n samples of process for two filters at once (a voice's left and right, each with its
    // own coefficients and states), in place: the same operations per filter, so the same bits.
    static void processPairRun (MoogFilter& left, MoogFilter& right, double* leftSamples, double* rightSamples, int n) noexcept;

    // Clears the stage states (used when the state has become non-finite).
    void reset() noexcept;

    // Resonance control 10 would put the feedback exactly at the self-oscillation edge, where a
    // sine at the cutoff grows without limit; this keeps the peak at a finite 28 dB.
    static constexpr double maxFeedback = 3.96;

    OnePoleFilter stages[4];
    double k = 0.0;
    double g4 = 0.0;
    double alpha0 = 1.0;
    double tapA = 0.0, tapB = 0.0, tapC = 0.0, tapD = 0.0, tapE = 1.0;
};
