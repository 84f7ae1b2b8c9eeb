#pragma once

#include "engine/dsp/cFilter.h"

// Zero-delay-feedback state-variable filter: low-pass (filterType 2), high-pass (3), band-pass (4).
class SVFFilter final : public cFilter
{
public:
    SVFFilter() { filterType = 2; }

    void setQControl (double qc) override;
    double process (double x) override;
    virtual void reset() { z11 = 0.0; z12 = 0.0; }
    virtual void update();

    // Takes the coefficients update() would compute from the other filter's settings, for a
    // filter whose settings and rate equal the other's; the state stays.
    void copyCoefficientsFrom (const SVFFilter& o) noexcept
    {
        q = o.q;
        cutoff = o.cutoff;
        alpha = o.alpha;
        rho = o.rho;
        alpha0 = o.alpha0;
    }

    // An undamped filter (R = 0) driven at its cutoff grows without limit; the damping stops at
    // the value resonance control 10 maps to by 1 / (2q), a peak of 28 dB.
    static constexpr double minDamping = 0.02;

    double alpha0 = 1.0;
    double alpha = 1.0;
    double rho = 1.0;
    double z11 = 0.0;
    double z12 = 0.0;
};
