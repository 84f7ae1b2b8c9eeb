#pragma once

#include "engine/dsp/OnePoleFilter.h"
#include "engine/DoublePair.h"

#include <cmath>

// Four-pole zero-delay-feedback ladder; the output is a mix of the input and the four stage taps,
// which gives its 2- and 4-pole low-, high- and band-pass modes (filterType 2, 3, 4, 6, 7, 8).
class MoogFilter final : public cFilter
{
public:
    MoogFilter() { filterType = 6; }

    void setQControl (double qc) override;
    double process (double x) override;
    virtual void update();

    // Everything update() writes.
    struct Coefficients
    {
        double k, cutoff, alpha[4], beta[4], g4, alpha0, tapA, tapB, tapC, tapD, tapE;
    };

    Coefficients coefficients() const noexcept;
    void setCoefficients (const Coefficients&) noexcept;

    // Takes the coefficients update() would compute from the other filter's settings, for a
    // filter whose settings, type and rate equal the other's; the stage states stay.
    void copyCoefficientsFrom (const MoogFilter& other) noexcept { setCoefficients (other.coefficients()); }

    // n samples of process for two filters at once (a voice's left and right, each with its
    // own coefficients and states), in place: the same operations per filter, so the same bits.
    static void processPairRun (MoogFilter& left, MoogFilter& right, double* leftSamples, double* rightSamples, int n) noexcept;

    // Two filters' coefficients side by side (lane 0 the left filter), for stepping a pair.
    struct PairCoefficients
    {
        DoublePair beta[4], alpha[4], k, alpha0, tapA, tapB, tapC, tapD, tapE;
        double saturationA, saturationB;
        bool saturateA, saturateB;

        static PairCoefficients of (const MoogFilter& a, const MoogFilter& b) noexcept
        {
            const auto pair = [] (double x, double y) { return DoublePair { x, y }; };
            PairCoefficients c;
            for (int i = 0; i < 4; ++i)
            {
                c.beta[i] = pair (a.stages[i].beta, b.stages[i].beta);
                c.alpha[i] = pair (a.stages[i].alpha, b.stages[i].alpha);
            }
            c.k = pair (a.k, b.k);
            c.alpha0 = pair (a.alpha0, b.alpha0);
            c.tapA = pair (a.tapA, b.tapA); c.tapB = pair (a.tapB, b.tapB); c.tapC = pair (a.tapC, b.tapC);
            c.tapD = pair (a.tapD, b.tapD); c.tapE = pair (a.tapE, b.tapE);
            c.saturationA = a.saturation;
            c.saturationB = b.saturation;
            c.saturateA = a.nonLinear == 1;
            c.saturateB = b.nonLinear == 1;
            return c;
        }

        // Both lanes from one set of coefficients and one drive.
        static PairCoefficients ofSame (const Coefficients& co, double saturation, bool saturate) noexcept
        {
            PairCoefficients c;
            for (int i = 0; i < 4; ++i)
            {
                c.beta[i] = pairOf (co.beta[i]);
                c.alpha[i] = pairOf (co.alpha[i]);
            }
            c.k = pairOf (co.k);
            c.alpha0 = pairOf (co.alpha0);
            c.tapA = pairOf (co.tapA); c.tapB = pairOf (co.tapB); c.tapC = pairOf (co.tapC);
            c.tapD = pairOf (co.tapD); c.tapE = pairOf (co.tapE);
            c.saturationA = c.saturationB = saturation;
            c.saturateA = c.saturateB = saturate;
            return c;
        }
    };

    // One sample of process for two filters at once, their stage states held by the caller in
    // z: the same operations per lane as process, so the same bits.
    static DoublePair stepPair (const PairCoefficients& c, DoublePair (&z)[4], DoublePair x) noexcept
    {
        const DoublePair sigma = c.beta[0] * z[0] + c.beta[1] * z[1] + c.beta[2] * z[2] + c.beta[3] * z[3];
        DoublePair u = (x - c.k * sigma) * c.alpha0;

        if (c.saturateA) u[0] = std::tanh (c.saturationA * u[0]);
        if (c.saturateB) u[1] = std::tanh (c.saturationB * u[1]);

        DoublePair s[4];
        DoublePair input = u;
        for (int j = 0; j < 4; ++j)
        {
            const DoublePair v = (input - z[j]) * c.alpha[j];
            const DoublePair lp = v + z[j];
            z[j] = v + lp;
            s[j] = input = lp;
        }
        DoublePair y = c.tapA * u + c.tapB * s[0] + c.tapC * s[1] + c.tapD * s[2] + c.tapE * s[3];

        // x - x is 0 exactly for a finite x: a lane whose output or state sum is not finite is
        // reset as process resets its filter.
        const DoublePair zero { 0.0, 0.0 };
        const DoublePair sum = z[0] + z[1] + z[2] + z[3];
        const PairMask finite = ((y - y) == zero) & ((sum - sum) == zero);
        if (__builtin_expect (! (finite[0] && finite[1]), 0))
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
        return y;
    }

    void loadStates (DoublePair (&z)[4], const MoogFilter& right) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            z[i] = DoublePair { stages[i].z1, right.stages[i].z1 };
    }

    void storeStates (const DoublePair (&z)[4], MoogFilter& right) noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            stages[i].z1 = z[i][0];
            right.stages[i].z1 = z[i][1];
        }
    }

    // Clears the stage states (used when the state has become non-finite).
    void reset() noexcept;

    // Resonance control 10 would put the feedback exactly at the self-oscillation edge, where a
    // sine at the cutoff grows without limit; this keeps the peak at a finite 28 dB.
    static constexpr double maxFeedback = 3.96;

    OnePoleFilter stages[4];
    double k = 0.0;
    double g4 = 0.0;
    double alpha0 = 1.0;
    double tapA = 0.0, tapB = 0.0, tapC = 0.0, tapD = 0.0, tapE = 1.0;
};
