/*
 * Shows the parameter's normalised value mapped into displayRange and truncated, so 54.9 shows as
 * 54. A drag maps back through the range and writes through one DragGesture; a double-click writes
 * the default as a gesture of its own.
 */
#include "controls/ParameterAccess.h"
#include "controls/DragNumControl.h"

#include <cmath>

DragNumControl::DragNumControl (juce::AudioParameterFloat& p) : parameter (p) {}

void DragNumControl::refresh()
{
    const auto text = getDisplayText();
    if (text != shownText)
    {
        shownText = text;
        repaint();
    }
}

juce::String DragNumControl::getDisplayText() const
{
    const int n = (int) displayRange.convertFrom0to1 (normalisedValue (parameter));
    return juce::String (n) + (percentMode ? "%" : "");
}

void DragNumControl::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff46afff));
    g.drawText (getDisplayText(), getLocalBounds(), juce::Justification::centred, true);
}

void DragNumControl::mouseDown (const juce::MouseEvent&)
{
    // Taken in display units at the press, so each drag step is measured from this value, not from
    // the last step.
    startValue = displayRange.convertFrom0to1 (normalisedValue (parameter));
}

void DragNumControl::mouseDrag (const juce::MouseEvent& e)
{
    const float dy = (float) juce::roundToInt (e.getDistanceFromDragStartY());
    // Up is negative dy, so dragging up raises the value at 0.4 per pixel: range 0 to 100, start
    // 50, 10 pixels up gives 54.
    const float value = juce::jlimit (displayRange.start, displayRange.end, 0.6f * startValue + 0.4f * (startValue - dy));
    gesture.write (displayRange.convertTo0to1 (value));
    refresh();
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    sendChangeMessage();
}

void DragNumControl::mouseUp (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    gesture.end();
}

void DragNumControl::mouseDoubleClick (const juce::MouseEvent&)
{
    gesture.writeOnce (normalisedDefault (parameter));
    refresh();
}
