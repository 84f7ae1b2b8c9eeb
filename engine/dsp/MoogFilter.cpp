#include "engine/dsp/MoogFilter.h"

#include "engine/DoublePair.h"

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
    // Lane 0 is the left filter, lane 1 the right one; the states stay in registers for the run.
    const auto pair = [] (double x, double y) { return DoublePair { x, y }; };
    DoublePair beta[4], alpha[4], z[4];
    for (int i = 0; i < 4; ++i)
    {
        beta[i] = pair (a.stages[i].beta, b.stages[i].beta);
        alpha[i] = pair (a.stages[i].alpha, b.stages[i].alpha);
        z[i] = pair (a.stages[i].z1, b.stages[i].z1);
    }
    const DoublePair k = pair (a.k, b.k), alpha0 = pair (a.alpha0, b.alpha0);
    const DoublePair tapA = pair (a.tapA, b.tapA), tapB = pair (a.tapB, b.tapB), tapC = pair (a.tapC, b.tapC),
                     tapD = pair (a.tapD, b.tapD), tapE = pair (a.tapE, b.tapE);
    const bool saturateA = a.nonLinear == 1, saturateB = b.nonLinear == 1;
    const DoublePair zero { 0.0, 0.0 };

    for (int i = 0; i < n; ++i)
    {
        const DoublePair x = pair (l[i], r[i]);
        const DoublePair sigma = beta[0] * z[0] + beta[1] * z[1] + beta[2] * z[2] + beta[3] * z[3];
        DoublePair u = (x - k * sigma) * alpha0;

        if (saturateA) u[0] = std::tanh (a.saturation * u[0]);
        if (saturateB) u[1] = std::tanh (b.saturation * u[1]);

        DoublePair s[4];
        DoublePair input = u;
        for (int j = 0; j < 4; ++j)
        {
            const DoublePair v = (input - z[j]) * alpha[j];
            const DoublePair lp = v + z[j];
            z[j] = v + lp;
            s[j] = input = lp;
        }
        DoublePair y = tapA * u + tapB * s[0] + tapC * s[1] + tapD * s[2] + tapE * s[3];

        // x - x is 0 exactly for a finite x: a lane whose output or state sum is not finite is
        // reset as process resets its filter.
        const DoublePair sum = z[0] + z[1] + z[2] + z[3];
        const PairMask finite = ((y - y) == zero) & ((sum - sum) == zero);
        if (! (finite[0] && finite[1]))
        {
            for (int lane = 0; lane < 2; ++lane)
            {
                if (finite[lane])
                    continue;
                for (auto& state : z)
                    state[lane] = 0.0;
                y[lane] = 0.0;
            }
        }

        l[i] = y[0];
        r[i] = y[1];
    }

    for (int i = 0; i < 4; ++i)
    {
        a.stages[i].z1 = z[i][0];
        b.stages[i].z1 = z[i][1];
    }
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
