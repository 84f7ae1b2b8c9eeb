#include <gtest/gtest.h>
#include "engine/dsp/LfoTable.h"
#include "engine/dsp/StereoChorus.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include "FlushMode.h"

TEST (LfoTable, ShapesAndPhase)
{
    const auto& t = LfoTable::tables();
    EXPECT_FLOAT_EQ (t[LfoTable::sine][256], 1.0f);
    EXPECT_FLOAT_EQ (t[LfoTable::saw][511], 511.0f / 512.0f);
    EXPECT_FLOAT_EQ (t[LfoTable::saw][512], 1.0f / 512.0f - 1.0f);
    EXPECT_FLOAT_EQ (t[LfoTable::triangle][256], 1.0f);
    EXPECT_FLOAT_EQ (t[LfoTable::triangle][768], -1.0f);
    EXPECT_FLOAT_EQ (t[LfoTable::square][511], 1.0f);
    EXPECT_FLOAT_EQ (t[LfoTable::square][512], -1.0f);

    LfoTable lfo;
    lfo.rate = 1.0f;
    lfo.sampleRate = 1024.0f;
    lfo.unipolar = true;
    lfo.updateIncrement();
    EXPECT_FLOAT_EQ (lfo.increment, 1.0f);
    EXPECT_FLOAT_EQ (lfo.read(), 0.5f);
    for (int i = 1; i < 256; ++i)
        lfo.read();
    EXPECT_FLOAT_EQ (lfo.read(), 1.0f);

    lfo.phase = 1023.5f;
    lfo.inverted = true;
    lfo.unipolar = false;
    EXPECT_NEAR (lfo.read(), -0.5f * (t[0][1023] + t[0][0]), 1e-6);
    EXPECT_FLOAT_EQ (lfo.phase, 0.5f);
}

