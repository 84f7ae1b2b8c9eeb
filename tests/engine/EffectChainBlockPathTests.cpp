// The effect chain's block path: when every effect the order runs keeps its settings through a
// block, the effects run one after another over the whole block, and the processor's output stays
// the same bit for bit as when the chain steps sample by sample.
#include "EffectChainPairRig.h"

#include <map>

TEST (EffectChainBlockPath, SameBitsAsSteppingSampleBySample)
{
    EffectChainPairRig rig ([] (EffectChain& chain) { chain.blockPathEnabled = false; });
    using namespace ParamId;
    const std::pair<int, float> settings[] {
        { osc (0, OscActive), 1.0f }, { LFO1VOL, 1.0f }, { LFO1SPD, 0.8f }, { REVERBMIX, 40.0f }, { REVERBSIZE, 900.0f },
        { DELAYTIME, 120.0f }, { DELAYMIX, 30.0f }, { DELAYFB, 40.0f }, { CHORUSMIX, 50.0f }, { PHASERMIX, 0.5f },
        { PHASERFB, 60.0f }, { DISTSEL, 3.0f }, { DISTDRIVE, 0.4f }, { DISTMIX, 0.5f }, { DISTAMT, 0.8f },
        { EQLGAIN, 4.0f }, { EQMGAIN, -5.0f }, { EQHGAIN, 3.0f }, { EQMIX, 80.0f },
    };
    for (const auto& [index, plain] : settings)
        rig.set (index, plain);
    for (int id = 0; id < EffectChain::numEffects; ++id)
        rig.set (EffectChain::activeParameter (id), 1.0f);

    // Changes between blocks: parameters (some smoothed over several blocks), modes, a route from an
    // LFO switched on and off again, an effect switched off and on, the order changed (once with
    // an effect twice, which steps sample by sample), each curve of the distortion and a flat EQ band.
    const std::map<int, std::function<void()>> changes {
        // LFO 1 sets LFO 2's amount from the processor-level sums a block leaves behind, and
        // LFO 2 moves the voices' cutoff.
        { 4, [&] { rig.set (REVERBDELAY, 1.0f); rig.set (LFO2VOL, 0.5f); rig.set (LFO2SPD, 0.3f);
                   rig.set (modSource (1), (float) ModSourceId::lfo1 + 1.0f); rig.set (modDest (1), (float) ModDestId::lfo2Amount); rig.set (modRange (1), 0.6f);
                   rig.set (modSource (2), (float) ModSourceId::lfo2 + 1.0f); rig.set (modDest (2), (float) ModDestId::filterCutoff); rig.set (modRange (2), 0.4f); } },
        { 10, [&] { rig.set (REVERBSIZE, 1500.0f); rig.set (EQLGAIN, -6.0f); rig.set (DELAYFB, 20.0f); rig.set (REVERBDELAY, 30.0f); } },
        { 16, [&] { rig.set (DISTTONE, 0.7f); rig.set (CHRSEL, 1.0f); rig.set (PHASERRATE, 2.0f); rig.set (DISTSEL, 0.0f); } },
        { 22, [&] { rig.set (modSource (0), 2.0f); rig.set (modRange (0), 0.5f); rig.set (modDest (0), (float) ModDestId::phaserMix); } },
        { 28, [&] { rig.set (modDest (0), 0.0f); rig.set (CHORUSMIX, 80.0f); rig.set (DISTSEL, 1.0f); } },
        { 34, [&] { rig.set (EffectChain::activeParameter (EffectChain::delayId), 0.0f); rig.set (DISTSEL, 2.0f); } },
        { 40, [&] { rig.order ({ 5, 4, 3, 2, 1, 0 }); rig.set (DISTSEL, 4.0f); rig.set (REVSEL, 1.0f); } },
        { 46, [&] { rig.set (EffectChain::activeParameter (EffectChain::delayId), 1.0f); rig.set (DELAYSEL, 1.0f); rig.set (EQMGAIN, 0.0f); } },
        { 52, [&] { rig.order ({ 4, 2, 4, 0, 1, 3 }); rig.set (CHRSEL, 2.0f); rig.set (PHRSEL, 2.0f); } },
        { 58, [&] { rig.order ({ 3, 1, 0, 5, 2, 4 }); rig.set (REVSEL, 0.0f); rig.set (DISTTONE, -0.5f); rig.set (REVERBDELAY, 0.0f); } },
    };
    const int sizes[] { 256, 100, 37, 512, 1, 480 };

    float peak = 0.0f;
    for (int b = 0; b < 70; ++b)
    {
        if (auto change = changes.find (b); change != changes.end())
            change->second();
        peak = std::max (peak, rig.block (sizes[b % 6], b == 0 ? 57 : 0, 5));
    }
    EXPECT_GT (peak, 0.01f) << "the note sounds through the chain";
    EXPECT_GT (rig.fast->effects.wholeBlocksRun, 30) << "most blocks run effect by effect";
    EXPECT_EQ (rig.reference->effects.wholeBlocksRun, 0);

    // The note ends and the tails die away until the chain rests (two seconds after the last
    // audible sample); blocks of 500 samples cross the moment of rest inside a block.
    rig.block (500, -57, 17);
    int blocks = 0;
    while (! rig.fast->effectChainSkipped && blocks < 2000)
    {
        rig.block (500);
        ++blocks;
    }
    ASSERT_TRUE (rig.fast->effectChainSkipped) << "the chain comes to rest";
    for (int b = 0; b < 5; ++b)
        rig.block (500);

    // A new note wakes it: its first loud sample passes unprocessed, the rest run the chain again.
    const int before = rig.fast->effects.wholeBlocksRun;
    const float wakePeak = rig.block (512, 64, 100);
    EXPECT_FALSE (rig.fast->effectChainSkipped);
    EXPECT_GT (wakePeak, 0.01f);
    for (int b = 0; b < 10; ++b)
        EXPECT_GT (rig.block (sizes[b % 6]), 0.0f);
    EXPECT_GT (rig.fast->effects.wholeBlocksRun, before + 5) << "the woken chain runs effect by effect again";
}
