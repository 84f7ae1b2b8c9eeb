// Parameter-bound controls: value texts, gesture writes through the processor, following the
// parameter without writing back, the value bubble, and the bar and number box that write in one
// gesture per drag.
#include "controls/DragNumControl.h"
#include "controls/ParameterAccess.h"
#include "controls/KesSlider.h"
#include "controls/KesTooltip.h"
#include "controls/LCDSlider.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "tests/controls/GuiHarness.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>

TEST (KesSlider, ValueTexts)
{
    // Three parameters with ranges 0..2000, 0..2 and 0..100, each starting at 0.
    Gui::ParameterHost host;
    auto* linear = host.add ("linear", { 0.0f, 2000.0f }, 0.0f);
    auto* gain = host.add ("gain", { 0.0f, 2.0f }, 0.0f);
    auto* plain = host.add ("plain", { 0.0f, 100.0f }, 0.0f);

    // setUp configures the slider before the value is set. `expected` is the exact text
    // getValueText must return.
    struct Case
    {
        const char* what;
        juce::AudioParameterFloat* parameter;
        double value;
        std::function<void (KesSlider&)> setUp;
        const char* expected;
    };
    // Worked: 0.5 of display range 0..2000 gives 1000.00 ms. With the display range disabled, the
    // text follows the parameter (0.25 × 2000 = 500) and ignores the slider's 0.9. On gain, 0.5 ×
    // 2 is unity, 0 dB, and near zero the text floors at -100 dB. For labels, 0.6 over 0..2 is
    // 1.2, which shows label 1, while 0.2 has no label and gives "". Percent and whole numbers
    // truncate: 50.9 gives 50 and 12.7 gives 12.
    const Case cases[] {
        { "display range in ms", linear, 0.5, [] (KesSlider& s) { s.setCustomTextEnabled (true); s.setUnitMode (0); s.setDisplayRange (0, 2000); }, "1000.00 ms" },
        { "own value in ms", linear, 0.9, [linear] (KesSlider& s) { linear->setValueNotifyingHost (0.25f); // the parameter, not the slider
                                                               s.setCustomTextEnabled (true); s.setUnitMode (0); s.disableDisplayRange(); }, "500.00 ms" },
        { "decibels at 0", gain, 0.0, [] (KesSlider& s) { s.setCustomTextEnabled (true); s.setUnitMode (4); }, "-100.00 dB" },
        { "decibels never below -100", gain, 0.000001, [] (KesSlider& s) { s.setCustomTextEnabled (true); s.setUnitMode (4); }, "-100.00 dB" },
        { "decibels at unity", gain, 0.5, [] (KesSlider& s) { s.setCustomTextEnabled (true); s.setUnitMode (4); }, "0.00 dB" },
        { "percent", linear, 0.509, [] (KesSlider& s) { s.setCustomTextEnabled (true); s.setUnitMode (2); }, "50 %" },
        { "labels", linear, 0.6, [] (KesSlider& s) { s.setCustomTextEnabled (true); s.setDisplayRange (0, 2);
                                                     s.addValueLabel (0, "zero"); s.addValueLabel (1, "one"); s.addValueLabel (2, "two"); }, "one" },
        { "labels keep the unit", linear, 0.6, [] (KesSlider& s) { s.setCustomTextEnabled (true); s.setDisplayRange (0, 2); s.setUnitMode (0);
                                                                   s.addValueLabel (1, "1/8"); }, "1/8 ms" },
        { "no label matches", linear, 0.1, [] (KesSlider& s) { s.setCustomTextEnabled (true); s.setDisplayRange (0, 2); s.addValueLabel (1, "one"); }, "" },
        { "whole number", plain, 0.127, [] (KesSlider& s) { s.twoDecimals = false; }, "12" },
        { "two decimals", plain, 0.125, [] (KesSlider&) {}, "12.50" },
        { "half rounds away from zero", plain, 0.005, [] (KesSlider&) {}, "0.50" },
        { "display min above max", linear, 0.5, [] (KesSlider& s) { s.setCustomTextEnabled (true); s.setUnitMode (0); s.setDisplayRange (10, 4); }, "4.00 ms" },
    };

    for (auto& c : cases)
    {
        // Each case gets a fresh slider, so one setUp never leaks into the next.
        KesSlider slider (*c.parameter, 0.0);
        c.setUp (slider);
        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (slider.getValueText(), juce::String (c.expected)) << c.what;
    }
}

