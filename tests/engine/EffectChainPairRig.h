// Two processors fed the same notes and settings, one of them with a faster effect path switched
// off; every block compares their output bit for bit.
#pragma once

#include <gtest/gtest.h>
#include "processor/ProcessorTestUtils.h"

#include <cstring>
#include <functional>

struct EffectChainPairRig
{
    std::unique_ptr<KestraneV2AudioProcessor> fast = ProcessorTest::make(), reference = ProcessorTest::make();
    int blocks = 0;

    explicit EffectChainPairRig (const std::function<void (EffectChain&)>& slowDown)
    {
        slowDown (reference->effects);
        for (auto* p : { fast.get(), reference.get() })
        {
            p->setRateAndBufferSizeDetails (48000.0, 512);
            p->prepareToPlay (48000.0, 512);
            p->loadState = 1; // ready: host notes reach the voices
        }
    }

    void set (int index, float plain)
    {
        for (auto* p : { fast.get(), reference.get() })
            p->setParameter (index, ProcessorTest::normalised (*p, index, plain));
    }

    void order (std::initializer_list<int> ids)
    {
        for (auto* p : { fast.get(), reference.get() })
            p->setEffectOrder (juce::Array<int> (ids));
    }

    // One block through both, with a note event at sample offset when note is not 0 (negative:
    // note-off); returns the peak of the fast processor's output.
    float block (int numSamples, int note = 0, int offset = 0)
    {
        for (auto* p : { fast.get(), reference.get() })
            EXPECT_TRUE (p->waitForPendingVoiceRebuild (10000));
        juce::AudioBuffer<float> a (2, numSamples), b (2, numSamples);
        juce::MidiBuffer ma, mb;
        if (note != 0)
            for (auto* m : { &ma, &mb })
                m->addEvent (note > 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 110)
                                      : juce::MidiMessage::noteOff (1, -note), offset);
        fast->processBlock (a, ma);
        reference->processBlock (b, mb);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) numSamples), 0)
                << "channel " << c << " of block " << blocks;
        EXPECT_EQ (fast->effectChainSkipped, reference->effectChainSkipped) << "block " << blocks;
        ++blocks;
        return a.getMagnitude (0, numSamples);
    }
};
