/*
 * Implements the wave editor's surface with two copies of the cycle. Tools write workingWave,
 * which is the one drawn. referenceWave holds the wave as it was at the last release or load; the
 * vertical, horizontal and blur tools read it, so a drag is measured from where it began. All
 * writes go through write, which clamps index and value. A 16 ms timer repaints only when the
 * wave, the lit segment, the tool or the blur ring changed. Paint rebuilds the cached path only
 * when it is marked dirty.
 */
#include "controls/SampleFormer.h"

#include "controls/WaveImport.h"
#include "engine/BasicWaves.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <cmath>

namespace
{
    const juce::Colour waveColour (0xff46afff);

    // Both waves start as 2048 zeros, so the first edit writes into a full table.
    SingleCycleWave zeros() { SingleCycleWave w; w.insertMultiple (0, 0.0, SampleFormer::waveLength); return w; }
}

SampleFormer::SampleFormer() : workingWave (zeros()), referenceWave (zeros())
{
    startTimer (16);
}

void SampleFormer::timerCallback()
{
    // painted starts at segment -2 and mode -1, which no real state matches, so the first tick
    // paints.
    if (pathDirty || selectedSegment != painted.segment || mode != painted.mode
        || (mode == blurSamples && mousePosition != painted.mouse))
        repaint();
}

void SampleFormer::setWave (SingleCycleWave wave)
{
    workingWave = wave;
    referenceWave = std::move (wave);
    pathDirty = true;
}

int SampleFormer::segmentAt (float x) const
{
    // Example: width 400 gives 50 px segments, so x = 130 is segment 2. A width under 8 gives
    // segment 0.
    const int s = getWidth() / numSegments;
    if (s <= 0)
        return 0;
    return juce::jlimit (0, numSegments - 1, (int) (x / (float) s));
}

void SampleFormer::write (int index, double value)
{
    if (workingWave.isEmpty())
        return;
    // Example: index 2100 writes sample 2047, and value 1.4 writes 1; a shorter loaded wave clamps
    // to its own end.
    workingWave.set (juce::jlimit (0, juce::jmin (waveLength, workingWave.size()) - 1, index), juce::jlimit (-1.0, 1.0, value));
}

//==================================================================================================
void SampleFormer::mouseMove (const juce::MouseEvent& e)
{
    mousePosition = e.position;
    // Hovering lights the segment a press or the menu would act on, and the timer repaints it.
    if (isSegmentTool())
        selectedSegment = segmentAt (e.position.x);
}

void SampleFormer::mouseExit (const juce::MouseEvent&)
{
    if (isSegmentTool())
        selectedSegment = -1;
}

void SampleFormer::mouseDown (const juce::MouseEvent& e)
{
    mousePosition = e.position;
    // Only the button bits are compared, so a right press with keys held still counts as a right
    // press.
    const auto buttons = e.mods.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers;

    if (buttons == juce::ModifierKeys::rightButtonModifier)
    {
        if (isSegmentTool())
        {
            selectedSegment = menuSegment = segmentAt (e.position.x);
            sendActionMessage ("SHOW_CLICK_MENU");
        }
        return;
    }

    // Without hovering first (a touch, a pen) the press picks the segment it lands in.
    if (isSegmentTool())
        selectedSegment = segmentAt (e.position.x);

    if (mode == drawWaveform)
    {
        strokeStart = e.position;
        // While the button is held still, the drawing tool keeps getting a drag event each second.
        beginDragAutoRepeat (1000);
    }
}