namespace
{
    // Builds a full processor per test; parameter (index) hands back its float parameter by index.
    struct ProcessorFixture : ::testing::Test
    {
        std::unique_ptr<KestraneV2AudioProcessor> processor = ProcessorTest::make();
        juce::AudioParameterFloat& parameter (int index) { return *processor->parameter (index); }
    };
}

using KesSliderOnProcessor = ProcessorFixture;

TEST_F (KesSliderOnProcessor, EveryDragStepIsOneGestureAndTheProcessorReacts)
{
    // The filter type is snapped to a whole number by the processor's reaction.
    auto& filterType = parameter (ParamId::FILTYP);
    KesSlider slider (filterType, 0.01);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setSize (20, 130);
    Gui::pumpFor (30); // the constructor's own asynchronous write (value 0: none)

    // The recorder is attached after the constructor's write has been pumped, so its counts start
    // at zero.
    Gui::HostRecorder host (*processor);
    Gui::Mouse mouse (slider);
    mouse.press ({ 10, 115 });
    const int afterPress = host.begins[ParamId::FILTYP];
    // A press alone already opens one gesture, even before the value moves.
    EXPECT_EQ (afterPress, 1); // a press writes the unchanged value once

    int steps = 0;
    double previous = slider.getValue();
    // Six upward drags in 10-pixel steps from y 110 to 60. Only drags that actually change the
    // value count as steps.
    for (int y = 110; y >= 60; y -= 10)
    {
        mouse.drag ({ 10, (float) y });
        if (slider.getValue() != previous)
            ++steps;
        previous = slider.getValue();
    }
    mouse.release ({ 10, 60 });
    // Stops here if the drag moved too little, since the gesture counts below would then prove
    // nothing.
    ASSERT_GT (steps, 2);

    // Each changing step opens exactly one gesture on top of the press's one, and every gesture is
    // closed again.
    EXPECT_EQ (host.begins[ParamId::FILTYP] - afterPress, steps);
    EXPECT_EQ (host.ends[ParamId::FILTYP], host.begins[ParamId::FILTYP]);
    const float typeNow = processor->value (ParamId::FILTYP);
    EXPECT_EQ (typeNow, std::round (typeNow)) << "the processor snapped the written value";
    EXPECT_GT (typeNow, 0.0f);

    // The slider follows the snapped value at its next timer tick without writing again.
    const int gesturesBefore = host.begins[ParamId::FILTYP];
    // The timer callback is called directly instead of waiting 66 ms.
    slider.timerCallback();
    EXPECT_NEAR (slider.getValue(), (double) normalisedValue (filterType), 1e-6);
    // Pumps any asynchronous write; the gesture count must not grow.
    Gui::pumpFor (0);
    EXPECT_EQ (host.begins[ParamId::FILTYP], gesturesBefore);
}

TEST_F (KesSliderOnProcessor, FollowsAutomationAtItsNextTickWithoutWritingBack)
{
    auto& cutoff = parameter (ParamId::FILCUT);
    KesSlider slider (cutoff, 0.0);
    Gui::pumpFor (0); // the constructor's own asynchronous write (value 0: none)
    // The slider polls its parameter every 66 ms.
    EXPECT_EQ (slider.getTimerInterval(), 66);

    Gui::HostRecorder host (*processor);
    cutoff.setValueNotifyingHost (0.25f); // as the host's automation arrives
    slider.timerCallback();
    EXPECT_NEAR (slider.getValue(), 0.25, 1e-6);
    Gui::pumpFor (0);
    EXPECT_EQ (host.begins[ParamId::FILCUT], 0);
    // setValueNotifyingHost itself produces this one change, so the slider must add none.
    EXPECT_EQ (host.changes[ParamId::FILCUT], 1); // only the automation's own notification
}

TEST_F (KesSliderOnProcessor, AParameterNotAtZeroIsWrittenOnceAfterConstruction)
{
    auto& cutoff = parameter (ParamId::FILCUT);
    // The parameter is away from zero before the slider exists. The recorder is attached before
    // construction so the slider's own write is seen.
    cutoff.setValueNotifyingHost (0.6f);
    Gui::HostRecorder host (*processor);
    KesSlider slider (cutoff, 0.0);
    // The write is asynchronous, hence pumping until the gesture arrives.
    EXPECT_TRUE (Gui::pumpUntil ([&] { return host.begins[ParamId::FILCUT] == 1; }));
    // The write carries the parameter's own value back unchanged.
    EXPECT_FLOAT_EQ (normalisedValue (cutoff), 0.6f);
}

