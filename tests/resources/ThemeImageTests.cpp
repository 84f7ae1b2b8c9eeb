// The embedded theme pictures: sizes, film strips, two-state halves, tab sheets, and the slots
// the processor fills at construction.
#include "resources/ThemeImageSet.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "tests/controls/ProbeTheme.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace
{
    struct Size { int w, h; };

    // Slot sizes of the white set; the dark set differs only in slot 15.
    const std::map<int, Size> whiteSlotSizes {
        { 0, { 907, 591 } }, { 1, { 238, 215 } }, { 2, { 186, 236 } }, { 3, { 349, 215 } }, { 4, { 126, 215 } },
        { 5, { 777, 249 } }, { 6, { 126, 40 } }, { 7, { 349, 40 } }, { 8, { 238, 80 } }, { 9, { 27, 52 } },
        { 10, { 907, 240 } }, { 11, { 128, 239 } }, { 12, { 128, 239 } }, { 13, { 128, 239 } }, { 14, { 128, 239 } },
        { 15, { 128, 239 } }, { 16, { 128, 239 } }, { 17, { 126, 270 } }, { 18, { 777, 249 } }, { 19, { 394, 28 } },
        { 20, { 394, 28 } }, { 21, { 394, 26 } }, { 22, { 777, 249 } }, { 23, { 777, 80 } }, { 24, { 347, 80 } },
        { 25, { 777, 249 } }, { 27, { 1, 1 } }, { 29, { 61, 32 } }, { 31, { 61, 32 } }, { 32, { 38, 32 } },
        { 33, { 38, 32 } }, { 34, { 53, 46 } }, { 35, { 53, 46 } }, { 38, { 907, 591 } }, { 42, { 47, 35 } },
        { 44, { 55, 32 } }, { 45, { 46, 2806 } }, { 46, { 46, 2806 } }, { 48, { 23, 1403 } }, { 49, { 64, 32 } },
        { 50, { 24, 244 } }, { 51, { 350, 37 } }, { 52, { 14, 29 } }, { 53, { 14, 29 } } };

    // Copies the white table and widens slot 15 to 129 for the dark theme; any other theme value
    // gets the white sizes.
    std::map<int, Size> slotSizes (int theme)
    {
        auto sizes = whiteSlotSizes;
        if (theme == ThemeImageSet::dark)
            sizes[15] = { 129, 239 };
        return sizes;
    }

    // These pictures are shared by both themes and are fetched by name through fixedImage, not by
    // slot.
    const std::map<std::string, Size> fixedSizes {
        { "lfoWaveStrip", { 102, 122 } }, { "chooserNext", { 10, 10 } }, { "chooserPrevious", { 10, 10 } },
        { "rackOnOff", { 26, 52 } }, { "rackHandle", { 15, 16 } }, { "rackSyncOff", { 53, 46 } },
        { "rackSyncOn", { 53, 46 } }, { "toolVerticalDrag", { 23, 52 } }, { "toolDrawWaveform", { 23, 52 } },
        { "toolHorizontalDrag", { 23, 52 } }, { "toolBlur", { 23, 52 } }, { "toolDrawLine", { 23, 52 } },
        { "toolCut", { 23, 52 } }, { "dragIcon", { 15, 16 } }, { "searchIcon", { 26, 26 } },
        { "spinner", { 128, 3968 } }, { "patternButton", { 65, 52 } } };

    // No picture fills these slots; each must stay invalid in both themes and after processor
    // construction.
    const std::vector<int> emptySlots { 26, 28, 30, 36, 37, 39, 40, 41, 43, 47 };

    // Compares two areas of one image pixel by pixel from their top-left corners, over the smaller
    // width and height. Areas of unequal size compare only their common part, and an empty overlap
    // counts as the same.
    bool sameRegion (const juce::Image& image, juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        const auto w = juce::jmin (a.getWidth(), b.getWidth()), h = juce::jmin (a.getHeight(), b.getHeight());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image.getPixelAt (a.getX() + x, a.getY() + y) != image.getPixelAt (b.getX() + x, b.getY() + y))
                    return false;
        return true;
    }

    // How much of a frame is drawn in the accent (blue clearly above red) colour.
    double accentWeight (const juce::Image& strip, int frame, int frameHeight)
    {
        // Sums the alpha of pixels whose blue exceeds red by more than 100. A half-transparent
        // accent pixel adds 0.5, and grey or reddish pixels add nothing.
        double sum = 0.0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
            {
                const auto c = strip.getPixelAt (x, frame * frameHeight + y);
                if (c.getBlue() > c.getRed() + 100)
                    sum += c.getFloatAlpha();
            }
        return sum;
    }

    // A tab sheet has columns tabs across and rows rows of cells, each cellW by cellH, with column
    // k starting at x = pitch * k. Pitch may exceed cellW, leaving a gap.
    struct Sheet { int slot, columns, rows, cellW, cellH, pitch; };
    // For example, slot 7 has two 174 by 20 cells per row, at x 0 and 175, which end exactly at
    // its 349-pixel width.
    const Sheet tabSheets[] { { 6, 2, 2, 63, 20, 63 }, { 7, 2, 2, 174, 20, 175 }, { 8, 4, 4, 59, 20, 60 },
                              { 23, 4, 4, 128, 20, 128 }, { 24, 4, 4, 86, 20, 87 } };
}

