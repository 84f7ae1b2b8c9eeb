#pragma once

#include "controls/NoteEvent.h"
#include "controls/ZoomBar.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

// The MIDI player's notes as a piano roll: one column per quarter note of the file, one row per
// note, the loop end at the pattern length and the playing step lit. Two zoom bars choose what is
// visible. A ".mid" dropped on it asks the owner to load it; dragging out of it offers the notes
// as a MIDI file, written to the temporary folder whenever a new list arrives.
class ArpEditor : public juce::Component,
                  public juce::Timer,
                  public juce::FileDragAndDropTarget,
                  public juce::ActionBroadcaster,
                  public juce::ChangeListener,
                  public juce::DragAndDropContainer
{
public:
    ArpEditor();
    ~ArpEditor() override;

    std::vector<NoteEvent> notes;
    float stepWidth = 0.0f, rowHeight = 0.0f;
    float lowNote = 60.0f, highNote = 72.0f;
    float currentLowNote = 0.0f;
    int scrollSteps = 0;
    int playStep = 0;      // written by the owner's timer
    float barThickness = 15.0f;
    int scrollStepsAtPress = 0, lowNoteAtPress = 0;
    float visibleSteps = 16.0f, visibleRows = 12.0f;
    juce::String dragFilePath, midiFilePath;
    int loopLength = 8;    // written by the owner's timer
    std::unique_ptr<ZoomBar> horizontalBar, verticalBar;

    void setNotes (std::vector<NoteEvent> newNotes);
    static juce::String noteName (int n);

    // The standard MIDI file written for a list (format 0, one track, channel 1; the division is the
    // last event's time format). Events of equal time keep their list order.
    static juce::MemoryBlock midiFileBytes (const std::vector<NoteEvent>& events);

    // A note-on's bar: its start and end in ticks. The end is the time of the first note-off of its
    // note in list order whose time is later than the start (0 when there is none), so overlapping
    // note-ons of one note end together. One bar per note-on, in list order.
    struct Bar { int note; int start; int end; int timeFormat; };
    const std::vector<Bar>& getBars() const { return bars; }
    static std::vector<Bar> barsOf (const std::vector<NoteEvent>& events);

    // The note of the bottom row as painted now, and how many rows (the top one may be cut) show.
    int bottomRowNote() const;
    int rowsShown() const;
    // The top edge of a note's row in pixels.
    float rowTop (int note) const;
    // The lowest rows that the vertical bar and the wheel reach: every note for an empty list, a
    // list's own notes and a few rows either side of them otherwise, so that a pixel of the bar
    // is a fraction of a row.
    juce::Range<int> lowNoteRange() const;
    // The vertical bar's position for a lowest row, and the lowest row at a position, over that range.
    float barPositionOf (float note) const;
    float lowNoteAt (float position) const;
    // The bar's left edge and width in pixels for the current scroll and zoom.
    juce::Rectangle<float> barArea (const Bar&, float y) const;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // Repaints only when something shown has changed: the play step, the loop end, the size, or
    // the rows still easing towards the lowest note.
    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void drawNotes (juce::Graphics&);
    void deleteWrittenFile();
    void setLowNote (float note);
    std::vector<Bar> bars;
    bool externalDragStarted = false;
    float wheelRemainder = 0.0f;   // wheel movement not yet made into a whole step
    int listLowest = -1, listHighest = -1;   // the list's note span; -1 for an empty list
    int paintedPlayStep = 0, paintedLoopLength = 0;
};
