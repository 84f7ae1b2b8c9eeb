/*
 * Implements the arpeggiator's step editor: 64 Pattern components side by side, each edited with
 * the mouse, over a VelocityEditor strip. Each step and the strip broadcast their edits;
 * PatternArp hears them, copies the strip's velocities into the steps when the strip spoke, and
 * broadcasts again for its owner. loadSteps and randomize write steps and strip together without a
 * message. A 33 ms timer turns the owner-written position into the lit step.
 */
#include "controls/PatternArp.h"

namespace
{
    // Left or right button alone, no modifier keys.
    bool leftAlone (const juce::ModifierKeys& m) { return m.isLeftButtonDown() && ! m.isRightButtonDown() && ! m.isMiddleButtonDown() && ! m.isAnyModifierKeyDown(); }
    bool rightAlone (const juce::ModifierKeys& m) { return m.isRightButtonDown() && ! m.isLeftButtonDown() && ! m.isMiddleButtonDown() && ! m.isAnyModifierKeyDown(); }
}

//==================================================================================================
VelocityEditor::VelocityEditor()
{
    // Every step starts at full velocity, matching Pattern's default of 1.
    velocities.fill (1.0f);
}

void VelocityEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 51));
    // With no columns there is no width to divide, so only the tint is drawn.
    if (visibleSteps <= 0)
        return;

    const auto h = (float) getHeight();
    const auto c = (float) getWidth() / (float) visibleSteps;
    g.setFont (10.0f);
    for (int i = 0; i < juce::jmin (visibleSteps, 64); ++i)
    {
        const auto v = velocities[(size_t) i];
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 25));
        // Bars grow from the bottom: with height 75 and velocity 0.6, the bar's top is at 31 and
        // it is 43 px tall.
        g.fillRect ((float) i * c + 1.0f, h * (1.0f - v) + 1.0f, c - 2.0f, v * h - 2.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 51));
        g.drawText (juce::String (v, 2), juce::Rectangle<float> ((float) i * c, 0.0f, c, h), juce::Justification::centred, false);
    }
}

void VelocityEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Past the right edge the drag reaches the steps beyond the visible ones.
    const int index = juce::jlimit (0, 63, (int) ((juce::int64) visibleSteps * e.x / getWidth()));
    // Example: 16 steps over 320 px and x = 100 give step 5; a pointer left of the strip gives
    // step 0.
    auto& v = velocities[(size_t) index];
    // The top edge gives 1 and the bottom edge 0; any other button, or a held key, sets the step
    // to 0.
    v = leftAlone (e.mods) ? juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.y / (float) getHeight()) : 0.0f;
    repaint();
    // PatternArp copies the array into the steps when it hears this.
    sendChangeMessage();
}

//==================================================================================================
int Pattern::rowAt (int y) const
{
    // Rows are a tenth of the height: with height 200, y = 45 falls in row 2. A height under 10
    // gives row 0.
    const int r = getHeight() / 10;
    return r > 0 ? y / r : 0;
}

void Pattern::mouseDown (const juce::MouseEvent& e)
{
    const bool upper = e.y < getHeight() / 2;

    if (leftAlone (e.mods) && on)
    {
        if (upper)
        {
            // Row 0 is octave +2 and row 4 is -2; any lower row clamps to -2.
            octave = juce::jlimit (-2, 2, 2 - rowAt (e.y));
            gateDragActive = true;
            // Chosen so that, with no horizontal movement, mouseDrag's formula gives back the
            // current divisor: width 60 and divisor 2.5 give offset 30, and 4 − 30 × 3 / 60 = 2.5.
            gateDragOffset = -(float) getWidth() * (gateDivisor - 4.0f) / 3.0f;
        }
        else
        {
            semitoneDragActive = true;
            semitoneDragStart = semitone;
        }
    }
    else if (rightAlone (e.mods))
    {
        // Right presses also work on a step that is off: the upper half switches the step on or
        // off, and the lower half resets the semitone.
        if (upper)
            on = ! on;
        else
            semitone = 0;
    }

    repaint();
    // Every press is broadcast, even one that changed nothing.
    sendChangeMessage();
}

void Pattern::mouseDrag (const juce::MouseEvent& e)
{
    if (! leftAlone (e.mods))
        return;

    if (on && gateDragActive && getWidth() > 0)
    {
        octave = juce::jlimit (-2, 2, 2 - rowAt (e.y));
        const auto dx = (float) e.getDistanceFromDragStartX();
        // Continuing the example, a drag of 20 px to the right gives 4 − 50 × 3 / 60 = 1.5, a
        // wider gate; 20 px to the left gives 3.5.
        gateDivisor = juce::jlimit (1.0f, 4.0f, 4.0f - (dx + gateDragOffset) * 3.0f / (float) getWidth());
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    }
    else if (on && semitoneDragActive)
    {
        // Each whole ten pixels upwards add one semitone, downwards take one; less moves nothing.
        const auto dy = e.getDistanceFromDragStartY();
        // Example: 25 px up (dy = -25) adds two semitones.
        semitone = juce::jlimit (-12, 12, semitoneDragStart - dy / 10);
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    }

    repaint();
    sendChangeMessage();
}

void Pattern::mouseUp (const juce::MouseEvent&)
{
    gateDragActive = false;
    semitoneDragActive = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    sendChangeMessage();
}

