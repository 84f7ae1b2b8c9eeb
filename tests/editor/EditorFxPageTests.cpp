// The FX page in the window: the rack's edits reach the processor, its switches follow the host's
// automation and tell the host of a click, handler 5 times the delay by the knob's division, a
// state applied while the window is open and the theme switch show in the rack.
#include "tests/editor/EditorTestFixture.h"

#include "controls/ParameterAccess.h"
#include "engine/EffectChain.h"
#include "engine/TempoSync.h"
#include "processor/ParameterIds.h"

#include <set>

using EditorTest::Fixture;

namespace
{
    // A shorter pump than the behaviour tests use.
    void settle() { Gui::pumpFor (20); }

    // What reaches the host, in order: gestures and parameter changes with notification.
    struct HostWrites : juce::AudioProcessorListener
    {
        // Registers in the constructor and removes itself in the destructor, so it must not
        // outlive the processor. `audioProcessorChanged` is ignored, so `events` holds only
        // gestures and values.
        explicit HostWrites (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostWrites() override { processor.removeListener (this); }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
        {
            events.add ("value " + juce::String (index) + " " + juce::String (v));
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }
        juce::AudioProcessor& processor;
        juce::StringArray events;
    };

    // Slots are 128 pixels apart from x = 5, with the grip 110 pixels into each slot. Position 0
    // gives x = 115 and position 5 gives x = 755; y is 10.
    juce::Point<float> gripOf (int position) { return { 5.0f + 128.0f * (float) position + 110.0f, 10.0f }; }
}

TEST (EditorFxPage, ADragsEndSetsTheProcessorsOrder)
{
    Fixture f;
    auto& e = f.open();
    settle();
    Gui::Mouse mouse (*e.effectRack);
    mouse.press (gripOf (0));
    // 384 pixels is three slot widths, so effect 0 lands at position 3 and the order becomes 1, 2,
    // 3, 0, 4, 5.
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
    // Each row gives the type dropdown, the item index to choose, and the parameter that should
    // then equal that index.
    const Row rows[] { { 0, 1, REVSEL }, { 1, 1, DELAYSEL }, { 2, 2, CHRSEL }, { 3, 1, PHRSEL }, { 4, 4, DISTSEL } };
    Fixture f;
    auto& e = f.open();
    settle();
    for (const auto& row : rows)
    {
        e.effectRack->typeDropdowns[(size_t) row.dropdown]->setSelectedIndex (row.index, true);
        // The write may arrive through messages, so the loop is pumped until the value appears.
        EXPECT_TRUE (Gui::pumpUntil ([&] { return f.processor->value (row.parameter) == (float) row.index; }))
            << row.dropdown;
    }

    // A later drag does not write an earlier choice over what the host set since.
    f.set (DISTSEL, 1.0f);
    Gui::Mouse mouse (*e.effectRack);
    // Pressing and releasing slot 5's grip without moving ends a drag. That must not rewrite
    // DISTSEL with the earlier choice of 4 over the host's 1.
    mouse.press (gripOf (5));
    mouse.release (gripOf (5));
    settle();
    EXPECT_EQ (f.processor->value (DISTSEL), 1.0f);
}

TEST (EditorFxPage, HostAutomationOfEachSwitchSurvivesTheTicksAndShowsInTheRack)
{
    Fixture f;
    auto& e = f.open();
    settle();
    e.timerCallback(); // the first tick ends the new instance's wait (load state 2 -> 1)
    ASSERT_EQ (f.processor->loadState.load(), 1);

    // For each of the six effects, the host switches it on and then off. Three ticks must neither
    // undo the host's value nor leave the rack's button out of step.
    for (int id = 0; id < 6; ++id)
    {
        const int index = EffectChain::activeParameter (id);
        for (float on : { 1.0f, 0.0f })
        {
            f.set (index, on);
            for (int tick = 0; tick < 3; ++tick)
                e.timerCallback();
            EXPECT_EQ (f.processor->value (index), on) << "effect " << id;
            EXPECT_EQ (e.effectRack->onOffButtons[(size_t) id]->getToggleState(), on != 0.0f) << "effect " << id;
        }
    }
}

TEST (EditorFxPage, AClickOnASwitchReachesTheHostAsOneGesture)
{
    Fixture f;
    auto& e = f.open();
    settle();
    e.timerCallback();
    ASSERT_EQ (f.processor->loadState.load(), 1);

    for (int id = 0; id < 6; ++id)
    {
        const int index = EffectChain::activeParameter (id);
        for (float on : { 1.0f, 0.0f })
        {
            // A new recorder for each click, so `events` holds exactly that click's begin, one
            // value, and end, in that order.
            HostWrites host (*f.processor);
            EditorTest::click (*e.effectRack->onOffButtons[(size_t) id]);
            EXPECT_EQ (f.processor->value (index), on) << "effect " << id;
            const juce::StringArray expected { "begin " + juce::String (index),
                                               "value " + juce::String (index) + " " + juce::String (on),
                                               "end " + juce::String (index) };
            EXPECT_EQ (host.events, expected) << "effect " << id;
            // A tick after the click must keep the clicked value.
            e.timerCallback();
            EXPECT_EQ (f.processor->value (index), on) << "effect " << id;
        }
    }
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
    // Every whole millisecond from 0 to 2000 is tried. The division comes from the processor for
    // the stored normalised time, and the action message makes the knob refresh its text.
    for (int ms = 0; ms <= 2000; ms += 1)
    {
        f.set (ParamId::DELAYTIME, (float) ms);
        auto* time = f.processor->parameter (ParamId::DELAYTIME);
        const auto division = f.processor->getSyncDivisionName (time->convertTo0to1 (time->get()));
        e.actionListenerCallback ("UPDATE_DELAY_SYNC_1");
        ASSERT_EQ (e.effectRack->delayTimeSlider().getValueText(), division) << ms;
        f.processor->takeSettingChanges(); // the audio thread's next block start
        // The expected time is rounded to float precision before widening, so the comparison
        // matches a float step on the way into the delay.
        ASSERT_EQ (f.processor->stereoDelay.timeMs, (double) (float) f.processor->syncDivisionToMs (division)) << ms;
        seen.insert (division);
    }
    // The sweep must meet exactly 24 different divisions, including a triplet and a dotted one.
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
    // Applying the state while the window is open sets load state 2. `refreshAfterLoad` must then
    // update the editor before the rack is checked.
    ASSERT_EQ (f.processor->loadState.load(), 2);
    ASSERT_TRUE (f.refreshAfterLoad());
    settle();

    auto& rack = *e.effectRack;
    EXPECT_EQ (rack.getOrder(), (juce::Array<int> { 4, 2, 0, 5, 1, 3 }));
    // Type selections are read by effect slot. The chorus slot shows type 2, the reverb slot 1,
    // and the delay slot 0.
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
    // Theme 1 gives panel 4 an image 129 wide while the others stay 128, and a small-knob strip
    // 2196 high. The large-knob strip matches the main look's strip.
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

    // Going back to theme 0 returns panel 4 to 128 wide.
    e.applyTheme (0);
    EXPECT_EQ (e.effectRack->panels[4]->getImage().getWidth(), 128);
}