void SampleFormer::mouseDrag (const juce::MouseEvent& e)
{
    // The right button opens the segment menu; it draws nothing.
    if (e.mods.isRightButtonDown())
        return;

    const juce::MessageManagerLock mml;
    mousePosition = e.position;

    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
    const int first = selectedSegment * segmentLength;
    const bool segment = selectedSegment >= 0 && selectedSegment < numSegments;

    switch (mode)
    {
        case verticalDrag:
            // Moves the segment with the pointer from its state at the press: with height 200, 100
            // px down adds 0.25.
            if (segment)
                for (int i = first; i < first + segmentLength && i < referenceWave.size(); ++i)
                    write (i, referenceWave[i] + dy * 0.25 / (h * 0.5));
            break;

        case drawWaveform:
        {
            const auto at = e.position;
            // The stroke runs from the pointer back to where the last stroke ended, clamped inside
            // the surface.
            drawStroke (juce::jlimit (0.0f, w, at.x), juce::jlimit (0.0f, h, at.y), strokeStart.x, strokeStart.y);
            DBG ("DRAW");
            break;
        }

        case horizontalDrag:
            // Each sample takes the reference sample dx further on, wrapping at 2048: with dx =
            // 10, sample 768 takes sample 778.
            if (segment)
                for (int i = first; i < first + segmentLength; ++i)
                    write (i, referenceWave[std::abs (i + dx) % waveLength]);
            break;

        case blurSamples:
        {
            // Pulls each sample of a 64-sample window toward the window's middle level.
            const int c = juce::jlimit (0, waveLength - 64, (int) ((float) e.x / w * (float) waveLength));
            float maximum = (float) workingWave[c], minimum = maximum;
            for (int i = c; i < c + 64; ++i)
            {
                maximum = juce::jmax (maximum, (float) workingWave[i]);
                minimum = juce::jmin (minimum, (float) workingWave[i]);
            }
            // Each sample r is scaled by 1 − | |r| − g |: with g = 0.5, r = 0.9 becomes 0.54 and r
            // = 0.5 stays 0.5.
            const float g = std::abs ((maximum + minimum) / 2.0f);
            for (int i = c; i < c + 64; ++i)
            {
                const float r = (float) referenceWave[i];
                write (i, (double) (r * (1.0f - std::abs (std::abs (r) - g))));
            }
            break;
        }

        case drawLine:
        {
            const int width = getWidth();
            // The press x and the pointer x become sample indices: width 512, press 128 and
            // pointer 256 give 512 and 1024.
            const int i0 = juce::roundToInt (e.mouseDownPosition.x) * waveLength / width;
            const int i1 = e.x * waveLength / width;
            // An empty span has no samples to write and no count to divide by.
            if (i0 == i1)
                break;
            float v = (float) juce::roundToInt (e.mouseDownPosition.y) * 2.0f / h - 1.0f;
            // v moves before each write, so the last sample written lands on the pointer's level;
            // going from -0.5 to 0.5 over 512 samples, each step is 1/512.
            const float step = (((float) e.y * 2.0f / h - 1.0f) - v) / (float) std::abs (i1 - i0);
            for (int index = i0; index != i1; index += (i1 > i0 ? 1 : -1))
            {
                v += step;
                write (index, (double) v);
            }
            break;
        }

        case cutFlatten:
            if (segment)
                for (int i = first; i < first + segmentLength; ++i)
                    write (i, 0.0);
            break;

        default:
            break;
    }

    pathDirty = true;
}

void SampleFormer::mouseUp (const juce::MouseEvent&)
{
    // The released wave becomes the base of the next relative drag.
    referenceWave = workingWave;
    sendActionMessage ("ON_CHANGE");
}

void SampleFormer::drawStroke (float x1, float y1, float x2, float y2)
{
    const RankedLock::ScopedLockType sl (waveLock);
    const float w = (float) getWidth(), h = (float) getHeight();

    if (w > 0.0f && h > 0.0f)
    {
        const float length = std::hypot (x1 - x2, y1 - y2);
        // One point per sample width: 1024 px gives 0.5 px spacing. A zero-length stroke writes
        // nothing but still moves strokeStart.
        const float spacing = w / (float) waveLength;
        for (float d = 0.0f; d < length; d += spacing)
        {
            const float px = x1 + d / length * (x2 - x1), py = y1 + d / length * (y2 - y1);
            // x maps to a sample and y to a value, from -1 at the top edge to +1 at the bottom.
            write ((int) (px / w * (float) waveLength), (double) (py * 2.0f / h - 1.0f));
        }
    }

    strokeStart = { x1, y1 };
    pathDirty = true;
    // The drawing tool reports each stroke as it is drawn, not only on release.
    sendActionMessage ("ON_CHANGE");
}