// The parameter is the theme number passed to ThemeImageSet::fill.
class ThemePictures : public ::testing::TestWithParam<int> {};

TEST_P (ThemePictures, DecodeToTheirSizesWithFramesHalvesAndTabCells)
{
    const int theme = GetParam();
    ThemeImageSlots slots;
    ThemeImageSet::fill (slots, theme);

    // Every listed slot must hold a decoded picture of exactly the table's size.
    for (auto [slot, size] : slotSizes (theme))
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        ASSERT_TRUE (slots[(size_t) slot].isValid());
        EXPECT_EQ (slots[(size_t) slot].getWidth(), size.w);
        EXPECT_EQ (slots[(size_t) slot].getHeight(), size.h);
    }
    for (int slot : emptySlots)
        EXPECT_FALSE (slots[(size_t) slot].isValid()) << "slot " << slot;

    // Slot 27 is a transparent pixel.
    EXPECT_EQ (slots[27].getPixelAt (0, 0).getAlpha(), 0);

    // These three pictures are fetched outside the slot array, but still per theme.
    const auto glide = ThemeImageSet::glideKnobStrip (theme);
    const auto settings = ThemeImageSet::settingsBackground (theme);
    const auto keyboard = ThemeImageSet::keyboardModeImage (theme);
    EXPECT_EQ (glide.getBounds(), juce::Rectangle<int> (36, 2196));
    EXPECT_EQ (settings.getBounds(), juce::Rectangle<int> (907, 240));
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (17, 76));

    for (auto& [name, size] : fixedSizes)
        EXPECT_EQ (ThemeImageSet::fixedImage (name).getBounds(), juce::Rectangle<int> (size.w, size.h)) << name;

    // Knob strips: 61 frames, the drawn value grows from frame 0 to frame 60; the bipolar ones (the
    // tuning and MOD RANGE knobs) grow from their middle frame outwards, both ways alike.
    for (auto strip : { slots[46], glide })
    {
        // The 61 frames are stacked vertically. Slot 46 is 2806 high, so each frame is 46 pixels;
        // for the glide strip, 2196 / 61 = 36.
        const int fh = strip.getHeight() / 61;
        double previous = accentWeight (strip, 0, fh);
        // Frame 0 shows no value: less than one fully opaque pixel's worth of accent.
        EXPECT_LT (previous, 1.0);
        for (int frame = 1; frame <= 60; ++frame)
        {
            const double weight = accentWeight (strip, frame, fh);
            // The 0.5 slack lets antialiasing make a frame slightly lighter than the one before
            // without failing.
            EXPECT_GE (weight + 0.5, previous) << "frame " << frame << " of a strip " << strip.getWidth() << " wide";
            previous = weight;
        }
        // The last frame must draw more than one frame height of accent.
        EXPECT_GT (previous, (double) fh);
    }
    // Bipolar strips have frame 30 as neutral; slot 48 is 1403 high, which gives 23 pixels per
    // frame.
    for (auto strip : { slots[45], slots[48] })
    {
        const int fh = strip.getHeight() / 61;
        EXPECT_LT (accentWeight (strip, 30, fh), 1.0) << "the neutral middle draws no value";
        for (int step = 1; step <= 30; ++step)
        {
            const double up = accentWeight (strip, 30 + step, fh), down = accentWeight (strip, 30 - step, fh);
            EXPECT_GE (up + 0.5, accentWeight (strip, 29 + step, fh)) << "frame " << 30 + step;
            EXPECT_GE (down + 0.5, accentWeight (strip, 31 - step, fh)) << "frame " << 30 - step;
            // Frames the same distance either side of 30 must weigh alike, within 10 percent of
            // the upper frame plus one. For example, 20 against 22.5 passes because the allowed
            // gap there is 3.25.
            EXPECT_NEAR (up, down, 0.1 * up + 1.0) << "frames " << 30 - step << " and " << 30 + step;
        }
        // At full deflection, at least 0.4 of a frame height of accent must be drawn.
        EXPECT_GT (accentWeight (strip, 60, fh), 0.4 * (double) fh);
    }

    // Two-state pictures: the halves differ.
    auto halvesDiffer = [] (const juce::Image& image)
    {
        // Splits the picture at half its height and requires at least one pixel to differ between
        // the top and bottom halves.
        const int h = image.getHeight() / 2;
        return ! sameRegion (image, { 0, 0, image.getWidth(), h }, { 0, h, image.getWidth(), h });
    };
    for (int slot : { 9, 29, 31, 32, 33, 34, 35, 44, 49, 50 })
        EXPECT_TRUE (halvesDiffer (slots[(size_t) slot])) << "slot " << slot;
    EXPECT_TRUE (halvesDiffer (keyboard));
    for (auto name : { "rackOnOff", "rackSyncOff", "rackSyncOn", "patternButton", "toolVerticalDrag", "toolCut" })
        EXPECT_TRUE (halvesDiffer (ThemeImageSet::fixedImage (name))) << name;

    // Tab sheets: tab k's pressed cell (column k, row k) differs from its normal one.
    for (auto sheet : tabSheets)
    {
        const auto& image = slots[(size_t) sheet.slot];
        for (int k = 0; k < sheet.columns; ++k)
        {
            // Tab k is pressed in row k, and its normal cell is one row down, wrapping to row 0
            // after the last row. For example, slot 8 with k = 2 compares (120, 40) with (120,
            // 60), both 59 by 20; the intersection trims any cell that would reach past the
            // picture.
            const auto down = juce::Rectangle<int> (sheet.pitch * k, sheet.cellH * k, sheet.cellW, sheet.cellH)
                                  .getIntersection (image.getBounds());
            const auto normal = juce::Rectangle<int> (sheet.pitch * k, sheet.cellH * ((k + 1) % sheet.rows), sheet.cellW, sheet.cellH)
                                    .getIntersection (image.getBounds());
            EXPECT_FALSE (sameRegion (image, down, normal)) << "slot " << sheet.slot << " tab " << k;
        }
    }
}

