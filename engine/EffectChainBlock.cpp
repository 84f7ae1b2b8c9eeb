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
    // Each channel's unit reads only its own settings and its own channel.
    DistortionUnit::processPair (distortionUnits[0], distortionUnits[1], left, right, count, distortionAmount, distortionMix);
}

void EffectChain::runEqBlock (float* left, float* right, int count) noexcept
{
    // The right channel's bands take the left channel's designs: both run side by side, unless a
    // band passes through (its step may then skip its arithmetic) or the designs differ.
    bool pairs = true;
    for (size_t band = 0; band < 3; ++band)
    {
        const auto& l = eqBands[band];
        const auto& r = eqBands[band + 3];
        pairs = pairs && ! l.passesThrough && ! r.passesThrough && l.a0 == r.a0 && l.a1 == r.a1 && l.a2 == r.a2
                      && l.b1 == r.b1 && l.b2 == r.b2;
    }
    if (! pairs)
    {
        for (int j = 0; j < count; ++j)
            runEq (left[j], right[j]);
        return;
    }

    using simd::Double2;
    struct Section { double a0, a1, a2, b1, b2; Double2 z1, z2; };
    Section sections[3];
    const size_t runOrder[3] { 1, 0, 2 }; // mid, low, high, as the sample step runs them
    for (size_t k = 0; k < 3; ++k)
    {
        const auto& l = eqBands[runOrder[k]];
        const auto& r = eqBands[runOrder[k] + 3];
        sections[k] = { l.a0, l.a1, l.a2, l.b1, l.b2, Double2 { l.z1, r.z1 }, Double2 { l.z2, r.z2 } };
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
        const float l = pair[0], r = pair[1];
        left[j] = inL * (1.0f - mix) + mix * l;
        right[j] = inR * (1.0f - mix) + mix * r;
    }

    for (size_t k = 0; k < 3; ++k)
    {
        auto& l = eqBands[runOrder[k]];
        auto& r = eqBands[runOrder[k] + 3];
        l.z1 = sections[k].z1[0]; r.z1 = sections[k].z1[1];
        l.z2 = sections[k].z2[0]; r.z2 = sections[k].z2[1];
    }
}
