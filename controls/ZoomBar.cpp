/*
 * A thumb that is both scroll position and zoom. partAt maps a point to the body or one of two end
 * handles from the thumb's current start and length. mouseDown records position and zoom and
 * chooses one of three drag flags, and mouseDrag derives new values from those press values plus
 * the distance dragged, so each step starts from the press rather than from the previous step.
 * Both orientations share the code: `along` is x or y, `across` the other axis.
 */
#include "controls/ZoomBar.h"

int ZoomBar::partAt (juce::Point<int> p) const
{
    const auto t = thumbLength();
    // The thumb's start is the free length times position. With a bar of 300, zoom 0.5 gives t =
    // 70, and position 0.5 puts the thumb from 115 to 185.
    const auto b = (barLength() - t) * position;
    const auto along = (float) (orientation == 0 ? p.x : p.y);
    const auto across = orientation == 0 ? p.y : p.x;
    const auto acrossSize = orientation == 0 ? getHeight() : getWidth();

    if (! (along >= b && along < b + t && across >= 0 && across < acrossSize))
        return 0;

    // The start handle is 10 px deep on a horizontal bar and 5 px on a vertical one; the end
    // handle is 10 px in both.
    const auto startHandle = orientation == 0 ? 10.0f : 5.0f;
    if (along < b + startHandle)
        return 2;
    if (along >= b + t - 10.0f)
        return 3;
    return 1;
}

void ZoomBar::mouseDown (const juce::MouseEvent& e)
{
    positionAtPress = position;
    zoomAtPress = zoom;
    const int part = partAt (e.getPosition());
    draggingBody = part == 1;
    draggingStart = part == 2;
    draggingEnd = part == 3;
}

void ZoomBar::mouseDrag (const juce::MouseEvent& e)
{
    const auto d = (float) (orientation == 0 ? e.getDistanceFromDragStartX() : e.getDistanceFromDragStartY());
    const auto length = barLength();

    if (draggingBody)
    {
        const auto free = length - thumbLength();
        // A thumb that fills the bar leaves no free length, and position is then left as it is
        // rather than divided by zero.
        if (free > 0.0f)
            position = juce::jlimit (0.0f, 1.0f, positionAtPress + d / free);
    }
    else if (draggingEnd)
    {
        if (orientation == 0)
        {
            // 60 px of drag covers the whole zoom range; position is not changed, so the thumb
            // grows from the same fraction of the shrinking free length.
            zoom = juce::jlimit (0.0f, 1.0f, zoomAtPress + d / 60.0f);
        }
        else
        {
            // The end moves, the start stays where it was at the press.
            const auto tPress = zoomAtPress * 60.0f + 40.0f;
            // The start pixel at the press; recomputing position from it after the zoom keeps that
            // pixel fixed.
            const auto start = (length - tPress) * positionAtPress;
            const auto n = juce::jmax (40.0f, tPress + d);
            zoom = juce::jlimit (0.0f, 1.0f, (n - 40.0f) / 60.0f);
            const auto free = length - thumbLength();
            if (free > 0.0f)
                position = juce::jlimit (0.0f, 1.0f, start / free);
        }
    }
    else if (draggingStart)
    {
        // A horizontal bar measures from the current thumb, a vertical one from the thumb at the
        // press.
        const auto tNow = orientation == 0 ? thumbLength() : zoomAtPress * 60.0f + 40.0f;
        const auto pNow = orientation == 0 ? position : positionAtPress;
        const auto free = length - tNow;
        const auto s = (length - tNow) * positionAtPress + d;
        const auto end = (length - tNow) * pNow + tNow;
        const auto n = juce::jmax (0.0f, end - s);
        // 40 px is the thumb at zoom 0, so a drag that would make it shorter is ignored instead of
        // clamped.
        if (n > 40.0f)
        {
            zoom = juce::jlimit (0.0f, 1.0f, (n - 40.0f) / 60.0f);
            if (free > 0.0f)
                position = juce::jlimit (0.0f, 1.0f, s / free);
        }
    }
    else
    {
        return;
    }

    repaint();
    sendChangeMessage();
}

void ZoomBar::mouseUp (const juce::MouseEvent&)
{
    // Clears all three flags, so a later drag without a fresh press changes nothing.
    draggingStart = draggingEnd = draggingBody = false;
}

void ZoomBar::mouseMove (const juce::MouseEvent& e)
{
    const int part = partAt (e.getPosition());
    if (part == 2 || part == 3)
        setMouseCursor (orientation == 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ZoomBar::paint (juce::Graphics& g)
{
    // The track is a faint dark wash; the thumb is drawn over it with a light inner edge and a
    // black outer edge.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 25));

    const auto t = thumbLength();
    const auto b = (barLength() - t) * position;
    const auto thumb = orientation == 0 ? juce::Rectangle<float> (b, 0.0f, t, (float) getHeight())
                                        : juce::Rectangle<float> (0.0f, b, (float) getWidth(), t);

    g.setColour (juce::Colour (0xff32323c));
    g.fillRect (thumb);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 127));
    g.drawRect (thumb.reduced (1.0f));
    g.setColour (juce::Colours::black);
    g.drawRect (thumb);

    // Grip lines 5 pixels inside each end.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 127));
    if (orientation == 0)
    {
        const auto far = (float) getHeight() - 4.0f;
        g.drawLine (b + 5.0f, 4.0f, b + 5.0f, far);
        g.drawLine (b + t - 5.0f, 4.0f, b + t - 5.0f, far);
    }
    else
    {
        const auto far = (float) getWidth() - 4.0f;
        g.drawLine (4.0f, b + 5.0f, far, b + 5.0f);
        g.drawLine (4.0f, b + t - 5.0f, far, b + t - 5.0f);
    }
}
