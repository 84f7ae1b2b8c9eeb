// The FX page in the window: the rack's edits reach the processor, the timer copies its switches,
// handler 5 times the delay by the knob's division, a state applied while the window is open and
// the theme switch show in the rack.
#include "tests/editor/EditorTestFixture.h"

#include "controls/ParameterAccess.h"
#include "engine/EffectChain.h"
#include "engine/TempoSync.h"
#include "processor/ParameterIds.h"

#include <set>

using EditorTest::Fixture;

namespace
{
    void settle() { Gui::pumpFor (20); }

    // Counts what reaches the host: parameter changes with notification.
    struct HostWrites : juce::AudioProcessorListener
    {
        explicit HostWrites (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostWrites() override { processor.removeListener (this); }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::AudioProcessor& processor;
        juce::Array<int> indices;
    };

    juce::Point<float> gripOf (int position) { return { 5.0f + 128.0f * (float) position + 110.0f, 10.0f }; }
}

TEST (EditorFxPage, ADragsEndSetsTheProcessorsOrder)
{
    Fixture f;
    auto& e = f.open();
    settle();
    Gui::Mouse mouse (*e.effectRack);
    mouse.press (gripOf (0));
    mouse.drag (gripOf (0) + juce::Point<float> (384.0f, 0.0f));
    mouse.release (gripOf (0) + juce::Point<float> (384.0f, 0.0f));
    settle();
    EXPECT_EQ (f.processor->getEffectOrder(), (juce::Array<int> { 1, 2, 3, 0, 4, 5 }));
    EXPECT_EQ (e.effectRack->getOrder(), f.processor->getEffectOrder());
}

TEST (EditorFxPage, ATypeChoiceWritesItsTypeParameterAlone)
{
    using namespace ParamId;
    struct Row { int dropdown; int index; int parameter; };
    const Row rows[] { { 0, 1, REVSEL }, { 1, 1, DELAYSEL }, { 2, 2, CHRSEL }, { 3, 1, PHRSEL }, { 4, 4, DISTSEL } };
    Fixture f;
    auto& e = f.open();
    settle();
    for (const auto& row : rows)
    {
        e.effectRack->typeDropdowns[(size_t) row.dropdown]->setSelectedIndex (row.index, true);
        EXPECT_TRUE (Gui::pumpUntil ([&] { return f.processor->value (row.parameter) == (float) row.index; }))
            << row.dropdown;
    }

    // A later drag does not write an earlier choice over what the host set since.
    f.set (DISTSEL, 1.0f);
    Gui::Mouse mouse (*e.effectRack);
    mouse.press (gripOf (5));
    mouse.release (gripOf (5));
    settle();
    EXPECT_EQ (f.processor->value (DISTSEL), 1.0f);
}

TEST (EditorFxPage, SwitchingAnEffectOffSetsItsParameterWithinATickWithoutTheHost)
{
    Fixture f;
    for (int k = 0; k < 6; ++k)
        f.set (ParamId::fxActive (k), 1.0f);
    auto& e = f.open();
    settle();
    e.timerCallback(); // the first tick ends the new instance's wait (load state 2 -> 1)
    ASSERT_EQ (f.processor->loadState.load(), 1);
    for (int id = 0; id < 6; ++id)
        ASSERT_TRUE (e.effectRack->onOffButtons[(size_t) id]->getToggleState()) << id;

    HostWrites host (*f.processor);
    EditorTest::click (*e.effectRack->onOffButtons[EffectChain::reverbId]);
    EXPECT_FALSE (e.effectRack->onOffButtons[EffectChain::reverbId]->getToggleState());
    e.timerCallback();
    EXPECT_EQ (f.processor->value (ParamId::fxActive (4)), 0.0f); // the reverb's switch is FXACTIVE4
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (f.processor->value (ParamId::fxActive (k)), 1.0f) << k;
    settle();
    EXPECT_FALSE (host.indices.contains (ParamId::fxActive (4)));

    // While the window is open its switches win over the host's writes, tick by tick.
    f.set (ParamId::fxActive (4), 1.0f);
    e.timerCallback();
    EXPECT_EQ (f.processor->value (ParamId::fxActive (4)), 0.0f);
}

TEST (EditorFxPage, SyncTimesTheDelayByTheDivisionTheKnobShows)
{
    Fixture f;
    auto& e = f.open();
    settle();
    e.effectRack->setDelaySync (true);
    settle();
    ASSERT_EQ (f.processor->value (ParamId::DELAYSYNC), 1.0f);

    // Every whole DELAYTIME: the knob's text is the processor's division, and handler 5 times the
    // delay as the processor does.
    std::set<juce::String> seen;
    for (int ms = 0; ms <= 2000; ms += 1)
    {
        f.set (ParamId::DELAYTIME, (float) ms);
        auto* time = f.processor->parameter (ParamId::DELAYTIME);
        const auto division = f.processor->getSyncDivisionName (time->convertTo0to1 (time->get()));
        e.actionListenerCallback ("UPDATE_DELAY_SYNC_1");
        ASSERT_EQ (e.effectRack->delayTimeSlider().getValueText(), division) << ms;
        f.processor->takeSettingChanges(); // the audio thread's next block start
        ASSERT_EQ (f.processor->stereoDelay.timeMs, (double) (float) f.processor->syncDivisionToMs (division)) << ms;
        seen.insert (division);
    }
    EXPECT_EQ (seen.size(), 24u);
    EXPECT_TRUE (seen.count ("1/8t") == 1 && seen.count ("2/1d") == 1);
}

TEST (EditorFxPage, AStateAppliedWhileOpenComesBackInTheRack)
{
    using namespace ParamId;
    juce::MemoryBlock state;
    {
        Fixture source;
        source.processor->setEffectOrder (juce::Array<int> { 4, 2, 0, 5, 1, 3 });
        source.set (CHRSEL, 2.0f);
        source.set (REVSEL, 1.0f);
        source.set (DELAYSYNC, 1.0f);
        source.set (fxActive (1), 1.0f); // chorus
        source.set (fxActive (5), 1.0f); // EQ
        source.processor->getStateInformation (state);
    }

    Fixture f;
    auto& e = f.open();
    settle();
    f.processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (f.processor->loadState.load(), 2);
    ASSERT_TRUE (f.refreshAfterLoad());
    settle();

    auto& rack = *e.effectRack;
    EXPECT_EQ (rack.getOrder(), (juce::Array<int> { 4, 2, 0, 5, 1, 3 }));
    EXPECT_EQ (rack.getTypeSelection (2), 2);
    EXPECT_EQ (rack.getTypeSelection (0), 1);
    EXPECT_EQ (rack.getTypeSelection (1), 0);
    EXPECT_TRUE (rack.syncOnButton->getToggleState());
    const bool on[] { false, false, true, false, false, true }; // by effect id
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ (rack.onOffButtons[(size_t) id]->getToggleState(), on[id]) << id;

    // And the next tick keeps the switches as loaded.
    e.timerCallback();
    EXPECT_EQ (f.processor->value (fxActive (1)), 1.0f);
    EXPECT_EQ (f.processor->value (fxActive (4)), 0.0f);
}

TEST (EditorFxPage, TheThemesPanelsReachTheRack)
{
    Fixture f;
    auto& e = f.open();
    e.applyTheme (1);
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ (e.effectRack->panels[(size_t) id]->getImage().getWidth(), id == 4 ? 129 : 128) << id;
    EXPECT_EQ (e.effectRack->smallKnobLook.knobStrip.getHeight(), 2196);
    EXPECT_EQ (e.effectRack->knobLook.knobStrip.getHeight(), e.mainLook->knobStrip.getHeight());
    EXPECT_TRUE (e.effectRack->knobLook.knobStrip.isValid());

    // The page clips the rack, which is three pixels larger.
    EXPECT_EQ (e.effectRack->getParentComponent(), e.mainPage[0].get());
    EXPECT_EQ (e.effectRack->getBounds(), juce::Rectangle<int> (0, 0, 780, 252));
    EXPECT_EQ (e.mainPage[0]->getWidth(), 777);

    e.applyTheme (0);
    EXPECT_EQ (e.effectRack->panels[4]->getImage().getWidth(), 128);
}
