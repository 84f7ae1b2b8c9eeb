/*
 * Checks what CReverb works out and what it outputs: delay lengths after prepare() at several
 * sample rates, comb gains from the decay time, an impulse tail on both channels, and the dry mix.
 * Each test starts from preparedReverb. Tests that change the wet or decay setting afterwards call
 * update() before processing.
 */
#include <gtest/gtest.h>
#include "engine/dsp/CReverb.h"

#include <cmath>

namespace
{
    // Sets the rate, comb offset and decay before prepare(), so the reverb comes back already
    // sized and designed for them.
    CReverb preparedReverb (float rate, float combOffsetMs = 0.0f, float rt60 = 1800.0f)
    {
        CReverb reverb;
        reverb.sampleRate = rate;
        reverb.combOffsetMs = combOffsetMs;
        reverb.rt60Ms = rt60;
        reverb.prepare();
        return reverb;
    }
}

TEST (Reverb, LineLengthsCountFortyFourPointOneSamplesPerMillisecond)
{
    struct Case { float rate, offset; };
    for (const auto c : { Case { 44100.0f, 0.0f }, Case { 96000.0f, 0.0f }, Case { 96000.0f, 30.0f }, Case { 22050.0f, 30.0f }, Case { 192000.0f, 30.0f } })
    {
        auto reverb = preparedReverb (c.rate, c.offset);
        for (size_t j = 0; j < 8; ++j)
        {
            // Delays count 44.1 samples per ms whatever the host rate, and every comb gets the
            // offset added: a 30 ms offset adds 1323 samples at 22.05 kHz and at 192 kHz alike.
            EXPECT_FLOAT_EQ (reverb.combs[j].delaySamples, (reverb.combMs[j] + c.offset) * 44.1f) << c.rate << " comb " << j;
            // At every rate, each comb's buffer must hold more than two samples beyond its
            // fractional delay.
            EXPECT_LT (reverb.combs[j].delaySamples + 2.0f, (float) reverb.combs[j].length);
        }
        EXPECT_FLOAT_EQ (reverb.inputAllPass1.delaySamples, 13.28f * 44.1f);
        EXPECT_FLOAT_EQ (reverb.inputAllPass2.delaySamples, 28.13f * 44.1f);
        EXPECT_FLOAT_EQ (reverb.outputAllPassLeft.delaySamples, 9.38f * 44.1f);
        EXPECT_FLOAT_EQ (reverb.outputAllPassRight.delaySamples, 11.0f * 44.1f);
    }

    // 31.71 ms is 1398.4 samples at 44.1 and at 96 kHz alike (14.6 ms there).
    EXPECT_NEAR (preparedReverb (96000.0f).combs[0].delaySamples, 1398.4f, 0.05f);
}

TEST (Reverb, CombGainFollowsTheDecay)
{
    auto reverb = preparedReverb (44100.0f, 0.0f, 1000.0f);
    // The gain per pass is 10^(-3·delay/RT60), which gives -60 dB after one RT60. Here 1398.411
    // samples at 44100 Hz is 0.03171 s, so the gain is 10^(-0.0951), about 0.803.
    EXPECT_NEAR (reverb.combs[0].coefficient, std::pow (10.0, -3.0 * 1398.411 / 44100.0), 1e-5);
    EXPECT_NEAR (reverb.combs[0].coefficient, 0.803, 0.001);

    // No decay setting turns a comb gain to 1 or above.
    for (float rt60 : { -5000.0f, 0.0f, 1.0e-9f, 15000.0f })
    {
        reverb.rt60Ms = rt60;
        // update() alone recomputes the comb gains from the new decay; prepare() is not run again.
        reverb.update();
        for (auto& comb : reverb.combs)
        {
            EXPECT_GE (comb.coefficient, 0.0f) << rt60;
            EXPECT_LT (comb.coefficient, 1.0f) << rt60;
        }
    }
}

TEST (Reverb, ImpulseGivesADecayingTailOnBothSides)
{
    auto reverb = preparedReverb (48000.0f, 0.0f, 1000.0f);
    reverb.wetPercent = 100.0f;
    reverb.update();

    double early[2] {}, late[2] {};
    for (int i = 0; i < 48000 * 2; ++i)
    {
        float L = i == 0 ? 1.0f : 0.0f, R = L;
        reverb.process (L, R);
        ASSERT_TRUE (std::isfinite (L) && std::isfinite (R));
        // One energy sum covers the first half second and the other covers the last half second of
        // the two.
        auto* bin = i < 24000 ? early : (i >= 72000 ? late : nullptr);
        if (bin != nullptr) { bin[0] += L * L; bin[1] += R * R; }
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT (early[ch], 1e-4) << ch;
        // 1 s of decay at an RT60 of 1 s: about 60 dB less energy between the two windows.
        EXPECT_LT (late[ch], early[ch] * 1e-4) << ch;
    }
}

TEST (Reverb, DryPartIsTheMonoSum)
{
    auto reverb = preparedReverb (48000.0f);
    reverb.wetPercent = 0.0f;
    reverb.update();
    float L = 0.5f, R = -0.1f;
    reverb.process (L, R);
    // With no wet part, both outputs carry the average of the two inputs: (0.5 - 0.1) / 2 = 0.2.
    EXPECT_FLOAT_EQ (L, 0.2f);
    EXPECT_FLOAT_EQ (R, 0.2f);
}