TEST (KesTooltip, BubbleAppearsAfterFivePaintsAndNeverForAShortPress)
{
    Gui::ParameterHost host;
    auto* parameter = host.add ("p", { 0.0f, 1.0f }, 0.5f);
    // The bubble and knob are siblings in one parent, so the bubble can be placed relative to the
    // knob.
    juce::Component editor;
    editor.setSize (300, 200);
    KesTooltip bubble;
    editor.addAndMakeVisible (bubble);
    KesSlider knob (*parameter, 0.0);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    editor.addAndMakeVisible (knob);
    knob.setBounds (100, 100, 46, 46);
    knob.setPopup (&bubble);

    // Each call takes a snapshot, which paints the bubble once, so calling it counts paints.
    auto bubbleDrawn = [&] { return Gui::snapshot (bubble).getPixelAt (10, 10).getAlpha() > 0; };

    Gui::Mouse mouse (knob);
    mouse.press ({ 20, 20 });
    // The bubble is 60 × 25, its x is the knob's left minus half its 46-pixel width, and its top
    // is 20 pixels above the knob.
    EXPECT_EQ (bubble.getBounds(), juce::Rectangle<int> (100 - 23, 80, 60, 25));
    EXPECT_EQ (bubble.getText(), "0.50");

    // The bubble repaints every 30 ms: five paints are skipped (about 150 ms), then it fades in.
    int paints = 0;
    // Five snapshots come up empty before the sixth shows the bubble.
    while (! bubbleDrawn() && paints < 20)
        ++paints;
    EXPECT_EQ (paints, 5);
    mouse.release ({ 20, 20 });
    // Twelve more paints after release give the bubble time to fade out.
    for (int k = 0; k < 12; ++k)
        Gui::snapshot (bubble);
    EXPECT_FALSE (bubbleDrawn());

    // A press released before the fifth paint never shows anything.
    mouse.press ({ 20, 20 });
    // Three paints stay below the fifth, so the bubble must stay blank both during the press and
    // after it.
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE (bubbleDrawn());
    mouse.release ({ 20, 20 });
    for (int k = 0; k < 10; ++k)
        EXPECT_FALSE (bubbleDrawn());
}

TEST (DragNumControl, TenPixelsUpAddFourAndTheValueStopsAtTheEnds)
{
    Gui::ParameterHost host;
    // Range 4..32, starting at 16.
    auto* parameter = host.add ("len", { 4.0f, 32.0f }, 16.0f);
    Gui::HostRecorder recorder (host);
    DragNumControl box (*parameter);
    box.setRange (4, 32);
    box.setSize (40, 22);
    Gui::ChangeCounter changes (box);
    EXPECT_EQ (box.getDisplayText(), "16");

    Gui::Mouse mouse (box);
    mouse.press ({ 20, 11 });
    // Worked: 10 pixels up adds 4, so 16 becomes 20.
    mouse.drag ({ 20, 1 });
    EXPECT_NEAR (parameter->get(), 20.0f, 1e-4f);
    EXPECT_EQ (box.getDisplayText(), "20");
    // Drags far past either end clamp to 32 and 4.
    mouse.drag ({ 20, -200 });
    EXPECT_NEAR (parameter->get(), 32.0f, 1e-4f);
    mouse.drag ({ 20, 400 });
    EXPECT_NEAR (parameter->get(), 4.0f, 1e-4f);
    mouse.release ({ 20, 400 });

    box.setPercentMode (true);
    // In percent mode the same value 4 reads as "4%".
    EXPECT_EQ (box.getDisplayText(), "4%");

    // Change messages arrive asynchronously, so the queue is pumped until one has come.
    EXPECT_TRUE (Gui::pumpUntil ([&] { return changes.count >= 1; }));
    const int index = parameter->getParameterIndex();
    // The three drags moved the value to 20, 32 and then 4, giving three notifications, all inside
    // the one gesture opened by the press.
    EXPECT_EQ (recorder.changes[index], 3) << "the host is told of every step";
    EXPECT_EQ (recorder.begins[index], 1) << "in one gesture";
    EXPECT_EQ (recorder.ends[index], 1);

    // A double-click outside a press is a gesture of its own.
    box.mouseDoubleClick (mouse.event ({ 20, 11 }, {}));
    EXPECT_NEAR (parameter->get(), 16.0f, 1e-4f);
    EXPECT_EQ (recorder.begins[index], 2);
    EXPECT_EQ (recorder.ends[index], 2);
}

