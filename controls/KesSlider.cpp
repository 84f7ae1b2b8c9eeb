/*
 * Binds a slider working in the normalised 0..1 range to one float parameter. valueChanged and
 * each press write the parameter as a single host gesture, while the timer (or refresh) pulls
 * outside changes in without notification, so nothing is written back. getValueText turns the
 * value into the bubble's text using the unit mode, the labels or the display range, and paint
 * draws its own vertical and horizontal bar styles.
 */
#include "controls/ParameterAccess.h"
#include "controls/KesSlider.h"
#include "controls/KesTooltip.h"

#include <cmath>

juce::String formatTwoDecimals (double value)
{
    // Example: 0.125 becomes 12.5, then 13, then 0.13; -0.125 becomes -0.13.
    const double rounded = std::round (value * 100.0) / 100.0; // std::round rounds halves away from zero
    return juce::String (rounded, 2);
}

KesSlider::KesSlider (juce::AudioParameterFloat& p, double interval)
    : juce::Slider (p.getName (256)), parameter (p)
{
    setRange (0.0, 1.0, interval);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // A double-click returns to the parameter's default, taken in normalised form.
    setDoubleClickReturnValue (true, (double) normalisedDefault (parameter));
    setValue ((double) normalisedValue (parameter), juce::sendNotificationAsync);
    // 66 ms is about fifteen checks a second.
    startTimer (66);
}

void KesSlider::setDisplayRange (double min, double max)
{
    // A minimum above the maximum collapses the range onto the maximum: (5, 2) stores 2 and 2.
    displayMin = min > max ? max : min;
    displayMax = max;
}

void KesSlider::writeParameter()
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost ((float) getValue());
    parameter.endChangeGesture();

    if (popupEnabled && popup != nullptr)
        popup->setText (getValueText());
}

void KesSlider::valueChanged()
{
    writeParameter();
}

void KesSlider::timerCallback()
{
    const double current = (double) normalisedValue (parameter);
    // dontSendNotification keeps valueChanged from running, so following the parameter never
    // writes it again.
    if (current != getValue())
        setValue (current, juce::dontSendNotification);
}

void KesSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    // A click without any movement still writes the current value, so the host sees a gesture.
    writeParameter();

    // popupShown keeps the bubble from being placed again until mouseUp.
    if (popupEnabled && popup != nullptr && ! popupShown)
    {
        popupShown = true;
        popup->setText (getValueText());
        const auto slider = getScreenPosition();
        const auto parent = popup->getParentComponent() != nullptr ? popup->getParentComponent()->getScreenPosition()
                                                                   : juce::Point<int>();
        // The 60 x 25 bubble sits 20 px above the slider and half the slider's width to its left,
        // in the parent's coordinates. A slider at screen (200, 300), 46 wide, with the parent at
        // (100, 100) gives (77, 180).
        popup->setBounds (slider.x - getWidth() / 2 - parent.x, slider.y - parent.y - 20, 60, 25);
        popup->alpha = 0.0f;
        // The tooltip skips five paints before it starts fading in from alpha 0.
        popup->delay = 5;
        popup->showing = true;
    }
}

void KesSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    if (popupEnabled && popupShown && popup != nullptr)
    {
        popupShown = false;
        // Clearing showing makes the bubble fade out step by step.
        popup->showing = false;
    }
}

juce::String KesSlider::getValueText() const
{
    const double v = getValue();
    double a = (double) parameter.convertFrom0to1 ((float) v);
    if (! twoDecimals)
        a = std::trunc (a);

    if (! customText)
        return twoDecimals ? formatTwoDecimals (a) : juce::String (a);

    juce::String text;
    if (! valueLabels.empty())
    {
        // Labels match the display-range value cut to a whole number: range 0..10 with v 0.45
        // gives 4. When several labels match, the last one wins, and with no match the text stays
        // empty.
        const double g = std::trunc ((displayMax - displayMin) * v + displayMin);
        for (auto& label : valueLabels)
            if (label.value == g)
                text = label.text;
    }
    else if (unitMode == milliseconds)
    {
        // With the display range turned off, this reads the parameter's own plain value rather
        // than the slider's.
        const double n = useDisplayRange ? (double) (float) ((displayMax - displayMin) * v + displayMin)
                                         : (double) parameter.get();
        text = formatTwoDecimals (n);
    }
    else if (unitMode == decibels)
    {
        // The value is read as a linear gain: 0.5 gives about -6.02 dB, and zero or less gives the
        // floor of -100.
        const double d = a <= 0.0 ? -100.0 : juce::jmax (-100.0, 20.0 * std::log10 (a));
        text = twoDecimals ? formatTwoDecimals (d) : juce::String (d);
    }
    else if (unitMode == percent)
        text = juce::String ((int) std::trunc (100.0 * (double) parameter.convertTo0to1 ((float) a)));

    // The suffix follows the unit mode even when the text came from a label.
    switch (unitMode)
    {
        case milliseconds: return text + " ms";
        case percent:      return text + " %";
        case decibels:     return text + " dB";
        default:           return text;
    }
}

void KesSlider::paint (juce::Graphics& g)
{
    const auto style = getSliderStyle();
    const double v = getValue();
    const int width = getWidth(), height = getHeight();

    if (style == juce::Slider::LinearBarVertical)
    {
        g.beginTransparencyLayer (0.5f);
        g.setColour (juce::Colour (0xff46afff));
        g.fillRect ((width - 4) / 2, 0, 4, height);
        // The 5-pixel handle sits at (height - 5)(1 - v): a height of 105 with v 0.25 puts it at
        // 75.
        g.fillRect (0.0f, (float) ((height - 5) * (1.0 - v)), (float) width, 5.0f);
        g.endTransparencyLayer();
    }
    else if (style == juce::Slider::LinearHorizontal)
    {
        g.fillAll (juce::Colour (0x7f000000));
        g.setColour (juce::Colour (0x7fcccccc));
        // The fill covers v over the maximum of the width, and the text shows the normalised
        // value.
        g.fillRect (0.0f, 0.0f, (float) (width * v / getMaximum()), (float) height);
        g.setColour (juce::Colour (0xcc7f7f7f));
        g.drawText (formatTwoDecimals (v), getLocalBounds(), juce::Justification::centred, true);
    }
    else
        juce::Slider::paint (g);
}
