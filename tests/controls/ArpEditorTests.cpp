// The MIDI note view: scrolling and zoom, where notes are drawn, drops, and the drag-out file.
#include "controls/ArpEditor.h"
#include "tests/controls/GuiHarness.h"
#include "tests/editor/MidiBytes.h"

#include <gtest/gtest.h>

namespace
{
    struct NoteViewFixture
    {
        NoteViewFixture() { view.setBounds (6, 31, 764, 214); view.timerCallback(); }
        ArpEditor view;
    };

    juce::MemoryBlock fileBytes (const juce::String& path)
    {
        juce::MemoryBlock data;
        juce::File (path).loadFileAsData (data);
        return data;
    }

    // The drag-out file of a list as an independent writer makes it: format 0, one track, channel 1,
    // running status, delta times, end of track.
    std::vector<uint8_t> expectedFile (int division, const std::vector<MidiBytes::Event>& events)
    {
        return MidiBytes::file (0, division, { MidiBytes::track (events) });
    }
}

TEST (ArpEditor, LowestNoteScrollsTheRowsAndTheBar)
{
    NoteViewFixture f;
    EXPECT_FLOAT_EQ (f.view.verticalBar->position, 1.0f - 60.0f / 115.0f);
    EXPECT_FLOAT_EQ (f.view.horizontalBar->zoom, 12.0f / 28.0f);

    f.view.setNotes ({ { 50, true, 1.0f, 0, 96 }, { 36, false, 0.0f, 96, 96 }, { 70, true, 1.0f, 0, 96 } });
    EXPECT_EQ (f.view.lowNote, 36.0f);
    EXPECT_EQ (f.view.highNote, 48.0f);
    // The bar spans the lowest rows 33 (three below the list) to 62 (note 70 and three more at the top).
    EXPECT_FLOAT_EQ (f.view.verticalBar->position, 1.0f - 3.0f / 29.0f);

    f.view.setNotes ({});
    EXPECT_EQ (f.view.lowNote, 127.0f);
}

TEST (ArpEditor, NoteNames)
{
    const std::pair<int, const char*> table[] { { 60, "C 5" }, { 61, "C# 5" }, { 0, "C 0" }, { 127, "G 10" }, { 70, "A# 5" } };
    for (auto [n, name] : table)
        EXPECT_EQ (ArpEditor::noteName (n), name);
    EXPECT_FALSE (ArpEditor::noteName (-1).containsAnyOf ("ABCDEFG"));
}

TEST (ArpEditor, DragOutFileHoldsTheListInTimeOrder)
{
    // Three events at time 0 keep their order; 96 listed after 480 is written first; velocities
    // 1.0 and 0.5 give 127 and 64; a note-off keeps its velocity; the division is the last event's.
    const std::vector<NoteEvent> list {
        { 60, true, 1.0f, 0, 480 }, { 64, true, 0.5f, 0, 480 }, { 67, false, 0.25f, 0, 480 },
        { 60, false, 0.0f, 480, 480 }, { 72, true, 1.0f, 96, 96 },
    };

    NoteViewFixture f;
    f.view.setNotes (list);
    ASSERT_TRUE (f.view.dragFilePath.isNotEmpty());
    EXPECT_EQ (f.view.dragFilePath, f.view.midiFilePath);
    EXPECT_TRUE (juce::File (f.view.dragFilePath).getFileName().startsWith ("temp_"));
    EXPECT_TRUE (juce::File (f.view.dragFilePath).getFileName().endsWith ("_mid_orv_.mid"));

    const auto written = fileBytes (f.view.dragFilePath);
    const auto expected = expectedFile (96, {
        { 0, { 0x90, 60, 127 } }, { 0, { 64, 64 } }, { 0, { 0x80, 67, 32 } },
        { 96, { 0x90, 72, 127 } }, { 384, { 0x80, 60, 0 } },
    });
    ASSERT_EQ (written.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (written.getData(), expected.data(), expected.size()), 0);

    const auto parsed = MidiBytes::parse (written.getData(), written.getSize());
    ASSERT_TRUE (parsed.ok);
    EXPECT_EQ (parsed.format, 0);
    EXPECT_EQ (parsed.numTracks, 1);
    EXPECT_EQ (parsed.division, 96);
    EXPECT_TRUE (parsed.endsWithEndOfTrack);
}

