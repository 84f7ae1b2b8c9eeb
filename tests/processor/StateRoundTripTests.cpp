// Saved states come back exactly: get, set, get gives the same bytes, whatever the parameters'
// skews, the unison settings the host changed, or the arpeggiator's step values.
#include "processor/ParameterTable.h"
#include "processor/StateChunk.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>

using ProcessorTest::normalised;

namespace
{
    juce::MemoryBlock stateOf (KestraneV2AudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }

    void setState (KestraneV2AudioProcessor& p, const juce::MemoryBlock& state)
    {
        p.setStateInformation (state.getData(), (int) state.getSize());
    }

    // As a host's automation arrives through the plug-in wrappers.
    void automate (KestraneV2AudioProcessor& p, int index, float plainValue)
    {
        auto* param = p.getParameters()[index];
        const auto value = normalised (p, index, plainValue);
        param->setValue (value);
        param->sendValueChangedMessageToListeners (value);
    }

    StateChunkData parsed (const juce::MemoryBlock& state)
    {
        auto data = readStateChunk (scrambleState (state), ParamId::numParameters);
        EXPECT_TRUE (data.has_value());
        return data.has_value() ? *data : StateChunkData {};
    }

    int firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        for (size_t i = 0; i < juce::jmin (a.getSize(), b.getSize()); ++i)
            if (a[i] != b[i])
                return (int) i;
        return a.getSize() == b.getSize() ? -1 : (int) juce::jmin (a.getSize(), b.getSize());
    }
}

// Skewed ranges (envelope times, EQ and cutoff frequencies) do not always give back the
// normalised value they were set from; cycles through one instance and through fresh ones.
TEST (StateRoundTrip, GetSetGetGivesIdenticalBytes)
{
    struct Sound { const char* name; std::function<void (KestraneV2AudioProcessor&)> apply; };
    const std::vector<Sound> sounds {
        { "defaults", [] (KestraneV2AudioProcessor&) {} },
        { "skewed times and frequencies", [] (KestraneV2AudioProcessor& p)
          {
              for (int k = 0; k < 4; ++k)
                  p.setParameterPlain (ParamId::modEnv (k, 2), normalised (p, ParamId::modEnv (k, 2), 20.0f + 333.3f * (float) k));
              p.setParameterPlain (ParamId::ADSRDecay, normalised (p, ParamId::ADSRDecay, 1234.5f));
              p.setParameterPlain (ParamId::FADSRDecay, normalised (p, ParamId::FADSRDecay, 7.7f));
              p.setParameterPlain (ParamId::EQLFREQ, normalised (p, ParamId::EQLFREQ, 81.3f));
              p.setParameterPlain (ParamId::EQMFREQ, normalised (p, ParamId::EQMFREQ, 2001.0f));
              p.setParameterPlain (ParamId::EQHFREQ, normalised (p, ParamId::EQHFREQ, 9999.0f));
              p.setParameterPlain (ParamId::FILCUT, normalised (p, ParamId::FILCUT, 1000.0f));
          } },
        { "every parameter changed", [] (KestraneV2AudioProcessor& p)
          {
              for (int i = 0; i < ParamId::numParameters; ++i)
                  if (i != ParamId::FILTYP)
                      p.setParameterPlain (i, (float) ((i * 53) % 97) / 96.0f);
          } },
        { "host automation", [] (KestraneV2AudioProcessor& p)
          {
              automate (p, ParamId::ADSRAttack, 17.25f);
              automate (p, ParamId::ADSRRelease, 2222.0f);
              automate (p, ParamId::EQMFREQ, 345.6f);
              automate (p, ParamId::GLIDE, 0.37f);
          } },
    };

    for (const auto& sound : sounds)
    {
        auto p = ProcessorTest::make();
        sound.apply (*p);
        const auto first = stateOf (*p);

        // The same instance, several cycles.
        auto state = first;
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            setState (*p, state);
            const auto again = stateOf (*p);
            EXPECT_EQ (firstDifference (again, first), -1) << sound.name << ", cycle " << cycle;
            state = again;
        }

        // A fresh instance.
        auto fresh = ProcessorTest::make();
        setState (*fresh, first);
        EXPECT_EQ (firstDifference (stateOf (*fresh), first), -1) << sound.name << ", fresh instance";
    }
}

