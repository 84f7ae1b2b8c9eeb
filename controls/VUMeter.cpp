#include "controls/VUMeter.h"
#include "controls/RepaintTimer.h"

void VUMeter::timerCallback()
{
    repaintTimerCallback (*this);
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
    const float s = (float) (H - 7) - (float) (H - 7) * (slowLevel + 100.0f) / 106.0f;
    g.setColour (juce::Colour (0x7fffffff));
    g.drawLine (5.0f, s, (float) (W - 5), s);
}
