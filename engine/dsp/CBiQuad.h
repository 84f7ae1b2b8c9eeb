#pragma once

#include "engine/Simd.h"

#include <type_traits>

// A single-precision direct-form-I biquad section on lanes: Floats is a float (one section) or a
// float vector (one section per lane, the same arithmetic in each). Every route that runs such
// sections (the sample step, the chorus's high-pass pair, the phaser's chains) takes its step and
// its flush from here.
template <typename Floats>
struct DirectFormSection
{
    static constexpr float smallestNormal = 1.175494351e-38f;

    // y with results below the smallest normal (zeros and denormals, not NaNs) as +0: long
    // feedback tails would otherwise sink into the slow denormal range. resultsFlush: the
    // arithmetic already flushes denormals (EffectMath::resultsFlushToZero), so adding +0 does
    // the rest (-0 to +0, nothing else), one short step on a recursion instead of three.
    static Floats flushed (Floats y, bool resultsFlush = false) noexcept
    {
        if (resultsFlush)
            return y + Floats {};
        if constexpr (std::is_same_v<Floats, float>)
        {
            if (y > -smallestNormal && y < smallestNormal)
                y = 0.0f;
            return y;
        }
        else
        {
            // Below the smallest normal means a zero exponent.
            using Ints = decltype (y < y);
            const auto bits = (Ints) y;
            return (Floats) (bits & ((bits & 0x7f800000) != 0));
        }
    }

    // One sample; the memories move on and the result is flushed.
    Floats process (Floats x, bool resultsFlush = false) noexcept
    {
        const Floats y = flushed (a0 * x + a1 * x1 + a2 * x2 - b1 * y1 - b2 * y2, resultsFlush);
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }

    // A first-order all-pass section's sum (a0 = b1 = d, a1 = 1, a2 = b2 = 0) while its older
    // memories are finite: then a2 x2 and b2 y2 are signed zeros, which change no sum but a zero
    // one (and the flush makes every zero +0), and a1 x1 is x1.
    template <typename Coefficient>
    static Floats allPassSum (Coefficient d, Floats x, Floats x1, Floats y1) noexcept
    {
        return d * x + x1 - d * y1;
    }

    Floats x1 {}, x2 {}, y1 {}, y2 {};
    Floats a0 {}, a1 {}, a2 {}, b1 {}, b2 {};
};

// One section in single precision whose owner writes the coefficients directly (the phaser's
// all-pass stages, the chorus's high-pass filters).
using CBiQuad = DirectFormSection<float>;