TEST (ArpEditor, TemporaryFilesDoNotPileUp)
{
    juce::String first, second;
    {
        NoteViewFixture f;
        f.view.setNotes ({ { 60, true, 1.0f, 0, 96 } });
        first = f.view.dragFilePath;
        ASSERT_TRUE (juce::File (first).existsAsFile());

        // An empty list keeps the file offered.
        f.view.setNotes ({});
        EXPECT_EQ (f.view.dragFilePath, first);
        EXPECT_TRUE (juce::File (first).existsAsFile());

        f.view.setNotes ({ { 62, true, 1.0f, 0, 96 } });
        second = f.view.dragFilePath;
        EXPECT_NE (second, first);
        EXPECT_FALSE (juce::File (first).exists());
        EXPECT_TRUE (juce::File (second).existsAsFile());

        // A press offers the last written file again.
        f.view.dragFilePath = {};
        Gui::Mouse mouse (f.view);
        mouse.press ({ 100.0f, 100.0f });
        mouse.release ({ 100.0f, 100.0f });
        EXPECT_EQ (f.view.dragFilePath, second);
    }
    EXPECT_FALSE (juce::File (second).exists());

    // A fresh view offers nothing.
    NoteViewFixture f;
    EXPECT_TRUE (f.view.dragFilePath.isEmpty());
}

TEST (ArpEditor, NotesStartAtTheirStepAndFollowTheScroll)
{
    NoteViewFixture f;
    ASSERT_EQ (f.view.visibleSteps, 16.0f);
    f.view.setNotes ({ { 60, true, 1.0f, 960, 480 }, { 60, false, 0.0f, 1440, 480 }, { 62, true, 1.0f, 0, 480 },
                       { 64, true, 1.0f, 0, 0 }, { 64, false, 0.0f, 480, 0 } });

    const auto& bars = f.view.getBars();
    ASSERT_EQ (bars.size(), 3u);
    auto area = f.view.barArea (bars[0], 0.0f);
    EXPECT_FLOAT_EQ (area.getX(), 2.0f * f.view.stepWidth);
    EXPECT_FLOAT_EQ (area.getWidth(), f.view.stepWidth);

    f.view.scrollSteps = 2;
    EXPECT_FLOAT_EQ (f.view.barArea (bars[0], 0.0f).getX(), 0.0f);

    // No later note-off: end 0, a negative width, no bar. Time format 0: nothing placed.
    EXPECT_EQ (bars[1].end, 0);
    EXPECT_TRUE (f.view.barArea (bars[1], 0.0f).isEmpty());
    EXPECT_TRUE (f.view.barArea (bars[2], 0.0f).isEmpty());
    EXPECT_TRUE (std::isfinite (f.view.barArea (bars[2], 0.0f).getX()));

    // The view paints the list (a bar in the accent colour where note 60 lies).
    f.view.scrollSteps = 0;
    f.view.setNotes ({ { 60, true, 1.0f, 960, 480 }, { 60, false, 0.0f, 1440, 480 } });
    for (int i = 0; i < 20; ++i)
    {
        auto image = Gui::snapshot (f.view); // each paint eases the rows towards the target
        juce::ignoreUnused (image);
    }
    const auto image = Gui::snapshot (f.view);
    const auto p = image.getPixelAt ((int) (2.5f * f.view.stepWidth), (int) (f.view.rowTop (60) + 0.2f * f.view.rowHeight));
    EXPECT_GT (p.getBlue(), p.getRed()) << p.toDisplayString (true);
}

