// The two look-and-feels drawn headless: film-strip knob frames, progress bar, menu rows, toggles.
#include "controls/CustomLook.h"
#include "controls/CustomLook2.h"
#include "controls/KesSlider.h"
#include "tests/controls/GuiHarness.h"

#include <gtest/gtest.h>

TEST (CustomLook, KnobShowsTheFrameOfItsValueFromA2806PixelStrip)
{
    // The host owns the parameter the knob is bound to; KesSlider takes a parameter reference.
    Gui::ParameterHost host;
    auto* parameter = host.add ("knob", { 0.0f, 1.0f }, 0.0f);
    CustomLook look;
    // Worked: rh = 2806 / 61 = 46 and 61 × 46 = 2806, so frame n covers rows 46n..46n + 45 in
    // probeColour (n).
    look.knobStrip = Gui::probePicture (46, 2806, 61); // 61 frames of 46 pixels, no spare rows

    KesSlider knob (*parameter, 0.0);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setLookAndFeel (&look);
    knob.setSize (46, 46);

    // The expected frames match value × 60 truncated: 0.5 gives 30 and 0.999 gives 59.94, so 59.
    // Only 1.0 reaches the last frame, 60.
    const struct { double value; int frame; } cases[] { { 0.0, 0 }, { 0.5, 30 }, { 0.999, 59 }, { 1.0, 60 } };
    for (auto c : cases)
    {
        knob.setValue (c.value, juce::dontSendNotification);
        // The whole 46-pixel knob is the one frame: each frame is 46 of the strip's rows.
        const auto shot = Gui::snapshot (knob);
        int rowsOfTheFrame = 0;
        // Counts the rows of the centre column that show this frame's colour. All 46 must match,
        // so the drawn area lines up exactly with one frame and takes no row from a neighbour.
        for (int y = 0; y < 46; ++y)
            rowsOfTheFrame += shot.getPixelAt (23, y) == Gui::probeColour (c.frame) ? 1 : 0;
        EXPECT_EQ (rowsOfTheFrame, 46) << "value " << c.value;
    }
    knob.setLookAndFeel (nullptr);
}

TEST (CustomLook, StripRowsBeyond61FramesAreNeverShown)
{
    Gui::ParameterHost host;
    auto* parameter = host.add ("knob", { 0.0f, 1.0f }, 1.0f);
    CustomLook look;
    // 61 frames of 10 plus 9 spare rows in a colour of their own.
    look.knobStrip = Gui::probePicture (10, 619, 0, 1, 10);
    KesSlider knob (*parameter, 0.0);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setLookAndFeel (&look);
    knob.setSize (10, 10);
    knob.setValue (1.0, juce::dontSendNotification);
    // The knob's bottom pixel row at full value must come from frame 60, never from colour 61 in
    // the spare rows.
    EXPECT_EQ (Gui::pixel (knob, 5, 9), Gui::probeColour (60));
    knob.setLookAndFeel (nullptr);
}

TEST (CustomLook, ProgressBarTextAndFill)
{
    CustomLook look;
    double progress = 0.0;
    // The bar only supplies the component argument. The drawn progress comes from each call's own
    // value, not from this variable.
    juce::ProgressBar bar (progress);

    const struct { double progress; const char* text; } cases[] { { 0.0, "0%" }, { 0.5, "50%" }, { 0.999, "99%" } };
    for (auto c : cases)
    {
        juce::Image image (juce::Image::ARGB, 200, 60, true);
        juce::Graphics g (image);
        // drawProgressBar is called directly on a 200 × 60 image, so no component painting is
        // involved.
        look.drawProgressBar (g, bar, 200, 60, c.progress, "ignored");
        // The percentage is truncated: 0.999 gives "99%", not "100%".
        EXPECT_EQ (CustomLook::progressText (c.progress), c.text);

        // The bar colour reaches x = 5 + 190 x progress.
        const int barEnd = 5 + (int) (190 * c.progress);
        // The bar is recognised by its exact fill colour at y 18.
        auto isBar = [&] (int x) { return image.getPixelAt (x, 18) == juce::Colour (0xff4673b7); };
        // At zero progress, x 8 must not carry the bar colour.
        if (c.progress == 0.0)
            EXPECT_FALSE (isBar (8));
        else
        {
            // Worked: at 0.5 barEnd is 5 + 95 = 100, so x 88 must be bar and x 103 not. At 0.999
            // barEnd is 194, so x 182 and x 197 are checked.
            EXPECT_TRUE (isBar (barEnd - 12));
            EXPECT_FALSE (isBar (barEnd + 3));
        }
    }
}

