// The global LFOs read their tables in runs where the wave allows: every value of every block
// must be the one the per-sample render gives, through wave, rate and amount changes.
#include "tests/processor/ProcessorTestUtils.h"
#include "processor/ParameterIds.h"
#include "engine/ModMatrix.h"

#include <gtest/gtest.h>
#include <cstring>

TEST (GlobalLfoRuns, ValuesMatchThePerSampleRender)
{
    using namespace ParamId;
    std::unique_ptr<KestraneV2AudioProcessor> p[2] = { ProcessorTest::make(), ProcessorTest::make() };
    p[1]->globalLfoRuns = false;
    for (auto& q : p)
        q->prepareToPlay (48000.0, 512);

    const auto set = [&p] (int index, float plain)
    {
        for (auto& q : p)
            q->setParameter (index, ProcessorTest::normalised (*q, index, plain));
    };
    set (LFO1VOL, 1.0f);
    set (LFO2VOL, 0.7f);
    // LFO 1 moves LFO 2's amount between blocks.
    set (modSource (0), (float) ModSourceId::lfo1 + 1.0f);
    set (modDest (0), (float) ModDestId::lfo2Amount);
    set (modRange (0), 0.5f);

    const int sizes[] = { 512, 1, 37, 300, 64, 65, 129 };
    double lo = 0.0, hi = 0.0;
    for (int b = 0; b < 140; ++b)
    {
        // Each basic wave in turn on both LFOs, at several rates.
        if (b % 20 == 0)
        {
            set (LFO1WAVE, (float) ((b / 20) % 4));
            set (LFO2WAVE, (float) ((b / 20 + 1) % 4));
            set (LFO1SPD, 0.05f + 0.13f * (float) (b / 20));
            set (LFO2SPD, 0.9f - 0.11f * (float) (b / 20));
        }

        const int n = sizes[b % 7];
        for (auto& q : p)
        {
            juce::AudioBuffer<float> audio (2, n);
            audio.clear();
            juce::MidiBuffer midi;
            q->processBlock (audio, midi);
        }

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (std::memcmp (&p[0]->lfo1Values.getReference (i), &p[1]->lfo1Values.getReference (i), sizeof (double)), 0) << "block " << b << " sample " << i;
            ASSERT_EQ (std::memcmp (&p[0]->lfo2Values.getReference (i), &p[1]->lfo2Values.getReference (i), sizeof (double)), 0) << "block " << b << " sample " << i;
            lo = std::min (lo, p[0]->lfo1Values[i]);
            hi = std::max (hi, p[0]->lfo1Values[i]);
        }
    }
    // The LFO really swings (silence would match too).
    EXPECT_LT (lo, -0.5);
    EXPECT_GT (hi, 0.5);
}
