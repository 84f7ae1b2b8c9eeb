/*
 * Shows a list of note events as a piano roll: bars on a grid that two ZoomBar children scroll and
 * zoom, plus a temporary MIDI file of the list that a drag out of the component offers. setNotes
 * is the entry point. It records the list's note span, which lowNoteRange turns into the vertical
 * bar's reach, rebuilds the bars with barsOf, and replaces the temporary file. The bars' change
 * callbacks, drags on their strips and the wheel all move scrollSteps and lowNote. paint then
 * eases currentLowNote towards lowNote, and the 33 ms timer repaints while that easing, the size,
 * the play step or the loop end differ from what was last painted. Dropping a single .mid file
 * only sends a JSON action message to listeners.
 */
#include "controls/ArpEditor.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <map>

namespace
{
    constexpr float zoomStrip = 15.0f;   // the zoom bars' thickness
    constexpr int stepsInView = 64;  // scroll range in steps
    // While listLowest is -1, lowNoteRange uses 0 to this value as the reach of the lowest row.
    constexpr float noteRange = 115.0f;
    constexpr int listMargin = 3;    // rows the vertical bar reaches beyond a list's lowest and highest notes

    // From the last '.', when it comes after the last '\'.
    juce::String dropExtension (const juce::String& path)
    {
        // Returns the dot and what follows, so "C:\a.b\x.mid" gives ".mid" while "C:\a.b\x" gives
        // nothing; case is kept, so ".MID" never equals ".mid" in the drag checks below.
        const int dot = path.lastIndexOfChar ('.');
        return dot >= 0 && dot > path.lastIndexOfChar ('\\') ? path.substring (dot) : juce::String();
    }
}

ArpEditor::ArpEditor()
{
    horizontalBar = std::make_unique<ZoomBar>();
    verticalBar = std::make_unique<ZoomBar>();
    addAndMakeVisible (*horizontalBar);
    addAndMakeVisible (*verticalBar);
    horizontalBar->addChangeListener (this);
    verticalBar->addChangeListener (this);

    // Zoom maps linearly to 4..32 (zoom * 28 + 4, as in changeListenerCallback), so these values
    // start at 16 steps and 12 rows, matching visibleSteps and visibleRows.
    horizontalBar->zoom = (16.0f - 4.0f) / 28.0f;
    verticalBar->orientation = 1;
    // With no list yet the reach is 0..115, so note 60 sits at 1 - 60/115, about 0.478.
    verticalBar->position = barPositionOf (60.0f);
    verticalBar->zoom = (12.0f - 4.0f) / 28.0f;
    startTimer (33);
}

ArpEditor::~ArpEditor()
{
    // Both listeners are removed before the unique_ptr members destroy the bars.
    horizontalBar->removeChangeListener (this);
    verticalBar->removeChangeListener (this);
    // The file offered for dragging goes with the view that wrote it.
    deleteWrittenFile();
}

juce::String ArpEditor::noteName (int n)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The octave is n / 12 with no offset, so 60 is "C 5"; a negative n gives no letter, and -1
    // gives " 0".
    return (n >= 0 ? juce::String (names[n % 12]) : juce::String()) + " " + juce::String (n / 12);
}

//==================================================================================================
juce::MemoryBlock ArpEditor::midiFileBytes (const std::vector<NoteEvent>& events)
{
    // In time order, equal times in list order: each event then goes at the sequence's end, where
    // the sequence's own insertion would search back through every later event.
    std::vector<const NoteEvent*> inTimeOrder;
    inTimeOrder.reserve (events.size());
    for (auto& e : events)
        inTimeOrder.push_back (&e);
    std::stable_sort (inTimeOrder.begin(), inTimeOrder.end(), [] (auto* a, auto* b) { return a->time < b->time; });

    juce::MidiMessageSequence sequence;
    for (auto* event : inTimeOrder)
    {
        const auto& e = *event;
        // Velocity 0..1 is scaled and clamped to 0..127, e.g. 0.25 gives 32; the note is masked to
        // 7 bits.
        const auto velocity = (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (e.velocity * 127.0f));
        auto message = e.noteOn ? juce::MidiMessage::noteOn (1, e.note & 127, velocity)
                                : juce::MidiMessage::noteOff (1, e.note & 127, velocity);
        // Times stay raw ticks; the division set below gives them their length.
        message.setTimeStamp ((double) e.time);
        sequence.addEvent (message);
    }

    juce::MidiFile file;
    // The low 16 bits of the last event's timeFormat become ticks per quarter note; an empty list
    // uses 96.
    file.setTicksPerQuarterNote (events.empty() ? 96 : (events.back().timeFormat & 0xffff));
    file.addTrack (sequence);

    juce::MemoryOutputStream out;
    // The second argument asks writeTo for a format 0 file.
    file.writeTo (out, 0);
    return out.getMemoryBlock();
}

