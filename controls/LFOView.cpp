/*
 * Draws the stored 2048-point wave as a one-pixel line stretched across the width, with -1 drawn 5
 * px from the top and +1 drawn 5 px from the bottom.
 */
#include "controls/LFOView.h"

LFOView::LFOView()
{
    wave.insertMultiple (0, 0.0, 2048);
}

void LFOView::setWave (const juce::Array<double>& values)
{
    for (int i = 0; i < juce::jmin (2048, values.size()); ++i)
        wave.set (i, values.getUnchecked (i));
    repaint();
}

void LFOView::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight(), n = 2048;
    if (W <= 0)
        return;

    juce::Path path;
    path.startNewSubPath (-10.0f, (float) (H / 2));
    for (int x = 0; x <= W + 4; ++x)
    {
        // Width 512 gives four indices per pixel; pixels at or past the width read past the table
        // and draw 0.
        const int index = x * n / W;
        const double v = juce::isPositiveAndBelow (index, wave.size()) ? wave.getUnchecked (index) : 0.0;
        path.lineTo ((float) x, (float) (int) ((H - 10) * (v + 1.0) * 0.5 + 5.0));
    }
    path.lineTo ((float) (W + 10), (float) (H + 10));
    path.lineTo (-10.0f, (float) (H + 10));
    path.closeSubPath();
    g.setColour (juce::Colour (0xff46afff));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}
