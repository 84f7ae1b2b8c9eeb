/*
 * Draws a float parameter as a bipolar bar of one-pixel lines spreading from the centre. Paint
 * reads the parameter, not the slider's value. Drags and double-clicks write the parameter through
 * the DragGesture, and refresh then repaints only if the value has moved since it was last drawn.
 */
#include "controls/ParameterAccess.h"
#include "controls/LCDSlider.h"

LCDSlider::LCDSlider (juce::AudioParameterFloat& p, double interval)
    : parameter (p)
{
    setRange (0.0, 1.0, interval);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setDoubleClickReturnValue (true, (double) normalisedDefault (parameter));
}

void LCDSlider::refresh()
{
    const float value = normalisedValue (parameter);
    // shownValue starts at -1, outside 0..1, so the first refresh always repaints.
    if (value != shownValue)
    {
        shownValue = value;
        repaint();
    }
}

void LCDSlider::paint (juce::Graphics& g)
{
    if (style != 2)
        return;

    const double v = (double) normalisedValue (parameter);
    const int w = getWidth(), c = w / 2;
    const float top = 3.0f, bottom = (float) (getHeight() - 3);
    g.setColour (juce::Colour (0xff46afff));
    auto line = [&] (int x) { g.drawLine ((float) x, top, (float) x, bottom, 1.0f); };

    if (v > 0.5)
    {
        // Example: width 103 (centre 51) and value 0.75 give end 51 + 48 × 0.5 = 75, so lines are
        // drawn at 51, 55 … 71.
        const int end = juce::jlimit (c, w - 3, (int) ((w - 3 - c) * (v - 0.5) * 2.0 + c));
        for (int x = c; x < end; x += 4)
            line (x);
    }
    else
    {
        const int start = juce::jlimit (3, c, (int) (c - (3 - c) * (v - 0.5) * 2.0));
        for (int x = c; x > start; x -= 4)
            line (x);
    }
    line (c);
}

void LCDSlider::mouseDrag (const juce::MouseEvent& e)
{
    const double v = juce::jlimit (0.0, 1.0, getMinimum() + (getMaximum() - getMinimum()) * e.x / getWidth());
    gesture.write ((float) v);
    refresh();
}

void LCDSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    gesture.writeOnce (normalisedDefault (parameter));
    refresh();
}