//==================================================================================================
void SampleFormer::applySubWaveform (int menuId)
{
    applySubWaveform (menuId, selectedSegment);
}

void SampleFormer::applySubWaveform (int menuId, int segment)
{
    if (! juce::isPositiveAndBelow (segment, numSegments) || menuId < 1 || menuId > 16)
        return;

    // Three cycles of 85 points leave the segment's last sample on the table's first value.
    static constexpr int pointsPerCycle[] { 256, 128, 85, 64 };
    // Example: id 7 gives 85 points of the triangle, which is three cycles in the segment.
    const int points = pointsPerCycle[(menuId - 1) % 4];
    const auto table = [&]
    {
        switch ((menuId - 1) / 4)
        {
            case 0:  return makeSineTable ((float) points);
            case 1:  return makeTriangleTable ((float) points);
            case 2:  return makeSquareTable ((float) points);
            default: return makeSawTable ((float) points);
        }
    }();

    for (int j = 0; j < segmentLength; ++j)
        write (segment * segmentLength + j, table[j % points]);

    // Makes the result the new reference and marks the path dirty; no message is sent here.
    setWave (workingWave);
}

//==================================================================================================
bool SampleFormer::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File::createFileWithoutCheckingPath (files[0]).getFileExtension().equalsIgnoreCase (".wav");
}

void SampleFormer::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty())
        loadDroppedFile (files[0]);
}

bool SampleFormer::isInterestedInTextDrag (const juce::String&)
{
    // One host drags its audio regions as JSON text that names the region's file.
    return juce::PluginHostType().isCubase();
}

void SampleFormer::textDropped (const juce::String& text, int, int)
{
    const auto parsed = juce::JSON::parse (text);
    const auto region = parsed.getProperty ("region", {});
    // Expects an object such as {"region": {"filename": ...}}; anything else is ignored.
    if (region.isObject() && region.hasProperty ("filename"))
        loadDroppedFile (region.getProperty ("filename", {}).toString());
}

void SampleFormer::loadDroppedFile (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return;

    juce::WavAudioFormat format;
    const auto wave = WaveImport::readCycle (format, juce::File (path));
    // A file that cannot be read as a cycle leaves both waves as they were.
    if (! wave.has_value())
        return;

    workingWave = *wave;
    referenceWave = workingWave;
    pathDirty = true;
    sendActionMessage ("ON_CHANGE");
}

//==================================================================================================
void SampleFormer::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int s = w / numSegments;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 12));
    // s is zero when the width is under 8, and the grid is then skipped, as its step would not
    // advance.
    if (s > 0)
        for (int x = s; x < w; x += s)
            g.drawVerticalLine (x, 0.0f, (float) h);
    g.drawHorizontalLine (h / 2, 0.0f, (float) w);

    if (pathDirty)
    {
        wavePath.clear();
        // e is the wave's height between 5 px margins, so v = -1 is drawn at 5 and +1 near h − 5;
        // heights under 11 draw flat at 5.
        const int e = h < 11 ? 0 : h - 10;
        const int count = workingWave.size();
        for (int x = 0; x < w && count > 0; x += 2)
        {
            // Every second pixel samples the wave: width 512 over 2048 samples reads index 400 at
            // x = 100.
            const double v = workingWave[juce::jmin (count - 1, (int) ((double) x / w * count))];
            const auto point = juce::Point<float> ((float) x, (float) (v * e / 2.0 + e / 2 + 5));
            if (x == 0)
                wavePath.startNewSubPath (point);
            else
                wavePath.lineTo (point);
        }
        pathDirty = false;
    }

    g.setColour (waveColour);
    g.strokePath (wavePath, juce::PathStrokeType (1.0f));

    if (selectedSegment != -1)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 12));
        g.fillRect (selectedSegment * s, 0, s, h);
    }

    if (mode == blurSamples)
    {
        g.setColour (waveColour.withAlpha ((juce::uint8) 76));
        g.fillEllipse (juce::Rectangle<float> (30.0f, 30.0f).withCentre (mousePosition));
    }
    // Records what was drawn so that timerCallback can tell when a repaint is due.
    painted = { selectedSegment, mode, mousePosition };
}
