// The effect chain's block path: each effect of the order over the whole block in turn. Every step
// here does what the per-sample step of the same effect does, in the same order, on the same
// state; only the loop moves inside the effect.
#include "engine/EffectChain.h"

#include <algorithm>

void EffectChain::processBlock (float* left, float* right, int numSamples) noexcept
{
    if (! wholeBlock || numSamples != steadySamplesLeft)
    {
        for (int j = 0; j < numSamples; ++j)
            process (left[j], right[j]);
        return;
    }

    steadySamplesLeft = 0;
    ++wholeBlocksRun;
    for (int k = 0; k < numBlockIds; ++k)
        runBlock (blockIds[(size_t) k], left, right, numSamples);
}

void EffectChain::runBlock (int id, float* left, float* right, int count) noexcept
{
    switch (id)
    {
        case reverbId:     runReverbBlock (left, right, count); break;
        case delayId:      runDelayBlock (left, right, count); break;
        case chorusId:     runChorusBlock (left, right, count); break;
        case phaserId:     runPhaserBlock (left, right, count); break;
        case distortionId: runDistortionBlock (left, right, count); break;
        case eqId:         runEqBlock (left, right, count); break;
        default:           break;
    }
}

namespace
{
    // Runs of up to EffectChain::maxRun samples: wet (left, right, wetLeft, wetRight, n) fills the
    // wet pair of a run, then mix (dry, wet) gives each output sample in place.
    template <typename Wet, typename Mix>
    void mixRuns (float* left, float* right, int count, float* wetLeft, float* wetRight, Wet&& wet, Mix&& mix) noexcept
    {
        for (int offset = 0; offset < count; offset += EffectChain::maxRun)
        {
            const int n = std::min (EffectChain::maxRun, count - offset);
            float* l = left + offset;
            float* r = right + offset;
            wet (l, r, wetLeft, wetRight, n);
            for (int j = 0; j < n; ++j)
            {
                l[j] = mix (l[j], wetLeft[j]);
                r[j] = mix (r[j], wetRight[j]);
            }
        }
    }
}

void EffectChain::runReverbBlock (float* left, float* right, int count) noexcept
{
    if (reverbOff)
        return;

    const float mix = reverbMixLevel;
    mixRuns (left, right, count, wetLeft.data(), wetRight.data(), [this] (const float* l, const float* r, float* wl, float* wr, int n)
    {
        std::copy (l, l + n, wl);
        std::copy (r, r + n, wr);
        reverb.processBlock (wl, wr, n);
    }, [mix] (float dry, float wet) { return mix * wet + (1.0f - mix) * dry; });
}

void EffectChain::runDelayBlock (float* left, float* right, int count) noexcept
{
    stereoDelay.processBlock (left, right, count);
}

void EffectChain::runChorusBlock (float* left, float* right, int count) noexcept
{
    const float c = chorusMixLevel;
    mixRuns (left, right, count, wetLeft.data(), wetRight.data(), [this] (const float* l, const float* r, float* wl, float* wr, int n)
    {
        chorus.processWetBlock (l, r, wl, wr, n);
    }, [c] (float dry, float wet) { return wet * c + dry * (1.0f - c); });
}

void EffectChain::runPhaserBlock (float* left, float* right, int count) noexcept
{
    const float mix = phaserMixLevel;
    mixRuns (left, right, count, wetLeft.data(), wetRight.data(), [this] (const float* l, const float* r, float* wl, float* wr, int n)
    {
        phaser.processBlock (l, r, wl, wr, n);
    }, [mix] (float dry, float wet) { return dry * (1.0f - mix) + mix * wet; });
}

void EffectChain::runDistortionBlock (float* left, float* right, int count) noexcept
{
    for (int j = 0; j < count; ++j)
        runDistortion (left[j], right[j]);
}

void EffectChain::runEqBlock (float* left, float* right, int count) noexcept
{
    for (int j = 0; j < count; ++j)
        runEq (left[j], right[j]);
}
