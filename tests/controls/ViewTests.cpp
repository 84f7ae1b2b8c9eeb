// The views: wave line and envelope, the ADSR handles, the meter, the filter sketch, the LFO shape.
#include "controls/FilterVIEW.h"
#include "controls/LFOView.h"
#include "controls/ParameterAccess.h"
#include "controls/VisualADSR.h"
#include "controls/VUMeter.h"
#include "controls/WaveViewer.h"
#include "tests/controls/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a wave of `points` samples following 0.8 × sin(0.01 × i), so every value stays within
    // ±0.8; only the count matters to the tests, which pick it to fall on either side of the
    // viewer's thresholds.
    juce::Array<double> rampWave (int points)
    {
        juce::Array<double> wave;
        for (int i = 0; i < points; ++i)
            wave.add (std::sin (i * 0.01) * 0.8);
        return wave;
    }

    // Returns true at the first closePath element the iterator meets; a plain polyline has none,
    // which is how the tests tell a filled envelope from a line.
    bool pathIsClosed (const juce::Path& path)
    {
        for (juce::Path::Iterator it (path); it.next();)
            if (it.elementType == juce::Path::Iterator::closePath)
                return true;
        return false;
    }
}

// The counts straddle the switch: 5999 must still give an open line and exactly 6000 a closed
// shape.
TEST (WaveViewer, LineBelow6000PointsEnvelopeFrom6000)
{
    const struct { int points; bool envelope; } cases[] { { 2048, false }, { 5999, false }, { 6000, true }, { 7000, true } };
    for (auto c : cases)
    {
        WaveViewer viewer;
        viewer.wave = rampWave (c.points);
        if (c.points > 6000)
            viewer.setEnvelope (viewer.wave); // the owner recomputes the envelope only above 6000 points
        // The path is read right after the resize, so the size is set only once the wave and
        // envelope are in place.
        viewer.setSize (215, 60);
        EXPECT_EQ (pathIsClosed (viewer.path), c.envelope) << c.points;

        // The filled envelope leaves a faint fill inside the outline.
        const auto shot = Gui::snapshot (viewer);
        // Only checks that the view renders to a valid image.
        EXPECT_TRUE (shot.isValid());
    }
}

TEST (WaveViewer, SixThousandPointsWithAnEmptyEnvelopeDrawAFlatClosedShape)
{
    WaveViewer viewer;
    viewer.wave = rampWave (6000);
    ASSERT_TRUE (viewer.envelope.empty());
    viewer.setSize (215, 60);
    // Every pair read is past the (empty) envelope and counts as {0, 0}: y = (H - 10) x 0.5 + 5.
    const auto bounds = viewer.path.getBounds();
    // With H = 60 that is 50 × 0.5 + 5 = 30, so top and bottom coincide and the shape has zero
    // height.
    EXPECT_FLOAT_EQ (bounds.getY(), 30.0f);
    EXPECT_FLOAT_EQ (bounds.getBottom(), 30.0f);
    // Indexes before the start give {0, 0} just as those past the end do.
    EXPECT_EQ (viewer.envelopePair (0), std::make_pair (0.0, 0.0));
    EXPECT_EQ (viewer.envelopePair (-1), std::make_pair (0.0, 0.0));
}

TEST (WaveViewer, EnvelopePairsSkipEachThousandthSample)
{
    WaveViewer viewer;
    juce::Array<double> wave;
    // The wave is 0.1 everywhere except four marked samples in different thousand-sample blocks,
    // so each pair shows which samples it read.
    for (int i = 0; i < 2500; ++i)
        wave.add (i == 500 ? 0.9 : (i == 1000 ? -5.0 : (i == 1500 ? -0.7 : (i == 2400 ? 0.95 : 0.1))));
    viewer.setEnvelope (wave);
    ASSERT_EQ (viewer.envelope.size(), 3u); // at 0, 1000, 2000; samples 2001 to 2499 are not shown
    EXPECT_EQ (viewer.envelope[0], std::make_pair (0.0, 0.0));
    // The 0.9 from sample 500 is the maximum of the second pair, not the first.
    EXPECT_EQ (viewer.envelope[1], std::make_pair (0.0, 0.9));
    // Because sample 1000 is skipped, its -5 never appears; the minimum -0.7 comes from sample
    // 1500.
    EXPECT_EQ (viewer.envelope[2], std::make_pair (-0.7, 0.1)); // sample 1000 itself is skipped
}

