// Every control of the window that writes a parameter tells the host, in one gesture per drag,
// and writes only what the hand moves.
#include "tests/editor/EditorTestFixture.h"

#include "processor/ParameterIds.h"

using EditorTest::Fixture;

// The decay is set before the window opens and the recorder is made after the editor has settled,
// so neither the preset write nor the editor's first refresh is counted; only the drag's writes
// reach it.
TEST (EditorHostWrites, ASustainDragWritesOnlyTheSustainFromTheCurrentValues)
{
    using namespace ParamId;
    Fixture f;
    f.set (ADSRDecay, 300.0f); // a preset's decay, set before the window opens
    auto& e = f.open();
    Gui::pumpFor (50);
    // One extra tick by hand after pumping, so any refresh the window's timer would make has
    // already happened before the recorder starts counting.
    e.timerCallback();
    Gui::HostRecorder host (*f.processor);

    auto& display = *e.ampEnvDisplay;
    // Corner 1 is the handle this drag treats as sustain; moving it down by 10, 20 and 30 pixels
    // must lower sustain below 1 and leave the preset's decay exactly as it was.
    const auto handle = display.corner (1);
    Gui::Mouse pen (display);
    pen.press (handle);
    for (float dy : { 10.0f, 20.0f, 30.0f })
        pen.drag (handle + juce::Point<float> (0.0f, dy));
    pen.release (handle + juce::Point<float> (0.0f, 30.0f));

    EXPECT_NEAR (f.processor->value (ADSRDecay), 300.0f, 1e-3f);
    EXPECT_EQ (host.changes[ADSRDecay], 0);
    EXPECT_LT (f.processor->value (ADSRSustain), 1.0f);
    // Three drag steps give three value changes, all inside a single begin/end pair; the release
    // at the last drag point adds no further change.
    EXPECT_EQ (host.changes[ADSRSustain], 3);
    EXPECT_EQ (host.begins[ADSRSustain], 1);
    EXPECT_EQ (host.ends[ADSRSustain], 1);
}

TEST (EditorHostWrites, ThePanDisplayAndTheNumberFieldsTellTheHostInOneGesturePerDrag)
{
    using namespace ParamId;
    Fixture f;
    f.processor->pageSelection[6] = 1; // oscillator 1 on EXT.
    auto& e = f.open();
    Gui::pumpFor (50);
    auto& o = e.oscillators[1];

    // Each row gives a control, the parameter index it writes and a drag in the control's own
    // coordinates, from a start point to an end point.
    struct Row { const char* what; juce::Component* control; int index; juce::Point<float> from, to; };
    const Row rows[] {
        { "main pan", e.panDisplay.get(), MAINPAN, { 33.0f, 9.0f }, { 60.0f, 9.0f } },
        { "FM amount", o.fmAmountDrag.get(), osc (1, OscFm), { 25.0f, 10.0f }, { 25.0f, -20.0f } },
        { "FM rate", o.fmRateDrag.get(), osc (1, OscFmRate), { 25.0f, 10.0f }, { 25.0f, -20.0f } },
        { "phase", o.phaseDrag.get(), oscPhase (1), { 25.0f, 10.0f }, { 25.0f, -20.0f } },
        { "oscillator pan", o.panDrag.get(), osc (1, OscPan), { 25.0f, 10.0f }, { 25.0f, -20.0f } },
        { "unison width", o.unisonWidthDrag.get(), osc (1, UnisonWidth), { 25.0f, 6.0f }, { 25.0f, -24.0f } },
        { "unison mix", o.unisonMixDrag.get(), osc (1, UnisonMix), { 25.0f, 6.0f }, { 25.0f, 36.0f } },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A fresh recorder per row keeps one control's counts out of the next row's expectations.
        Gui::HostRecorder host (*f.processor);
        const float before = f.processor->value (row.index);
        Gui::Mouse mouse (*row.control);
        mouse.press (row.from);
        // A midpoint step and then the end step: two changes are expected, and by the time both
        // are done exactly one begin has been reported while the end waits for the release.
        mouse.drag ((row.from + row.to) * 0.5f);
        mouse.drag (row.to);
        EXPECT_EQ (host.begins[row.index], 1);
        EXPECT_EQ (host.ends[row.index], 0) << "the gesture lasts until the release";
        mouse.release (row.to);
        EXPECT_NE (f.processor->value (row.index), before);
        EXPECT_EQ (host.changes[row.index], 2);
        EXPECT_EQ (host.ends[row.index], 1);
    }
}
