/*
 * Maps dB levels to pixel positions over a picture twice the meter's height, the unlit half above
 * the lit half: -100 dB lights nothing and +6 dB lights the full height. refresh() repaints only
 * for visible moves.
 */
#include "controls/VUMeter.h"

#include <cmath>

int VUMeter::litTop() const
{
    const int H = getHeight();
    // With H 100 and fast 0 dB: y = 100 - 100·100/106 ≈ 5.66, and the lit picture starts at row
    // 105.
    const float y = (float) H - (float) H * (fastLevel + 100.0f) / 106.0f;
    return (int) ((float) H + y);
}

float VUMeter::slowLine() const
{
    const int H = getHeight();
    return (float) (H - 7) - (float) (H - 7) * (slowLevel + 100.0f) / 106.0f;
}

void VUMeter::refresh()
{
    // A quarter of a pixel is the least the antialiased line shows; levels settling closer than
    // that draw nothing new.
    if (litTop() != shownTop || std::abs (slowLine() - shownLine) >= 0.25f)
    {
        shownTop = litTop();
        shownLine = slowLine();
        repaint();
    }
}

void VUMeter::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (meterImage.isValid())
    {
        g.drawImage (meterImage, 0, 0, W, H, 0, 0, W, H);
        const float y = (float) H - (float) H * (fastLevel + 100.0f) / 106.0f;
        const int top = (int) ((float) H + y);
        g.drawImage (meterImage, 0, (int) y, W, juce::jmax (0, 2 * H - top), 0, top, W, juce::jmax (0, 2 * H - top));
    }
    g.setColour (juce::Colour (0x7fffffff));
    g.drawLine (5.0f, slowLine(), (float) (W - 5), slowLine());
}
