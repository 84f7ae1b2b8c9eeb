// An unheard LFO's phase moved on many samples at once must land on the very double that the
// per-sample steps reach: a note that starts later hears that phase.
#include "engine/WrappedPhase.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
    double stepOneByOne (double phase, double increment, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            wrapPhase (phase);
            phase += increment;
        }
        return phase;
    }

    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    void expectSameAsSteps (double phase, double increment, int steps)
    {
        auto fast = phase;
        advanceWrappedPhase (fast, increment, steps);
        const auto reference = stepOneByOne (phase, increment, steps);
        EXPECT_TRUE (sameBits (fast, reference) || (std::isnan (fast) && std::isnan (reference)))
            << std::hexfloat << "phase " << phase << " increment " << increment << " steps " << steps
            << ": " << fast << " instead of " << reference;
    }
}

TEST (WrappedPhase, LandsWhereThePerSampleStepsLand)
{
    const double justBelowOne = std::nextafter (1.0, 0.0);
    const double half = 0.5, quarterUlpOfHalf = std::ldexp (1.0, -55);
    struct Case { double phase, increment; int steps; };
    const Case cases[] {
        { 0.25, 3.0 / 48000.0, 480000 },             // a slow LFO over ten seconds
        { 0.1, 30.0 / 44100.0, 100000 },             // the fastest free rate
        { 0.9, 66.6 / 48000.0, 99999 },              // a synced 1/16 at a fast tempo
        { 1.0, 1.0e-3, 5000 },                       // a wrapped phase rests at 1
        { justBelowOne, 1.0e-3, 5000 },
        { 1.0e-12, 2.5e-6, 1000000 },                // from far down, through forty binades
        { half, quarterUlpOfHalf, 1000 },            // under half a spacing: it never moves
        { half, 2.0 * quarterUlpOfHalf, 1000 },      // exactly half a spacing: ties go to the even neighbour
        { 0.75, 6.0 * quarterUlpOfHalf, 1000 },      // one and a half spacings
        { std::nextafter (0.5, 1.0), 2.0 * quarterUlpOfHalf, 1000 },
        { 0.3, 0.0, 1000 },                          // a standing LFO
        { 0.0, 0.0, 10 },                            // ... at 0, which wraps to 1
        { -0.0, 1.0e-4, 10 },
        { 0.4, 0.75, 1000 },                         // more than half a cycle a step
        { 0.4, 1.0, 10 },
        { 0.4, 2.5, 10 },                            // outside the wrap's range: stepped as such
        { 0.4, -1.0e-4, 1000 },
        { 3.5, 1.0e-3, 1000 },
        { std::numeric_limits<double>::quiet_NaN(), 1.0e-3, 10 },
        { 0.5, std::numeric_limits<double>::infinity(), 3 },
        { 0.5, 1.0e-3, 0 },
    };
    for (auto c : cases)
        expectSameAsSteps (c.phase, c.increment, c.steps);
}

TEST (WrappedPhase, LandsWhereThePerSampleStepsLandForManyRatesAndStarts)
{
    std::mt19937_64 random (20240611);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (int trial = 0; trial < 3000; ++trial)
    {
        // Rates from 0.001 Hz to 200 Hz at 22.05 to 192 kHz, starts anywhere in the cycle, and
        // a third of the starts in the low binades a wrap leaves behind.
        const double rate = std::pow (10.0, -3.0 + 5.3 * unit (random));
        const double sampleRate = 22050.0 + unit (random) * (192000.0 - 22050.0);
        const double start = trial % 3 == 0 ? std::ldexp (unit (random), -(int) (unit (random) * 40.0)) : unit (random);
        const int steps = 1 + (int) (unit (random) * 20000.0);
        expectSameAsSteps (start, rate / sampleRate, steps);
    }
}
