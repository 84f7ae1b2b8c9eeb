/*
 * Checks VoiceFilter's mapping from type, cutoff, resonance and drive onto its ladder or
 * state-variable filter. Each test builds filters through makeFilter, processes with chosen
 * VoiceFilterSettings, then reads the inner filter's fields or measures gain against analog
 * prototypes with sineGain. The tests cover coefficient formulas and clamps, when a settings or
 * mode change takes effect, and recovery from non-finite input, settings or state. A last test
 * drives MoogFilter and SVFFilter directly at low host rates to check the cutoff clamp below half
 * the rate.
 */
#include <gtest/gtest.h>

#include "engine/dsp/VoiceFilter.h"
#include "tests/engine/dsp/SineGain.h"

#include <algorithm>
#include <complex>
#include <limits>
#include <vector>

using testing_dsp::sineGain;
using cplx = std::complex<double>;

namespace
{
    // Coefficients are expected at this rate whatever the host rate, as the cutoff test below
    // checks through g.
    constexpr double coefficientRate = 44100.0;

    // startNote comes before setType: after a note start, the type takes effect at the next
    // process even with unchanged settings. Otherwise a mode change waits for a settings change,
    // as the mode test below shows.
    VoiceFilter makeFilter (int type)
    {
        VoiceFilter f;
        f.startNote();
        f.setType (type);
        return f;
    }

    // Linear response of a filter type at frequency f for cutoff fc and resonance control r,
    // from the analog prototypes the bilinear designs map: ladder stages 1 / (1 + p) with
    // feedback k, SVF 1 / (p^2 + 2Rp + 1).
    double expectedGain (int type, double f, double fc, double r)
    {
        // Bilinear warping: p is j·tan(πf/fs)/g, so p equals j exactly at f = fc.
        const double g = std::tan (juce::MathConstants<double>::pi * fc / coefficientRate);
        const cplx p (0.0, std::tan (juce::MathConstants<double>::pi * f / coefficientRate) / g);
        if (type < 6)
        {
            // Resonance 1 gives k 0, and 5.5 gives 2. The formula is only used at these two
            // controls, both of which the decoding test confirms.
            const double k = (r - 1.0) * 4.0 / 9.0;
            const cplx h = 1.0 / (1.0 + p);
            const cplx l = 1.0 - h;
            // Types 0 to 5 take these taps of h and of its complement l = 1 - h in order; type 3
            // is four low-pass stages.
            const cplx taps[] = { h * h, l * l, 2.0 * h * l, h * h * h * h, l * l * l * l, 4.0 * h * h * l * l };
            // The feedback k·h^4 wraps all four stages. Example, type 3 at f = fc with r 5.5: h =
            // 1/(1+j), so h^4 = -0.25, the denominator is 1 + 2·(-0.25) = 0.5, and the gain is
            // 0.25 / 0.5 = 0.5.
            return std::abs (taps[type] / (1.0 + k * h * h * h * h));
        }
        // Resonance 1 gives R = 1, and 5.5 gives 4.5·24.5/9 + 0.5 = 12.75, so R = 1/25.5.
        const double R = 1.0 / (2.0 * ((r - 1.0) * 24.5 / 9.0 + 0.5));
        const cplx d = p * p + 2.0 * R * p + 1.0;
        // Types 6, 7 and 8 pick the low-, high- and band-pass outputs of the SVF prototype.
        const cplx outs[] = { 1.0 / d, p * p / d, p / d };
        return std::abs (outs[type - 6]);
    }
}

TEST (VoiceFilter, ResponsesFollowTheirPrototypes)
{
    const double fc = 1000.0;
    for (int type = 0; type <= 8; ++type)
        for (double r : { 1.0, 5.5 })
            for (double f : { 100.0, 1000.0, 5000.0 })
            {
                VoiceFilter vf = makeFilter (type);
                const VoiceFilterSettings s { fc, r, 1.0 };
                const double measured = sineGain ([&] (double x) { return vf.process (x, s); }, f, coefficientRate);
                const double expected = expectedGain (type, f, fc, r);
                // The allowance is 1% of the expected gain plus 1e-6, so deep stop-band gains
                // still pass.
                EXPECT_NEAR (measured, expected, 0.01 * expected + 1e-6)
                    << "type " << type << " resonance " << r << " at " << f << " Hz";
            }
}

TEST (VoiceFilter, TypesNineAndTenAreSilent)
{
    for (int type : { 9, 10 })
    {
        VoiceFilter vf = makeFilter (type);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (vf.process (std::sin (0.1 * i), { 1000.0, 5.0, 1.5 }), 0.0) << type;
    }
}