void ArpEditor::deleteWrittenFile()
{
    // Deletes only a file this object wrote, then clears both paths so no later drag offers it.
    if (midiFilePath.isNotEmpty())
        juce::File (midiFilePath).deleteFile();
    midiFilePath = {};
    dragFilePath = {};
}

std::vector<ArpEditor::Bar> ArpEditor::barsOf (const std::vector<NoteEvent>& events)
{
    // Per note, its note-offs' times in list order and their running maximum: the first note-off
    // later than a start is the first whose running maximum is later, found by bisection.
    struct Offs { std::vector<int> times, latest; };
    std::map<int, Offs> offs;
    for (auto& e : events)
        if (! e.noteOn)
        {
            auto& o = offs[e.note];
            o.times.push_back (e.time);
            o.latest.push_back (o.latest.empty() ? e.time : juce::jmax (o.latest.back(), e.time));
        }

    std::vector<Bar> result;
    for (auto& e : events)
    {
        if (! e.noteOn)
            continue;
        int end = 0;
        const auto o = offs.find (e.note);
        if (o != offs.end())
        {
            const auto& latest = o->second.latest;
            // latest never decreases, so upper_bound finds the first note-off in list order later
            // than the start. E.g. offs at 10, 4, 20 have maxima 10, 10, 20: start 8 ends at 10,
            // start 12 ends at 20.
            const auto later = std::upper_bound (latest.begin(), latest.end(), e.time);
            if (later != latest.end())
                end = o->second.times[(size_t) (later - latest.begin())];
        }
        // Each bar keeps its note-on's timeFormat, and barArea places it with that tick division.
        result.push_back ({ e.note, e.time, end, e.timeFormat });
    }
    return result;
}

juce::Range<int> ArpEditor::lowNoteRange() const
{
    if (listLowest < 0)
        return { 0, (int) noteRange };
    // The top row may reach the highest note plus the margin; the list's lowest note is always in reach.
    const int start = juce::jmax (0, listLowest - listMargin);
    const int top = juce::jmin (127, listHighest + listMargin);
    // The end keeps the top row within reach. E.g. notes 40..52 with 12 rows give start 37 and top
    // 55, so the end is max(40, 55 + 1 - 12) = 44; a list narrower than the view still ends at its
    // lowest note.
    return { start, juce::jmax (listLowest, top + 1 - juce::roundToInt (visibleRows)) };
}

float ArpEditor::barPositionOf (float note) const
{
    // The top of the bar is the highest row.
    const auto range = lowNoteRange();
    // An empty range gives 1, the position of its start. Otherwise, with 37..44, note 40 gives 1 -
    // 3/7, about 0.571, and notes outside are clamped to 0 or 1.
    if (range.isEmpty())
        return 1.0f;
    return juce::jlimit (0.0f, 1.0f, 1.0f - (note - (float) range.getStart()) / (float) range.getLength());
}

float ArpEditor::lowNoteAt (float position) const
{
    const auto range = lowNoteRange();
    // The inverse of barPositionOf, rounded to whole rows: with 37..44, position 0.571 gives 37 +
    // round(0.429 * 7) = 40, clamped into the range.
    return (float) juce::jlimit (range.getStart(), range.getEnd(),
                                 range.getStart() + juce::roundToInt ((1.0f - position) * (float) range.getLength()));
}

void ArpEditor::setLowNote (float note)
{
    // Keeps highNote one view above lowNote and moves the vertical bar by assigning its position
    // directly.
    lowNote = note;
    highNote = lowNote + visibleRows;
    verticalBar->position = barPositionOf (lowNote);
    verticalBar->repaint();
}

