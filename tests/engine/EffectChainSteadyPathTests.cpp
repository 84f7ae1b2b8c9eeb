// The effect chain's steady path: effects whose settings stand still through a block derive them
// once per block, and the processor's output stays the same bit for bit as when every sample
// derives every setting.
#include "EffectChainPairRig.h"

#include <map>

TEST (EffectChainSteadyPath, SameBitsAsDerivingEverySample)
{
    EffectChainPairRig rig ([] (EffectChain& chain) { chain.steadyPathEnabled = false; });
    using namespace ParamId;
    const std::pair<int, float> settings[] {
        { osc (0, OscActive), 1.0f }, { LFO1VOL, 1.0f }, { LFO1SPD, 0.8f }, { REVERBMIX, 40.0f },
        { DELAYTIME, 120.0f }, { DELAYMIX, 30.0f }, { DELAYFB, 60.0f }, { CHORUSMIX, 50.0f }, { PHASERMIX, 0.5f },
        { DISTSEL, 3.0f }, { DISTDRIVE, 0.4f }, { DISTMIX, 0.5f }, { DISTAMT, 0.8f }, { EQLGAIN, 4.0f },
    };
    for (const auto& [index, plain] : settings)
        rig.set (index, plain);
    for (int id = 0; id < EffectChain::numEffects; ++id)
        rig.set (EffectChain::activeParameter (id), 1.0f);

    // Changes between blocks: parameters (some smoothed over several blocks), a mode, routes from
    // an LFO switched on, moved and switched off again.
    const std::map<int, std::function<void()>> changes {
        { 12, [&] { rig.set (REVERBSIZE, 3000.0f); rig.set (EQLGAIN, -6.0f); rig.set (DELAYFB, 20.0f); } },
        { 20, [&] { rig.set (DISTTONE, 0.7f); rig.set (CHRSEL, 1.0f); rig.set (PHASERRATE, 2.0f); } },
        { 28, [&] { rig.set (modSource (0), 2.0f); rig.set (modRange (0), 0.5f); rig.set (modDest (0), (float) ModDestId::chorusDepth); } },
        { 36, [&] { rig.set (modDest (0), (float) ModDestId::eqMidFreq); } },
        { 44, [&] { rig.set (modDest (0), 0.0f); rig.set (CHORUSMIX, 80.0f); } },
    };
    const int sizes[] { 256, 100, 37, 512, 1 };

    float peak = 0.0f;
    int steadyBlocks = 0;
    for (int b = 0; b < 60; ++b)
    {
        if (auto change = changes.find (b); change != changes.end())
            change->second();
        peak = std::max (peak, rig.block (sizes[b % 5], b == 0 ? 57 : 0));

        auto& chain = rig.fast->effects;
        if (b == 30 || b == 38)
        {
            EXPECT_FALSE (chain.keepsSettings (b == 30 ? EffectChain::chorusId : EffectChain::eqId)) << "a routed effect derives every sample";
            EXPECT_TRUE (chain.keepsSettings (EffectChain::reverbId)) << "block " << b;
        }
        if (b == 59)
            for (int id = 0; id < EffectChain::numEffects; ++id)
                EXPECT_TRUE (chain.keepsSettings (id)) << "effect " << id;
        bool all = true;
        for (int id = 0; id < EffectChain::numEffects; ++id)
        {
            all = all && chain.keepsSettings (id);
            EXPECT_FALSE (rig.reference->effects.keepsSettings (id));
        }
        steadyBlocks += all ? 1 : 0;
    }
    EXPECT_GT (peak, 0.01f) << "the note sounds through the chain";
    EXPECT_GT (steadyBlocks, 20) << "most blocks take the steady path for every effect";
}
