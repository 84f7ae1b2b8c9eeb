// Draws every picture listed in images.table and writes it in the plug-in's stored form
// (resources/PixelRuns.h), plus one PNG contact sheet per theme for review. Runs on the build
// machine at build time.
// The output depends only on the table and the font file: no clock, no randomness.
//
// Usage: orvantine-imagegen TABLE FONT.ttf OUTPUT_DIR

#include "resources/ImageTable.h"
#include "resources/PixelRuns.h"
#include "tools/ToolOutput.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
    // Shared by both themes: value arcs, selected-tab bars, lit meter segments, highlighted tools,
    // spinner dots and large titles all use this one colour.
    const juce::Colour accent (0xff46afff);

    // One colour per drawing role. paletteFor fills it with brace lists that match these fields by
    // position, so reordering the fields reorders every colour.
    struct Palette
    {
        juce::Colour chrome, header, panel, panelEdge, caption, well, wellEdge, tabOff, tabOn, tabText,
                     buttonOff, buttonEdge, buttonText, knobBody, knobEdge, knobTrack, knobPointer;
    };

    // Only the exact string "dark" selects the dark set; every other theme string, including an
    // unknown one, gets the light set.
    Palette paletteFor (const std::string& theme)
    {
        if (theme == "dark")
            return { juce::Colour (0xff15181c), juce::Colour (0xff101215), juce::Colour (0xff1f2329),
                     juce::Colour (0xff343b45), juce::Colour (0xff9aa6b4), juce::Colour (0xff0c0e11),
                     juce::Colour (0xff2c323b), juce::Colour (0xff191c21), juce::Colour (0xff2a3039),
                     juce::Colour (0xff8c97a5), juce::Colour (0xff262b33), juce::Colour (0xff3b434e),
                     juce::Colour (0xffaab4c1), juce::Colour (0xff2b3038), juce::Colour (0xff454d58),
                     juce::Colour (0xff3a414b), juce::Colour (0xffe6ecf2) };

        // Captions and tab labels are dark enough that their small antialiased strokes still reach
        // 4.5:1 against the light grounds.
        return { juce::Colour (0xffdfe3e8), juce::Colour (0xffcfd5dc), juce::Colour (0xfff3f5f7),
                 juce::Colour (0xffc0c8d1), juce::Colour (0xff2a313b), juce::Colour (0xff1c2026),
                 juce::Colour (0xff0e1013), juce::Colour (0xffd0d6dd), juce::Colour (0xfff7f9fa),
                 juce::Colour (0xff353e4a), juce::Colour (0xffe9edf1), juce::Colour (0xffb3bcc7),
                 juce::Colour (0xff3e4855), juce::Colour (0xfffafbfc), juce::Colour (0xffa3adb9),
                 juce::Colour (0xffc9d0d8), juce::Colour (0xff3e4855) };
    }

    // The dark ground used under texts that the plug-in draws in light colours.
    const Palette darkPalette = paletteFor ("dark");

    // Set once in main from the font file before any picture is drawn. Every font made by font()
    // comes from it, so all text in every picture uses that one typeface.
    juce::Typeface::Ptr typeface;

    juce::Font font (float height)
    {
        return juce::Font (typeface).withHeight (height);
    }

    // Layouts and arguments are colon-separated fields. toInt uses atoi, so a field that is not a
    // number reads as 0.
    std::vector<std::string> fieldsOf (const std::string& s) { return ImageTable::split (s, ':'); }
    int toInt (const std::string& s) { return std::atoi (s.c_str()); }

    // Draws on one line only. A label that is too wide is squeezed horizontally, down to 0.7 of
    // its width, before it stops fitting whole.
    void text (juce::Graphics& g, const juce::String& t, juce::Rectangle<int> r, float height,
               juce::Colour c, juce::Justification j = juce::Justification::centred)
    {
        g.setColour (c);
        g.setFont (font (height));
        g.drawFittedText (t, r, j, 1, 0.7f);
    }

    // Always uses the dark palette, so the fields under controls look the same in both themes.
    void well (juce::Graphics& g, juce::Rectangle<int> r)
    {
        g.setColour (darkPalette.well);
        g.fillRoundedRectangle (r.toFloat(), 2.5f);
        g.setColour (darkPalette.wellEdge);
        // Inset by half a pixel so the 1-pixel stroke falls on pixel centres inside r rather than
        // straddling its edge.
        g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 2.5f, 1.0f);
    }

    // Grounds with titles, captions and the dark fields under controls.
    void drawGround (juce::Graphics& g, const ImageTable::Entry& e, const Palette& p, bool dark)
    {
        // The whole picture, used for the border of non-editor grounds and for the large title.
        const auto area = juce::Rectangle<int> (e.width, e.height);
        // Layouts of kind "dark" take the dark palette whatever theme is being drawn.
        const auto& q = dark ? darkPalette : p;

        if (e.layout == "editor")
        {
            g.fillAll (q.chrome);
            g.setColour (q.header);
            // The header band is 57 rows high, and the separating line sits on its last row, y =
            // 56.
            g.fillRect (0, 0, e.width, 57);
            g.setColour (q.panelEdge);
            g.drawHorizontalLine (56, 0.0f, (float) e.width);
        }
        else
        {
            // A dark ground uses this fixed colour rather than the palette's panel colour.
            g.fillAll (dark ? juce::Colour (0xff16191d) : q.panel);
            g.setColour (q.panelEdge);
            g.drawRect (area, 1);
        }

        // Arguments are drawn in table order, so a later one paints over an earlier one. The forms
        // are title:TEXT, cap:X:Y:W:TEXT and well:X:Y:W:H. Arguments with too few fields, or with
        // any other first field, are ignored.
        for (auto& a : e.arguments)
        {
            auto f = fieldsOf (a);
            if (f[0] == "title" && f.size() > 1)
            {
                // Where the title goes depends on the ground: at the left of the editor header,
                // large and centred in the upper two thirds of a dark page taller than 400, or
                // else as an 11-point caption along the top, centred when the panel is narrower
                // than 140.
                if (e.layout == "editor")
                    text (g, f[1], { 16, 12, 300, 32 }, 26.0f, accent, juce::Justification::centredLeft);
                else if (e.layout == "dark" && e.height > 400)
                    text (g, f[1], area.withTrimmedBottom (e.height / 3), 64.0f, accent);
                else
                    text (g, f[1], { 8, 5, e.width - 16, 16 }, 11.0f, q.caption,
                          e.width < 140 ? juce::Justification::centred : juce::Justification::centredLeft);
            }
            else if (f[0] == "cap" && f.size() > 4)
                text (g, f[4], { toInt (f[1]), toInt (f[2]), toInt (f[3]), 11 }, 9.0f, q.caption);
            else if (f[0] == "well" && f.size() > 4)
                well (g, { toInt (f[1]), toInt (f[2]), toInt (f[3]), toInt (f[4]) });
        }
    }

    // Film strip of a knob. A bipolar knob (argument "bipolar") has its neutral value in the middle
    // frame: its value arc runs from the top of the track to the pointer, either way, and a notch
    // marks the top.
    void drawKnob (juce::Graphics& g, const ImageTable::Entry& e, const Palette& p)
    {
        const bool bipolar = e.hasArgument ("bipolar");
        // Layout knob:N gives N frames stacked vertically. Integer division leaves any remainder
        // rows at the bottom undrawn.
        const int frames = toInt (fieldsOf (e.layout)[1]);
        const int frameHeight = e.height / frames;
        // The knob is a square that fits both the strip width and one frame height, centred in its
        // frame.
        const float size = (float) juce::jmin (e.width, frameHeight);
        // With the framework's angles measured clockwise from twelve o'clock, the track sweeps 270
        // degrees, from -0.75 pi to +0.75 pi, and angle 0 is the top.
        const float start = juce::MathConstants<float>::pi * -0.75f;
        const float end = juce::MathConstants<float>::pi * 0.75f;
        // The stroke is 9% of the knob size, but never under 2 px. For example, size 40 gives 3.6.
        const float stroke = juce::jmax (2.0f, size * 0.09f);

        for (int frame = 0; frame < frames; ++frame)
        {
            const auto box = juce::Rectangle<float> (0.0f, (float) (frame * frameHeight), (float) e.width, (float) frameHeight)
                                 .withSizeKeepingCentre (size, size);
            const auto c = box.getCentre();
            // Keeps the outer edge of the stroke half a pixel inside the box. With size 40 and
            // stroke 3.6, the radius is 20 - 1.8 - 0.5 = 17.7.
            const float radius = size * 0.5f - stroke * 0.5f - 0.5f;
            // Frames are spread evenly from start to end. With 101 frames, frame 0 is at -0.75 pi,
            // frame 50 at 0 and frame 100 at +0.75 pi.
            const float angle = start + (end - start) * (float) frame / (float) (frames - 1);

            juce::Path track;
            track.addCentredArc (c.x, c.y, radius, radius, 0.0f, start, end, true);
            g.setColour (p.knobTrack);
            g.strokePath (track, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

            // A bipolar arc spans from the top (0) to the pointer on whichever side the pointer
            // is. A unipolar arc spans from the start of the track to the pointer.
            const float from = bipolar ? juce::jmin (0.0f, angle) : start;
            const float to = bipolar ? juce::jmax (0.0f, angle) : angle;
            // Skips a zero-length arc, as in frame 0 of a unipolar knob or the middle frame of a
            // bipolar one.
            if (to - from > 0.001f)
            {
                juce::Path value;
                value.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
                g.setColour (accent);
                g.strokePath (value, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
            }
            if (bipolar)
            {
                // The notch is a radial tick across the full track width at angle 0, marking the
                // neutral value.
                g.setColour (p.knobEdge);
                g.drawLine (juce::Line<float> (c.getPointOnCircumference (radius + stroke * 0.5f, 0.0f),
                                               c.getPointOnCircumference (radius - stroke * 0.5f, 0.0f)), 1.0f);
            }

            // The body sits inside the track, leaving a gap of 0.7 stroke widths. With radius 17.7
            // and stroke 3.6, the body radius is 13.38.
            const float bodyRadius = radius - stroke * 1.2f;
            g.setColour (p.knobBody);
            g.fillEllipse (c.x - bodyRadius, c.y - bodyRadius, bodyRadius * 2.0f, bodyRadius * 2.0f);
            g.setColour (p.knobEdge);
            g.drawEllipse (c.x - bodyRadius, c.y - bodyRadius, bodyRadius * 2.0f, bodyRadius * 2.0f, 1.0f);

            // The pointer runs from 25% to 85% of the body radius, so it does not reach the centre
            // or the body edge.
            juce::Line<float> pointer (c.getPointOnCircumference (bodyRadius * 0.25f, angle),
                                       c.getPointOnCircumference (bodyRadius * 0.85f, angle));
            g.setColour (p.knobPointer);
            g.drawLine (pointer, juce::jmax (1.2f, size * 0.05f));
        }
    }

    // Layout tabs:COLS:ROWS:CELLW:CELLH:PITCH. Each row of the strip is one state of the tab bar,
    // with tab number row selected; a row numbered COLS or higher has no tab selected.
    void drawTabs (juce::Graphics& g, const ImageTable::Entry& e, const Palette& p)
    {
        auto f = fieldsOf (e.layout);
        // Tabs start every PITCH pixels. When PITCH is smaller than CELLW, neighbouring tabs
        // overlap, and the later one is drawn over the earlier one.
        const int cols = toInt (f[1]), rows = toInt (f[2]), cellW = toInt (f[3]), cellH = toInt (f[4]), pitch = toInt (f[5]);

        g.fillAll (p.chrome);
        for (int row = 0; row < rows; ++row)
        {
            // The part of the bar to the right of the tabs is an empty tab ground.
            const int barEnd = pitch * (cols - 1) + cellW;
            if (barEnd < e.width)
            {
                g.setColour (p.tabOff);
                g.fillRect (barEnd, row * cellH, e.width - barEnd, cellH);
                g.setColour (p.panelEdge);
                // Carries the bottom border of the tab row across the empty part of the bar.
                g.drawHorizontalLine (row * cellH + cellH - 1, (float) barEnd, (float) e.width);
            }

            for (int col = 0; col < cols; ++col)
            {
                const bool selected = col == row;
                const auto cell = juce::Rectangle<int> (pitch * col, row * cellH, cellW, cellH);
                g.setColour (selected ? p.tabOn : p.tabOff);
                g.fillRect (cell);
                g.setColour (p.panelEdge);
                g.drawRect (cell, 1);
                if (selected)
                {
                    g.setColour (accent);
                    // A 2-pixel accent bar just above the bottom border, inside the cell's
                    // outline.
                    g.fillRect (cell.getX() + 1, cell.getBottom() - 3, cellW - 2, 2);
                }
                // Labels come from the arguments by column; a column with no argument gets no
                // label.
                const auto label = col < (int) e.arguments.size() ? e.arguments[(size_t) col] : std::string();
                text (g, label, cell.withTrimmedBottom (2), 10.0f, selected ? p.caption : p.tabText);
            }
        }
    }

    // Icons scale with the shorter side s of r. An icon name not listed here draws nothing.
    void drawIcon (juce::Graphics& g, const std::string& icon, juce::Rectangle<float> r, juce::Colour c)
    {
        g.setColour (c);
        const auto centre = r.getCentre();
        const float s = juce::jmin (r.getWidth(), r.getHeight());

        if (icon == "power")
        {
            juce::Path arc;
            const float radius = s * 0.3f;
            // The arc leaves a 0.7-radian gap on each side of the top for the stem drawn next.
            arc.addCentredArc (centre.x, centre.y + s * 0.03f, radius, radius, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
            g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.drawLine (centre.x, centre.y - s * 0.36f, centre.x, centre.y, 2.0f);
        }
        else if (icon == "keys")
        {
            // Three bars spread over the height, with a 6-pixel margin at top and bottom.
            const float w = r.getWidth() - 6.0f;
            for (int k = 0; k < 3; ++k)
                g.fillRect (r.getX() + 3.0f, r.getY() + 6.0f + (float) k * (r.getHeight() - 12.0f) / 3.0f, w, 2.0f);
        }
        else if (icon == "handle")
        {
            // Unlike the key bars, these three bars are 4 px apart from the top whatever the
            // height.
            for (int k = 0; k < 3; ++k)
                g.fillRect (r.getX() + 2.0f, r.getY() + 4.0f + 4.0f * (float) k, r.getWidth() - 4.0f, 2.0f);
        }
        else if (icon == "drag" || icon == "vertical" || icon == "horizontal")
        {
            // "drag" draws both arrows, while "vertical" and "horizontal" draw only their own.
            const bool vertical = icon != "horizontal", horizontal = icon != "vertical";
            // Each arrow reaches 0.42 s from the centre, with heads 0.18 s long.
            const float a = s * 0.42f, head = s * 0.18f;
            if (vertical)
            {
                g.drawLine (centre.x, centre.y - a, centre.x, centre.y + a, 1.5f);
                juce::Path heads;
                heads.addTriangle (centre.x - head, centre.y - a + head, centre.x + head, centre.y - a + head, centre.x, centre.y - a);
                heads.addTriangle (centre.x - head, centre.y + a - head, centre.x + head, centre.y + a - head, centre.x, centre.y + a);
                g.fillPath (heads);
            }
            if (horizontal)
            {
                g.drawLine (centre.x - a, centre.y, centre.x + a, centre.y, 1.5f);
                juce::Path heads;
                heads.addTriangle (centre.x - a + head, centre.y - head, centre.x - a + head, centre.y + head, centre.x - a, centre.y);
                heads.addTriangle (centre.x + a - head, centre.y - head, centre.x + a - head, centre.y + head, centre.x + a, centre.y);
                g.fillPath (heads);
            }
        }
        else if (icon == "search")
        {
            const float radius = s * 0.26f;
            // The lens is shifted up and left so the handle fits in the lower right. The handle
            // starts at about 45 degrees on the lens rim, where 0.7 of the radius along both axes
            // lands.
            const auto lens = centre.translated (-s * 0.08f, -s * 0.08f);
            g.drawEllipse (lens.x - radius, lens.y - radius, radius * 2.0f, radius * 2.0f, 2.0f);
            g.drawLine (lens.x + radius * 0.7f, lens.y + radius * 0.7f, centre.x + s * 0.36f, centre.y + s * 0.36f, 2.5f);
        }
        else if (icon == "pencil")
        {
            juce::Path wave;
            for (int k = 0; k <= 20; ++k)
            {
                const float x = r.getX() + 3.0f + (r.getWidth() - 6.0f) * (float) k / 20.0f;
                // One full sine period across the width, with an amplitude of 0.3 s. It is
                // subtracted because y grows downward, so the wave rises first.
                const float y = centre.y - std::sin ((float) k / 20.0f * juce::MathConstants<float>::twoPi) * s * 0.3f;
                k == 0 ? wave.startNewSubPath (x, y) : wave.lineTo (x, y);
            }
            g.strokePath (wave, juce::PathStrokeType (1.5f));
        }
        else if (icon == "blur")
        {
            for (int k = 0; k < 5; ++k)
            {
                const float x = r.getX() + 4.0f + (r.getWidth() - 8.0f) * (float) k / 4.0f;
                // Five dots evenly spaced across the width, with vertical offsets from sin(k *
                // 1.3) so they look scattered but come out the same on every run.
                const float y = centre.y + std::sin ((float) k * 1.3f) * s * 0.2f;
                g.fillEllipse (x - 1.5f, y - 1.5f, 3.0f, 3.0f);
            }
        }
        else if (icon == "line")
            g.drawLine (r.getX() + 4.0f, r.getBottom() - 6.0f, r.getRight() - 4.0f, r.getY() + 6.0f, 1.5f);
        else if (icon == "flatten")
        {
            // A level bar with a 12-pixel tick at each end.
            g.drawLine (r.getX() + 3.0f, centre.y, r.getRight() - 3.0f, centre.y, 2.0f);
            g.drawLine (r.getX() + 3.0f, centre.y - 6.0f, r.getX() + 3.0f, centre.y + 6.0f, 1.0f);
            g.drawLine (r.getRight() - 3.0f, centre.y - 6.0f, r.getRight() - 3.0f, centre.y + 6.0f, 1.0f);
        }
    }

    void drawHalf (juce::Graphics& g, juce::Rectangle<int> half, bool on, const std::string& label,
                   const std::string& icon, const Palette& p)
    {
        // Half-pixel inset so the outline strokes land on pixel centres.
        const auto r = half.toFloat().reduced (0.5f);
        // The on state tints the button ground 25% toward the accent colour.
        g.setColour (on ? p.buttonOff.interpolatedWith (accent, 0.25f) : p.buttonOff);
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (on ? accent : p.buttonEdge);
        g.drawRoundedRectangle (r, 3.0f, 1.0f);

        const auto colour = on ? accent : p.buttonText;
        // An icon, when given, replaces the label. Text height is 55% of the half's height, kept
        // between 8 and 11: 16 rows gives 8.8, and 30 rows gives 11.
        if (! icon.empty())
            drawIcon (g, icon, half.toFloat(), colour);
        else
            text (g, label, half.reduced (2, 0), juce::jlimit (8.0f, 11.0f, (float) half.getHeight() * 0.55f), colour);
    }

    // The upper half is off and the lower half is on. With an odd height the lower half gets the
    // extra row, so 25 rows split into 12 and 13.
    void drawTwoState (juce::Graphics& g, const ImageTable::Entry& e, const Palette& p)
    {
        auto f = fieldsOf (e.layout);
        const auto arg = f.size() > 1 ? f[1] : std::string();
        // For twostate-icon the second field names an icon; for twostate it is the text label.
        const bool iconOnly = f[0] == "twostate-icon";
        const int h = e.height / 2;
        drawHalf (g, { 0, 0, e.width, h }, false, arg, iconOnly ? arg : std::string(), p);
        drawHalf (g, { 0, h, e.width, e.height - h }, true, arg, iconOnly ? arg : std::string(), p);
    }

    // Wave-editor tools: the normal picture is the lower half, the highlighted one the upper half.
    void drawTool (juce::Graphics& g, const ImageTable::Entry& e)
    {
        // Fixed colours, the same in both themes. Each half is height / 2 rows, so with an odd
        // height the last row stays transparent.
        const auto icon = fieldsOf (e.layout)[1];
        const int h = e.height / 2;
        for (int half = 0; half < 2; ++half)
        {
            const bool highlighted = half == 0;
            const auto r = juce::Rectangle<int> (0, half * h, e.width, h);
            g.setColour (highlighted ? juce::Colour (0xff223447) : juce::Colour (0xff1d2127));
            g.fillRoundedRectangle (r.toFloat().reduced (0.5f), 3.0f);
            g.setColour (highlighted ? accent : juce::Colour (0xff3b434e));
            g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 3.0f, 1.0f);
            drawIcon (g, icon, r.toFloat(), highlighted ? accent : juce::Colour (0xffaab4c1));
        }
    }

    // The upper half is the unlit meter and the lower half the lit one.
    void drawMeter (juce::Graphics& g, const ImageTable::Entry& e)
    {
        const int h = e.height / 2;
        for (int half = 0; half < 2; ++half)
        {
            const bool lit = half == 1;
            const int top = half * h;
            g.setColour (darkPalette.well);
            g.fillRect (0, top, e.width, h);
            // Segments are 3 px tall and start every 4 px from y = 3, as long as y + 2 < h - 2.
            for (int y = 3; y + 2 < h - 2; y += 4)
            {
                // Level falls from near 1 at the top. Segments above 0.94 take the warning colour:
                // with h = 100, only y = 3 (0.97) does, since y = 7 gives 0.93.
                const float level = 1.0f - (float) y / (float) h;
                // Lit segments get brighter toward the top, by up to 30%.
                auto c = lit ? (level > 0.94f ? juce::Colour (0xffff8a3d) : accent.brighter (level * 0.3f))
                             : juce::Colour (0xff262c34);
                g.setColour (c);
                g.fillRect (4, top + y, e.width - 8, 3);
            }
            g.setColour (darkPalette.wellEdge);
            g.drawRect (0, top, e.width, h, 1);
        }
    }

    void drawThumb (juce::Graphics& g, const ImageTable::Entry& e, const Palette& p)
    {
        // The body is inset 2 px at the sides and 4 px at the top and bottom. Two grip lines sit 5
        // px above and below the centre, with a 2-pixel accent line across the middle.
        const auto r = juce::Rectangle<float> (2.0f, 4.0f, (float) e.width - 4.0f, (float) e.height - 8.0f);
        g.setColour (p.knobBody);
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (p.knobEdge);
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
        for (int k = -1; k <= 1; k += 2)
        {
            g.setColour (p.knobEdge);
            g.fillRect (8.0f, r.getCentreY() + 5.0f * (float) k - 0.5f, (float) e.width - 16.0f, 1.0f);
        }
        g.setColour (accent);
        g.fillRect (6.0f, r.getCentreY() - 1.0f, (float) e.width - 12.0f, 2.0f);
    }

    // The wells, labels and arrow sit at fixed coordinates reaching x = 366, whatever the entry's
    // width.
    void drawMatrixRow (juce::Graphics& g, const ImageTable::Entry& e, const Palette& p)
    {
        g.fillAll (p.panel);
        g.setColour (p.panelEdge);
        g.drawRoundedRectangle (juce::Rectangle<float> ((float) e.width, (float) e.height).reduced (0.5f), 3.0f, 1.0f);
        well (g, { 3, 3, 17, 22 });
        well (g, { 80, 2, 105, 20 });
        well (g, { 225, 2, 105, 20 });
        text (g, "SRC", { 22, 7, 56, 12 }, 9.0f, p.caption);
        g.setColour (p.caption);
        g.drawArrow ({ 190.0f, 12.0f, 220.0f, 12.0f }, 1.2f, 6.0f, 6.0f);
        text (g, "AMT", { 332, 7, 34, 12 }, 9.0f, p.caption);
    }

    // Always the dark well colours, in both themes.
    void drawPresetBar (juce::Graphics& g, const ImageTable::Entry& e)
    {
        g.setColour (darkPalette.well);
        g.fillRoundedRectangle (juce::Rectangle<float> ((float) e.width, (float) e.height), 4.0f);
        g.setColour (darkPalette.wellEdge);
        g.drawRoundedRectangle (juce::Rectangle<float> ((float) e.width, (float) e.height).reduced (0.5f), 4.0f, 1.0f);
    }

    // Points right when right is true, otherwise left. A filled shape is the solid triangle; an
    // unfilled one is an open chevron along the same three corners.
    void drawTriangle (juce::Graphics& g, juce::Rectangle<float> r, bool right, juce::Colour c, bool filled)
    {
        juce::Path t;
        if (right) t.addTriangle (r.getX(), r.getY(), r.getRight(), r.getCentreY(), r.getX(), r.getBottom());
        else       t.addTriangle (r.getRight(), r.getY(), r.getX(), r.getCentreY(), r.getRight(), r.getBottom());
        g.setColour (c);
        if (filled)
            g.fillPath (t);
        else
        {
            juce::Path chevron;
            chevron.startNewSubPath (right ? r.getX() : r.getRight(), r.getY());
            chevron.lineTo (right ? r.getRight() : r.getX(), r.getCentreY());
            chevron.lineTo (right ? r.getX() : r.getRight(), r.getBottom());
            g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        }
    }

    void drawLfoWaves (juce::Graphics& g, const ImageTable::Entry& e)
    {
        // One 25-pixel row per waveform, for each row that starts inside the height.
        for (int row = 0; row * 25 < e.height; ++row)
        {
            const auto r = juce::Rectangle<int> (0, row * 25, e.width, 25);
            g.setColour (juce::Colour (0xff181b20));
            g.fillRect (r);
            g.setColour (juce::Colour (0xff2c323b));
            g.drawHorizontalLine (r.getBottom() - 1, 0.0f, (float) e.width);

            juce::Path wave;
            const auto box = juce::Rectangle<float> (5.0f, (float) r.getY() + 6.0f, 26.0f, 12.0f);
            for (int k = 0; k <= 26; ++k)
            {
                const float t = (float) k / 26.0f;
                float v = 0.0f;
                // Rows in order are sine, triangle, falling ramp and square; any further rows get
                // a mixed wave. For the triangle, t = 0.25 gives 1 and t = 0.75 gives -1.
                switch (row)
                {
                    case 0: v = std::sin (t * juce::MathConstants<float>::twoPi); break;
                    case 1: v = t < 0.25f ? 4 * t : (t < 0.75f ? 2 - 4 * t : 4 * t - 4); break;
                    case 2: v = 1.0f - 2.0f * t; break;
                    case 3: v = t < 0.5f ? 1.0f : -1.0f; break;
                    default: v = std::sin (t * 9.0f) * 0.6f + std::sin (t * 23.0f) * 0.3f; break;
                }
                // 27 points across a 26-by-12 box. v is subtracted because y grows downward, so
                // positive values plot upward.
                const float x = box.getX() + box.getWidth() * t, y = box.getCentreY() - v * box.getHeight() * 0.5f;
                k == 0 ? wave.startNewSubPath (x, y) : wave.lineTo (x, y);
            }
            g.setColour (accent);
            g.strokePath (wave, juce::PathStrokeType (1.3f));
            // Row labels come from the arguments in row order; rows without one stay unlabelled.
            const auto label = row < (int) e.arguments.size() ? e.arguments[(size_t) row] : std::string();
            text (g, label, { 36, r.getY(), e.width - 40, 24 }, 10.0f, juce::Colour (0xffd7dee6), juce::Justification::centredLeft);
        }
    }

    void drawSpinner (juce::Graphics& g, const ImageTable::Entry& e)
    {
        // Layout spinner:N gives N cells stacked vertically, each a full ring of twelve dots.
        const int cells = toInt (fieldsOf (e.layout)[1]);
        const int cell = e.height / cells;
        const int dots = 12;
        for (int c = 0; c < cells; ++c)
        {
            const auto centre = juce::Point<float> ((float) e.width * 0.5f, (float) (c * cell) + (float) cell * 0.5f);
            // The ring turns by (c mod (N - 1)) / (N - 1) of a circle, so the last cell repeats
            // the first. With N = 9, cells 0 to 7 turn by 0 to 7/8, and cell 8 turns by 0.
            const float turn = (float) (c % (cells - 1)) / (float) (cells - 1);
            for (int d = 0; d < dots; ++d)
            {
                const float angle = juce::MathConstants<float>::twoPi * ((float) d / (float) dots + turn);
                // Opacity rises from 0.15 on the first dot to 1 on the last, giving the ring a
                // tail.
                const float fade = (float) d / (float) (dots - 1);
                const auto pos = centre.getPointOnCircumference ((float) cell * 0.3f, angle);
                g.setColour (accent.withAlpha (0.15f + 0.85f * fade));
                g.fillEllipse (pos.x - 5.0f, pos.y - 5.0f, 10.0f, 10.0f);
            }
        }
    }

    juce::Image draw (const ImageTable::Entry& e, const std::string& theme)
    {
        const auto& layout = e.layout;
        const auto kind = fieldsOf (layout)[0];
        const auto p = paletteFor (theme == "dark" ? "dark" : "white");
        // Cleared on creation, so anything a layout leaves undrawn stays transparent; a blank
        // layout gives a fully transparent picture.
        juce::Image image (juce::Image::ARGB, e.width, e.height, true, juce::SoftwareImageType());
        juce::Graphics g (image);

        // Dispatches on the first field of the layout. An unknown kind throws, which main reports
        // before exiting with 1.
        if (kind == "editor" || kind == "panel" || kind == "page")  drawGround (g, e, p, false);
        else if (kind == "dark")                                    drawGround (g, e, p, true);
        else if (kind == "knob")                                    drawKnob (g, e, p);
        else if (kind == "tabs")                                    drawTabs (g, e, p);
        else if (kind == "twostate" || kind == "twostate-icon")     drawTwoState (g, e, p);
        else if (kind == "tool")                                    drawTool (g, e);
        else if (kind == "meter")                                   drawMeter (g, e);
        else if (kind == "thumb")                                   drawThumb (g, e, p);
        else if (kind == "matrixrow")                               drawMatrixRow (g, e, p);
        else if (kind == "presetbar")                               drawPresetBar (g, e);
        else if (kind == "arrow")
            drawTriangle (g, juce::Rectangle<float> ((float) e.width, (float) e.height).reduced (4.0f, 8.0f),
                          fieldsOf (layout)[1] == "RIGHT", juce::Colour (0xffb8c4d2), false);
        else if (kind == "chooser")
            drawTriangle (g, juce::Rectangle<float> ((float) e.width, (float) e.height).reduced (1.5f),
                          fieldsOf (layout)[1] == "RIGHT", juce::Colour (0xffe6ecf2), true);
        else if (kind == "icon")
            drawIcon (g, fieldsOf (layout)[1], juce::Rectangle<float> ((float) e.width, (float) e.height),
                      juce::Colour (0xff8d9aab));
        else if (kind == "lfowaves")                                drawLfoWaves (g, e);
        else if (kind == "spinner")                                 drawSpinner (g, e);
        else if (kind == "blank")                                   {}
        else
            throw std::runtime_error ("unknown layout " + layout);

        // Arrows are open chevrons inset 4 px horizontally and 8 px vertically; choosers are
        // filled triangles inset 1.5 px. Only the exact field RIGHT points right.
        return image;
    }

    // The pixels the plug-in shows of a drawn picture. Its pictures were once stored as PNG (the
    // dark browser ground as JPEG) and read with the framework's readers, which round partly
    // transparent pixels through straight alpha and, for JPEG, change detail; users and the
    // snapshot references know that look. The picture goes through the same writer and reader
    // once here, on the build machine, so that the plug-in itself never decodes.
    juce::Image asShown (const juce::Image& drawn, bool jpeg)
    {
        // The picture is encoded into memory and then decoded with a reader that detects the
        // format from the data.
        juce::MemoryOutputStream encoded;
        bool written = false;
        if (jpeg)
        {
            juce::JPEGImageFormat format;
            format.setQuality (0.92f);
            written = format.writeImageToStream (drawn, encoded);
        }
        else
        {
            juce::PNGImageFormat format;
            written = format.writeImageToStream (drawn, encoded);
        }
        const auto shown = written ? juce::ImageFileFormat::loadFrom (encoded.getData(), encoded.getDataSize()) : juce::Image();
        // A failed encode, a failed decode or a change of size stops the run rather than storing a
        // picture the plug-in would not match.
        if (! shown.isValid() || shown.getBounds() != drawn.getBounds())
            throw std::runtime_error ("cannot pass a picture through its former format");
        // Brings a decoded image in any other pixel format, such as one without alpha, to the ARGB
        // format that writePixels reads.
        return shown.convertedToFormat (juce::Image::ARGB);
    }

    // A picture in the plug-in's stored form: its premultiplied pixels exactly as shown.
    juce::Result writePixels (const juce::Image& image, const juce::File& file)
    {
        // Each pixel is read through its own pointer, so the bitmap's line stride does not matter.
        // The output is row after row with no padding, as PixelRuns::read fills it.
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
        std::vector<std::uint32_t> pixels;
        pixels.reserve ((size_t) image.getWidth() * (size_t) image.getHeight());
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                pixels.push_back (reinterpret_cast<const juce::PixelARGB*> (bitmap.getPixelPointer (x, y))->getNativeARGB());

        const auto stored = PixelRuns::write (pixels.data(), image.getWidth(), image.getHeight());
        return ToolOutput::write (file, stored.data(), stored.size());
    }

    // A contact sheet, for people to look at.
    juce::Result writePng (const juce::Image& image, const juce::File& file)
    {
        juce::MemoryOutputStream encoded;
        juce::PNGImageFormat format;
        if (! format.writeImageToStream (image, encoded))
            return juce::Result::fail ("cannot encode " + file.getFullPathName());
        return ToolOutput::write (file, encoded.getData(), encoded.getDataSize());
    }

    // One picture per cell, outlined; tall film strips show five of their frames side by side.
    juce::Image contactSheet (const std::vector<std::pair<std::string, juce::Image>>& pictures,
                              const std::vector<ImageTable::Entry>& entries, const std::string& theme)
    {
        // Six columns of 240-by-214 cells below a 30-pixel heading, with rows rounded up: 13
        // pictures need 3 rows. The sheet is RGB, so transparent parts of a picture show the grey
        // ground.
        const int cellW = 240, cellH = 214, columns = 6;
        const int rows = ((int) pictures.size() + columns - 1) / columns;
        juce::Image sheet (juce::Image::RGB, cellW * columns, cellH * rows + 30, true, juce::SoftwareImageType());
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff7f8790));
        text (g, "Orvantine pictures: " + theme, { 8, 4, 600, 22 }, 16.0f, juce::Colours::white, juce::Justification::centredLeft);

        for (size_t k = 0; k < pictures.size(); ++k)
        {
            const auto cell = juce::Rectangle<int> ((int) (k % columns) * cellW, 30 + (int) (k / columns) * cellH, cellW, cellH);
            // A 6-pixel margin around each picture, plus 16 pixels at the bottom for its label.
            const auto area = cell.reduced (6).withTrimmedBottom (16);
            const auto& image = pictures[k].second;
            // entries runs parallel to pictures, index for index.
            const auto& entry = entries[k];

            juce::Image shown = image;
            // Film strips show five frames at 0, 1/4, 1/2, 3/4 and the end of the strip. With 101
            // frames these are 0, 25, 50, 75 and 100.
            if (entry.layout.rfind ("knob:", 0) == 0 || entry.layout.rfind ("spinner:", 0) == 0)
            {
                const int frames = toInt (fieldsOf (entry.layout)[1]);
                const int fh = image.getHeight() / frames;
                shown = juce::Image (juce::Image::ARGB, image.getWidth() * 5, fh, true, juce::SoftwareImageType());
                juce::Graphics sg (shown);
                for (int i = 0; i < 5; ++i)
                {
                    const int frame = (frames - 1) * i / 4;
                    sg.drawImage (image, i * image.getWidth(), 0, image.getWidth(), fh, 0, frame * fh, image.getWidth(), fh);
                }
            }

            // Pictures are only ever shrunk, never enlarged. A strip 480 wide in a 228-pixel area
            // is scaled by 0.475.
            const float scale = juce::jmin (1.0f, (float) area.getWidth() / (float) shown.getWidth(),
                                            (float) area.getHeight() / (float) shown.getHeight());
            const auto target = juce::Rectangle<int> (area.getX(), area.getY(),
                                                      juce::jmax (1, juce::roundToInt ((float) shown.getWidth() * scale)),
                                                      juce::jmax (1, juce::roundToInt ((float) shown.getHeight() * scale)));
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (shown, target.toFloat());
            g.setColour (juce::Colours::red.withAlpha (0.8f));
            // The red outline marks the exact bounds of the drawn picture within its cell.
            g.drawRect (target.expanded (1), 1);
            g.setColour (juce::Colours::black);
            g.drawRect (cell, 1);
            text (g, pictures[k].first + " " + std::to_string (image.getWidth()) + "x" + std::to_string (image.getHeight()),
                  { cell.getX() + 4, cell.getBottom() - 18, cellW - 8, 16 }, 10.0f, juce::Colours::white,
                  juce::Justification::centredLeft);
        }
        return sheet;
    }
}