void ArpEditor::setNotes (std::vector<NoteEvent> newNotes)
{
    notes = std::move (newNotes);

    int lowest = 127, highest = -1;
    for (auto& e : notes)
    {
        lowest = juce::jmin (lowest, e.note);
        highest = juce::jmax (highest, e.note);
    }
    // Clamped to 0..127, with the high end never below the low end, so the reach stays within MIDI
    // notes.
    listLowest = notes.empty() ? -1 : juce::jlimit (0, 127, lowest);
    listHighest = notes.empty() ? -1 : juce::jlimit (listLowest, 127, highest);
    // Called after listLowest and listHighest are set, so the bar position is taken over the new
    // list's reach.
    setLowNote ((float) lowest);

    bars = barsOf (notes);
    repaint();

    // An empty list keeps the file already offered.
    if (notes.empty())
        return;

    // The old file is removed only when a non-empty list will replace it.
    deleteWrittenFile();

    const auto name = "temp_" + juce::String::toHexString ((int) juce::Random::getSystemRandom().nextInt()) + "_mid_orv_";
    // The random hex part and getNonexistentChildFile keep the name clear of files already in the
    // temporary folder.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, ".mid", false);
    const auto bytes = midiFileBytes (notes);

    bool written = false;
    {
        // Scoped so that the stream closes the file before its path is published.
        juce::FileOutputStream out (file, 32768);
        if (out.openedOk())
            written = out.write (bytes.getData(), bytes.getSize()) && (out.flush(), out.getStatus().wasOk());
    }

    // Only a fully written file is offered; otherwise it is deleted and both paths stay empty.
    if (written)
    {
        midiFilePath = file.getFullPathName();
        dragFilePath = midiFilePath;
    }
    else
    {
        file.deleteFile();
    }
}

//==================================================================================================
bool ArpEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Looks only at the first file; filesDropped also requires exactly one.
    return files.size() > 0 && dropExtension (files[0]) == ".mid";
}

void ArpEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.size() != 1 || dropExtension (files[0]) != ".mid")
        return;

    // A JSON array of three "key:value" strings: this component's ID, the request type and the
    // dropped path.
    juce::Array<juce::var> message { "idC:" + getComponentID(), "Type:ArpMidiLoad", "filename:" + files[0] };
    sendActionMessage (juce::JSON::toString (juce::var (message), true));
}

void ArpEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == horizontalBar.get())
    {
        // Position 0..1 maps to 0..64 steps, truncated, so 0.5 gives 32.
        scrollSteps = (int) (horizontalBar->position * (float) stepsInView);
        visibleSteps = horizontalBar->zoom * 28.0f + 4.0f;
    }
    if (source == verticalBar.get())
    {
        // The row count is set before lowNoteAt, since lowNoteRange depends on visibleRows.
        visibleRows = verticalBar->zoom * 28.0f + 4.0f;
        lowNote = lowNoteAt (verticalBar->position);
        highNote = lowNote + visibleRows;
    }
    repaint();
}

void ArpEditor::timerCallback()
{
    // The zoom strip is excluded, e.g. 415 pixels wide with 16 steps gives (415 - 15) / 16 = 25
    // pixels per step.
    const auto newStepWidth = ((float) getWidth() - zoomStrip) / visibleSteps;
    const auto newRowHeight = ((float) getHeight() - zoomStrip) / visibleRows;
    // While paint is still easing, currentLowNote differs from lowNote, so repaints continue until
    // it lands.
    const bool changed = newStepWidth != stepWidth || newRowHeight != rowHeight || currentLowNote != lowNote
                      || playStep != paintedPlayStep || loopLength != paintedLoopLength;
    stepWidth = newStepWidth;
    rowHeight = newRowHeight;
    if (changed)
        repaint();
}

int ArpEditor::bottomRowNote() const
{
    // Rounding the eased row snaps the grid to whole notes while it moves.
    return juce::roundToInt (currentLowNote);
}

int ArpEditor::rowsShown() const
{
    // A fractional count such as 12.5 shows 13 rows, the top one cut.
    return juce::jmax (0, (int) std::ceil (visibleRows));
}