TEST (WaveViewer, SendToWaveEditorOnlyForAPlainRightClickOnACycle)
{
    Gui::FakeDialogs dialogs;
    // Every menu the fake dialogs show is answered with item id 1.
    dialogs.menuAnswer = 1;
    WaveViewer viewer;
    viewer.setSize (215, 60);
    Gui::ChangeCounter changes (viewer);
    Gui::Mouse mouse (viewer);

    // Three presses that must open no menu: a right click with ctrl held, a left press, and a
    // plain right click while the wave has 2500 points.
    mouse.rightClick ({ 10, 10 }, juce::ModifierKeys::ctrlModifier);
    mouse.press ({ 10, 10 });
    viewer.wave = rampWave (2500);
    mouse.rightClick ({ 10, 10 });
    EXPECT_EQ (dialogs.menusShown, 0);

    // With 2048 points a plain right click shows the one-item menu.
    viewer.wave = rampWave (2048);
    mouse.rightClick ({ 10, 10 });
    ASSERT_EQ (dialogs.menusShown, 1);
    ASSERT_EQ (dialogs.lastMenu.size(), 1u);
    EXPECT_EQ (dialogs.lastMenu[0].text, "Send To Wave Editor");
    EXPECT_EQ (dialogs.lastMenu[0].id, 1);
    // The change is awaited by pumping messages rather than checked at once.
    EXPECT_TRUE (Gui::pumpUntil ([&] { return changes.count == 1; }));

    // Answer 0 stands for a dismissed menu; the 30 ms pump gives any stray change time to arrive
    // before the count is rechecked.
    dialogs.menuAnswer = 0;
    mouse.rightClick ({ 10, 10 });
    Gui::pumpFor (30);
    EXPECT_EQ (changes.count, 1) << "a dismissed menu sends nothing";
}