TEST (ArpEditor, WheelAndStripDragsScroll)
{
    NoteViewFixture f;
    f.view.scrollSteps = 3;
    Gui::Mouse mouse (f.view);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;

    f.view.mouseWheelMove (mouse.event ({ 50.0f, 50.0f }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)), wheel);
    EXPECT_EQ (f.view.scrollSteps, 2);
    EXPECT_EQ (f.view.lowNote, 60.0f);

    f.view.mouseWheelMove (mouse.event ({ 50.0f, 50.0f }, juce::ModifierKeys()), wheel);
    EXPECT_EQ (f.view.lowNote, 61.0f);
    EXPECT_EQ (f.view.highNote, 73.0f);
    EXPECT_EQ (f.view.scrollSteps, 2);

    // The bars follow and report back the same place.
    f.view.changeListenerCallback (f.view.horizontalBar.get());
    EXPECT_EQ (f.view.scrollSteps, 2);
    f.view.changeListenerCallback (f.view.verticalBar.get());
    EXPECT_NEAR (f.view.lowNote, 61.0f, 1.0e-3f);

    // Zooming the horizontal bar shows more steps.
    f.view.horizontalBar->zoom = 1.0f;
    f.view.changeListenerCallback (f.view.horizontalBar.get());
    EXPECT_EQ (f.view.visibleSteps, 32.0f);
}

TEST (ArpEditor, OnlyOneLowerCaseMidFileIsTakenFromADrop)
{
    NoteViewFixture f;
    f.view.setComponentID ("noteView");
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } listener;
    f.view.addActionListener (&listener);

    EXPECT_TRUE (f.view.isInterestedInFileDrag ({ "/tmp/a.mid" }));
    EXPECT_FALSE (f.view.isInterestedInFileDrag ({ "/tmp/a.MID" }));
    EXPECT_FALSE (f.view.isInterestedInFileDrag ({ "/tmp/a.midi" }));

    f.view.filesDropped ({ "/tmp/a.MID" }, 0, 0);
    f.view.filesDropped ({ "/tmp/a.mid", "/tmp/b.mid" }, 0, 0);
    f.view.filesDropped ({ "/tmp/song.mid" }, 0, 0);
    Gui::pumpFor (0);
    ASSERT_EQ (listener.messages.size(), 1);
    const auto parsed = juce::JSON::parse (listener.messages[0]);
    ASSERT_TRUE (parsed.isArray());
    EXPECT_EQ (parsed[0].toString(), "idC:noteView");
    EXPECT_EQ (parsed[1].toString(), "Type:ArpMidiLoad");
    EXPECT_EQ (parsed[2].toString(), "filename:/tmp/song.mid");
    f.view.removeActionListener (&listener);
}

TEST (ZoomBar, EndsZoomAndTheBodyScrolls)
{
    ZoomBar bar;
    bar.setBounds (0, 0, 400, 15);
    bar.zoom = 0.0f; // a 40-pixel thumb at 0

    Gui::Mouse mouse (bar);
    mouse.press ({ 20.0f, 7.0f }); // body
    mouse.drag ({ 200.0f, 7.0f });
    EXPECT_FLOAT_EQ (bar.position, 180.0f / 360.0f);
    mouse.drag ({ 2000.0f, 7.0f });
    EXPECT_EQ (bar.position, 1.0f);
    mouse.release ({ 2000.0f, 7.0f });

    bar.position = 0.0f;
    mouse.press ({ 35.0f, 7.0f }); // end handle
    mouse.drag ({ 65.0f, 7.0f });
    EXPECT_FLOAT_EQ (bar.zoom, 0.5f);
    EXPECT_EQ (bar.position, 0.0f);
    mouse.release ({ 65.0f, 7.0f });
    EXPECT_FALSE (bar.draggingEnd);
}

namespace
{
    // Paints until the rows have eased onto the lowest note (a paint eases them half-way).
    juce::Image settledPicture (ArpEditor& view)
    {
        for (int i = 0; i < 100 && view.currentLowNote != view.lowNote; ++i)
            Gui::snapshot (view);
        return Gui::snapshot (view);
    }