TEST (LCDSlider, BarLinesAndDragsInOneGesture)
{
    Gui::ParameterHost host;
    auto* pan = host.add ("pan", { -1.0f, 1.0f }, 0.0f);
    Gui::HostRecorder recorder (host);
    LCDSlider bar (*pan, 0.0);
    bar.setBipolarStyle();
    bar.setSize (67, 18);
    // Centre column 33 of the 67-pixel bar.
    const int c = 67 / 2;

    // A one-pixel line at x covers the pixel columns x - 1 and x half each.
    auto litColumns = [&]
    {
        // Scans the middle pixel row, y 9, for every column with any drawing.
        const auto shot = Gui::snapshot (bar);
        std::vector<int> xs;
        for (int x = 0; x < 67; ++x)
            if (shot.getPixelAt (x, 9).getAlpha() > 0)
                xs.push_back (x);
        return xs;
    };
    auto columnsOfLines = [] (std::vector<int> lines)
    {
        std::vector<int> xs;
        for (int x : lines) { xs.push_back (x - 1); xs.push_back (x); }
        return xs;
    };

    // At pan 0 only the centre line is drawn.
    EXPECT_EQ (litColumns(), columnsOfLines ({ c }));
    EXPECT_EQ (Gui::snapshot (bar).getPixelAt (c, 2).getAlpha(), 0); // lines run from y 3 to height - 3

    Gui::Mouse mouse (bar);
    // Pressing at 66 and dragging to 67, past the right edge, drives pan to its maximum of 1.
    mouse.press ({ 66, 9 });
    mouse.drag ({ 67, 9 });
    EXPECT_FLOAT_EQ (pan->get(), 1.0f);
    EXPECT_EQ (bar.getValue(), 0.0) << "the slider's own value is left alone";
    std::vector<int> expected;
    // Lines every 4 pixels from the centre while x < 64: 33, 37, …, 61, eight lines.
    for (int x = c; x < 67 - 3; x += 4)
        expected.push_back (x);
    EXPECT_EQ (litColumns(), columnsOfLines (expected));

    mouse.drag ({ -30, 9 });
    EXPECT_FLOAT_EQ (pan->get(), -1.0f);
    mouse.release ({ -30, 9 });
    const int index = pan->getParameterIndex();
    // Only the two drags changed the value, so two notifications in one gesture; the press itself
    // added none.
    EXPECT_EQ (recorder.changes[index], 2);
    EXPECT_EQ (recorder.begins[index], 1);
    EXPECT_EQ (recorder.ends[index], 1);

    // The double-click resets pan to 0 in a second gesture of its own.
    bar.mouseDoubleClick (mouse.event ({ 5, 5 }, {}));
    EXPECT_FLOAT_EQ (pan->get(), 0.0f);
    EXPECT_EQ (recorder.changes[index], 3);
    EXPECT_EQ (recorder.begins[index], 2);
    EXPECT_EQ (recorder.ends[index], 2);
}

TEST (KesSlider, BarStylesPaintTheirMarkerAndFill)
{
    Gui::ParameterHost host;
    auto* parameter = host.add ("eq", { 0.0f, 1.0f }, 0.0f);
    // A 12 × 83 vertical bar whose fill runs in a 4-pixel centre track.
    KesSlider bar (*parameter, 0.0);
    bar.setSliderStyle (juce::Slider::LinearBarVertical);
    bar.setSize (12, 83);

    bar.setValue (1.0, juce::dontSendNotification);
    auto shot = Gui::snapshot (bar);
    // At full value the marker sits at the top, y 2. Column 1 is outside the track, column 5
    // inside it.
    EXPECT_GT (shot.getPixelAt (1, 2).getAlpha(), 0);    // the marker at the top
    EXPECT_EQ (shot.getPixelAt (1, 40).getAlpha(), 0);   // outside the 4-pixel centre track
    EXPECT_GT (shot.getPixelAt (5, 40).getAlpha(), 0);   // the track
    bar.setValue (0.0, juce::dontSendNotification);
    shot = Gui::snapshot (bar);
    // At zero the marker moves to the bottom, y 80, and the top stays clear.
    EXPECT_GT (shot.getPixelAt (1, 80).getAlpha(), 0);
    EXPECT_EQ (shot.getPixelAt (1, 2).getAlpha(), 0);

    KesSlider horizontal (*parameter, 0.0);
    horizontal.setSliderStyle (juce::Slider::LinearHorizontal);
    horizontal.setSize (100, 10);
    horizontal.setValue (0.5, juce::dontSendNotification);
    shot = Gui::snapshot (horizontal);
    // At 0.5 the part left of the value, x 10, must be brighter than the part right of it, x 90.
    EXPECT_GT (shot.getPixelAt (10, 1).getBrightness(), shot.getPixelAt (90, 1).getBrightness());
}