namespace
{
    // WCAG relative luminance: each sRGB channel is linearised (a straight segment up to 0.03928,
    // a 2.4 power above it) and weighted 0.2126, 0.7152 and 0.0722. This gives 0 for black and 1
    // for white.
    double luminance (juce::Colour c)
    {
        auto channel = [] (juce::uint8 v)
        {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    // The WCAG contrast ratio runs from 1 for equal luminance to 21 for black against white, since
    // (1 + 0.05) / (0 + 0.05) = 21.
    double contrast (juce::Colour a, juce::Colour b)
    {
        const double la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }

    // A text drawn into an area of a picture: the contrast of its strongest pixel with the ground
    // (the area's most common colour). Thin strokes of small text never cover a pixel fully, so
    // this is what the eye gets from the text at its best.
    double textContrast (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Clipping first means an area reaching past the picture's edge counts only the pixels
        // that exist.
        area = area.getIntersection (image.getBounds());
        std::map<juce::uint32, int> counts;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];
        // The ground is the most frequent ARGB value. On a tie, the strict comparison keeps the
        // first one in map order, which is the lowest value.
        juce::uint32 ground = 0;
        int most = 0;
        for (auto [colour, count] : counts)
            if (count > most)
            {
                most = count;
                ground = colour;
            }
        // Starting at 1 means an area of a single colour scores 1 and fails the 4.5 check.
        double best = 1.0;
        // luminance reads only red, green and blue, so colours that differ only in alpha score 1
        // against each other.
        for (auto [colour, count] : counts)
            best = juce::jmax (best, contrast (juce::Colour (colour), juce::Colour (ground)));
        return best;
    }
}

// Every caption, title and tab label of the pictures reads at 4.5:1 or more against its ground.
TEST_P (ThemePictures, TextsReachFourAndAHalfToOneContrast)
{
    const int theme = GetParam();
    const char* themeName = theme == ThemeImageSet::dark ? "dark" : "white";
    // Counts every area checked, across all of this theme's entries.
    int texts = 0;
    for (auto& e : ThemeImageSet::table())
    {
        if (! e.inTheme (themeName))
            continue;
        const auto image = ThemeImageSet::picture (e.name, theme);
        // The layout's first field names its kind; a tabs layout follows it with columns, rows,
        // cell width, cell height and pitch.
        const auto kind = ImageTable::split (e.layout, ':');
        auto check = [&] (juce::Rectangle<int> area, const std::string& what)
        {
            ++texts;
            EXPECT_GE (textContrast (image, area), 4.5) << e.name << " " << what;
        };

        for (auto& a : e.arguments)
        {
            const auto f = ImageTable::split (a, ':');
            // A caption argument gives x, y and width, then its text; captions are checked as 11
            // pixels high.
            if (f[0] == "cap" && f.size() > 4)
                check ({ std::atoi (f[1].c_str()), std::atoi (f[2].c_str()), std::atoi (f[3].c_str()), 11 }, f[4]);
            // Titles are checked only on panel layouts, in a 16-pixel band inset 8 from each side
            // and 5 from the top.
            if (f[0] == "title" && f.size() > 1 && e.layout == "panel")
                check ({ 8, 5, e.width - 16, 16 }, f[1]);
        }
        if (kind[0] == "tabs")
        {
            const int columns = std::atoi (kind[1].c_str()), rows = std::atoi (kind[2].c_str());
            const int w = std::atoi (kind[3].c_str()), h = std::atoi (kind[4].c_str()), pitch = std::atoi (kind[5].c_str());
            // Each cell is inset 2 at the left and top and shrunk by 4 in width and 5 in height.
            // With a 174 by 20 cell and pitch 175, column 1 of row 1 checks (177, 22, 170, 15).
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column)
                    check ({ pitch * column + 2, h * row + 2, w - 4, h - 5 }, "tab " + std::to_string (column) + " in row " + std::to_string (row));
        }
        // A matrix row has two fixed label areas, at x 22 and x 332.
        if (kind[0] == "matrixrow")
            for (auto area : { juce::Rectangle<int> (22, 7, 56, 12), juce::Rectangle<int> (332, 7, 34, 12) })
                check (area, "SRC / AMT");
    }
    // Requiring more than 80 checked areas makes a table that yields no checks fail instead of
    // passing silently.
    EXPECT_GT (texts, 80);
}

