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

void EffectChain::runReverbBlock (float* left, float* right, int count) noexcept
{
    if (reverbOff)
        return;

    const float mix = reverbMixLevel;
    for (int offset = 0; offset < count; offset += maxRun)
    {
        const int n = std::min (maxRun, count - offset);
        float* l = left + offset;
        float* r = right + offset;
        std::copy (l, l + n, dryLeft.data());
        std::copy (r, r + n, dryRight.data());
        reverb.processBlock (l, r, n);
        for (int j = 0; j < n; ++j)
        {
            l[j] = mix * l[j] + (1.0f - mix) * dryLeft[(size_t) j];
            r[j] = mix * r[j] + (1.0f - mix) * dryRight[(size_t) j];
        }
    }
}

void EffectChain::runDelayBlock (float* left, float* right, int count) noexcept
{
    for (int j = 0; j < count; ++j)
        runDelay (left[j], right[j]);
}

void EffectChain::runChorusBlock (float* left, float* right, int count) noexcept
{
    for (int j = 0; j < count; ++j)
        runChorus (left[j], right[j]);
}

void EffectChain::runPhaserBlock (float* left, float* right, int count) noexcept
{
    for (int j = 0; j < count; ++j)
        runPhaser (left[j], right[j]);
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