void ArpEditor::resized()
{
    // The bars run along the bottom and right edges, leaving the bottom-right corner free.
    horizontalBar->setBounds (0, getHeight() - (int) zoomStrip, getWidth() - (int) zoomStrip, (int) zoomStrip);
    verticalBar->setBounds (getWidth() - (int) zoomStrip, 0, (int) zoomStrip, getHeight() - (int) zoomStrip);
}

//==================================================================================================
void ArpEditor::mouseDown (const juce::MouseEvent&)
{
    // Drags are measured from these values, and each press allows one more drag-out of the file.
    scrollStepsAtPress = scrollSteps;
    lowNoteAtPress = (int) lowNote;
    dragFilePath = midiFilePath;
    externalDragStarted = false;
}

void ArpEditor::mouseDrag (const juce::MouseEvent& e)
{
    const int s = (int) zoomStrip;
    const int w = getWidth(), h = getHeight();

    if (e.x >= 0 && e.x <= w - s && e.y >= h - s && e.y <= h)
    {
        const int l = w - 2 * s;
        if (l > 0)
        {
            const int dx = e.getDistanceFromDragStartX();
            // The press position is turned into pixels along the strip, the drag added and the sum
            // turned back into steps. With l = 400 and 16 steps at the press, 100 + 50 pixels
            // gives 150 * 64 / 400 = 24, clamped to 0..64.
            scrollSteps = juce::jlimit (0, stepsInView, ((l * scrollStepsAtPress / stepsInView + dx) * stepsInView) / l);
            horizontalBar->position = (float) scrollSteps / (float) stepsInView;
            horizontalBar->repaint();
        }
    }
    else if (e.x >= w - s && e.x <= w && e.y >= 0 && e.y <= h - s)
    {
        const int l = h - 2 * s;
        if (l > 0)
        {
            // Over the bar's range, so that the strip and the bar move the rows alike.
            const int dy = e.getDistanceFromDragStartY();
            const auto reach = lowNoteRange();
            const int range = reach.getLength(), above = lowNoteAtPress - reach.getStart();
            // E.g. reach 37..44 (range 7), pressed at 40 (above 3), l = 350, dy = 50: 350 * -4 / 7
            // = -200, minus 50 is -250, times 7 over 350 is -5, plus 7 gives row 39; dragging down
            // lowers the rows.
            const int rows = range > 0 ? ((l * (above - range) / range - dy) * range) / l + range : 0;
            setLowNote ((float) (reach.getStart() + juce::jlimit (0, range, rows)));
        }
    }
    else if (! externalDragStarted && dragFilePath.isNotEmpty() && juce::File (dragFilePath).existsAsFile())
    {
        // Set before the call, so later drag events in the same press start no second drag.
        externalDragStarted = true;
        // The true argument lets the target move the file instead of copying it.
        performExternalDragDropOfFiles ({ dragFilePath }, true, this);
    }
    repaint();
}

void ArpEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Movement builds up until it makes whole steps, so that small deltas add up; one notch of a
    // Linux wheel (50 / 256) is one step. A turn the other way starts afresh.
    const auto amount = wheel.deltaY * 256.0f / 50.0f;
    if (amount * wheelRemainder < 0.0f)
        wheelRemainder = 0.0f;
    wheelRemainder += amount;
    // Whole steps are taken and the fraction kept, e.g. 1.7 moves one and carries 0.7; truncation
    // toward zero treats negative values alike.
    const int a = (int) wheelRemainder;
    wheelRemainder -= (float) a;

    const auto& m = e.mods;
    // Only Ctrl alone scrolls time; a positive whole step moves earlier, clamped to 0..64.
    if (m.isCtrlDown() && ! m.isShiftDown() && ! m.isAltDown())
    {
        scrollSteps = juce::jlimit (0, stepsInView, scrollSteps - a);
        horizontalBar->position = (float) scrollSteps / (float) stepsInView;
        horizontalBar->repaint();
    }
    else
    {
        const auto reach = lowNoteRange();
        // Otherwise the lowest row moves by the whole steps, truncated and clamped to
        // lowNoteRange.
        setLowNote ((float) juce::jlimit (reach.getStart(), reach.getEnd(), (int) (lowNote + (float) a)));
    }
    repaint();
}