    bool isNoteBar (juce::Colour c) { return c.getBlue() > c.getRed() + 40; }
}

TEST (ArpEditor, TheLowestNoteOfAListShowsInTheBottomRow)
{
    // C 4 to E 6, a quarter note each from step 0 on.
    std::vector<NoteEvent> list;
    const int notes[] { 48, 52, 55, 60, 64, 67, 72, 76 };
    for (int k = 0; k < 8; ++k)
    {
        list.push_back ({ notes[k], true, 1.0f, 96 * k, 96 });
        list.push_back ({ notes[k], false, 0.0f, 96 * (k + 1), 96 });
    }

    NoteViewFixture f;
    f.view.setNotes (list);
    const auto image = settledPicture (f.view);
    const auto rh = f.view.rowHeight, sw = f.view.stepWidth;
    const auto gridHeight = rh * f.view.visibleRows;

    // Rows from the bottom: C 4 (step 0), E 4 (step 1), G 4 (step 2) and C 5, twelve rows up, not.
    struct Row { int note, step; bool shown; };
    const Row rows[] { { 48, 0, true }, { 52, 1, true }, { 55, 2, true }, { 60, 3, false } };
    for (auto r : rows)
    {
        const auto y = gridHeight - ((float) (r.note - 48) + 0.5f) * rh;
        const auto inRow = y > 0.0f && isNoteBar (image.getPixelAt ((int) (((float) r.step + 0.5f) * sw), (int) y));
        EXPECT_EQ (inRow, r.shown) << r.note;
    }
}

TEST (ArpEditor, EachWheelNotchMoves)
{
    // (deltaY per event, events, ctrl held, rows or steps moved): a Linux notch is 50 / 256.
    struct Case { float deltaY; int events; bool ctrl; int moved; };
    constexpr float notch = 50.0f / 256.0f;
    const Case cases[] {
        { notch, 1, false, 1 }, { notch, 10, false, 10 }, { -notch, 3, false, -3 }, { 0.2f, 1, false, 1 },
        { 0.05f, 4, false, 1 }, { 0.2f, 1, true, -1 }, { notch, 3, true, -3 },
    };

    for (auto& c : cases)
    {
        NoteViewFixture f;
        f.view.scrollSteps = 10;
        Gui::Mouse mouse (f.view);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        const auto mods = c.ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
        for (int i = 0; i < c.events; ++i)
            f.view.mouseWheelMove (mouse.event ({ 50.0f, 50.0f }, mods), wheel);

        const auto moved = c.ctrl ? f.view.scrollSteps - 10 : (int) f.view.lowNote - 60;
        EXPECT_EQ (moved, c.moved) << c.deltaY << " x " << c.events << (c.ctrl ? " with ctrl" : "");
        EXPECT_EQ (f.view.highNote, f.view.lowNote + f.view.visibleRows);
        EXPECT_FLOAT_EQ (f.view.verticalBar->position, 1.0f - f.view.lowNote / 115.0f);
    }

    // A notch back after one forward returns to where the view was.
    NoteViewFixture f;
    Gui::Mouse mouse (f.view);
    juce::MouseWheelDetails wheel {};
    for (auto d : { 0.1f, -notch })
    {
        wheel.deltaY = d;
        f.view.mouseWheelMove (mouse.event ({ 50.0f, 50.0f }, juce::ModifierKeys()), wheel);
    }
    EXPECT_EQ (f.view.lowNote, 59.0f);
}

namespace
{
    // A quarter note at each end of a span of notes (an empty list for a lowest note below 0).
    std::vector<NoteEvent> spanList (int lowest, int highest)
    {
        if (lowest < 0)
            return {};
        return { { lowest, true, 1.0f, 0, 96 }, { lowest, false, 0.0f, 96, 96 },
                 { highest, true, 1.0f, 96, 96 }, { highest, false, 0.0f, 192, 96 } };
    }

