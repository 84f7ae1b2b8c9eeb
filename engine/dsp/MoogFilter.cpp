#include "engine/dsp/MoogFilter.h"

#include <juce_core/juce_core.h>

#include <cmath>

void MoogFilter::setQControl (double qc)
{
    // std::fmin's result without the library call: a NaN or anything from maxFeedback up gives
    // maxFeedback (a modulated cutoff updates the filters every sample).
    const double feedback = (qc - 1.0) * 4.0 / 9.0;
    k = feedback < maxFeedback ? feedback : maxFeedback;
}

void MoogFilter::update()
{
    cFilter::update();
    const double g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const double onePlusG = 1.0 + g;
    const double G = g / onePlusG;

    for (auto& stage : stages)
        stage.alpha = G;

    stages[0].beta = G * G * G / onePlusG;
    stages[1].beta = G * G / onePlusG;
    stages[2].beta = G / onePlusG;
    stages[3].beta = 1.0 / onePlusG;

    g4 = G * G * G * G;
    alpha0 = 1.0 / (1.0 + k * g4);

    struct Taps { double a, b, c, d, e; };
    Taps t;
    switch (filterType)
    {
        case 2:  t = { 0.0,  0.0,  1.0,  0.0, 0.0 }; break;
        case 3:  t = { 1.0, -2.0,  1.0,  0.0, 0.0 }; break;
        case 4:  t = { 0.0,  2.0, -2.0,  0.0, 0.0 }; break;
        case 7:  t = { 1.0, -4.0,  6.0, -4.0, 1.0 }; break;
        case 8:  t = { 0.0,  0.0,  4.0, -8.0, 4.0 }; break;
        default: t = { 0.0,  0.0,  0.0,  0.0, 1.0 }; break;
    }
    tapA = t.a; tapB = t.b; tapC = t.c; tapD = t.d; tapE = t.e;
}

double MoogFilter::process (double x)
{
    const double sigma = stages[0].feedbackOutput() + stages[1].feedbackOutput()
                       + stages[2].feedbackOutput() + stages[3].feedbackOutput();
    double u = (x - k * sigma) * alpha0;

    if (nonLinear == 1)
        u = std::tanh (saturation * u);

    const double s1 = stages[0].process (u);
    const double s2 = stages[1].process (s1);
    const double s3 = stages[2].process (s2);
    const double s4 = stages[3].process (s3);
    const double y = tapA * u + tapB * s1 + tapC * s2 + tapD * s3 + tapE * s4;

    // A non-finite input or setting, or an overflowing stage, would otherwise poison the state
    // for the rest of the voice.
    if (! std::isfinite (y)
        || ! std::isfinite (stages[0].z1 + stages[1].z1 + stages[2].z1 + stages[3].z1))
    {
        reset();
        return 0.0;
    }
    return y;
}

void MoogFilter::processPairRun (MoogFilter& a, MoogFilter& b, double* l, double* r, int n) noexcept
{
    // The coefficients and states stay in registers for the run.
    const auto c = PairCoefficients::of (a, b);
    DoublePair z[4];
    a.loadStates (z, b);

    for (int i = 0; i < n; ++i)
    {
        const DoublePair y = stepPair (c, z, DoublePair { l[i], r[i] });
        l[i] = y[0];
        r[i] = y[1];
    }

    a.storeStates (z, b);
}

MoogFilter::Coefficients MoogFilter::coefficients() const noexcept
{
    Coefficients c;
    c.k = k;
    c.cutoff = cutoff;
    for (int i = 0; i < 4; ++i)
    {
        c.alpha[i] = stages[i].alpha;
        c.beta[i] = stages[i].beta;
    }
    c.g4 = g4;
    c.alpha0 = alpha0;
    c.tapA = tapA; c.tapB = tapB; c.tapC = tapC; c.tapD = tapD; c.tapE = tapE;
    return c;
}

void MoogFilter::setCoefficients (const Coefficients& c) noexcept
{
    k = c.k;
    cutoff = c.cutoff;
    for (int i = 0; i < 4; ++i)
    {
        stages[i].alpha = c.alpha[i];
        stages[i].beta = c.beta[i];
    }
    g4 = c.g4;
    alpha0 = c.alpha0;
    tapA = c.tapA; tapB = c.tapB; tapC = c.tapC; tapD = c.tapD; tapE = c.tapE;
}

void MoogFilter::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
}
