// The effect rack on its own: order in and out, dragging panels by their grips (slow drags and
// flicks across several places), type choices and the delay's sync buttons.
#include "controls/EffectOrder.h"
#include "engine/EffectChain.h"
#include "tests/controls/GuiHarness.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

namespace
{
    // Eight bases. The delay's sync labels add a "t" and a "d" form of each, giving the 24 labels
    // the sync test reads.
    const juce::StringArray divisionBases { "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "3/1", "4/1" };

    // A rack set up as the editor sets it up, on parameters of its own.
    struct Rack
    {
        explicit Rack (int width = 780)
        {
            // Each knob is a host parameter running from 0 to max and starting at 0. The delay
            // time's max of 2000 is what makes 0.25 show as 500.00.
            auto knob = [this] (const char* id, float max) -> juce::AudioParameterFloat&
            {
                return *host.add (id, { 0.0f, max }, 0.0f);
            };
            rack.setSyncDivisionNames (divisionBases);
            rack.setupReverb (knob ("rd", 1), knob ("rs", 1), knob ("rm", 1), knob ("rx", 1));
            delayTime = &knob ("dt", 2000);
            rack.setupDelay (*delayTime, knob ("df", 1), knob ("dl", 1), knob ("dx", 1));
            rack.setupChorus (knob ("cd", 1), knob ("cr", 1), knob ("ch", 1), knob ("cx", 1));
            rack.setupPhaser (knob ("pd", 1), knob ("pr", 1), knob ("pf", 1), knob ("px", 1));
            rack.setupDistortion (knob ("sd", 1), knob ("st", 1), knob ("sa", 1), knob ("sx", 1));
            rack.setupEq (knob ("e1", 1), knob ("e2", 1), knob ("e3", 1), knob ("e4", 1), knob ("e5", 1), knob ("e6", 1),
                          knob ("e7", 1));
            rack.setBounds (0, 0, width, 252);
        }

        // The grip of the panel at a position (rack coordinates).
        static juce::Point<float> gripOf (int position) { return { 5.0f + 128.0f * (float) position + 110.0f, 10.0f }; }

        // Every effect on its own place, and the panels that rest drawn there.
        void expectOnePanelPerPlace() const
        {
            // Each of the six effects must sit at a distinct place, 0 to 5, and the order must
            // pass the engine's own order check.
            std::set<int> places;
            for (int e = 0; e < 6; ++e)
                places.insert (rack.slotOf (e).position);
            EXPECT_EQ (places, (std::set<int> { 0, 1, 2, 3, 4, 5 }));
            EXPECT_TRUE (EffectChain::isEffectOrder (rack.getOrder().getRawDataPointer(), rack.getOrder().size()));
        }

        // host is declared before rack, so the parameters are built first and destroyed last, and
        // they outlive the rack that refers to them.
        Gui::ParameterHost host;
        juce::AudioParameterFloat* delayTime = nullptr;
        EffectOrder rack;
    };
}

//==================================================================================================
TEST (EffectRack, SetOrderPlacesThePanelsAndGetOrderGivesItBack)
{
    Rack r;
    // The order lists the effect at each place from left to right. Place 0 holds phaser (3), place
    // 4 holds eq (5) and place 5 holds distortion (4), which is why those x values follow.
    const juce::Array<int> order { 3, 0, 1, 2, 5, 4 };
    r.rack.setOrder (order);
    EXPECT_EQ (r.rack.getOrder(), order);
    EXPECT_EQ (r.rack.panels[EffectOrder::phaser]->getBounds(), juce::Rectangle<int> (5, 5, 128, 239));
    EXPECT_EQ (r.rack.panels[EffectOrder::distortion]->getX(), 5 + 128 * 5);
    EXPECT_EQ (r.rack.panels[EffectOrder::eq]->getX(), 5 + 128 * 4);
}

TEST (EffectRack, AnOrderThatIsNoArrangementKeepsTheCurrentOne)
{
    const juce::Array<int> current { 2, 5, 0, 1, 4, 3 };
    // An empty order, a short one, a long one, a duplicate, an out-of-range value (6 or −1) and
    // all-the-same are each rejected, leaving the current order and panels as they were.
    const juce::Array<int> bad[] { {}, { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3, 4, 5, 1 }, { 0, 0, 1, 2, 3, 4 },
                                   { 0, 1, 2, 3, 4, 6 }, { -1, 0, 1, 2, 3, 4 }, { 5, 5, 5, 5, 5, 5 } };
    for (const auto& order : bad)
    {
        Rack r;
        r.rack.setOrder (current);
        r.rack.setOrder (order);
        EXPECT_EQ (r.rack.getOrder(), current) << order.size();
        r.expectOnePanelPerPlace();
    }
}

TEST (EffectRack, TheFirstMoveReachesFurtherThanLaterOnes)
{
    // An 808-pixel rack: the first move stops at 808 - 127, later ones at 808 - 133.
    Rack r (808);
    Gui::Mouse mouse (r.rack);
    mouse.press (Rack::gripOf (0));
    mouse.drag (Rack::gripOf (0) + juce::Point<float> (2000.0f, 0.0f));
    ASSERT_TRUE (r.rack.dragActive);
    EXPECT_EQ (r.rack.slotOf (EffectOrder::reverb).dragX, 681);
    mouse.drag (Rack::gripOf (0) + juce::Point<float> (2000.0f, 0.0f));
    EXPECT_EQ (r.rack.slotOf (EffectOrder::reverb).dragX, 675);

    // And never further left than 5.
    mouse.drag (Rack::gripOf (0) - juce::Point<float> (3000.0f, 0.0f));
    // However far left the mouse goes, the panel stops at the rack's left margin.
    EXPECT_EQ (r.rack.slotOf (EffectOrder::reverb).dragX, 5);
}

TEST (EffectRack, DraggingPastTheNeighboursMiddleSwapsThem)
{
    Rack r;
    Gui::ChangeCounter changes (r.rack);
    Gui::Mouse mouse (r.rack);
    mouse.press (Rack::gripOf (0));

    // The dragged panel's centre 1 pixel short of the second place: no swap yet.
    mouse.drag (Rack::gripOf (0) + juce::Point<float> (63.0f, 0.0f));
    EXPECT_EQ (r.rack.getOrder(), (juce::Array<int> { 0, 1, 2, 3, 4, 5 }));
    // 5 + 63 = 68. The panel's centre is then at 68 + 64 = 132, one pixel before the second place
    // starting at 133.
    EXPECT_EQ (r.rack.slotOf (EffectOrder::reverb).dragX, 68);

    mouse.drag (Rack::gripOf (0) + juce::Point<float> (140.0f, 0.0f));
    EXPECT_EQ (r.rack.getOrder(), (juce::Array<int> { 1, 0, 2, 3, 4, 5 }));

    // While dragging the panel is see-through and follows the mouse; on release it goes home.
    r.rack.timerCallback();
    EXPECT_NEAR (r.rack.panels[EffectOrder::reverb]->getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ (r.rack.panels[EffectOrder::delay]->getX(), 5);

    mouse.release (Rack::gripOf (0) + juce::Point<float> (140.0f, 0.0f));
    EXPECT_FALSE (r.rack.dragActive);
    // Released, reverb settles at the second place, 5 + 128 = 133.
    EXPECT_EQ (r.rack.panels[EffectOrder::reverb]->getBounds(), juce::Rectangle<int> (133, 5, 128, 239));
    EXPECT_NEAR (r.rack.panels[EffectOrder::reverb]->getAlpha(), 1.0f, 0.01f);
    Gui::pumpFor (0);
    EXPECT_GE (changes.count, 1); // the start and the end each send one (they may arrive as one)
}

TEST (EffectRack, APressOutsideEveryGripStartsNoDrag)
{
    // Points elsewhere in a panel, just left or right of the grip (x 104, x 125), below it (y 25),
    // and in the last panel's body all fall outside every grip.
    const juce::Point<float> presses[] { { 50.0f, 100.0f }, { 104.0f, 10.0f }, { 125.0f, 10.0f }, { 110.0f, 25.0f },
                                         { 5.0f + 128.0f * 5 + 60.0f, 200.0f } };
    for (auto at : presses)
    {
        Rack r;
        Gui::Mouse mouse (r.rack);
        mouse.press (at);
        for (float dx : { 70.0f, 200.0f, -300.0f })
        {
            mouse.drag (at + juce::Point<float> (dx, 0.0f));
            EXPECT_FALSE (r.rack.dragActive) << at.toString();
        }
        mouse.release (at);
        EXPECT_EQ (r.rack.getOrder(), (juce::Array<int> { 0, 1, 2, 3, 4, 5 }));
    }
}

TEST (EffectRack, FlicksAcrossSeveralPlacesLeaveOnePanelPerPlace)
{
    struct Case { int from; float dx; juce::Array<int> expected; };
    // Each dx is a whole number of 128-pixel places. In one drag, the panel jumps straight to the
    // target place, and the panels in between each shift one place toward where it started.
    const Case cases[] {
        { 0, 384.0f, { 1, 2, 3, 0, 4, 5 } },  // 0 straight into 3
        { 5, -640.0f, { 5, 0, 1, 2, 3, 4 } }, // 5 straight into 0
        { 1, 512.0f, { 0, 2, 3, 4, 5, 1 } },  // 1 into 5
        { 4, -256.0f, { 0, 1, 4, 2, 3, 5 } }, // 4 into 2
    };
    for (const auto& c : cases)
    {
        Rack r;
        Gui::Mouse mouse (r.rack);
        mouse.press (Rack::gripOf (c.from));
        mouse.drag (Rack::gripOf (c.from) + juce::Point<float> (c.dx, 0.0f));
        EXPECT_EQ (r.rack.getOrder(), c.expected) << c.from;
        r.expectOnePanelPerPlace();
        mouse.release (Rack::gripOf (c.from) + juce::Point<float> (c.dx, 0.0f));

        std::set<int> xs;
        for (auto& panel : r.rack.panels)
            xs.insert (panel->getX());
        // After release, every panel rests at one of the six places, 5 + 128k.
        EXPECT_EQ (xs, (std::set<int> { 5, 133, 261, 389, 517, 645 }));
    }
}

TEST (EffectRack, AnyRunOfDragsKeepsOnePanelPerPlace)
{
    // A fixed seed makes the random run repeat exactly. Each drag moves between −700 and +699
    // pixels, with a small vertical wobble.
    std::mt19937 random (7);
    Rack r;
    for (int drag = 0; drag < 40; ++drag)
    {
        Gui::Mouse mouse (r.rack);
        const int from = (int) (random() % 6);
        mouse.press (Rack::gripOf (from));
        for (int move = 0; move < 6; ++move)
        {
            const float dx = (float) ((int) (random() % 1400) - 700);
            mouse.drag (Rack::gripOf (from) + juce::Point<float> (dx, 3.0f));
            r.expectOnePanelPerPlace();
        }
        mouse.release (Rack::gripOf (from));
        r.expectOnePanelPerPlace();
    }
}

TEST (EffectRack, ATypeChoiceIsStoredAloneAndReportedOnce)
{
    Rack r;
    Gui::ChangeCounter changes (r.rack);
    r.rack.typeDropdowns[EffectOrder::distortion]->setSelectedIndex (3, true);
    Gui::pumpFor (0);
    // The stored type is the selected index plus one: index 3 stores 4.
    ASSERT_EQ (r.rack.getStoredType (EffectOrder::distortion), 4);

    // The count is reset so that only the reverb choice's change is counted.
    changes.count = 0;
    r.rack.typeDropdowns[EffectOrder::reverb]->setSelectedIndex (1, true); // "CATHEDRAL"
    Gui::pumpFor (0);
    EXPECT_EQ (r.rack.typeDropdowns[EffectOrder::reverb]->getText(), "CATHEDRAL");
    EXPECT_EQ (r.rack.getStoredType (0), 2);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ (r.rack.getStoredType (i), 0) << i;
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (r.rack.getTypeSelection (0), 1);
}

TEST (EffectRack, SyncOnShowsTheDelayTimeAsADivision)
{
    struct Actions : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } actions;

    Rack r;
    r.rack.addActionListener (&actions);
    auto& time = r.rack.delayTimeSlider();
    // Sync starts off.
    EXPECT_TRUE (r.rack.syncOffButton->getToggleState());

    r.rack.setDelaySync (true);
    EXPECT_TRUE (r.rack.syncOnButton->getToggleState());
    EXPECT_FALSE (r.rack.syncOffButton->getToggleState());

    // 24 labels over the knob's travel: value v shows label trunc(23 v).
    const std::pair<double, const char*> shown[] { { 0.0, "1/16" }, { 1.5 / 23.0, "1/16t" }, { 2.5 / 23.0, "1/16d" },
                                                   { 3.5 / 23.0, "1/8" }, { 1.0, "4/1d" } };
    for (auto [value, text] : shown)
    {
        time.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (time.getValueText(), text);
    }

    r.rack.setDelaySync (false);
    time.setValue (0.25, juce::dontSendNotification);
    // With sync off, the value is scaled over the 0 to 2000 range: 0.25 × 2000 = 500.00.
    EXPECT_EQ (time.getValueText(), "500.00");

    Gui::pumpFor (0);
    // Each setDelaySync call sends its own message, in call order.
    EXPECT_EQ (actions.messages, (juce::StringArray { "UPDATE_DELAY_SYNC_1", "UPDATE_DELAY_SYNC_0" }));
    r.rack.removeActionListener (&actions);
}