int main (int argc, char** argv)
{
    // Exits with 2 for wrong usage and with 1 for any failure after that.
    if (argc != 4)
    {
        std::cerr << "usage: orvantine-imagegen TABLE FONT.ttf OUTPUT_DIR\n";
        return 2;
    }

    // Relative paths are taken from the current working directory.
    const juce::File tableFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fontFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    juce::MemoryBlock fontData;
    if (! fontFile.loadFileAsData (fontData) || fontData.getSize() == 0)
    {
        std::cerr << "orvantine-imagegen: cannot read the font " << fontFile.getFullPathName() << "\n";
        return 1;
    }
    // The typeface is made from the font bytes in memory, so the result depends on the font file
    // given rather than on fonts installed on the machine.
    typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    if (typeface == nullptr)
    {
        std::cerr << "orvantine-imagegen: not a usable font: " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    const auto tableText = tableFile.loadFileAsString().toStdString();
    const auto entries = ImageTable::parse (tableText);
    // Counts the lines that are neither blank nor comments. The count must equal the number of
    // parsed entries, so a line the parser skips fails the run.
    size_t entryLines = 0;
    for (auto& line : ImageTable::split (tableText, '\n'))
        if (! ImageTable::trim (line).empty() && ImageTable::trim (line)[0] != '#')
            ++entryLines;
    if (entries.empty() || entries.size() != entryLines)
    {
        // A line the reader skips would leave its picture out of the plug-in.
        std::cerr << "orvantine-imagegen: empty, unreadable or malformed table " << tableFile.getFullPathName() << "\n";
        return 1;
    }
    outDir.createDirectory();

    // Any exception from drawing, the format round trip or writing ends the run with exit code 1.
    // Files already written stay in the output directory.
    try
    {
        // The white pass must come first: it writes every picture drawn in it, including fixed
        // ones. The dark pass writes only entries whose theme is "dark" or "both", under their
        // dark file names.
        for (const std::string theme : { "white", "dark" })
        {
            std::vector<std::pair<std::string, juce::Image>> sheet;
            std::vector<ImageTable::Entry> sheetEntries;
            for (const auto& e : entries)
            {
                // Fixed pictures appear in both passes, so both contact sheets show them.
                if (! e.inTheme (theme) && e.theme != "fixed")
                    continue;
                // The contact sheet gets the picture as drawn; the stored file gets it after the
                // round trip through its former format.
                const auto image = draw (e, theme);
                const auto name = e.fileName (theme);
                // Shared and fixed pictures are written once, with the white set.
                if (theme == "white" || e.theme == "dark" || e.theme == "both")
                    if (const auto written = writePixels (asShown (image, e.isJpeg()), outDir.getChildFile (name)); written.failed())
                        throw std::runtime_error (written.getErrorMessage().toStdString());
                sheet.emplace_back (name, image);
                sheetEntries.push_back (e);
            }
            // One contact sheet per theme, written after all of that theme's pictures.
            if (const auto written = writePng (contactSheet (sheet, sheetEntries, theme), outDir.getChildFile ("contact-" + theme + ".png")); written.failed())
                throw std::runtime_error (written.getErrorMessage().toStdString());
        }
    }
    catch (const std::exception& ex)
    {
        std::cerr << "orvantine-imagegen: " << ex.what() << "\n";
        return 1;
    }
    return 0;
}