void Pattern::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int r = h / 10;
    const auto gw = (float) w / gateDivisor;
    const juce::Rectangle<float> gateInner (1.0f, 6.0f, gw - 2.0f, (float) (h / 2 - 2));

    if (on)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 127));
        g.fillRoundedRectangle (gateInner, 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 25));
        g.drawRect (juce::Rectangle<float> (0.0f, 5.0f, gw, (float) (h / 2)));
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 127));
        g.fillRoundedRectangle (gateInner, 1.0f);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 51));
    for (int i = 1; i <= 4; ++i)
        g.fillRect (0, i * r + 5, w, 1);

    const juce::Rectangle<float> semitoneBox (1.0f, (float) (h / 2 + 6), (float) w - 2.0f, 18.0f);
    const juce::Rectangle<float> semitoneFrame (0.0f, (float) (h / 2 + 5), (float) w, 20.0f);

    if (on)
    {
        // Inverts rowAt's mapping, so octave +2 fills the top row.
        const auto row = 2 - octave;
        const juce::Rectangle<float> cell (1.0f, (float) (row * r + 5 + 1), gw - 2.0f, (float) (r - 2));
        g.setColour (juce::Colour (0xff008000).withAlpha ((juce::uint8) 102));
        g.fillRect (cell);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
        g.drawRect (cell);
        if (isMouseOver())
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 25));
            g.fillRect (cell);
        }

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 127));
        g.fillRect (semitoneBox);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 25));
        g.drawRect (semitoneFrame);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 153));
        g.setFont (11.0f);
        g.drawText (juce::String (semitone), semitoneFrame, juce::Justification::centred, false);

        // The playing step draws its gate bar again, over the octave cell.
        if (playing)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 127));
            g.fillRoundedRectangle (gateInner, 1.0f);
        }
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 127));
        // A step that is off shows its semitone box darkened and without a number.
        g.fillRect (semitoneBox);
    }
}

//==================================================================================================
PatternArp::PatternArp()
{
    // Each step and the strip report their edits here; the timer drives the play light.
    for (auto& step : steps)
    {
        step = std::make_unique<Pattern>();
        addAndMakeVisible (*step);
        step->addChangeListener (this);
    }
    velocityEditor = std::make_unique<VelocityEditor>();
    addAndMakeVisible (*velocityEditor);
    velocityEditor->addChangeListener (this);
    startTimer (33);
}

PatternArp::~PatternArp()
{
    for (auto& step : steps)
        step->removeChangeListener (this);
    velocityEditor->removeChangeListener (this);
}

juce::Array<juce::var> PatternArp::getPatternVar() const
{
    juce::Array<juce::var> pattern;
    for (auto& step : steps)
    {
        // The gate is the arpeggiator's fraction, not the divisor the step keeps.
        juce::Array<juce::var> values { step->octave, step->semitone, (double) step->velocity, (double) step->gate(), step->on };
        pattern.add (juce::var (values));
    }
    return pattern;
}

void PatternArp::loadSteps (const std::array<ArpStep, 64>& arpSteps)
{
    for (size_t i = 0; i < 64; ++i)
    {
        const auto& s = arpSteps[i];
        auto& p = *steps[i];
        p.octave = s.octave;
        p.semitone = s.semitone;
        // Rounds down to a multiple of 1/127: 0.5 becomes 63 / 127 ≈ 0.496.
        p.velocity = (float) (int) (s.velocity * 127.0f) / 127.0f;
        velocityEditor->velocities[i] = p.velocity;
        // Converts the gate back to a divisor, so getPatternVar returns the same gate.
        p.gateDivisor = Pattern::divisorOfGate (s.gate);
        p.on = s.on;
    }
    repaint();
}

void PatternArp::randomize()
{
    for (size_t i = 0; i < 32; ++i)
    {
        juce::Random random;
        random.setSeedRandomly();
        auto& p = *steps[i];
        // Ranges: octave -2..1, semitone -12..11, gate divisor from 3.4 down to 1.03, and velocity
        // from 0 up to but not including 1.
        p.octave = random.nextInt (4) - 2;
        p.semitone = random.nextInt (24) - 12;
        p.gateDivisor = 4.0f - (float) ((random.nextInt (80) + 20) * 3) / 100.0f;
        p.velocity = random.nextFloat();
        velocityEditor->velocities[i] = p.velocity;
    }
    repaint();
}

void PatternArp::setNumSteps (int n)
{
    visibleSteps = n;
    // The strip shows at most 32 columns; a negative count gives none.
    velocityEditor->visibleSteps = n < 0 ? 0 : juce::jmin (n, 32);
    resized();
    repaint();
}

void PatternArp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the strip's edits need copying, because steps hold their own values; both kinds of edit
    // are passed on.
    if (source == velocityEditor.get())
        for (size_t i = 0; i < 64; ++i)
            steps[i]->velocity = velocityEditor->velocities[i];
    sendChangeMessage();
}

void PatternArp::resized()
{
    const int width = getWidth();
    const int w = visibleSteps > 0 ? juce::jmax (0, width / visibleSteps) : 0;
    for (int i = 0; i < 64; ++i)
    {
        // Steps beyond the visible count lie to the right, out of view.
        const int x = visibleSteps > 0 ? (int) ((juce::int64) i * width / visibleSteps) : width;
        steps[(size_t) i]->setBounds (x, 0, w, getHeight());
    }
    velocityEditor->setBounds (0, 135, width, 75);
}

void PatternArp::timerCallback()
{
    const int stepLength = visibleSteps > 0 ? cycleLength / visibleSteps : 0;
    // Example: a cycle of 3200 over 32 steps gives 100 per step, so position 450 lights step 4. A
    // position of 0 or below lights nothing, and so does an index clamped to 64.
    const int playingStep = (position < 1 || stepLength == 0) ? -1 : juce::jlimit (0, 64, position / stepLength);
    for (int i = 0; i < 64; ++i)
    {
        auto& step = *steps[(size_t) i];
        if (step.playing != (i == playingStep))
        {
            step.playing = i == playingStep;
            step.repaint();
        }
    }
}
