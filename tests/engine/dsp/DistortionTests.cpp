/*
 * Checks DistortionUnit's waveshaping curves sample by sample. bareUnit puts identity coefficients
 * into both tone filters and sets outputGain to 1, so process returns the curve's output alone.
 * The tests pin values at drive 0 and 1 for each mode, the decimate spacing, the punch boost at 80
 * Hz, finite output at drives outside 0 to 1, and how the tone setting moves its cutoffs.
 */
#include <gtest/gtest.h>
#include "engine/dsp/DistortionUnit.h"
#include "SineGain.h"

#include <cmath>

namespace
{
    // A unit whose tone stage passes everything, so the curve itself is measured.
    DistortionUnit bareUnit (int mode, float drive)
    {
        DistortionUnit unit;
        const juce::IIRCoefficients identity (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
        unit.lowPass.setCoefficients (identity);
        unit.highPass.setCoefficients (identity);
        unit.mode = mode;
        unit.amount = drive;
        unit.outputGain = 1.0f;
        return unit;
    }
}

TEST (Distortion, CurveValuesAtDriveZeroAndOne)
{
    struct Case { int mode; float drive; double x; double expected; };
    // Soft clip follows atan(g·x)/atan(g) with g = 1 + 10 × drive. At drive 1, g = 11, so x = 0.3
    // maps to atan(3.3)/atan(11). Mode 7 returns its input unchanged.
    const Case cases[] {
        { DistortionUnit::overdrive, 0.0f, 1.0, 0.25 },
        { DistortionUnit::overdrive, 0.0f, 0.2, 0.1 },
        { DistortionUnit::overdrive, 1.0f, 0.04, 0.22 },
        { DistortionUnit::overdrive, 1.0f, -1.0, -0.25 },
        { DistortionUnit::hardClip, 0.0f, 0.5, 0.5 },
        { DistortionUnit::hardClip, 1.0f, 0.1, 0.7 },
        { DistortionUnit::hardClip, 1.0f, 0.5, 1.0 },
        { DistortionUnit::hardClip, 1.0f, -0.5, -1.0 },
        { DistortionUnit::softClip, 0.0f, 0.5, std::atan (0.5) / std::atan (1.0f) },
        { DistortionUnit::softClip, 1.0f, 0.3, std::atan (3.3) / std::atan (11.0f) },
        { DistortionUnit::softClip, 1.0f, 1.0, 1.0 },
        { DistortionUnit::punchCurve, 0.0f, 0.8, 0.4 },
        { DistortionUnit::decimate, 0.0f, 0.6, 0.6 },
        { 7, 1.0f, 0.3, 0.3 },
    };

    for (const auto& c : cases)
    {
        auto unit = bareUnit (c.mode, c.drive);
        EXPECT_NEAR (unit.process (c.x), c.expected, 1.0e-6) << "mode " << c.mode << " drive " << c.drive << " x " << c.x;
    }
}

TEST (Distortion, DecimateAtFullDrivePassesEveryHundredthSample)
{
    // At full drive, decimate gives nonzero output on some samples only. Each of those must be
    // exactly 1 and spaced 99 to 101 samples apart, with at least nine in 1000 samples.
    auto unit = bareUnit (DistortionUnit::decimate, 1.0f);
    std::vector<int> ticks;
    for (int i = 0; i < 1000; ++i)
    {
        const auto y = unit.process (1.0);
        if (y != 0.0)
        {
            EXPECT_DOUBLE_EQ (y, 1.0);
            ticks.push_back (i);
        }
    }
    ASSERT_GE (ticks.size(), 9u);
    for (size_t k = 1; k < ticks.size(); ++k)
    {
        EXPECT_GE (ticks[k] - ticks[k - 1], 99);
        EXPECT_LE (ticks[k] - ticks[k - 1], 101);
    }
}

TEST (Distortion, PunchAtFullDriveBoostsEightyHertz)
{
    // Peak of 10 x 1 + 1 = 11 dB at 80 Hz (zero phase at the centre): (10 x 10^(11/20) + 1) / 2.
    auto unit = bareUnit (DistortionUnit::punchCurve, 1.0f);
    const auto gain = testing_dsp::sineGain ([&] (double x) { return unit.process (x); }, 80.0, 44100.0);
    // (10 × 3.548 + 1) / 2 ≈ 18.24 for an 80 Hz sine at 44.1 kHz, within 0.05.
    EXPECT_NEAR (gain, (10.0 * std::pow (10.0, 11.0 / 20.0) + 1.0) / 2.0, 0.05);
}

TEST (Distortion, EveryCurveStaysFiniteAtAnyDrive)
{
    // Six modes, each with drives below zero, at zero and above one, over 2000 samples of a slow
    // sine.
    for (int mode = 0; mode <= 5; ++mode)
        for (float drive : { -1.0f, -0.1f, -1.0f / 99.0f, 0.0f, 0.5f, 1.0f, 3.0f })
        {
            auto unit = bareUnit (mode, drive);
            for (int i = 0; i < 2000; ++i)
            {
                unit.amount = drive; // the step rewrites it every sample
                const auto y = unit.process (std::sin (i * 0.05));
                ASSERT_TRUE (std::isfinite (y)) << "mode " << mode << " drive " << drive;
                ASSERT_LT (std::abs (y), 1000.0); // punch at drive 3: (30 x 10^(31/20) + 1) / 2 at most
            }
        }

    // Soft clip at drive -0.1 (a gain of 0) tends to the identity.
    auto unit = bareUnit (DistortionUnit::softClip, -0.1f);
    // As g goes to 0, atan(g·x)/atan(g) tends to x, so 0.3 comes back within 1e-6.
    EXPECT_NEAR (unit.process (0.3), 0.3, 1.0e-6);
}

TEST (Distortion, ToneStageMovesItsCutoffs)
{
    struct Case { float tone; double minDb, maxDb; };
    // Tone 0 must keep a 1 kHz sine within ±0.1 dB. Tone ±1 must cut it by more than 60 dB, and
    // -0.9 by more than 20 dB.
    const Case cases[] { { 0.0f, -0.1, 0.1 }, { -1.0f, -200.0, -60.0 }, { 1.0f, -200.0, -60.0 }, { -0.9f, -200.0, -20.0 } };
    for (const auto& c : cases)
    {
        DistortionUnit unit;
        // Mode 99 is used so that only the tone stage is measured.
        unit.mode = 99;
        unit.outputGain = 1.0f;
        unit.setTone (c.tone);
        const auto db = testing_dsp::toDb (testing_dsp::sineGain ([&] (double x) { return unit.process (x); }, 1000.0, 44100.0));
        EXPECT_GE (db, c.minDb) << c.tone;
        EXPECT_LE (db, c.maxDb) << c.tone;
    }
}
