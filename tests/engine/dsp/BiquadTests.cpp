/*
 * Checks BiquadDesign's seven filter kinds against the analog prototypes that its bilinear designs
 * map, by measuring the steady-state gain of a sine through the filter. It also checks that design
 * leaves filter state untouched, that an unknown kind keeps the old coefficients, and that
 * frequencies at or above half the rate stay stable. CBiQuad is tested for flushing subnormal
 * results and for running a designed high-pass in single precision. The frequency field is a
 * fraction of the sample rate.
 */
#include <gtest/gtest.h>

#include "engine/dsp/BiquadDesign.h"
#include "engine/dsp/CBiQuad.h"
#include "tests/engine/dsp/SineGain.h"

#include <complex>

using testing_dsp::sineGain;
using testing_dsp::toDb;
using cplx = std::complex<double>;

namespace
{
    constexpr double rate = 48000.0;

    // Response of the analog prototype that each kind's bilinear design maps (prewarped at f0).
    double expectedDb (int kind, double f, double f0, double q, double gainDb)
    {
        // Prewarped so f0 maps to p = j. At f = f0 the low-pass gives 1 / (j / q), whose magnitude
        // is q, so q = 0.707 gives about -3 dB.
        const cplx p (0.0, std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * f0 / rate));
        // The linear gain of the boost, which is always positive; cuts are handled by the sign
        // flip below.
        const double V = std::pow (10.0, std::abs (gainDb) / 20.0);
        const double r2 = std::sqrt (2.0), r2V = std::sqrt (2.0 * V);
        const cplx d = p * p + p / q + 1.0;
        cplx h;
        switch (kind)
        {
            case 0: h = 1.0 / d; break;
            case 1: h = p * p / d; break;
            case 2: h = (p / q) / d; break;
            case 3: h = (p * p + 1.0) / d; break;
            case 4: h = (p * p + V / q * p + 1.0) / d; break;
            // The shelves, kinds 5 and 6, use a fixed sqrt(2) damping and ignore q, which is why
            // their cases pass q = 0.
            case 5: h = (p * p + r2V * p + V) / (p * p + r2 * p + 1.0); break;
            default: h = (V * p * p + r2V * p + 1.0) / (p * p + r2 * p + 1.0); break;
        }
        const double db = toDb (std::abs (h));
        // For the gain kinds a cut is the inverse of the equal boost, so its dB is negated. At 0
        // dB, V = 1 and the peak prototype is flat.
        return kind >= 4 && gainDb < 0.0 ? -db : db;
    }
}

TEST (BiquadDesign, KindsMatchTheirPrototypes)
{
    struct Case { int kind; double f0, q, gainDb; };
    const Case cases[] = { { 0, 1000.0, 0.707, 0.0 }, { 0, 5000.0, 4.0, 0.0 }, { 1, 1000.0, 0.707, 0.0 },
                           { 2, 2000.0, 2.0, 0.0 }, { 3, 2000.0, 2.0, 0.0 },
                           { 4, 1000.0, 2.0, 12.0 }, { 4, 1000.0, 2.0, -12.0 }, { 4, 1000.0, 2.0, 0.0 },
                           { 5, 500.0, 0.0, 9.0 }, { 5, 500.0, 0.0, -15.0 },
                           { 6, 4000.0, 0.0, 6.0 }, { 6, 4000.0, 0.0, -20.0 } };
    for (const auto& c : cases)
        for (double f : { 100.0, 700.0, 1000.0, 2000.0, 4000.0, 12000.0 })
        {
            // At the notch centre the true response is minus infinity, so a measured value cannot
            // be compared with it.
            if (c.kind == 3 && f == c.f0)
                continue; // the notch's zero is below any measurable level
            BiquadDesign b;
            b.kind = c.kind;
            b.frequency = c.f0 / rate;
            b.q = c.q;
            b.gainDb = c.gainDb;
            b.design();
            const double measured = toDb (sineGain ([&] (double x) { return b.process (x); }, f, rate));
            EXPECT_NEAR (measured, expectedDb (c.kind, f, c.f0, c.q, c.gainDb), 0.02)
                << "kind " << c.kind << " f0 " << c.f0 << " gain " << c.gainDb << " at " << f;
        }
}

