#pragma once

#include "controls/SingleCycleWave.h"
#include "engine/RankedLock.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The wave editor's drawing surface: one cycle of 2048 samples, shaped with six mouse tools, a
// sub-waveform per segment (the owner's menu) or a dropped WAV file. -1 is at the top, +1 at the
// bottom. Every change is reported to the owner with "ON_CHANGE"; a right press in a segment tool
// asks for the segment menu with "SHOW_CLICK_MENU".
class SampleFormer : public juce::Component,
                     public juce::Timer,
                     public juce::ActionBroadcaster,
                     public juce::FileDragAndDropTarget,
                     public juce::TextDragAndDropTarget
{
public:
    enum Tool { verticalDrag = 0, drawWaveform, horizontalDrag, blurSamples, drawLine, cutFlatten };
    static constexpr int waveLength = 2048, numSegments = 8, segmentLength = waveLength / numSegments;

    SampleFormer();

    // Both the shown wave and the relative tools' reference become `wave`; sends nothing.
    void setWave (SingleCycleWave wave);
    // Fills a segment with 1 to 4 cycles of a basic shape (menu ids 1..16: sine, triangle, square,
    // saw, four ids each); the selected segment when none is given. Nothing without a segment.
    void applySubWaveform (int menuId);
    void applySubWaveform (int menuId, int segment);
    // The freehand stroke of the drawing tool, from (x1, y1) to (x2, y2).
    void drawStroke (float x1, float y1, float x2, float y2);

    // The segment under x (0..7).
    int segmentAt (float x) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInTextDrag (const juce::String& text) override;
    void textDropped (const juce::String& text, int x, int y) override;

    // Repaints when what the picture shows has changed: the wave, the lit segment, the tool, or
    // the blur tool's ring under the mouse.
    void timerCallback() override;

    SingleCycleWave workingWave, referenceWave;
    juce::Path wavePath;
    bool pathDirty = true;
    RankedLock waveLock { LockRank::waveDrawing, "the wave drawing's lock" };
    int selectedSegment = -1;
    // The segment of the last right press: the menu it asks for applies there, even though the
    // pointer leaves the surface for the menu (which clears selectedSegment).
    int menuSegment = -1;
    int mode = verticalDrag;
    juce::Point<float> strokeStart;

private:
    bool isSegmentTool() const noexcept { return mode == verticalDrag || mode == horizontalDrag || mode == cutFlatten; }
    // Index and value as every tool writes them: inside the wave and inside -1..1.
    void write (int index, double value);
    void loadDroppedFile (const juce::String& path);

    juce::Point<float> mousePosition;
    struct Painted { int segment = -2, mode = -1; juce::Point<float> mouse; } painted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleFormer)
};
