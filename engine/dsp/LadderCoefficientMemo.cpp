/*
 * Returns ladder coefficients from a per-position memo keyed on the exact bits of every setting
 * update() reads; on a miss, or for a position outside the memo, it updates the filter and takes
 * the fresh result.
 */
#include "engine/dsp/LadderCoefficientMemo.h"

#include <cstring>

namespace
{
    bool sameBits (double a, double b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; }
}

const MoogFilter::Coefficients& LadderCoefficientMemo::coefficientsFor (MoogFilter& f, int position) noexcept
{
    // Every out-of-range position shares one scratch slot, so each such call overwrites the
    // previous one's result.
    if (position < 0 || position >= capacity)
    {
        f.update();
        outside = f.coefficients();
        return outside;
    }

    auto& e = entries[(size_t) position];
    // Bit patterns, so that a NaN setting finds its own entry (and -0 never finds +0's).
    if (e.filterType == f.filterType && sameBits (e.cutoffControl, f.cutoffControl) && sameBits (e.qControl, f.qControl)
        && sameBits (e.sampleRate, f.sampleRate))
        return e.coefficients;

    f.update();
    e.cutoffControl = f.cutoffControl;
    e.qControl = f.qControl;
    e.sampleRate = f.sampleRate;
    e.filterType = f.filterType;
    e.coefficients = f.coefficients();
    return e.coefficients;
}