TEST (VoiceFilter, TypeSelectsFilterAndMode)
{
    struct Case { int type; bool ladder; int mode; };
    // Types 0 to 5 select the ladder and 6 to 8 the SVF; the mode stored on the chosen filter is
    // checked.
    const Case cases[] = { { 0, true, 2 }, { 1, true, 3 }, { 2, true, 4 }, { 3, true, 6 }, { 4, true, 7 },
                           { 5, true, 8 }, { 6, false, 2 }, { 7, false, 3 }, { 8, false, 4 } };
    for (const auto& c : cases)
    {
        VoiceFilter vf = makeFilter (c.type);
        EXPECT_EQ (c.ladder ? vf.ladder.filterType : vf.svf.filterType, c.mode) << c.type;
    }
}

TEST (VoiceFilter, ResonanceDecoding)
{
    // Control 10 stops just short of the undamped edge (k 3.96, R 0.02) so the filter stays bounded.
    struct Case { double control, k, alpha0AtUnity, R; };
    // At control 10, R still follows the formula (9·24.5/9 + 0.5 = 25, so R = 1/50), while k is
    // held below the formula's 4.
    const Case cases[] = { { 1.0, 0.0, 1.0, 1.0 }, { 5.5, 2.0, -1.0, 1.0 / (2.0 * 12.75) },
                           { 9.9, 3.955555555555556, -1.0, 1.0 / (2.0 * 24.727777777777778) },
                           { 10.0, 3.96, -1.0, 0.02 } };
    for (const auto& c : cases)
    {
        VoiceFilter ladder = makeFilter (3), svf = makeFilter (6);
        ladder.process (0.0, { 1000.0, c.control, 1.0 });
        svf.process (0.0, { 1000.0, c.control, 1.0 });
        EXPECT_NEAR (ladder.ladder.design.k, c.k, 1e-12) << c.control;
        // Only at control 1, where k is 0, can alpha0 be checked exactly: 1/(1 + 0·g4) = 1.
        if (c.alpha0AtUnity > 0.0)
        {
            EXPECT_EQ (ladder.ladder.design.alpha0, c.alpha0AtUnity);
        }
        // rho is 2R + g and alpha is g, so their difference recovers R.
        const double R = (svf.svf.rho - svf.svf.alpha) / 2.0;
        EXPECT_NEAR (R, c.R, 1e-12) << c.control;
    }
}

TEST (VoiceFilter, DriveSwitchesSaturation)
{
    struct Case { double drive; int nonLinear; };
    // Drive at exactly 1 leaves saturation off. Any drive above it, even 1.0001, turns it on, and
    // the drive is stored as the saturation.
    const Case cases[] = { { 1.0, 0 }, { 1.0001, 1 }, { 1.5, 1 }, { 2.0, 1 } };
    for (const auto& c : cases)
        for (int type : { 3, 6 })
        {
            VoiceFilter vf = makeFilter (type);
            vf.process (0.1, { 1000.0, 1.0, c.drive });
            const cFilter& f = type < 6 ? static_cast<const cFilter&> (vf.ladder) : vf.svf;
            EXPECT_EQ (f.nonLinear, c.nonLinear) << c.drive;
            EXPECT_EQ (f.saturation, c.drive);
        }
}

TEST (VoiceFilter, CutoffIsClampedAndUses44100Coefficients)
{
    struct Case { double requested, used; };
    // Cutoff is held to 20..18000 Hz, and the ladder stores the clamped value. Both filters build
    // g from it at 44100 Hz even though no rate is set here.
    const Case cases[] = { { 30000.0, 18000.0 }, { 18000.0, 18000.0 }, { 1000.0, 1000.0 }, { 5.0, 20.0 } };
    for (const auto& c : cases)
    {
        VoiceFilter ladder = makeFilter (0), svf = makeFilter (7);
        ladder.process (0.0, { c.requested, 1.0, 1.0 });
        svf.process (0.0, { c.requested, 1.0, 1.0 });
        const double g = std::tan (juce::MathConstants<double>::pi * c.used / 44100.0);
        EXPECT_EQ (ladder.ladder.cutoff, c.used);
        EXPECT_NEAR (ladder.ladder.design.alpha[0], g / (1.0 + g), 1e-15);
        EXPECT_NEAR (svf.svf.alpha, g, 1e-15);
    }
}

