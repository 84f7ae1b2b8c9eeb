#include <gtest/gtest.h>
#include "engine/dsp/CReverb.h"
#include "engine/dsp/CStereoDelay.h"
#include "engine/dsp/DistortionUnit.h"
#include "FlushMode.h"

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    using BlockStep = std::function<void (float*, float*, int)>;
    using SampleStep = std::function<void (float&, float&)>;

    // Noise through the block step of one effect and the sample step of its twin, in blocks of
    // several sizes: every output sample must match bit for bit, and both sides must sound.
    void expectSameBits (const std::string& name, const BlockStep& block, const SampleStep& sample)
    {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        float peak[2] {};
        const int sizes[] { 256, 100, 1, 300, 77 };
        for (int b = 0; b < 20; ++b)
        {
            const int n = sizes[b % 5];
            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (int t = 0; t < n; ++t)
            {
                l[(size_t) t] = noise (random);
                r[(size_t) t] = noise (random);
            }
            std::vector<float> sl = l, sr = r;
            block (l.data(), r.data(), n);
            for (size_t t = 0; t < (size_t) n; ++t)
            {
                sample (sl[t], sr[t]);
                ASSERT_EQ (floatBits (l[t]), floatBits (sl[t])) << name << " block " << b << " sample " << t;
                ASSERT_EQ (floatBits (r[t]), floatBits (sr[t])) << name << " block " << b << " sample " << t;
                peak[0] = std::max (peak[0], std::abs (l[t]));
                peak[1] = std::max (peak[1], std::abs (r[t]));
            }
        }
        EXPECT_GT (peak[0], 0.05f) << name;
        EXPECT_GT (peak[1], 0.05f) << name;
    }
}

// The block steps run both sides' tone stages side by side in the lanes of one register, each
// lane with its own side's design: sides designed apart must still give what the sample steps give.
TEST (StereoToneStages, BlockStepsMatchSampleStepsWhenTheSidesDesignsDiffer)
{
    const ScopedFlushMode flushMode (true);

    for (int type : { CStereoDelay::normal, CStereoDelay::pingPong })
    {
        auto block = std::make_unique<CStereoDelay>(), sample = std::make_unique<CStereoDelay>();
        for (auto* d : { block.get(), sample.get() })
        {
            d->type = type;
            d->timeMs = 3.0;
            d->feedbackPercent = 50.0f;
            d->mixPercent = 70.0f;
            d->prepare (48000.0);
            d->update (true);
            d->left.setTone (0.4f);
            d->right.setTone (-0.5f);
        }
        expectSameBits ("delay type " + std::to_string (type),
                        [&] (float* l, float* r, int n) { block->processBlock (l, r, n); },
                        [&] (float& l, float& r) { sample->process (l, r); });
    }

    CReverb reverbs[2];
    for (auto& reverb : reverbs)
    {
        reverb.sampleRate = 48000.0f;
        reverb.rt60Ms = 900.0f;
        reverb.prepare();
        reverb.lowPassRight.designLowPass (48000.0, 3000.0);
        reverb.highPassRight.designHighPass (48000.0, 300.0);
    }
    expectSameBits ("reverb", [&] (float* l, float* r, int n) { reverbs[0].processBlock (l, r, n); },
                    [&] (float& l, float& r) { reverbs[1].process (l, r); });

    // The distortion's sides differ in their output gains too.
    DistortionUnit units[2][2];
    for (auto& pair : units)
        for (int k = 0; k < 2; ++k)
        {
            pair[k].mode = DistortionUnit::softClip;
            pair[k].outputGain = k == 0 ? 0.8f : 0.6f;
            pair[k].setTone (k == 0 ? 0.3f : -0.6f);
        }
    expectSameBits ("distortion",
                    [&] (float* l, float* r, int n) { DistortionUnit::processPair (units[0][0], units[0][1], l, r, n, 0.4f, 0.7); },
                    [&] (float& l, float& r) { DistortionUnit::stepPair (units[1][0], units[1][1], l, r, 0.4f, 0.7); });
}