// Each row is drawn on black, so anything the look draws shows up as a change from pure black.
TEST (CustomLook, PopupRowsVeilHighlightsTickAndIgnoreSeparators)
{
    CustomLook look;
    auto draw = [&] (bool highlighted, bool ticked, bool separator)
    {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // Arguments in order: separator, active (true), highlighted, ticked, no submenu, empty
        // text and shortcut, no icon, no colour.
        look.drawPopupMenuItem (g, { 0, 0, 200, 20 }, separator, true, highlighted, ticked, false, "", "", nullptr, nullptr);
        return image;
    };
    const auto plain = draw (false, false, false);
    const auto highlighted = draw (true, false, false);
    const auto ticked = draw (false, true, false);
    const auto separator = draw (false, false, true);

    EXPECT_EQ (plain.getPixelAt (100, 10), juce::Colours::black);
    EXPECT_GT (highlighted.getPixelAt (100, 10).getBrightness(), 0.05f); // white veil of alpha 0x19
    EXPECT_LT (highlighted.getPixelAt (100, 10).getBrightness(), 0.15f);
    EXPECT_EQ (ticked.getPixelAt (15, 10), juce::Colours::white);         // the tick circle at (10, 5, 10, 10)
    EXPECT_EQ (plain.getPixelAt (15, 10), juce::Colours::black);
    // Every seventh column of a separator row's middle line matches a plain row, so a separator
    // adds nothing there.
    for (int x = 0; x < 200; x += 7)
        EXPECT_EQ (separator.getPixelAt (x, 10), plain.getPixelAt (x, 10));
}

TEST (CustomLook2, ToggleIsBlackWhenOnAndDarkenedUnderTheMouse)
{
    // The look draws the toggle directly; the button is never given this look-and-feel, it only
    // supplies the toggle state.
    CustomLook2 look;
    juce::ToggleButton button ("X");
    button.setSize (60, 20);
    auto draw = [&] (bool on, bool over)
    {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        juce::Graphics g (image);
        look.drawToggleButton (g, button, over, false);
        return image.getPixelAt (6, 10);
    };
    EXPECT_EQ (draw (true, false), juce::Colours::black);
    const auto off = draw (false, false);
    const auto offHovered = draw (false, true);
    // Off must be bright (over 0.6), and hovering must darken it by at least 0.2.
    EXPECT_GT (off.getBrightness(), 0.6f);
    EXPECT_LT (offHovered.getBrightness(), off.getBrightness() - 0.2f);
}

TEST (CustomLook2, VerticalFaderShowsOnlyItsThumbPicture)
{
    Gui::ParameterHost host;
    auto* parameter = host.add ("fader", { 0.0f, 1.0f }, 0.5f);
    CustomLook2 look;
    // A 20 × 10 thumb picture in the single flat probeColour (0).
    look.thumbImage = Gui::probePicture (20, 10, 1);
    KesSlider fader (*parameter, 0.0);
    fader.setSliderStyle (juce::Slider::LinearVertical);
    fader.setLookAndFeel (&look);
    fader.setSize (20, 130);
    fader.setValue (0.5, juce::dontSendNotification);
    const auto shot = Gui::snapshot (fader);
    // Travel inset by the 15-pixel thumb radius: value 0.5 sits at y 65; the thumb spans 60..69.
    EXPECT_EQ (shot.getPixelAt (10, 62), Gui::probeColour (0));
    EXPECT_EQ (shot.getPixelAt (10, 20).getAlpha(), 0);
    fader.setLookAndFeel (nullptr);
}

TEST (CustomLook, ComboBoxHasAGreyOutlineAndNoArrow)
{
    CustomLook look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setSize (100, 22);
    const auto shot = Gui::snapshot (box);
    // Samples the top edge mid-way along. The red and blue checks allow ±2 for edge smoothing.
    const auto edge = shot.getPixelAt (50, 0);
    EXPECT_GT (edge.getAlpha(), 0);
    EXPECT_NEAR (edge.getRed(), 0x45, 2);
    EXPECT_NEAR (edge.getBlue(), 0x4a, 2);
    for (int x = 70; x < 98; ++x) // where a stock look draws its arrow
        EXPECT_EQ (shot.getPixelAt (x, 11).getAlpha(), 0) << x;
    // The look also sets the box's text colour, which findColour reports.
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xff46afff));
    box.setLookAndFeel (nullptr);
}

TEST (CustomLook, SubMenuRowsEndTheirTextTwentyPixelsEarlierAndScrollThumbsRunAlongX)
{
    CustomLook look;
    // Counts lit pixels in columns 186..199 for a string of W long enough to overflow a 200-pixel
    // row.
    auto textColumns = [&] (bool subMenu)
    {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 200, 20 }, false, true, false, false, subMenu,
                                "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "", nullptr, nullptr);
        int lit = 0;
        for (int x = 186; x < 200; ++x) // right of the arrow, which starts at x 180
            for (int y = 0; y < 20; ++y)
                lit += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return lit;
    };
    // Without a submenu the text reaches the right end. With one, nothing at all is lit there,
    // neither text nor arrow.
    EXPECT_GT (textColumns (false), 0);
    EXPECT_EQ (textColumns (true), 0);

    juce::ScrollBar bar (true);
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    // Arguments: a bar at x 0, y 0, 10 wide and 100 high, vertical, thumb start 40 and thumb size
    // 30. The thumb is expected across x 40..69 at (55, 50), while (5, 20) inside the bar's own
    // column stays clear.
    look.drawScrollbar (g, bar, 0, 0, 10, 100, true, 40, 30, false, false);
    EXPECT_GT (image.getPixelAt (55, 50).getAlpha(), 0);  // along x, although the bar is vertical
    EXPECT_EQ (image.getPixelAt (5, 20).getAlpha(), 0);
}
