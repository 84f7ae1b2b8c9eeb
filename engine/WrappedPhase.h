#pragma once

#include "engine/BasicWaves.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// `steps` times { wrapPhase (phase); phase += increment; }, with the very result those steps give,
// without taking them one by one where the arithmetic allows: an LFO that nobody hears still
// moves on, and a note that starts later must find it where the per-sample steps would have.
//
// Between 0 and 1 a phase stays in one binade for many steps. There every double is a whole
// multiple m of the binade's spacing u (2^52 <= m < 2^53), and phase + increment rounds to
// (m + r) u, with r the increment in units of u rounded to the nearest whole number: the same r
// at every step. Runs of such steps are added at once. A step whose increment lies exactly half
// way between two multiples (its rounding depends on the phase), a step that leaves the binade
// and a step from outside (0, 1) run as such.
inline void advanceWrappedPhase (double& phase, double increment, int steps) noexcept
{
    constexpr int mantissaBits = 52;
    constexpr std::uint64_t hiddenBit = std::uint64_t { 1 } << mantissaBits;
    constexpr std::int64_t binadeEnd = std::int64_t { 1 } << (mantissaBits + 1);
    const bool stepsInRuns = increment > 0.0 && increment < 1.0;

    while (steps > 0)
    {
        if (stepsInRuns && phase > 0.0 && phase < 1.0)
        {
            std::uint64_t bits;
            std::memcpy (&bits, &phase, sizeof bits);
            const auto biasedExponent = (int) (bits >> mantissaBits); // phase is positive
            if (biasedExponent > mantissaBits + 1)                    // u stays a normal number
            {
                const auto m = (std::int64_t) ((bits & (hiddenBit - 1)) | hiddenBit);
                const auto spacingBits = (std::uint64_t) (biasedExponent - mantissaBits) << mantissaBits;
                double spacing;
                std::memcpy (&spacing, &spacingBits, sizeof spacing);

                const double units = increment / spacing; // exact: a power of two
                const double whole = std::floor (units);
                const double fraction = units - whole;
                if (fraction != 0.5 && units < (double) binadeEnd)
                {
                    const auto r = (std::int64_t) whole + (fraction > 0.5 ? 1 : 0);
                    if (r == 0)
                        return; // under half a spacing: the phase no longer moves

                    const auto inBinade = (binadeEnd - 1 - m) / r;
                    if (inBinade > 0)
                    {
                        const auto n = inBinade < steps ? (int) inBinade : steps;
                        phase = (double) (m + (std::int64_t) n * r) * spacing;
                        steps -= n;
                        continue;
                    }
                }
            }
        }

        wrapPhase (phase);
        phase += increment;
        --steps;
    }
}