//==================================================================================================
juce::Rectangle<float> ArpEditor::barArea (const Bar& bar, float y) const
{
    // A list without a time format in ticks places nothing.
    if (bar.timeFormat <= 0 || visibleSteps <= 0.0f)
        return {};

    // One step spans timeFormat ticks. With 96 ticks, 25-pixel steps and scrollSteps 2, a bar from
    // 288 to 384 starts at (288 - 192) * 25 / 96 = 25 pixels and is 25 wide.
    const auto grid = stepWidth * visibleSteps;
    const auto ticksInView = (float) bar.timeFormat * visibleSteps;
    const auto x0 = ((float) bar.start - (float) bar.timeFormat * (float) scrollSteps) * grid / ticksInView;
    const auto x1 = ((float) bar.end - (float) bar.start) * grid / ticksInView;
    return { x0, y, x1, rowHeight };
}

void ArpEditor::paint (juce::Graphics& g)
{
    g.setFont (10.0f);
    const auto gridWidth = stepWidth * visibleSteps;
    const auto gridHeight = rowHeight * visibleRows;

    // The rows are laid from the bottom, so that the lowest note's row shows whole.
    juce::Path grid;
    if (rowHeight > 0.0f)
        for (int k = 1; k <= rowsShown(); ++k)
            if (const auto y = gridHeight - (float) k * rowHeight; y > -0.5f)
                grid.addRectangle (0.0f, juce::jmax (0.0f, y), gridWidth, 1.0f);
    if (stepWidth > 0.0f)
        for (float x = 0.0f; x < gridWidth; x += stepWidth)
            grid.addRectangle (x, 0.0f, 1.0f, gridHeight);

    // The loop end and play step are placed in whole pixels relative to the scroll, and drawn
    // first so that the shading and grid paint over them.
    const auto loopX = (float) (int) ((float) (loopLength - scrollSteps) * stepWidth);
    g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 204));
    g.drawLine (loopX, 0.0f, loopX, (float) getHeight());

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 25));
    g.fillRect ((float) (int) ((float) (playStep - scrollSteps) * stepWidth), 0.0f, stepWidth, (float) getHeight());
    // Recorded so that timerCallback repaints only when the owner changes these.
    paintedPlayStep = playStep;
    paintedLoopLength = loopLength;

    // Eased towards the lowest note at each paint; close enough, it lands on it and the timer stops
    // repainting.
    currentLowNote = std::abs (lowNote - currentLowNote) < 0.01f ? lowNote : 0.5f * lowNote + 0.5f * currentLowNote;
    if (rowHeight > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 25));
        // Rows whose name holds a sharp are shaded, counted up from the bottom row.
        for (int k = 0; k < rowsShown(); ++k)
            if (noteName (bottomRowNote() + k).contains ("#"))
                g.fillRect (0.0f, rowTop (bottomRowNote() + k), (float) getWidth() - zoomStrip, rowHeight);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 127));
    g.strokePath (grid, juce::PathStrokeType (0.1f));

    // Bars are drawn over the grid, then the border on top.
    drawNotes (g);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 76));
    g.drawRect (getLocalBounds(), 1);
}

float ArpEditor::rowTop (int note) const
{
    // Counts down from the top: with 12 rows and bottom row 60, note 60's top is 11 rows down and
    // note 71's is 0.
    return rowHeight * (visibleRows - (float) (note - bottomRowNote() + 1));
}

void ArpEditor::drawNotes (juce::Graphics& g)
{
    if (rowHeight <= 0.0f)
        return;

    const auto gridWidth = stepWidth * visibleSteps;
    const int bottom = bottomRowNote(), rows = rowsShown();
    for (auto& bar : bars)
    {
        // Only bars whose note falls in a shown row are drawn.
        if (bar.note < bottom || bar.note >= bottom + rows)
            continue;
        const auto area = barArea (bar, rowTop (bar.note));
        // No later note-off gives a negative width, and no bar.
        if (area.isEmpty() || area.getX() >= gridWidth || ! std::isfinite (area.getX()))
            continue;
        g.setColour (juce::Colour (0xff46afff).withAlpha ((juce::uint8) 76));
        g.fillRect (area);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 127));
        g.drawRect (area);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 127));
        g.drawText (noteName (bar.note), area, juce::Justification::centred, false);
    }
}