// Runs each parameterised test with 0, named White, and with 1, named Dark.
INSTANTIATE_TEST_SUITE_P (BothThemes, ThemePictures, ::testing::Values (0, 1),
                          [] (const auto& param) { return param.param == 0 ? std::string ("White") : std::string ("Dark"); });

TEST (ThemePictures, ShareSlots38_49_51AndStoreTheDarkBrowserAsJpeg)
{
    ThemeImageSlots white, dark;
    ThemeImageSet::fill (white, ThemeImageSet::white);
    ThemeImageSet::fill (dark, ThemeImageSet::dark);
    for (int slot : { 38, 49, 51 })
        EXPECT_TRUE (sameRegion (white[(size_t) slot], white[(size_t) slot].getBounds(), dark[(size_t) slot].getBounds())
                     && sameRegion (dark[(size_t) slot], dark[(size_t) slot].getBounds(), white[(size_t) slot].getBounds()))
            << "slot " << slot;
    // The editor backgrounds are light and dark chrome.
    EXPECT_GT (white[0].getPixelAt (400, 300).getBrightness(), 0.7f);
    // Sampled at (400, 300) in slot 0, the 907 by 591 editor background.
    EXPECT_LT (dark[0].getPixelAt (400, 300).getBrightness(), 0.3f);

    // For each slot-10 entry, the stored bytes must start with a file signature: FF D8 for JPEG in
    // the dark theme, 89 followed by 'P' for PNG otherwise.
    for (auto& e : ThemeImageSet::table())
        if (e.slot == 10)
        {
            // An entry whose theme column is anything other than "dark" is read with the white
            // theme.
            const auto theme = e.theme == "dark" ? ThemeImageSet::dark : ThemeImageSet::white;
            const auto data = ThemeImageSet::fileData (e, theme);
            // At least five bytes, so both signature bytes read below exist.
            ASSERT_GT (data.getSize(), 4u);
            const auto* bytes = static_cast<const unsigned char*> (data.getData());
            if (theme == ThemeImageSet::dark)
                EXPECT_TRUE (bytes[0] == 0xff && bytes[1] == 0xd8) << "JPEG";
            else
                EXPECT_TRUE (bytes[0] == 0x89 && bytes[1] == 'P') << "PNG";
        }
}

