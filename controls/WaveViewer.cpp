/*
 * Draws an oscillator's wave in one of two modes. A wave shorter than envelopeModePoints becomes a
 * one-pixel line of its own samples, one per pixel column. Longer material is first reduced by
 * setEnvelope into {min, max} pairs, and the path is then an outline running along the minima and
 * back along the maxima, filled faintly. rebuildPath must be called after wave or envelope change;
 * resized calls it itself.
 */
#include "controls/WaveViewer.h"
#include "controls/UserDialogs.h"

WaveViewer::WaveViewer()
{
    // Starts as a 2048-point cycle of silence, the size the right-click menu requires.
    wave.insertMultiple (0, 0.0, 2048);
}

void WaveViewer::setEnvelope (const juce::Array<double>& samples)
{
    envelope.clear();
    // Both start at 0, so each pair has min <= 0 <= max.
    double runningMin = 0.0, runningMax = 0.0;
    for (int i = 0; i < samples.size(); ++i)
    {
        // Each multiple of 1000 emits the pair gathered so far and restarts it, so index 0 yields
        // {0, 0} and samples 1-999 form the second pair; an empty array gives no pairs.
        if (i % 1000 == 0)
        {
            envelope.emplace_back (runningMin, runningMax);
            runningMin = runningMax = 0.0;
        }
        else
        {
            runningMin = juce::jmin (runningMin, samples.getUnchecked (i));
            runningMax = juce::jmax (runningMax, samples.getUnchecked (i));
        }
    }
}

std::pair<double, double> WaveViewer::envelopePair (int index) const
{
    if (index < 0 || index >= (int) envelope.size())
        return { 0.0, 0.0 };
    return envelope[(size_t) index];
}

void WaveViewer::rebuildPath()
{
    const int W = getWidth(), H = getHeight();
    const int n = wave.size();
    const int e = (int) envelope.size();

    path.clear();
    // The path always starts at mid-height, so a zero-width component still has a path to stroke.
    path.startNewSubPath (0.0f, (float) H * 0.5f);
    path.lineTo (0.0f, (float) H * 0.5f);

    if (W <= 0)
        return;

    if (n < envelopeModePoints)
    {
        for (int x = 0; x < W; ++x)
        {
            // Spreads the n samples over W columns: with n = 2048 and W = 512, column x reads
            // sample 4x.
            const int index = (int) ((juce::int64) x * n / W);
            const double v = juce::isPositiveAndBelow (index, n) ? juce::jlimit (-1.0, 1.0, wave.getUnchecked (index)) : 0.0;
            // Maps -1..1 to 5..H-5, with positive values lower on screen; with H = 110, v = 0
            // gives y = 55.
            const int y = (int) ((H - 10) * (v + 1.0) * 0.5 + 5.0);
            if (x == 0 && (float) y == (float) H * 0.5f)
                continue;
            path.lineTo ((float) x, (float) y);
        }
        return;
    }

    for (int x = 0; x < W; ++x)
    {
        const int k = (int) ((double) e * x / W);
        // Maps -1..1 into the middle half of the height: with H = 110, -1 gives y = 30 and +1
        // gives y = 80.
        const int y = (int) ((H - 10) * (envelopePair (k).first + 2.0) * 0.25 + 5.0);
        path.lineTo ((float) x, (float) y);
    }
    // Walks back along the maxima so that closing the sub-path encloses the band. At x = W, k
    // equals the pair count, which envelopePair reads as {0, 0}.
    for (int x = W; x >= 1; --x)
    {
        const int k = (int) ((double) e * x / W);
        const int y = (int) ((H - 10) * (envelopePair (k).second + 2.0) * 0.25 + 5.0);
        path.lineTo ((float) x, (float) y);
    }
    path.closeSubPath();
}

void WaveViewer::paint (juce::Graphics& g)
{
    if (envelopeMode())
    {
        g.setColour (juce::Colour (0x1946afff));
        g.fillPath (path);
    }
    g.setColour (juce::Colour (0x7f46afff));
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::square));
}

void WaveViewer::mouseDown (const juce::MouseEvent& e)
{
    // Raw flags equal to the right button alone rule out held keys and other buttons.
    if (e.mods.getRawFlags() != juce::ModifierKeys::rightButtonModifier || wave.size() != 2048)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, "Send To Wave Editor");

    const auto at = e.getScreenPosition();
    // The menu answers later; the SafePointer keeps a deleted viewer from being messaged.
    juce::Component::SafePointer<WaveViewer> safe (this);
    UserDialogs::current().showMenu (menu, juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                                     [safe] (int result)
    {
        if (safe != nullptr && result == 1)
            safe->sendChangeMessage();
    });
}