TEST (Chorus, DelayRangesByMode)
{
    struct Case { int mode; float depth, u, ms; };
    const Case cases[] {
        { ModulatedDelay::chorus, 100.0f, 0.0f, 5.0f }, { ModulatedDelay::chorus, 100.0f, 1.0f, 30.0f },
        { ModulatedDelay::chorus, 50.0f, 1.0f, 17.5f },
        { ModulatedDelay::flanger, 100.0f, 0.0f, 0.1f }, { ModulatedDelay::flanger, 100.0f, 1.0f, 7.0f },
        { ModulatedDelay::vibrato, 100.0f, 0.0f, 0.0f }, { ModulatedDelay::vibrato, 100.0f, 1.0f, 7.0f },
        { ModulatedDelay::vibrato, 0.0f, 1.0f, 0.0f }, { 5, 100.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        ModulatedDelay half;
        half.mode = c.mode;
        half.sampleRate = 48000.0f;
        half.reset();
        half.depth = c.depth;
        EXPECT_NEAR (half.getModulatedTime (c.u), c.ms, 1e-5) << "mode " << c.mode << " u " << c.u;
    }
}

TEST (Chorus, HighPassCoefficientAndVibratoAtDepthZero)
{
    StereoChorus chorus;
    chorus.highPassFrequency = 500.0f;
    chorus.prepare (44100.0, ModulatedDelay::vibrato);
    EXPECT_NEAR (-chorus.highPassLeft.b1, 0.931, 0.001);

    // Depth 0 in vibrato: no delay, so the wet path is the input plus the high-passed input.
    chorus.depth = 0.0f;
    chorus.update();
    CBiQuad reference = chorus.highPassLeft;
    for (int i = 0; i < 200; ++i)
    {
        const float x = std::sin (0.1f * (float) i);
        float wetL, wetR;
        chorus.processWet (x, x, wetL, wetR);
        EXPECT_FLOAT_EQ (wetL, reference.process (-x) * 0.25f + x);
    }
}

TEST (Chorus, ModeChangeRestartsTheLfosAndEmptiesTheLines)
{
    StereoChorus chorus;
    chorus.prepare (48000.0, ModulatedDelay::chorus);
    chorus.depth = 0.0f; // a fixed 5 ms
    chorus.update();
    float wetL = 0, wetR = 0;
    for (int i = 0; i < 1000; ++i)
        chorus.processWet (1.0f, 1.0f, wetL, wetR);
    EXPECT_GT (chorus.left.lfo.phase, 0.0f);

    chorus.setMode (ModulatedDelay::chorus);
    EXPECT_EQ (chorus.left.lfo.phase, 0.0f);
    EXPECT_EQ (chorus.right.lfo.phase, 0.0f);
    // The old contents are gone: for 5 ms (240 samples) the delayed path is silent.
    for (int i = 0; i < 240; ++i)
    {
        chorus.processWet (0.0f, 0.0f, wetL, wetR);
        EXPECT_EQ (chorus.left.lastOutput, 0.0f) << i;
    }
}

TEST (Chorus, RightLfoRunsInverted)
{
    StereoChorus chorus;
    chorus.prepare (48000.0, ModulatedDelay::chorus);
    chorus.rate = 5.0f;
    chorus.update();
    float wl, wr;
    for (int i = 0; i < 2400; ++i)
    {
        chorus.processWet (0.0f, 0.0f, wl, wr);
        // Depth 50: 5 + 12.5 u on the left, 5 + 12.5 (1 - u) on the right.
        EXPECT_NEAR (chorus.left.line.timeMs + chorus.right.line.timeMs, 22.5, 1e-3);
    }
}

// The block step against the sample step, bit for bit, with results flushing to zero (as on the
// audio thread) and without: ordinary input, silences of both zero signs long enough to empty the
// lines (the high-pass filters then run on zeros), input below the smallest normal, high-pass
// filters of different designs, a depth that is not a number for a while (the swept time then
// keeps the last delay), and a NaN at the end, in the flanger's and the chorus's ranges. The
// filters' memories must match too.
TEST (Chorus, BlockStepMatchesSampleStepBitForBit)
{
    for (int variant = 0; variant < 4; ++variant)
    {
        const bool flushing = variant % 2 != 0;
        const ScopedFlushMode flushMode (flushing);
        StereoChorus block, sample;
        for (auto* c : { &block, &sample })
        {
            c->depth = 80.0f;
            c->rate = 1.5f;
            c->highPassLevel = 60.0f;
            c->highPassFrequency = 3000.0f;
            c->prepare (48000.0, variant < 2 ? ModulatedDelay::flanger : ModulatedDelay::chorus);
        }

        std::mt19937 random (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const int sizes[] { 256, 300, 1, 77, 512 };
        for (int b = 0; b < 48; ++b)
        {
            const int n = sizes[b % 5];
            if (b == 30)
                for (auto* c : { &block, &sample })
                    c->highPassRight.b1 *= 0.5f;
            if (b == 2 || b == 4)
                for (auto* c : { &block, &sample })
                {
                    c->depth = b == 2 ? std::numeric_limits<float>::quiet_NaN() : 80.0f;
                    c->update();
                }
            std::vector<float> l ((size_t) n), r ((size_t) n), wetL ((size_t) n), wetR ((size_t) n);
            for (int t = 0; t < n; ++t)
            {
                float x = noise (random), y = noise (random);
                switch ((b / 6) % 4)
                {
                    case 1:  x = y = (t % 3 == 0) ? -0.0f : 0.0f; break;
                    case 2:  x *= 1.0e-37f; y *= 2.0e-38f; break;
                    default: break;
                }
                if (b == 47 && t == 3)
                    x = std::numeric_limits<float>::quiet_NaN();
                l[(size_t) t] = x;
                r[(size_t) t] = y;
            }

            block.processWetBlock (l.data(), r.data(), wetL.data(), wetR.data(), n);
            for (int t = 0; t < n; ++t)
            {
                float sl, sr;
                sample.processWet (l[(size_t) t], r[(size_t) t], sl, sr);
                ASSERT_EQ (floatBits (wetL[(size_t) t]), floatBits (sl)) << variant << " block " << b << " sample " << t;
                ASSERT_EQ (floatBits (wetR[(size_t) t]), floatBits (sr)) << variant << " block " << b << " sample " << t;
            }
            for (auto filter : { &StereoChorus::highPassLeft, &StereoChorus::highPassRight })
                for (auto member : { &CBiQuad::x1, &CBiQuad::x2, &CBiQuad::y1, &CBiQuad::y2 })
                    ASSERT_EQ (floatBits ((block.*filter).*member), floatBits ((sample.*filter).*member)) << variant << " block " << b;
        }
    }
}