    // Presses the vertical bar's thumb inside its body and drags it by dy pixels.
    void dragVerticalThumb (ArpEditor& view, int dy)
    {
        auto& bar = *view.verticalBar;
        const auto y = (bar.barLength() - bar.thumbLength()) * bar.position + 20.0f;
        Gui::Mouse mouse (bar);
        mouse.press ({ 7.0f, y });
        mouse.drag ({ 7.0f, y + (float) dy });
        mouse.release ({ 7.0f, y + (float) dy });
        Gui::pumpFor (0);
    }
}

TEST (ArpEditor, TheVerticalBarMovesALoadedListRowByRow)
{
    // (list span, pixels dragged, rows the lowest row moves): upwards raises the rows. The bar spans
    // the list and three rows either side; with no list it spans every note.
    struct Case { int lowest, highest, dy, rows; };
    const Case cases[] {
        { 48, 76, -1, 0 }, { 48, 76, -6, 1 }, { 48, 76, -12, 2 }, { 48, 76, 12, -2 },
        { 48, 76, -300, 20 }, { 48, 76, 300, -3 },
        { 36, 70, -12, 2 }, { 60, 60, -12, 0 }, { 60, 60, 300, -3 }, { 21, 108, -12, 7 },
        { -1, -1, -12, 10 },
    };

    for (auto& c : cases)
    {
        NoteViewFixture f;
        if (c.lowest >= 0)
            f.view.setNotes (spanList (c.lowest, c.highest));
        const auto before = f.view.lowNote;
        dragVerticalThumb (f.view, c.dy);
        EXPECT_EQ (f.view.lowNote - before, (float) c.rows) << c.lowest << ".." << c.highest << " by " << c.dy << " px";
        EXPECT_EQ (f.view.highNote, f.view.lowNote + f.view.visibleRows);
    }
}

TEST (ArpEditor, TheWheelAndTheVerticalBarAgreeOnEveryRow)
{
    // (list span, visible rows, lowest and highest row the view's bottom reaches)
    struct Case { int lowest, highest; float rows; int bottom, top; };
    const Case cases[] {
        { 48, 76, 12.0f, 45, 68 }, { 60, 60, 12.0f, 57, 60 }, { 0, 127, 12.0f, 0, 116 },
        { 48, 76, 4.0f, 45, 76 }, { 48, 76, 32.0f, 45, 48 }, { -1, -1, 12.0f, 0, 115 },
    };
    constexpr float notch = 50.0f / 256.0f;

    for (auto& c : cases)
    {
        NoteViewFixture f;
        f.view.verticalBar->zoom = (c.rows - 4.0f) / 28.0f;
        f.view.changeListenerCallback (f.view.verticalBar.get());
        f.view.setNotes (spanList (c.lowest, c.highest));
        Gui::Mouse mouse (f.view);
        juce::MouseWheelDetails wheel {};
        const auto turn = [&] (float deltaY, int notches)
        {
            wheel.deltaY = deltaY;
            for (int i = 0; i < notches; ++i)
                f.view.mouseWheelMove (mouse.event ({ 50.0f, 50.0f }, juce::ModifierKeys()), wheel);
        };

        // Down past the bottom, then up a row at a time past the top: at each row the bar's place
        // reads back as that row, and the bar's ends are the wheel's ends.
        turn (-notch, 200);
        EXPECT_EQ (f.view.lowNote, (float) c.bottom) << c.lowest << ".." << c.highest;
        EXPECT_EQ (f.view.verticalBar->position, 1.0f);
        for (int row = c.bottom; row <= c.top; ++row)
        {
            const auto position = f.view.verticalBar->position;
            f.view.changeListenerCallback (f.view.verticalBar.get());
            ASSERT_EQ (f.view.lowNote, (float) row) << c.lowest << ".." << c.highest;
            turn (notch, 1);
            if (row < c.top)
                EXPECT_LT (f.view.verticalBar->position, position);
        }
        turn (notch, 200);
        EXPECT_EQ (f.view.lowNote, (float) c.top) << c.lowest << ".." << c.highest;
        EXPECT_EQ (f.view.verticalBar->position, 0.0f);
    }
}

