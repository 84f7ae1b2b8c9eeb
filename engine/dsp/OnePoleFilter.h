/*
 * One zero-delay-feedback low-pass step on a single state, with beta times that state offered as
 * the stage's share of a ladder's feedback sum.
 */
#pragma once

#include "engine/dsp/cFilter.h"

// One zero-delay-feedback low-pass stage of the ladder.
class OnePoleFilter final : public cFilter
{
public:
    OnePoleFilter() { filterType = 0; }

    double process (double x) override
    {
        const double v = (x - z1) * alpha;
        const double lp = v + z1;
        z1 = v + lp;
        return lp;
    }

    virtual void reset() { z1 = 0.0; }

    double feedbackOutput() const noexcept { return beta * z1; }

    double alpha = 1.0;
    double beta = 0.0;
    double z1 = 0.0;
};