TEST (VisualADSR, GeometryAtWidth405AndGestureWritesWhileDragging)
{
    Gui::ParameterHost host;
    auto* a = host.add ("a", { 0.0f, 1.0f }, 0.0f);
    auto* d = host.add ("d", { 0.0f, 1.0f }, 0.0f);
    auto* s = host.add ("s", { 0.0f, 1.0f }, 0.0f);
    auto* r = host.add ("r", { 0.0f, 1.0f }, 0.0f);
    VisualADSR adsr (*a, *d, *s, *r);
    // getUnit is 0 before bounds are set; at width 405 it is 100, and the corner positions below
    // are in these units.
    EXPECT_EQ (adsr.getUnit(), 0);
    adsr.setBounds (0, 0, 405, 130);
    EXPECT_EQ (adsr.getUnit(), 100);

    // Attack 1 puts corner 0 one unit in at the top margin, sustain 0.5 puts corner 1 at 5 + 0.5 ×
    // 120 = 65, and corner 3 ends at x 400, y 125, five pixels in from the right and bottom.
    adsr.setValues (1.0f, 0.5f, 0.5f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ (adsr.corner (0).x, 100.0f);
    EXPECT_FLOAT_EQ (adsr.corner (0).y, 5.0f);
    EXPECT_FLOAT_EQ (adsr.corner (3).x, 400.0f);
    EXPECT_FLOAT_EQ (adsr.corner (3).y, 125.0f);
    EXPECT_FLOAT_EQ (adsr.corner (2).x, 300.0f);
    EXPECT_FLOAT_EQ (adsr.corner (1).y, 65.0f);

    // Drag the release end back to the sustain end.
    Gui::HostRecorder recorder (host);
    Gui::Mouse mouse (adsr);
    // Pressing on corner 3 picks handle 3; dragging it 100 pixels left onto corner 2 brings the
    // release to 0.
    mouse.press ({ 400, 125 });
    EXPECT_EQ (adsr.getActiveHandle(), 3);
    mouse.drag ({ 350, 125 });
    mouse.drag ({ 300, 125 });
    EXPECT_FLOAT_EQ (r->get(), 0.0f);
    // Each of the two drag moves writes a change, but only the first opens a gesture, and none
    // ends before the release.
    EXPECT_EQ (recorder.changes[r->getParameterIndex()], 2);
    EXPECT_EQ (recorder.begins[r->getParameterIndex()], 1); // one gesture for the whole drag
    EXPECT_EQ (recorder.ends[r->getParameterIndex()], 0);

    // The timer's values are ignored while dragging, taken again after the release.
    adsr.setValues (0.2f, 0.2f, 0.2f, 0.7f, 1.0f);
    EXPECT_FLOAT_EQ (adsr.release, 0.0f);
    mouse.release ({ 300, 125 });
    EXPECT_EQ (recorder.ends[r->getParameterIndex()], 1);
    adsr.setValues (0.2f, 0.2f, 0.2f, 0.7f, 1.0f);
    EXPECT_FLOAT_EQ (adsr.release, 0.7f);

    // Handle 1 moves decay and sustain; straight up it writes only the sustain, and a press beside
    // its centre moves nothing by itself.
    adsr.setValues (0.5f, 0.5f, 0.5f, 0.5f, 1.0f);
    d->setValueNotifyingHost (0.5f);
    const auto p1 = adsr.corner (1);
    // The press lands 3 pixels right and 2 below corner 1 and still picks handle 1; that offset is
    // kept through the drags.
    mouse.press (p1 + juce::Point<float> (3.0f, 2.0f));
    EXPECT_EQ (adsr.getActiveHandle(), 1);
    // Straight up 60 pixels from y 67 reaches y 7, the top minus the 2-pixel offset, so sustain
    // goes to 1 while decay stays put with no gesture begun.
    mouse.drag ({ p1.x + 3.0f, 5.0f + 2.0f - 60.0f });
    EXPECT_FLOAT_EQ (s->get(), 1.0f);
    EXPECT_EQ (recorder.begins[d->getParameterIndex()], 0);
    EXPECT_FLOAT_EQ (d->get(), 0.5f);
    // Moving 25 pixels sideways is what starts the decay gesture.
    mouse.drag ({ p1.x + 3.0f + 25.0f, 7.0f });
    const float ax = std::trunc (adsr.corner (0).x); // the decay end runs from the attack peak to x 200
    EXPECT_NEAR (d->get(), (p1.x + 25.0f - ax) / (200.0f - ax), 1e-6f);
    EXPECT_EQ (recorder.begins[d->getParameterIndex()], 1);
    mouse.release ({ p1.x + 28.0f, 7.0f });
    EXPECT_EQ (recorder.ends[d->getParameterIndex()], 1);
    // A press well away from every corner selects no handle.
    mouse.press ({ 200, 10 });
    EXPECT_EQ (adsr.getActiveHandle(), -1);
}

TEST (VUMeter, LitPartFollowsTheFastLevelAndTheLineTheSlowOne)
{
    VUMeter meter;
    meter.setSize (24, 122);
    // Two 122-pixel frames, one per meter height: colour 0 (unlit) above, colour 1 (lit) below.
    meter.meterImage = Gui::probePicture (24, 244, 2);
    const auto unlit = Gui::probeColour (0), lit = Gui::probeColour (1);

    // At -100 dB the whole column shows the unlit frame; at +6 dB the whole column is lit.
    meter.fastLevel = -100.0f;
    auto shot = Gui::snapshot (meter);
    EXPECT_EQ (shot.getPixelAt (2, 0), unlit);
    EXPECT_EQ (shot.getPixelAt (2, 121), unlit);

    meter.fastLevel = 6.0f;
    shot = Gui::snapshot (meter);
    EXPECT_EQ (shot.getPixelAt (2, 0), lit);
    EXPECT_EQ (shot.getPixelAt (2, 121), lit);

    meter.fastLevel = -47.0f; // y = 61: lit from there down
    shot = Gui::snapshot (meter);
    // Rows 59 and 62 leave a pixel either side of 61 for rounding.
    EXPECT_EQ (shot.getPixelAt (2, 59), unlit);
    EXPECT_EQ (shot.getPixelAt (2, 62), lit);

    // A slow level of -47 dB puts the line half way between y = H - 7 and y = 0.
    meter.meterImage = {};
    meter.slowLevel = -47.0f;
    shot = Gui::snapshot (meter);
    const int s = (122 - 7) / 2;
    int brightest = -1;
    for (int y = 0; y < 122; ++y)
        if (brightest < 0 || shot.getPixelAt (12, y).getAlpha() > shot.getPixelAt (12, brightest).getAlpha())
            brightest = y;
    EXPECT_NEAR (brightest, s, 1);
    EXPECT_EQ (shot.getPixelAt (3, s).getAlpha(), 0) << "the line runs from x 5 to width - 5";
}

TEST (FilterVIEW, HighPassAtCutoffZeroMirrorsLowPassAtOne)
{
    Gui::ParameterHost host;
    auto* cutoff = host.add ("cut", { 0.0f, 1.0f }, 1.0f);
    auto* resonance = host.add ("res", { 0.0f, 1.0f }, 0.4f);
    FilterVIEW view (*cutoff, *resonance);
    view.setSize (164, 107);

    // Low pass at cutoff 1 is compared with high pass at cutoff 0, reading each pixel against its
    // mirror at x = 163 - x.
    const auto lowPass = Gui::snapshot (view);
    storePlain (*cutoff, 0.0f);
    view.filterType = 1;
    const auto highPass = Gui::snapshot (view);

    int differing = 0, filled = 0;
    for (int y = 0; y < 107; ++y)
        for (int x = 0; x < 164; ++x)
        {
            const auto a = lowPass.getPixelAt (x, y), b = highPass.getPixelAt (163 - x, y);
            filled += a.getAlpha() > 0 ? 1 : 0;
            differing += std::abs ((int) a.getAlpha() - (int) b.getAlpha()) > 40 ? 1 : 0;
        }
    // At least a quarter of the 17548 pixels must be filled, and fewer than 328, two columns'
    // worth, may differ by more than 40 in alpha.
    EXPECT_GT (filled, 164 * 107 / 4);
    EXPECT_LT (differing, 164 * 2) << "mirror images up to the pixel grid";

    // Band type 2 at cutoff 0.5 must be centred: half of 164 is 82; the path is rebuilt explicitly
    // since it is read without painting.
    view.filterType = 2;
    storePlain (*cutoff, 0.5f);
    view.rebuildPath();
    EXPECT_NEAR (view.path.getBounds().getCentreX(), 82.0f, 1.0f);
}

TEST (LFOView, CopiesAtMost2048ValuesAndKeepsTheRest)
{
    LFOView view;
    juce::Array<double> part { 0.5, -0.5 };
    view.setWave (part);
    // Two values are copied into a buffer that stays 2048 long; on a fresh view the rest read 0.
    EXPECT_EQ (view.wave.size(), 2048);
    EXPECT_EQ (view.wave[0], 0.5);
    EXPECT_EQ (view.wave[2], 0.0);

    juce::Array<double> longer;
    longer.insertMultiple (0, 1.0, 3000);
    // From 3000 values only the first 2048 are taken, and the size stays 2048.
    view.setWave (longer);
    EXPECT_EQ (view.wave.size(), 2048);
    EXPECT_EQ (view.wave[2047], 1.0);

    // A wave at +1 is drawn at the bottom (y = H - 5).
    view.setSize (98, 52);
    const auto shot = Gui::snapshot (view);
    // With H = 52 the line lies at y 47, and y 20 well above it stays transparent.
    EXPECT_GT (shot.getPixelAt (50, 47).getAlpha(), 0);
    EXPECT_EQ (shot.getPixelAt (50, 20).getAlpha(), 0);
}
