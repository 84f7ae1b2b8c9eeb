/*
 * Tests CPhaser's stage frequencies, its all-pass designs, exact passthrough at depth zero, its
 * feedback limit, and two bit-exact equivalences. In the first, process is compared with a
 * reference that reads the LFO, smooths it, redesigns each stage with setAllPass, runs six
 * left/right stage pairs fed by the clamped feedback, and mixes dry and wet with the weight depth
 * / 200. In the second, processBlock is compared with process in both floating-point modes set by
 * ScopedFlushMode, with the stage memories checked as well. Both equivalence tests also call
 * prepare again after feeding infinite and NaN input.
 */
#include <gtest/gtest.h>
#include "engine/dsp/CPhaser.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include "FlushMode.h"

TEST (Phaser, StageFrequenciesAtLfoZeroAndOne)
{
    CPhaser phaser;
    // Every stage's frequency at LFO 1 is 100 times its frequency at LFO 0, e.g. 16 Hz becomes
    // 1600 Hz.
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
    // Frequencies above 0.45 × rate are designed at that limit: 22000 Hz at 44.1 kHz is designed
    // at 19845 Hz, while at 96 kHz it is kept as is.
    const Case cases[] {
        { 96000.0, 1600.0, 1600.0 }, { 96000.0, 22000.0, 22000.0 }, { 44100.0, 220.0, 220.0 },
        { 44100.0, 22000.0, 0.45 * 44100.0 }, { 22050.0, 16000.0, 0.45 * 22050.0 },
    };
    for (const auto& c : cases)
    {
        CPhaser phaser;
        phaser.prepare (c.rate, 0.5f, 50.0f, 50.0f);
        phaser.setAllPass ((float) c.hz, 2);
        // First-order all-pass coefficient (t - 1)/(t + 1) with t = tan(π f / rate). Slot 2 writes
        // stages 4 (left) and 5 (right), so both must get the same a0.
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
    // The third argument is the depth, here 0, so the wet weight depth / 200 is zero and the
    // output equals the input exactly.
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
    // Feedback far beyond ±100 percent is clamped to maxFeedback, so noise at high depth must stay
    // finite and below 1000 at both rates and with each LFO shape.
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

// The phaser's sample step against the stages run one by one in full (each stage designed with
// setAllPass at its own frequency, every term of the section computed), bit for bit: ordinary
// input, zeros of both signs, feedback settings of both zero signs, and input large enough to
// run the chains to infinity and NaN and back.
TEST (Phaser, StepMatchesTheStagesRunInFullBitForBit)
{
    // Compares bit patterns, so +0 and -0 count as different and two NaNs compare equal when their
    // bits match, which == cannot do.
    const auto bits = [] (float v) { std::uint32_t u; std::memcpy (&u, &v, sizeof (u)); return u; };

    for (double rate : { 44100.0, 96000.0 })
    {
        CPhaser phaser, reference;
        phaser.prepare (rate, 3.0f, 100.0f, 80.0f);
        reference.prepare (rate, 3.0f, 100.0f, 80.0f);

        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < 6000; ++i)
        {
            float x = noise (random), y = noise (random);
            // For the first 20 samples of every 500, the input is a signed zero, with opposite
            // signs on left and right.
            if (i % 500 < 20)  { x = (i % 2) ? -0.0f : 0.0f; y = -x; }
            // An input near the float maximum with -infinity at 3000, then NaN at 3001, drives the
            // chains to non-finite values.
            if (i == 3000)     { x = 3.0e38f; y = -std::numeric_limits<float>::infinity(); }
            if (i == 3001)     { x = std::numeric_limits<float>::quiet_NaN(); }
            // Feedback switches every 700 samples between -0, +0 and 80 percent.
            const float feedback = (i / 700) % 3 == 0 ? -0.0f : ((i / 700) % 3 == 1 ? 0.0f : 80.0f);
            phaser.feedbackPercent = reference.feedbackPercent = feedback;
            if (i == 4000)
            {
                // Memories that stayed non-finite are cleared by a preparation only.
                phaser.prepare (rate, 3.0f, 100.0f, 80.0f);
                reference.prepare (rate, 3.0f, 100.0f, 80.0f);
            }

            float l, r;
            phaser.process (x, y, l, r);

            const float u = reference.lfo.read();
            const float s = reference.lfoSmoothing.processSingleSampleRaw (u);
            // Each of the six slots is redesigned at its own frequency, taken from the smoothed
            // LFO value.
            for (int k = 0; k < 6; ++k)
                reference.setAllPass (reference.stageFrequency (k, s), k);
            const float fb = juce::jlimit (-CPhaser::maxFeedback, CPhaser::maxFeedback, reference.feedbackPercent / 100.0f);
            const float a = reference.depth / 200.0f;
            // The previous sample's chain output, times fb, is added to the input before the first
            // stage.
            float chainL = fb * reference.feedbackLeft + x, chainR = fb * reference.feedbackRight + y;
            for (int k = 0; k < 6; ++k)
            {
                chainL = reference.stages[(size_t) (2 * k)].process (chainL);
                chainR = reference.stages[(size_t) (2 * k + 1)].process (chainR);
            }
            reference.feedbackLeft = chainL;
            reference.feedbackRight = chainR;
            // At depth 100, a = 0.5, so each output is the average of the dry input and the chain.
            const float expectedL = x * (1.0f - a) + chainL * a, expectedR = y * (1.0f - a) + chainR * a;

            ASSERT_EQ (bits (l), bits (expectedL)) << rate << " sample " << i;
            ASSERT_EQ (bits (r), bits (expectedR)) << rate << " sample " << i;
        }
    }
}

// The block step against the sample step, bit for bit, with results flushing to zero (as on the
// audio thread) and without: ordinary input, signed zeros, input in and below the denormal range
// (the stage outputs then hit zeros and denormals), feedback of both zero signs, and a burst of
// infinity and NaN. The stage memories must match too. The block step's designs eight lanes at a
// time (where the processor has AVX) and four at a time both.
TEST (Phaser, BlockStepMatchesSampleStepBitForBit)
{
    // Variants 0 and 1 use the wide designs and 2 and 3 do not, while odd variants flush.
    for (int variant = 0; variant < 4; ++variant)
    {
        const bool flushing = variant % 2 != 0;
        const ScopedFlushMode mode (flushing);

        CPhaser block, sample;
        block.wideDesigns = variant < 2;
        block.prepare (48000.0, 2.0f, 100.0f, 95.0f);
        sample.prepare (48000.0, 2.0f, 100.0f, 95.0f);

        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        // The sizes include a single sample and lengths that are not multiples of eight.
        const int sizes[] { 256, 300, 1, 77, 512 };
        int i = 0;
        for (int b = 0; b < 40; ++b)
        {
            const int n = sizes[b % 5];
            std::vector<float> l ((size_t) n), r ((size_t) n), outL ((size_t) n), outR ((size_t) n);
            const float feedback = b % 3 == 0 ? 95.0f : (b % 3 == 1 ? -0.0f : 0.0f);
            block.feedbackPercent = sample.feedbackPercent = feedback;
            for (int t = 0; t < n; ++t, ++i)
            {
                float x = noise (random), y = noise (random);
                // The input pattern changes every four blocks: noise, signed zeros, noise scaled
                // by 1e-37 and 2e-38 so that many values fall below the smallest normal float,
                // fixed +0/-0, then noise again.
                switch ((b / 4) % 5)
                {
                    case 1:  x = y = (t % 3 == 0) ? -0.0f : 0.0f; break;
                    case 2:  x *= 1.0e-37f; y *= 2.0e-38f; break;
                    case 3:  x = 0.0f; y = -0.0f; break;
                    default: break;
                }
                // Block 30 carries infinity and NaN at its sixth sample.
                if (b == 30 && t == 5) { x = std::numeric_limits<float>::infinity(); y = std::numeric_limits<float>::quiet_NaN(); }
                l[(size_t) t] = x;
                r[(size_t) t] = y;
            }
            // Block 36 prepares both phasers again, clearing any state left non-finite since block
            // 30.
            if (b == 36)
            {
                block.prepare (48000.0, 2.0f, 100.0f, 95.0f);
                sample.prepare (48000.0, 2.0f, 100.0f, 95.0f);
            }

            block.processBlock (l.data(), r.data(), outL.data(), outR.data(), n);
            for (int t = 0; t < n; ++t)
            {
                float sl, sr;
                sample.process (l[(size_t) t], r[(size_t) t], sl, sr);
                ASSERT_EQ (floatBits (outL[(size_t) t]), floatBits (sl)) << variant << " block " << b << " sample " << t;
                ASSERT_EQ (floatBits (outR[(size_t) t]), floatBits (sr)) << variant << " block " << b << " sample " << t;
            }
            // After each block, every stage's x1, x2, y1 and y2 must match bit for bit, so
            // differences in state show up even when the outputs agree.
            for (size_t k = 0; k < block.stages.size(); ++k)
                for (auto member : { &CBiQuad::x1, &CBiQuad::x2, &CBiQuad::y1, &CBiQuad::y2 })
                    ASSERT_EQ (floatBits (block.stages[k].*member), floatBits (sample.stages[k].*member)) << variant << " block " << b << " stage " << k << " member " << (member == &CBiQuad::x1 ? "x1" : member == &CBiQuad::x2 ? "x2" : member == &CBiQuad::y1 ? "y1" : "y2");
        }
    }
}