TEST (ArpEditor, ARestingViewAsksForNoRepaint)
{
    NoteViewFixture f;
    f.view.setNotes ({ { 60, true, 1.0f, 0, 96 }, { 60, false, 0.0f, 96, 96 } });
    settledPicture (f.view);
    f.view.timerCallback();

    auto& log = Gui::logRepaints (f.view);

    for (int tick = 0; tick < 5; ++tick)
        f.view.timerCallback();
    EXPECT_TRUE (log.areas.empty());

    // The owner's timer moves the play step: the view follows.
    f.view.playStep = 3;
    f.view.timerCallback();
    EXPECT_FALSE (log.areas.empty());
}

TEST (ArpEditor, NoteOffsArePairedAsBefore)
{
    // Each note-on ends at the first note-off of its note in list order that is later than it.
    struct Case { const char* what; std::vector<NoteEvent> events; std::vector<std::pair<int, int>> bars; };
    auto on = [] (int note, int t) { return NoteEvent { note, true, 1.0f, t, 96 }; };
    auto off = [] (int note, int t) { return NoteEvent { note, false, 0.0f, t, 96 }; };
    const Case cases[] {
        { "one note", { on (60, 0), off (60, 96) }, { { 0, 96 } } },
        { "overlapping notes of one pitch end together", { on (60, 0), on (60, 48), off (60, 96), off (60, 144) }, { { 0, 96 }, { 48, 96 } } },
        { "the note-off listed before its note-on", { off (60, 200), on (60, 100) }, { { 100, 200 } } },
        { "list order, not the nearest time", { off (60, 50), off (60, 300), off (60, 150), on (60, 100) }, { { 100, 300 } } },
        { "a note-on without a note-off", { on (62, 0), off (60, 50) }, { { 0, 0 } } },
        { "a note-off without a note-on", { off (64, 10) }, {} },
        { "a note-off at the note-on's time", { on (60, 96), off (60, 96) }, { { 96, 0 } } },
        { "another pitch", { on (60, 0), off (61, 50), off (60, 70) }, { { 0, 70 } } },
    };
    for (auto& c : cases)
    {
        NoteViewFixture f;
        f.view.setNotes (c.events);
        const auto& bars = f.view.getBars();
        ASSERT_EQ (bars.size(), c.bars.size()) << c.what;
        for (size_t i = 0; i < bars.size(); ++i)
        {
            EXPECT_EQ (bars[i].start, c.bars[i].first) << c.what;
            EXPECT_EQ (bars[i].end, c.bars[i].second) << c.what;
        }
    }
}

TEST (ArpEditor, ALargeListIsTakenAtOnce)
{
    // 1,200,000 events of one pitch in two "tracks" that each start at tick 0: every note-on has many
    // note-offs of its pitch, and the second half goes back in time. Paired note by note against
    // every note-off this takes minutes; in one pass, seconds.
    constexpr int notesPerTrack = 300000;
    std::vector<NoteEvent> list;
    for (int track = 0; track < 2; ++track)
        for (int i = 0; i < notesPerTrack; ++i)
        {
            list.push_back ({ 60, true, 1.0f, 10 * i, 96 });
            list.push_back ({ 60, false, 0.0f, 10 * i + 5, 96 });
        }

    NoteViewFixture f;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    f.view.setNotes (list);
    // A hang detector only: far above the seconds this takes on a loaded machine or under a
    // sanitizer, far below what pairing each note-on against every note-off takes.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 150000.0);

    const auto& bars = f.view.getBars();
    ASSERT_EQ (bars.size(), (size_t) (2 * notesPerTrack));
    for (size_t i = 0; i < bars.size(); i += 997)
        EXPECT_EQ (bars[i].end, bars[i].start + 5) << i;
    EXPECT_GT (juce::File (f.view.dragFilePath).getSize(), 4 * 2 * notesPerTrack);
}
