/*
 * Draws an ADSR envelope between 5-pixel margins and lets the user drag its four handles, each
 * drag writing normalised 0..1 values to the matching gesture member. corner() maps the stored
 * values to handle positions, and mouseDrag inverts that mapping for the handle picked in
 * mouseDown. setValues brings in outside values but is ignored while a drag runs, until mouseUp
 * clears `dragging`.
 */
#include "controls/VisualADSR.h"

VisualADSR::VisualADSR (juce::AudioParameterFloat& a, juce::AudioParameterFloat& d,
                        juce::AudioParameterFloat& s, juce::AudioParameterFloat& r)
    : attackParameter (a), decayParameter (d), sustainParameter (s), releaseParameter (r)
{
}

void VisualADSR::setValues (float a, float d, float s, float r, float c)
{
    if (dragging || (attack == a && decay == d && sustain == s && release == r && curve == c))
        return;

    attack = a; decay = d; sustain = s; release = r; curve = c;
    repaint();
}

// Handle 0 sits at the top, attack moving it from x 5 to unit. Handle 1 goes from handle 0 towards
// 2·unit by decay, at the sustain height. Handle 2 is fixed at x 3·unit. Handle 3 goes from 3·unit
// to 4·unit on the bottom edge. Sustain 0 is the bottom (H − 5) and 1 is the top (5).
juce::Point<float> VisualADSR::corner (int handle) const
{
    const float u = (float) unit, H = (float) getHeight();
    const float ax = (u - 5.0f) * attack + 5.0f;
    const float sy = (H - 5.0f) + (5.0f - (H - 5.0f)) * sustain;
    switch (handle)
    {
        case 0:  return { ax, 5.0f };
        case 1:  return { (2.0f * u - ax) * decay + ax, sy };
        case 2:  return { 3.0f * u, sy };
        default: return { (4.0f * u - 3.0f * u) * release + 3.0f * u, H - 5.0f };
    }
}

void VisualADSR::paint (juce::Graphics& g)
{
    const float H = (float) getHeight();
    const auto p0 = corner (0), p1 = corner (1), p2 = corner (2), p3 = corner (3);

    juce::Path path;
    path.startNewSubPath (5.0f, H - 5.0f);
    // The curves' inner control points move with `curve`; at curve 0 each control point lies on a
    // segment end, so every segment is drawn straight.
    path.cubicTo ({ 5.0f, H - 5.0f }, { p0.x, 5.0f + H * curve * attack }, p0);
    path.startNewSubPath (p0);
    path.cubicTo ({ p0.x, p1.y * decay * curve + 5.0f }, p1, p1);
    path.startNewSubPath (p1);
    path.lineTo (p2);
    path.startNewSubPath (p2);
    path.cubicTo (p2, { p3.x - 50.0f * release * curve, H - 5.0f }, p3);

    g.setColour (juce::Colour (0xffa6bad6));
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0x14ffffff));
    g.fillPath (path);

    g.setColour (juce::Colour (0xfffafafa));
    for (int i = 0; i < 4; ++i)
    {
        const auto p = corner (i);
        const float top = i == 0 ? 1.0f : p.y - 4.0f;
        g.fillRoundedRectangle (p.x - 4.0f, top, 8.0f, 8.0f, 10.0f);
    }
}

void VisualADSR::mouseDown (const juce::MouseEvent& e)
{
    activeHandle = -1;
    for (int i = 0; i < 4; ++i)
    {
        const auto p = corner (i);
        // The hit area is an 8 by 8 pixel square around each handle; where handles overlap, the
        // first hit in order 0..3 wins.
        if (p.x - 4.0f <= (float) e.x && (float) e.x < p.x + 4.0f && p.y - 4.0f <= (float) e.y && (float) e.y < p.y + 4.0f)
        {
            activeHandle = i;
            break;
        }
    }
    handleAtPress = activeHandle >= 0 ? corner (activeHandle) : juce::Point<float>();
    movedAcross = movedUpOrDown = false;
}

void VisualADSR::mouseDrag (const juce::MouseEvent& e)
{
    dragging = true;
    const float dx = (float) juce::roundToInt (e.getDistanceFromDragStartX());
    const float dy = (float) juce::roundToInt (e.getDistanceFromDragStartY());
    movedAcross = movedAcross || dx != 0.0f;
    movedUpOrDown = movedUpOrDown || dy != 0.0f;

    // The handle follows the mouse from where it was drawn, so a press beside its centre moves
    // nothing by itself.
    const float x = handleAtPress.x + dx, y = handleAtPress.y + dy;
    const float u = (float) unit, H = (float) getHeight();
    auto clamp = [] (float v) { return juce::jlimit (0.0f, 1.0f, v); };

    // Sideways movement never moves handle 2, and up-or-down movement moves only handles 1 and 2.
    // Once an axis has moved during the drag, it stays live until the press ends.
    const bool timeMoves = movedAcross && activeHandle != 2;
    const bool sustainMoves = movedUpOrDown && (activeHandle == 1 || activeHandle == 2);

    if (timeMoves && activeHandle == 0)
    {
        // This inverts corner(): with unit 100, x 52.5 gives (52.5 − 5) / 95 = 0.5.
        attack = clamp ((x - 5.0f) / (u - 5.0f));
        attackGesture.write (attack);
    }
    if (timeMoves && activeHandle == 1)
    {
        const float ax = std::trunc (corner (0).x);
        decay = clamp ((x - ax) / (2.0f * u - ax));
        decayGesture.write (decay);
    }
    if (timeMoves && activeHandle == 3)
    {
        release = clamp ((x - 3.0f * u) / ((float) (getWidth() - 5) - 3.0f * u));
        releaseGesture.write (release);
    }
    if (sustainMoves)
    {
        sustain = clamp ((y - (H - 5.0f)) / (5.0f - (H - 5.0f)));
        sustainGesture.write (sustain);
    }
    repaint();
}

void VisualADSR::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    // All four gestures are ended, whichever handle moved.
    for (auto* gesture : { &attackGesture, &decayGesture, &sustainGesture, &releaseGesture })
        gesture->end();
}
