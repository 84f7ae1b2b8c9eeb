/*
 * A bubble that fades in and out through repaints. The owner calls refresh, and each paint fits
 * the width to the text, waits out the delay, then moves alpha 0.1 toward 1 while showing or
 * toward 0 when not.
 */
#include "controls/KesTooltip.h"

KesTooltip::KesTooltip()
{
    // The bubble never takes clicks, so the pointer reaches the controls beneath it.
    setInterceptsMouseClicks (false, false);
}

void KesTooltip::refresh()
{
    if (showing || alpha > 0.0f)
        repaint();
}

void KesTooltip::paint (juce::Graphics& g)
{
    const auto shown = text.isNotEmpty() ? text : juce::String (number, 2);
    const int w = (int) std::ceil (g.getCurrentFont().getStringWidthFloat (shown));
    // The width is the text's width plus 5, kept between 50 and 100.
    setSize (juce::jlimit (50, 100, w + 5), getHeight());

    if (delay > 0)
    {
        --delay;
        return;
    }
    drawBubble (g, shown);
}

void KesTooltip::drawBubble (juce::Graphics& g, const juce::String& shown)
{
    alpha = showing ? juce::jmin (1.0f, alpha + 0.1f) : juce::jmax (0.0f, alpha - 0.1f);
    const float a = 0.8f * alpha;
    // Opacity peaks at 80 percent: alpha 1 gives 0.8, which becomes byte 204.
    const auto byte = (juce::uint8) (a <= 0.0f ? 0 : (a >= 1.0f ? 255 : (int) (a * 255.996f)));

    const auto bubble = juce::Rectangle<float> (0.0f, 0.0f, (float) (getWidth() - 5), 20.0f);
    g.setColour (juce::Colour (0xfffafad2).withAlpha (byte));
    g.fillRoundedRectangle (bubble, 1.3f);
    g.setColour (juce::Colours::black.withAlpha (byte));
    g.drawRoundedRectangle (bubble, 1.3f, 1.0f);
    g.setFont (12.0f);
    g.drawText (shown, bubble, juce::Justification::centred, true);
}