// The state holds the unison settings the host gave the parameters, and a load gives them back.
TEST (StateRoundTrip, UnisonChangedByTheHostSurvivesSaveAndLoad)
{
    auto p = ProcessorTest::make();
    automate (*p, ParamId::osc (1, ParamId::UnisonVoices), 11.0f);
    automate (*p, ParamId::osc (1, ParamId::UnisonMode), 2.0f);
    automate (*p, ParamId::osc (1, ParamId::UnisonWidth), 0.3f);
    automate (*p, ParamId::osc (3, ParamId::UnisonMix), 0.55f);
    const auto state = stateOf (*p);

    const auto data = parsed (state);
    ASSERT_TRUE (data.unison.has_value());
    EXPECT_EQ ((*data.unison)[1].voices, 11);
    EXPECT_EQ ((*data.unison)[1].mode, 2);
    EXPECT_FLOAT_EQ ((*data.unison)[1].width, 0.3f);
    EXPECT_FLOAT_EQ ((*data.unison)[3].mix, 0.55f);
    EXPECT_EQ ((*data.unison)[0].voices, 7) << "untouched oscillators keep their defaults";

    auto fresh = ProcessorTest::make();
    for (auto* target : { p.get(), fresh.get() })
    {
        setState (*target, state);
        EXPECT_FLOAT_EQ (target->value (ParamId::osc (1, ParamId::UnisonVoices)), 11.0f);
        EXPECT_FLOAT_EQ (target->value (ParamId::osc (1, ParamId::UnisonMode)), 2.0f);
        EXPECT_FLOAT_EQ (target->value (ParamId::osc (1, ParamId::UnisonWidth)), 0.3f);
        EXPECT_FLOAT_EQ (target->value (ParamId::osc (3, ParamId::UnisonMix)), 0.55f);
        EXPECT_EQ (target->unisonSettings.voices[1], 11);
        EXPECT_EQ (target->unisonSettings.mode[1], 2);
        EXPECT_EQ (firstDifference (stateOf (*target), state), -1);
    }
}

// A unison count automated between whole numbers is stored as its whole number, and the load
// leaves the parameter's exact value alone, so the next save is the same.
TEST (StateRoundTrip, UnisonCountBetweenWholeNumbersIsStable)
{
    auto p = ProcessorTest::make();
    automate (*p, ParamId::osc (2, ParamId::UnisonVoices), 5.3f);
    const auto state = stateOf (*p);
    EXPECT_EQ ((*parsed (state).unison)[2].voices, 5);

    setState (*p, state);
    EXPECT_NEAR (p->value (ParamId::osc (2, ParamId::UnisonVoices)), 5.3f, 1.0e-5f);
    EXPECT_EQ (firstDifference (stateOf (*p), state), -1);
}

// Every gate and velocity step that a load can give comes back as the same stored number.
TEST (StateRoundTrip, ArpStepGateAndVelocitySurviveCycles)
{
    auto p = ProcessorTest::make();
    p->arpeggiator.editSteps ([] (auto& steps)
    {
        for (int i = 0; i < 32; ++i)
        {
            steps[(size_t) i].gate = (float) (25 + i * 2 + i % 2) / 100.0f; // 53 at step 14
            steps[(size_t) i].velocity = (float) (i * 4) / 127.0f;
        }
    });

    const auto first = stateOf (*p);
    auto state = first;
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        setState (*p, state);
        state = stateOf (*p);
    }

    EXPECT_EQ (firstDifference (state, first), -1);
    const auto data = parsed (state);
    EXPECT_EQ (data.arpSteps[14].gate, 53);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (data.arpSteps[(size_t) i].gate, 25 + i * 2 + i % 2) << i;
        EXPECT_EQ (data.arpSteps[(size_t) i].velocity, i * 4) << i;
    }
}