TEST (BiquadDesign, ZeroGainPeakIsIdentity)
{
    BiquadDesign b;
    b.kind = BiquadDesign::peak;
    b.frequency = 0.05;
    b.q = 2.0;
    b.design();
    // A peak at 0 dB has numerator equal to denominator, making the filter pass input unchanged.
    EXPECT_DOUBLE_EQ (b.a0, 1.0);
    EXPECT_DOUBLE_EQ (b.a1, b.b1);
    EXPECT_DOUBLE_EQ (b.a2, b.b2);
}

TEST (BiquadDesign, DesignKeepsStateAndUnknownKindKeepsCoefficients)
{
    BiquadDesign b;
    b.z1 = 0.25;
    b.z2 = -0.5;
    b.kind = BiquadDesign::lowPass;
    b.frequency = 0.1;
    b.design();
    EXPECT_EQ (b.z1, 0.25);
    EXPECT_EQ (b.z2, -0.5);

    const BiquadDesign before = b;
    // Kind 7 is outside 0 to 6, so design leaves every coefficient as it was, even with a new
    // frequency.
    b.kind = 7;
    b.frequency = 0.2;
    b.design();
    EXPECT_EQ (b.a0, before.a0);
    EXPECT_EQ (b.b1, before.b1);
    EXPECT_EQ (b.b2, before.b2);
}

TEST (BiquadDesign, FrequenciesAtOrAboveHalfTheRateStayStable)
{
    // A high shelf at 18 kHz on a 32 kHz host, and the other kinds likewise, are designed at
    // 0.49 of the rate: poles inside the unit circle, same coefficients as 0.49 itself.
    for (int kind = 0; kind <= 6; ++kind)
        for (double frequency : { 18000.0 / 32000.0, 0.5, 0.75 })
        {
            BiquadDesign b, reference;
            for (auto* s : { &b, &reference })
            {
                s->kind = kind;
                s->q = 0.707;
                s->gainDb = kind >= 4 ? -24.0 : 0.0;
            }
            // 18000 / 32000 = 0.5625, 0.5 and 0.75 are all designed as 0.49. The two checks on b1
            // and b2 are the second-order stability triangle.
            b.frequency = frequency;
            reference.frequency = 0.49;
            b.design();
            reference.design();
            EXPECT_EQ (b.b1, reference.b1) << kind;
            EXPECT_EQ (b.a0, reference.a0) << kind;
            EXPECT_LT (b.b2, 1.0) << kind;
            EXPECT_LT (std::abs (b.b1), 1.0 + b.b2) << kind;
        }
}

TEST (CBiQuad, FlushesResultsBelowTheNormalRange)
{
    struct Case { float in, out; };
    // 1e-39 is below float's smallest normal (about 1.18e-38), so it flushes to zero in both
    // output and y1 while x1 keeps the raw input; 1e-37 is normal and passes through.
    const Case cases[] = { { 1e-39f, 0.0f }, { -1e-39f, 0.0f }, { 1e-37f, 1e-37f }, { -1e-37f, -1e-37f } };
    for (const auto& c : cases)
    {
        CBiQuad b;
        b.a0 = 1.0f;
        EXPECT_EQ (b.process (c.in), c.out) << c.in;
        EXPECT_EQ (b.y1, c.out);
        EXPECT_EQ (b.x1, c.in);
    }
}

TEST (CBiQuad, RunsDirectFormOneInSinglePrecision)
{
    BiquadDesign d;
    d.kind = BiquadDesign::highPass;
    d.frequency = 1000.0 / rate;
    d.q = 0.707;
    d.design();
    CBiQuad b;
    // The double design is narrowed to float, which is why the tolerance here is 0.05 dB, looser
    // than 0.02 for the double filter.
    b.a0 = (float) d.a0; b.a1 = (float) d.a1; b.a2 = (float) d.a2;
    b.b1 = (float) d.b1; b.b2 = (float) d.b2;
    for (double f : { 200.0, 1000.0, 8000.0 })
    {
        const double measured = toDb (sineGain ([&] (double x) { return (double) b.process ((float) x); }, f, rate));
        EXPECT_NEAR (measured, expectedDb (1, f, 1000.0, 0.707, 0.0), 0.05) << f;
    }
}
