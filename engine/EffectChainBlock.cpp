// The effect chain's block path: each effect of the order over the whole block in turn. Every step
// here does what the per-sample step of the same effect does, in the same order, on the same
// state; only the loop moves inside the effect.
#include "engine/EffectChain.h"
#include "engine/Simd.h"

#include <algorithm>
#include <limits>

void EffectChain::processBlock (float* left, float* right, int numSamples) noexcept
{
    if (! wholeBlock || numSamples != steadySamplesLeft)
    {
        for (int j = 0; j < numSamples; ++j)
            process (left[j], right[j]);
        return;
    }

    steadySamplesLeft = 0;
    if (wholeBlocksRun < std::numeric_limits<int>::max())
        ++wholeBlocksRun;
    for (int k = 0; k < numBlockIds; ++k)
        runBlock (blockIds[(size_t) k], left, right, numSamples);
}

void EffectChain::runBlock (int id, float* left, float* right, int count) noexcept
{
    switch (id)
    {
        case reverbId:     runReverbBlock (left, right, count); break;
        case delayId:      stereoDelay.processBlock (left, right, count); break;
        case chorusId:     runChorusBlock (left, right, count); break;
        case phaserId:     runPhaserBlock (left, right, count); break;
        case distortionId:
            DistortionUnit::processPair (distortionUnits[0], distortionUnits[1], left, right, count, distortionAmount, distortionMix);
            break;
        case eqId:         runEqBlock (left, right, count); break;
        default:           break;
    }
}

template <typename Wet>
void EffectChain::mixRuns (float* left, float* right, int count, float mix, Wet&& wet) noexcept
{
    for (int offset = 0; offset < count; offset += maxRun)
    {
        const int n = std::min (maxRun, count - offset);
        float* l = left + offset;
        float* r = right + offset;
        wet (l, r, wetLeft.data(), wetRight.data(), n);
        for (int j = 0; j < n; ++j)
        {
            l[j] = blend (l[j], wetLeft[(size_t) j], mix);
            r[j] = blend (r[j], wetRight[(size_t) j], mix);
        }
    }
}

void EffectChain::runReverbBlock (float* left, float* right, int count) noexcept
{
    if (reverbOff)
        return;

    mixRuns (left, right, count, reverbMixLevel, [this] (const float* l, const float* r, float* wl, float* wr, int n)
    {
        std::copy (l, l + n, wl);
        std::copy (r, r + n, wr);
        reverb.processBlock (wl, wr, n);
    });
}

void EffectChain::runChorusBlock (float* left, float* right, int count) noexcept
{
    mixRuns (left, right, count, chorusMixLevel, [this] (const float* l, const float* r, float* wl, float* wr, int n)
    {
        chorus.processWetBlock (l, r, wl, wr, n);
    });
}

void EffectChain::runPhaserBlock (float* left, float* right, int count) noexcept
{
    mixRuns (left, right, count, phaserMixLevel, [this] (const float* l, const float* r, float* wl, float* wr, int n)
    {
        phaser.processBlock (l, r, wl, wr, n);
    });
}

void EffectChain::runEqBlock (float* left, float* right, int count) noexcept
{
    // Both channels' bands side by side, each lane with its own band's design, unless a band
    // passes through (its step may then skip its arithmetic).
    for (const auto& band : eqBands)
        if (band.passesThrough)
        {
            for (int j = 0; j < count; ++j)
                runEq (left[j], right[j]);
            return;
        }

    using simd::Double2;
    struct Section { Double2 a0, a1, a2, b1, b2, z1, z2; };
    Section sections[3];
    for (size_t k = 0; k < 3; ++k)
    {
        const auto& l = eqBands[eqRunOrder[k]];
        const auto& r = eqBands[eqRunOrder[k] + 3];
        sections[k] = { Double2 { l.a0, r.a0 }, Double2 { l.a1, r.a1 }, Double2 { l.a2, r.a2 }, Double2 { l.b1, r.b1 },
                        Double2 { l.b2, r.b2 }, Double2 { l.z1, r.z1 }, Double2 { l.z2, r.z2 } };
    }

    const float mix = eqMixLevel;
    for (int j = 0; j < count; ++j)
    {
        const float inL = left[j], inR = right[j];
        simd::Float4 pair = simd::lanes (inL, inR);
        for (auto& s : sections)
        {
            // Each band's output is rounded to single precision before the next, as the step does.
            pair = simd::toFloat4 (BiquadDesign::step (simd::toDouble2 (pair), s.z1, s.z2, s.a0, s.a1, s.a2, s.b1, s.b2));
        }
        left[j] = blend (inL, pair[0], mix);
        right[j] = blend (inR, pair[1], mix);
    }

    for (size_t k = 0; k < 3; ++k)
    {
        auto& l = eqBands[eqRunOrder[k]];
        auto& r = eqBands[eqRunOrder[k] + 3];
        l.z1 = sections[k].z1[0]; r.z1 = sections[k].z1[1];
        l.z2 = sections[k].z2[0]; r.z2 = sections[k].z2[1];
    }
}