TEST (ThemePictures, AnUnknownThemeLeavesTheSlotsAlone)
{
    ThemeImageSlots slots;
    ThemeImageSet::fill (slots, ThemeImageSet::dark);
    const auto before = slots[15];
    // -1 is neither theme, so the slots must keep the dark pictures just filled; slot 15's
    // dark-only width of 129 shows this.
    ThemeImageSet::fill (slots, -1);
    EXPECT_EQ (slots[15].getWidth(), 129);
    EXPECT_TRUE (slots[15] == before);
}

TEST (ThemePictures, TheProcessorHoldsTheWhiteSetAfterConstruction)
{
    // The test calls no fill, so these slots can only have been filled by the processor's
    // construction.
    auto processor = ProcessorTest::make();
    for (auto [slot, size] : slotSizes (ThemeImageSet::white))
    {
        const auto& image = processor->ThemeImages[(size_t) slot];
        ASSERT_TRUE (image.isValid()) << "slot " << slot;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (size.w, size.h)) << "slot " << slot;
    }
    for (int slot : emptySlots)
        EXPECT_FALSE (processor->ThemeImages[(size_t) slot].isValid()) << "slot " << slot;
}

// Each probe slot must match the white slot's bounds, and each frame, tab cell or half must be one
// colour given by Gui::probeColour.
TEST (ProbeTheme, HasTheWhiteSizesAndOneColourPerFrameCellAndHalf)
{
    const auto probe = Gui::probeTheme();
    ThemeImageSlots white;
    ThemeImageSet::fill (white, ThemeImageSet::white);
    for (int slot = 0; slot < ThemeSlot::numSlots; ++slot)
        EXPECT_EQ (probe[(size_t) slot].getBounds(), white[(size_t) slot].getBounds()) << "slot " << slot;

    // Knob frame 30 of slot 46, oscillator tab cell (column 2, row 1), the on half of slot 9.
    EXPECT_EQ (probe[46].getPixelAt (20, 30 * 46 + 20), Gui::probeColour (4600 + 30));
    // Slot 8 has 4 columns with pitch 60 and 20-high cells, so (150, 30) lies in column 2 of row
    // 1. Its colour number is 800 + 1 * 4 + 2 = 806.
    EXPECT_EQ (probe[8].getPixelAt (120 + 30, 20 + 10), Gui::probeColour (800 + 1 * 4 + 2));
    // Slot 9 is 52 high, so y 40 lies in the lower half, which is number 901.
    EXPECT_EQ (probe[9].getPixelAt (10, 40), Gui::probeColour (900 + 1));
    // Neighbouring frames must get distinct colours, so a reading one frame off would fail.
    EXPECT_NE (Gui::probeColour (4630), Gui::probeColour (4631));
}