TEST (VoiceFilter, LadderCoefficientsFollowTheirFormulas)
{
    // G = g / (1 + g), betas G^3, G^2, G, 1 each divided by (1 + g), g4 = G^4, in that arithmetic.
    for (double cutoff : { 20.0, 440.0, 1000.0, 1234.5, 7000.0, 18000.0 })
        for (double resonance : { 1.0, 4.0, 7.3 })
        {
            VoiceFilter vf = makeFilter (3);
            vf.process (0.0, { cutoff, resonance, 1.0 });
            const double g = std::tan (juce::MathConstants<double>::pi * cutoff / 44100.0);
            const double G = g / (1.0 + g);
            const double betas[] = { G * G * G / (1.0 + g), G * G / (1.0 + g), G / (1.0 + g), 1.0 / (1.0 + g) };
            for (int i = 0; i < 4; ++i)
            {
                // EXPECT_EQ rather than a tolerance: the filter must compute these in this exact
                // order, or rounding differs and the test fails.
                EXPECT_EQ (vf.ladder.design.alpha[i], G) << cutoff;
                EXPECT_EQ (vf.ladder.design.beta[i], betas[i]) << cutoff << " stage " << i;
            }
            const double g4 = G * G * G * G;
            EXPECT_EQ (vf.ladder.g4, g4) << cutoff;
            EXPECT_EQ (vf.ladder.design.alpha0, 1.0 / (1.0 + vf.ladder.design.k * g4)) << cutoff;
        }
}

TEST (VoiceFilter, StaysBoundedAtFullResonance)
{
    // A sine at the cutoff for ten seconds: the response settles instead of growing, while
    // full resonance still rings strongly.
    const double fc = 1000.0;
    for (int type = 0; type <= 8; ++type)
        for (double drive : { 1.0, 2.0 })
        {
            VoiceFilter vf = makeFilter (type);
            const VoiceFilterSettings s { fc, 10.0, drive };
            std::vector<double> peaks (10, 0.0);
            for (int i = 0; i < 10 * 44100; ++i)
            {
                const double y = vf.process (std::sin (2.0 * juce::MathConstants<double>::pi * fc * i / 44100.0), s);
                peaks[(size_t) (i / 44100)] = std::max (peaks[(size_t) (i / 44100)], std::abs (y));
            }
            EXPECT_LT (peaks[9], 150.0) << "type " << type << " drive " << drive;
            // Peaks are kept per second: the tenth second may not exceed the second by more than
            // 1%, so the response has stopped growing.
            EXPECT_LE (peaks[9], peaks[1] * 1.01) << "type " << type << " drive " << drive;
            if (drive == 1.0)
            {
                // Ringing strength is checked only without drive; with drive 2 the bounds alone
                // apply.
                EXPECT_GT (peaks[9], 10.0) << "type " << type;
            }
        }
}

TEST (VoiceFilter, NonFiniteStateIsReset)
{
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    for (int type = 0; type <= 8; ++type)
        for (double b : bad)
        {
            VoiceFilter vf = makeFilter (type);
            const VoiceFilterSettings s { 2000.0, 3.0, 1.0 };
            for (int i = 0; i < 100; ++i)
                vf.process (std::sin (0.1 * i), s);
            // A NaN or infinite input returns exactly 0 and clears the state. The next 1000
            // samples must be finite and nonzero, so the filter recovers rather than staying
            // silent.
            EXPECT_EQ (vf.process (b, s), 0.0) << type;
            double peak = 0.0;
            for (int i = 0; i < 1000; ++i)
            {
                const double y = vf.process (std::sin (0.1 * i), s);
                ASSERT_TRUE (std::isfinite (y)) << type;
                peak = std::max (peak, std::abs (y));
            }
            EXPECT_GT (peak, 0.0) << type;
        }
}

TEST (VoiceFilter, NotANumberSettingNeverLeavesStaleCoefficients)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VoiceFilterSettings good { 1500.0, 3.0, 1.0 };
    for (int type : { 3, 6 })
        for (const VoiceFilterSettings bad : { VoiceFilterSettings { nan, 3.0, 1.0 }, VoiceFilterSettings { 1500.0, nan, 1.0 } })
        {
            VoiceFilter vf = makeFilter (type), reference = makeFilter (type);
            vf.process (0.0, good);
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE (std::isfinite (vf.process (0.5, bad))) << type;
            vf.process (0.0, good);
            reference.process (0.0, good);
            // Once good settings return, both ladder and SVF fields must equal those of a filter
            // that only ever saw the good settings.
            EXPECT_EQ (vf.ladder.design.beta[3], reference.ladder.design.beta[3]) << type;
            EXPECT_EQ (vf.ladder.design.alpha0, reference.ladder.design.alpha0) << type;
            EXPECT_EQ (vf.svf.rho, reference.svf.rho) << type;
            EXPECT_EQ (vf.svf.alpha0, reference.svf.alpha0) << type;
        }
}

