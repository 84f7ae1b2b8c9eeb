/*
 * Maps resonance to clamped ladder feedback, derives the stages' gains, feedback weights and
 * output taps from the cutoff and type, and runs two filters as one two-lane pair.
 */
#include "engine/dsp/MoogFilter.h"

#include <juce_core/juce_core.h>

#include <cmath>

void MoogFilter::setQControl (double qc)
{
    // std::fmin's result without the library call: a NaN or anything from maxFeedback up gives
    // maxFeedback (a modulated cutoff updates the filters every sample).
    const double feedback = (qc - 1.0) * 4.0 / 9.0;
    // qc 10 gives 9 x 4 / 9 = 4, above 3.96, so k is 3.96; qc 1 gives 0.
    design.k = feedback < maxFeedback ? feedback : maxFeedback;
}

void MoogFilter::update()
{
    cFilter::update();
    const double g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const double onePlusG = 1.0 + g;
    // G = g / (1 + g) is the gain shared by all four one-pole stages.
    const double G = g / onePlusG;

    for (auto& alpha : design.alpha)
        alpha = G;

    design.beta[0] = G * G * G / onePlusG;
    design.beta[1] = G * G / onePlusG;
    design.beta[2] = G / onePlusG;
    design.beta[3] = 1.0 / onePlusG;

    g4 = G * G * G * G;
    // alpha0 = 1 / (1 + k G^4) scales the input for the ladder's zero-delay feedback loop.
    design.alpha0 = 1.0 / (1.0 + design.k * g4);

    struct Taps { double a, b, c, d, e; };
    Taps t;
    // Any type not listed, the default 6 included, outputs the fourth stage alone.
    switch (filterType)
    {
        case 2:  t = { 0.0,  0.0,  1.0,  0.0, 0.0 }; break;
        case 3:  t = { 1.0, -2.0,  1.0,  0.0, 0.0 }; break;
        case 4:  t = { 0.0,  2.0, -2.0,  0.0, 0.0 }; break;
        case 7:  t = { 1.0, -4.0,  6.0, -4.0, 1.0 }; break;
        case 8:  t = { 0.0,  0.0,  4.0, -8.0, 4.0 }; break;
        default: t = { 0.0,  0.0,  0.0,  0.0, 1.0 }; break;
    }
    design.tapA = t.a; design.tapB = t.b; design.tapC = t.c; design.tapD = t.d; design.tapE = t.e;
}

void MoogFilter::processPairRun (MoogFilter& a, MoogFilter& b, double* l, double* r, int n) noexcept
{
    // The coefficients and states stay in registers for the run.
    const auto c = PairCoefficients::of (a, b);
    simd::Double2 z[4];
    a.loadStates (z, b);

    for (int i = 0; i < n; ++i)
    {
        const simd::Double2 y = stepPair (c, z, simd::Double2 { l[i], r[i] });
        l[i] = y[0];
        r[i] = y[1];
    }

    // The states are written back once, after the whole run.
    a.storeStates (z, b);
}
