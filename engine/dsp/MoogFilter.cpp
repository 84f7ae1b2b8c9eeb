#include "engine/dsp/MoogFilter.h"

#include <juce_core/juce_core.h>

#include <cmath>

void MoogFilter::setQControl (double qc)
{
    k = std::fmin ((qc - 1.0) * 4.0 / 9.0, maxFeedback);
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

void MoogFilter::copyCoefficientsFrom (const MoogFilter& o) noexcept
{
    k = o.k;
    cutoff = o.cutoff;
    for (int i = 0; i < 4; ++i)
    {
        stages[i].alpha = o.stages[i].alpha;
        stages[i].beta = o.stages[i].beta;
    }
    g4 = o.g4;
    alpha0 = o.alpha0;
    tapA = o.tapA; tapB = o.tapB; tapC = o.tapC; tapD = o.tapD; tapE = o.tapE;
}

void MoogFilter::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
}
