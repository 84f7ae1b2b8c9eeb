#include "engine/dsp/SVFFilter.h"

#include <juce_core/juce_core.h>

#include <cmath>

void SVFFilter::setQControl (double qc)
{
    q = (qc - 1.0) * 24.5 / 9.0 + 0.5;
}

void SVFFilter::update()
{
    cFilter::update();
    const double g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const double R = std::fmax (1.0 / (2.0 * q), minDamping);
    alpha = g;
    rho = 2.0 * R + g;
    alpha0 = 1.0 / (1.0 + 2.0 * R * g + g * g);
}

double SVFFilter::process (double x)
{
    const double hp = (x - rho * z11 - z12) * alpha0;
    const double t = alpha * hp;
    double bp = t + z11;
    double band = bp;
    if (nonLinear == 1)
    {
        band = std::tanh (saturation * bp);

        // With a drive above 1, tanh (drive x v) fed back into the integrator is a loop gain above
        // 1: the band state would latch near a rail and the low-pass integrate that without end.
        // The loop keeps tanh (drive x v) / drive instead (slope 1 at rest, clipping at 1 / drive);
        // the band output still gives the full tanh (drive x v).
        bp = saturation > 1.0 ? band / saturation : band;
    }
    z11 = t + bp;
    const double w = alpha * bp;
    const double lp = w + z12;
    z12 = w + lp;

    const double y = filterType == 3 ? hp : (filterType == 4 ? band : lp);

    // A non-finite input or setting would otherwise poison the state for the rest of the voice.
    if (! std::isfinite (y) || ! std::isfinite (z11) || ! std::isfinite (z12))
    {
        reset();
        return 0.0;
    }
    return y;
}
