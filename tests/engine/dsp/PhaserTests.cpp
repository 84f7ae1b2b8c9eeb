#include <gtest/gtest.h>
#include "engine/dsp/CPhaser.h"

#include <cmath>
#include <random>

TEST (Phaser, StageFrequenciesAtLfoZeroAndOne)
{
    CPhaser phaser;
    const float atZero[6] { 16, 33, 48, 98, 160, 220 };
    const float atOne[6] { 1600, 3300, 4800, 9800, 16000, 22000 };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ (phaser.stageFrequency (i, 0.0f), atZero[i]);
        EXPECT_FLOAT_EQ (phaser.stageFrequency (i, 1.0f), atOne[i]);
    }
}

TEST (Phaser, AllPassDesignFollowsTheTangent)
{
    struct Case { double rate, hz, designedHz; };
    const Case cases[] {
        { 96000.0, 1600.0, 1600.0 }, { 96000.0, 22000.0, 22000.0 }, { 44100.0, 220.0, 220.0 },
        { 44100.0, 22000.0, 0.45 * 44100.0 }, { 22050.0, 16000.0, 0.45 * 22050.0 },
    };
    for (const auto& c : cases)
    {
        CPhaser phaser;
        phaser.prepare (c.rate, 0.5f, 50.0f, 50.0f);
        phaser.setAllPass ((float) c.hz, 2);
        const double t = std::tan (juce::MathConstants<double>::pi * c.designedHz / c.rate);
        const double d = (t - 1.0) / (t + 1.0);
        EXPECT_NEAR (phaser.stages[4].a0, d, 2e-3) << c.rate << " " << c.hz;
        EXPECT_EQ (phaser.stages[4].a0, phaser.stages[5].a0);
        EXPECT_LT (std::abs (phaser.stages[4].b1), 1.0f);
    }
}

TEST (Phaser, DepthZeroPassesTheInput)
{
    CPhaser phaser;
    phaser.prepare (48000.0, 0.5f, 0.0f, 50.0f);
    for (int i = 0; i < 500; ++i)
    {
        float l, r;
        const float x = std::sin (0.05f * (float) i);
        phaser.process (x, -x, l, r);
        EXPECT_EQ (l, x);
        EXPECT_EQ (r, -x);
    }
}

TEST (Phaser, FeedbackStaysBelowOneAtAnySetting)
{
    for (float feedbackPercent : { 99.0f, 300.0f, -300.0f })
        for (double rate : { 22050.0, 192000.0 })
            for (int shape : { 0, 1, 3 })
            {
                CPhaser phaser;
                phaser.shape = shape;
                phaser.prepare (rate, 10.0f, 300.0f, feedbackPercent);
                std::mt19937 random (7);
                std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
                float peak = 0.0f;
                for (int i = 0; i < 96000; ++i)
                {
                    float l, r;
                    phaser.process (noise (random), noise (random), l, r);
                    ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
                    peak = std::max (peak, std::abs (l));
                }
                EXPECT_LT (peak, 1000.0f) << feedbackPercent << " " << rate << " " << shape;
            }
}