TEST (VoiceFilter, OverflowingStateIsReset)
{
    // At 18 kHz a full-scale input overflows the ladder's later stage states while the 2-pole
    // tap is still finite; the state must not stay non-finite.
    for (int type = 0; type <= 8; ++type)
    {
        VoiceFilter vf = makeFilter (type);
        const VoiceFilterSettings s { 18000.0, 1.0, 1.0 };
        // First +max, then -max, at an 18 kHz cutoff. After each, every ladder stage state and
        // both SVF states must be finite, and normal input afterwards must give finite output.
        for (double x : { std::numeric_limits<double>::max(), -std::numeric_limits<double>::max() })
        {
            vf.process (x, s);
            for (double state : vf.ladder.z)
                ASSERT_TRUE (std::isfinite (state)) << type;
            ASSERT_TRUE (std::isfinite (vf.svf.z11) && std::isfinite (vf.svf.z12)) << type;
        }
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE (std::isfinite (vf.process (std::sin (0.1 * i), s))) << type;
    }
}

TEST (VoiceFilter, AnySingleSettingChangeUpdatesCoefficients)
{
    // Each pair keeps cutoff + resonance + drive equal.
    struct Case { VoiceFilterSettings before, after; };
    // Each pair keeps the sum of cutoff, resonance and drive equal (1000 + 2 + 1 = 1001 + 1 + 1),
    // so a check on that sum alone would miss the change.
    const Case cases[] = { { { 1000.0, 2.0, 1.0 }, { 1001.0, 1.0, 1.0 } },
                           { { 1000.0, 2.0, 1.5 }, { 1000.0, 2.5, 1.0 } },
                           { { 1000.0, 3.0, 2.0 }, { 1001.0, 2.0, 2.0 } } };
    for (const auto& c : cases)
    {
        VoiceFilter ladder = makeFilter (3), svf = makeFilter (6);
        for (auto* vf : { &ladder, &svf })
        {
            vf->process (0.0, c.before);
            vf->process (0.0, c.after);
        }
        EXPECT_EQ (ladder.ladder.cutoff, c.after.cutoff);
        EXPECT_NEAR (ladder.ladder.design.alpha0, 1.0 / (1.0 + ladder.ladder.design.k * ladder.ladder.g4), 1e-15);
        EXPECT_NEAR (ladder.ladder.design.k, (c.after.resonance - 1.0) * 4.0 / 9.0, 1e-15);
        const double g = std::tan (juce::MathConstants<double>::pi * c.after.cutoff / 44100.0);
        const double R = 1.0 / (2.0 * ((c.after.resonance - 1.0) * 24.5 / 9.0 + 0.5));
        // The SVF's rho must match 2R + g for the new settings.
        EXPECT_NEAR (svf.svf.rho, 2.0 * R + g, 1e-15);
    }
}

TEST (VoiceFilter, LadderModeChangeWaitsForSettingsChangeOrNote)
{
    const VoiceFilterSettings s { 1000.0, 1.0, 1.0 };
    VoiceFilter vf = makeFilter (3);
    vf.process (0.0, s);
    vf.setType (4);
    // Switching to type 4 mid-note with the same settings keeps type 3's taps.
    vf.process (0.0, s);
    EXPECT_EQ (vf.ladder.design.tapE, 1.0);
    EXPECT_EQ (vf.ladder.design.tapA, 0.0);

    // A half-hertz cutoff change is enough to apply the pending mode.
    vf.process (0.0, { 1000.5, 1.0, 1.0 });
    EXPECT_EQ (vf.ladder.design.tapA, 1.0);

    vf.startNote();
    vf.setType (5);
    vf.process (0.0, { 1000.5, 1.0, 1.0 });
    EXPECT_EQ (vf.ladder.design.tapC, 4.0);
}

TEST (VoiceFilter, CutoffStaysBelowHalfTheSampleRate)
{
    for (double rate : { 22050.0, 32000.0 })
    {
        MoogFilter ladder;
        SVFFilter svf;
        for (cFilter* f : { static_cast<cFilter*> (&ladder), static_cast<cFilter*> (&svf) })
        {
            f->setSampleRate (rate);
            f->setCutoff (18000.0);
            f->setQ (1.0);
        }
        ladder.update();
        svf.update();
        // The raw filters hold 18 kHz at 0.49 of the host rate: 10804.5 Hz at 22.05 kHz and 15680
        // Hz at 32 kHz.
        EXPECT_EQ (ladder.cutoff, 0.49 * rate);
        EXPECT_GT (svf.alpha, 0.0);
        double peak = 0.0;
        for (int i = 0; i < 20000; ++i)
            peak = std::max ({ peak, std::abs (ladder.process (i % 7 == 0 ? 1.0 : -0.2)),
                               std::abs (svf.process (i % 7 == 0 ? 1.0 : -0.2)) });
        EXPECT_LT (peak, 10.0) << rate;
    }
}
