/*
 * Draws a filled sketch of the filter response from the cutoff and resonance parameters'
 * normalised values. refresh repaints only when they or filterType differ from what was last
 * drawn, and each paint rebuilds the path at the current size.
 */
#include "controls/ParameterAccess.h"
#include "controls/FilterVIEW.h"

FilterVIEW::FilterVIEW (juce::AudioParameterFloat& cutoff, juce::AudioParameterFloat& resonance)
    : cutoffParameter (cutoff), resonanceParameter (resonance)
{
}

void FilterVIEW::refresh()
{
    const float cutoff = normalisedValue (cutoffParameter), resonance = normalisedValue (resonanceParameter);
    // The shown values start at -1, so the first refresh always repaints.
    if (cutoff != shownCutoff || resonance != shownResonance || filterType != shownType)
    {
        shownCutoff = cutoff;
        shownResonance = resonance;
        shownType = filterType;
        repaint();
    }
}

void FilterVIEW::rebuildPath()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float half = (float) (getHeight() / 2);
    const float c = normalisedValue (cutoffParameter), r = normalisedValue (resonanceParameter);
    path.clear();

    if (filterType == 2)
    {
        const float x = W * c;
        // The apex rises from H - 10 at no resonance to 10 at full, then 15 higher still: with H
        // 100 it sits at 75 for r 0 and at -5 for r 1.
        const float q = (H - 10.0f) + (10.0f - (H - 10.0f)) * r - 15.0f;
        path.startNewSubPath (x + 25.0f, H + 10.0f);
        path.cubicTo ({ x, q }, { x, q }, { x + 25.0f, H + 10.0f });
        path.cubicTo ({ x, q }, { x, q }, { x - 25.0f, H + 10.0f });
        path.closeSubPath();
        return;
    }

    const float x = filterType == 1 ? (1.0f - c) * (W - 10.0f) : (W - 10.0f) * c;
    // Resonance lifts the bump before the edge from mid-height toward y 10: with H 100 and r 0.5,
    // p is 30.
    const float p = half + (10.0f - half) * r;
    path.startNewSubPath (0.0f, half);
    path.lineTo (x - 60.0f, half);
    path.cubicTo ({ x - 60.0f, half }, { x - 30.0f, half }, { x - 10.0f, p });
    path.cubicTo ({ x, p }, { x - 10.0f * r, p + 5.0f }, { x + 10.0f, H + 10.0f });
    path.lineTo (0.0f, H + 10.0f);
    path.closeSubPath();

    // High-pass builds the low-pass shape for 1 - c and mirrors it (x becomes W - x), so a higher
    // cutoff still moves the edge to the right.
    if (filterType == 1)
        path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (W, 0.0f));
}

void FilterVIEW::paint (juce::Graphics& g)
{
    rebuildPath();
    g.setColour (juce::Colour (0x7f46afff));
    g.fillPath (path);
}
