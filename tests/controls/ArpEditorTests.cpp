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
    EXPECT_FLOAT_EQ (f.view.verticalBar->position, 1.0f - 36.0f / 115.0f);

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
    const int rowOf60 = (int) (f.view.currentLowNote + f.view.visibleRows) - 60;
    const auto p = image.getPixelAt ((int) (2.5f * f.view.stepWidth), (int) ((rowOf60 + 0.2f) * f.view.rowHeight));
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
