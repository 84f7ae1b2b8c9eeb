// While the effect chain rests after two seconds of silence, a silent block takes a short form
// (global envelopes until they hold still, the last sample's matrix evaluation, the meters; with
// no voice sounding, the LFOs stepped over up to their last value). What
// it leaves must be what the per-sample loop leaves: renders with and without it agree bit for
// bit, also after the chain wakes up again under routes from the global envelopes and an LFO,
// and so do the meters and the LFO phases after every block.
#include "engine/ModMatrix.h"
#include "engine/WavetableSet.h"
#include "processor/ParameterIds.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr double rate = 24000.0;

    struct TailRender
    {
        juce::AudioBuffer<float> audio;
        bool chainSlept = false;
        float lastMeter = 0.0f;
        // After every block: both meters and their counter, both LFO phases.
        std::vector<float> meters;
        std::vector<int> meterCounters;
        std::vector<double> lfoPhases;
    };

    TailRender render (int blockSize, bool shortcut)
    {
        auto p = ProcessorTest::make();
        p->silentTailShortcut = shortcut;
        p->prepareToPlay (rate, blockSize);
        p->loadState = 1;
        const auto set = [&p] (int index, float plain) { p->setParameter (index, ProcessorTest::normalised (*p, index, plain)); };

        using namespace ParamId;
        set (osc (0, OscActive), 1.0f);
        set (ADSRRelease, 50.0f);
        set (fxActive (4), 1.0f);   // reverb
        set (REVERBMIX, 40.0f);
        set (fxActive (1), 1.0f);   // chorus
        set (CHORUSMIX, 50.0f);
        set (LFO1VOL, 1.0f);
        set (LFO1SPD, 0.1f);
        set (modEnv (0, 0), 1.0f);  // MOD 1 amount, with a release far longer than the silence
        set (modEnv (0, 4), 20000.0f);
        // Menu ids: source + 1.
        set (modSource (0), (float) ModSourceId::ampEnv + 1.0f);  set (modDest (0), (float) ModDestId::reverbMix);   set (modRange (0), 0.5f);
        set (modSource (1), (float) ModSourceId::modEnv1 + 1.0f); set (modDest (1), (float) ModDestId::reverbSize);  set (modRange (1), -0.6f);
        set (modSource (2), (float) ModSourceId::lfo1 + 1.0f);    set (modDest (2), (float) ModDestId::chorusDepth); set (modRange (2), 0.7f);
        // LFO 2 a band-limited saw (its table read keeps a note cache), LFO 1 the raw sine.
        set (LFO2WAVE, (float) WavetableSet::saw);
        set (LFO2VOL, 0.8f);
        set (LFO2SPD, 0.23f);
        set (modSource (3), (float) ModSourceId::lfo2 + 1.0f);    set (modDest (3), (float) ModDestId::reverbDamp);  set (modRange (3), 0.5f);

        const int length = (int) (rate * 5.5);
        const int firstOff = (int) (rate * 0.2), secondOn = (int) (rate * 5.0);
        TailRender result;
        result.audio.setSize (2, length);

        for (int start = 0; start < length; start += blockSize)
        {
            const int n = juce::jmin (blockSize, length - start);
            juce::AudioBuffer<float> block (2, n);
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            if (firstOff >= start && firstOff < start + n)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), firstOff - start);
            if (secondOn >= start && secondOn < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), secondOn - start);
            p->processBlock (block, midi);
            result.chainSlept = result.chainSlept || p->effectChainSkipped;
            result.meters.push_back (p->outputLevels[0].load());
            result.meters.push_back (p->outputLevels[1].load());
            result.meterCounters.push_back (p->meterSampleCounter);
            result.lfoPhases.push_back (p->globalLfoStates[0].phase);
            result.lfoPhases.push_back (p->globalLfoStates[1].phase);
            for (int c = 0; c < 2; ++c)
                result.audio.copyFrom (c, start, block, c, 0, n);
        }
        result.lastMeter = p->outputLevels[0].load();
        return result;
    }
}

TEST (SilentTail, LeavesWhatTheSampleLoopLeaves)
{
    for (int blockSize : { 512, 1000 })
    {
        SCOPED_TRACE (blockSize);
        const auto reference = render (blockSize, false);
        const auto r = render (blockSize, true);
        ASSERT_TRUE (reference.chainSlept);
        EXPECT_TRUE (r.chainSlept);
        EXPECT_EQ (r.lastMeter, reference.lastMeter);
        EXPECT_EQ (r.meters, reference.meters);
        EXPECT_EQ (r.meterCounters, reference.meterCounters);
        ASSERT_EQ (r.lfoPhases.size(), reference.lfoPhases.size());
        EXPECT_EQ (std::memcmp (r.lfoPhases.data(), reference.lfoPhases.data(), r.lfoPhases.size() * sizeof (double)), 0);

        // The second note sounds through the woken chain (a comparison of silences proves nothing).
        const int from = (int) (rate * 5.1), to = (int) (rate * 5.5);
        EXPECT_GT (reference.audio.getRMSLevel (0, from, to - from), 0.01f);

        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < r.audio.getNumSamples(); ++i)
                if (std::memcmp (r.audio.getReadPointer (c) + i, reference.audio.getReadPointer (c) + i, sizeof (float)) != 0)
                    ++differing;
        EXPECT_EQ (differing, 0);
    }
}
