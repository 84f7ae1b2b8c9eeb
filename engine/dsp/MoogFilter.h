#pragma once

#include "engine/dsp/cFilter.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

// Four-pole zero-delay-feedback ladder; the output is a mix of the input and the four stage taps,
// which gives its 2- and 4-pole low-, high- and band-pass modes (filterType 2, 3, 4, 6, 7, 8).
class MoogFilter final : public cFilter
{
public:
    MoogFilter() { filterType = 6; }

    void setQControl (double qc) override;
    double process (double x) override { return step (design, z, x, [this] (double u) { return nonLinear == 1 ? std::tanh (saturation * u) : u; }); }
    virtual void update();

    // The coefficients the step takes, on lanes: Lanes is a double (one filter) or a simd::Double2
    // (a voice's left and right, each with its own coefficients). beta weighs each stage's state
    // in the feedback sum, alpha is each stage's gain, k the feedback, alpha0 the input's scale,
    // the taps the output mix of the input and the four stages.
    template <typename Lanes>
    struct LadderLanes
    {
        Lanes beta[4], alpha[4], k, alpha0, tapA, tapB, tapC, tapD, tapE;
    };

    // One sample of the ladder on lanes, their stage states held by the caller in z, with
    // saturate (u) shaping the stages' input: the one form of the filter's arithmetic.
    template <typename Lanes, typename Saturate>
    static Lanes step (const LadderLanes<Lanes>& c, Lanes (&z)[4], Lanes x, Saturate&& saturate) noexcept
    {
        const Lanes sigma = c.beta[0] * z[0] + c.beta[1] * z[1] + c.beta[2] * z[2] + c.beta[3] * z[3];
        const Lanes u = saturate ((x - c.k * sigma) * c.alpha0);

        // Four zero-delay-feedback one-pole low-passes in series.
        Lanes s[4];
        Lanes input = u;
        for (int j = 0; j < 4; ++j)
        {
            const Lanes v = (input - z[j]) * c.alpha[j];
            const Lanes lp = v + z[j];
            z[j] = v + lp;
            s[j] = input = lp;
        }
        Lanes y = c.tapA * u + c.tapB * s[0] + c.tapC * s[1] + c.tapD * s[2] + c.tapE * s[3];

        // A non-finite input or setting, or an overflowing stage, would otherwise poison the
        // state for the rest of the voice: a lane whose output or state sum is not finite
        // restarts from rest and gives 0.
        const Lanes sum = z[0] + z[1] + z[2] + z[3];
        if constexpr (std::is_same_v<Lanes, double>)
        {
            if (! std::isfinite (y) || ! std::isfinite (sum))
            {
                std::fill (std::begin (z), std::end (z), 0.0);
                return 0.0;
            }
        }
        else
        {
            // x - x is 0 exactly for a finite x.
            const simd::Mask2 finite = (simd::Mask2) (((y - y) == Lanes {}) & ((sum - sum) == Lanes {}));
            if (__builtin_expect (! (finite[0] && finite[1]), 0))
            {
                // Lane by lane: masked selects here cost the common path registers.
                for (int lane = 0; lane < 2; ++lane)
                {
                    if (finite[lane])
                        continue;
                    for (auto& state : z)
                        state[lane] = 0.0;
                    y[lane] = 0.0;
                }
            }
        }
        return y;
    }

    // Everything update() writes.
    struct Coefficients
    {
        LadderLanes<double> design;
        double cutoff, g4;
    };

    Coefficients coefficients() const noexcept { return { design, cutoff, g4 }; }
    void setCoefficients (const Coefficients& c) noexcept
    {
        design = c.design;
        cutoff = c.cutoff;
        g4 = c.g4;
    }

    // Takes the coefficients update() would compute from the other filter's settings, for a
    // filter whose settings, type and rate equal the other's; the stage states stay.
    void copyCoefficientsFrom (const MoogFilter& other) noexcept { setCoefficients (other.coefficients()); }

    // n samples of process for two filters at once (a voice's left and right, each with its
    // own coefficients and states), in place: the same operations per filter, so the same bits.
    static void processPairRun (MoogFilter& left, MoogFilter& right, double* leftSamples, double* rightSamples, int n) noexcept;

    // Two filters' coefficients side by side (lane 0 the left filter), for stepping a pair.
    struct PairCoefficients : LadderLanes<simd::Double2>
    {
        double saturationA, saturationB;
        bool saturateA, saturateB;

        static PairCoefficients of (const MoogFilter& a, const MoogFilter& b) noexcept
        {
            PairCoefficients c = zip (a.design, b.design);
            c.saturationA = a.saturation;
            c.saturationB = b.saturation;
            c.saturateA = a.nonLinear == 1;
            c.saturateB = b.nonLinear == 1;
            return c;
        }

        // Both lanes from one set of coefficients and one drive.
        static PairCoefficients ofSame (const Coefficients& co, double saturation, bool saturate) noexcept
        {
            PairCoefficients c = zip (co.design, co.design);
            c.saturationA = c.saturationB = saturation;
            c.saturateA = c.saturateB = saturate;
            return c;
        }

        // a's coefficients in lane 0, b's in lane 1.
        static PairCoefficients zip (const LadderLanes<double>& a, const LadderLanes<double>& b) noexcept
        {
            PairCoefficients c;
            for (int i = 0; i < 4; ++i)
            {
                c.beta[i] = simd::Double2 { a.beta[i], b.beta[i] };
                c.alpha[i] = simd::Double2 { a.alpha[i], b.alpha[i] };
            }
            c.k = simd::Double2 { a.k, b.k };
            c.alpha0 = simd::Double2 { a.alpha0, b.alpha0 };
            c.tapA = simd::Double2 { a.tapA, b.tapA }; c.tapB = simd::Double2 { a.tapB, b.tapB }; c.tapC = simd::Double2 { a.tapC, b.tapC };
            c.tapD = simd::Double2 { a.tapD, b.tapD }; c.tapE = simd::Double2 { a.tapE, b.tapE };
            return c;
        }
    };

    // One sample of process for two filters at once, their stage states held by the caller in
    // z: the same operations per lane as process, so the same bits.
    static simd::Double2 stepPair (const PairCoefficients& c, simd::Double2 (&z)[4], simd::Double2 x) noexcept
    {
        return step (c, z, x, [&c] (simd::Double2 u)
        {
            if (c.saturateA) u[0] = std::tanh (c.saturationA * u[0]);
            if (c.saturateB) u[1] = std::tanh (c.saturationB * u[1]);
            return u;
        });
    }

    void loadStates (simd::Double2 (&pair)[4], const MoogFilter& right) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            pair[i] = simd::Double2 { z[i], right.z[i] };
    }

    void storeStates (const simd::Double2 (&pair)[4], MoogFilter& right) noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            z[i] = pair[i][0];
            right.z[i] = pair[i][1];
        }
    }

    // Resonance control 10 would put the feedback exactly at the self-oscillation edge, where a
    // sine at the cutoff grows without limit; this keeps the peak at a finite 28 dB.
    static constexpr double maxFeedback = 3.96;

    LadderLanes<double> design { {}, { 1.0, 1.0, 1.0, 1.0 }, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0 };
    double g4 = 0.0;
    double z[4] {}; // the stages' states
};
