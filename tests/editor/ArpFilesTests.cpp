// The arpeggiator's preset format and the MIDI import, on bytes built by the tests.
#include "editor/ArpFiles.h"
#include "tests/editor/MidiBytes.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // Keeps only the notes of the import's result; the other fields, such as overLimit, are
    // dropped, so tests that check the limit call readMidiNotes directly.
    std::vector<NoteEvent> importBytes (const std::vector<uint8_t>& bytes)
    {
        return ArpFiles::readMidiNotes (bytes.data(), bytes.size()).notes;
    }

    // int16 values in file order, little-endian.
    std::vector<uint8_t> shorts (std::initializer_list<int> values)
    {
        // Each value becomes two bytes, low byte first, so 480 (0x1e0) gives 0xe0 then 0x01 and a
        // 10-byte record takes five values.
        std::vector<uint8_t> out;
        for (auto v : values)
        {
            out.push_back ((uint8_t) (v & 0xff));
            out.push_back ((uint8_t) ((v >> 8) & 0xff));
        }
        return out;
    }
}

// 658 is 648 bytes of settings and steps, then one 10-byte note record. Offset 652 is the record's
// third field, its velocity, and offset 12 is the third field of step 0, which starts at byte 8.
TEST (ArpPresetFile, OneNoteEventMakes658BytesAndFullVelocityRoundTrips)
{
    ArpFiles::Preset p;
    p.notes.push_back ({ 60, true, 1.0f, 480, 96 });
    const auto bytes = ArpFiles::encodePreset (p);
    ASSERT_EQ (bytes.getSize(), 658u);

    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    EXPECT_EQ (b[652], 127); // the note's velocity
    EXPECT_EQ (b[12], 127);  // step 0's velocity

    const auto back = ArpFiles::parsePreset (bytes.getData(), bytes.getSize());
    ASSERT_EQ (back.notes.size(), 1u);
    EXPECT_EQ (back.notes[0].velocity, 1.0f);
    EXPECT_EQ (back.notes[0].note, 60);
    EXPECT_TRUE (back.notes[0].noteOn);
    EXPECT_EQ (back.notes[0].time, 480);
    EXPECT_EQ (back.notes[0].timeFormat, 96);
    EXPECT_EQ (back.steps[0].velocity, 127);
}

TEST (ArpPresetFile, StoredGatesMapToTheEditorsDivisor)
{
    // The cases fit divisor = 4 - stored * 3 / 100: stored 25 gives 4 - 0.75 = 3.25.
    EXPECT_EQ (ArpFiles::divisorFromStoredGate (25), 3.25f);
    EXPECT_EQ (ArpFiles::divisorFromStoredGate (100), 1.0f);
    EXPECT_EQ (ArpFiles::divisorFromStoredGate (0), 4.0f);
    // The inverse direction fits stored = (gate - 0.25) * 100 / 0.75: 0.4375 gives 0.1875 * 100 /
    // 0.75 = 25, and 0.25 gives 0.
    EXPECT_EQ (ArpFiles::storedGate (0.4375f), 25);
    EXPECT_EQ (ArpFiles::storedGate (1.0f), 100);
    EXPECT_EQ (ArpFiles::storedGate (0.25f), 0);
}

TEST (ArpPresetFile, EveryStoredValueIsWrittenBackAsItWasRead)
{
    // A stored gate read as the editor's divisor and handed on as its gate fraction, as the pattern
    // editor computes it, is stored as the same number; likewise every velocity.
    for (int stored = 0; stored <= 100; ++stored)
    {
        const auto divisor = ArpFiles::divisorFromStoredGate (stored);
        // This maps the divisor back to a gate fraction in 0.25..1: stored 25 gives divisor 3.25
        // and gate 0.25 + 0.75 * 0.75 / 3 = 0.4375, which must store as 25 again with no drift
        // from float rounding.
        const auto gate = 0.25f - (divisor - 4.0f) * 0.75f / 3.0f;
        EXPECT_EQ (ArpFiles::storedGate (gate), stored);
    }
    for (int v = 0; v <= 127; ++v)
        EXPECT_EQ (ArpFiles::storedVelocity ((double) ((float) v / 127.0f)), v);

    // Out of range and not a number stay within the file's range.
    EXPECT_EQ (ArpFiles::storedVelocity (2.0), 127);
    // A NaN velocity stores 0 rather than an undefined cast, and 2.0 is clamped to 127.
    EXPECT_EQ (ArpFiles::storedVelocity (std::nan ("")), 0);
    // A gate below the 0.25 floor stores 0, and one above 1 stores 100.
    EXPECT_EQ (ArpFiles::storedGate (0.0f), 0);
    EXPECT_EQ (ArpFiles::storedGate (3.0f), 100);
}

TEST (ArpPresetFile, DamagedFilesReadWithinRange)
{
    // One damaged file and the preset it must read as: four settings, step 0, the note count, and
    // note 0 when there is one.
    struct Case { const char* what; std::vector<uint8_t> bytes; int sync, length, octave, mode; ArpFiles::Step step0; size_t notes; NoteEvent note0; };
    auto settings = [] (std::initializer_list<int> v) { return shorts (v); };
    // Appends step 0's five values right after the 8 bytes of settings, so the step occupies bytes
    // 8..17.
    auto withStep = [] (std::vector<uint8_t> head, std::initializer_list<int> step) { auto s = shorts (step); head.insert (head.end(), s.begin(), s.end()); return head; };

    auto full = settings ({ 14, 16, 2, 6 });
    // Pads with zeros to byte 648, where note records begin, so that a record appended next is
    // read as a note.
    full.resize (648, 0);
    auto oneNote = full;
    // The fields read as on, note, velocity, time format, time: the case expects 480 as timeFormat
    // and 960 as time, note 200 clamped to 127, and velocity 300 read as 1.0.
    auto ev = shorts ({ 1, 200, 300, 480, 960 });
    oneNote.insert (oneNote.end(), ev.begin(), ev.end());
    auto cutNote = full;
    auto cut = shorts ({ 1, 64, 100 });
    cutNote.insert (cutNote.end(), cut.begin(), cut.end());
    // Only one byte of the fourth field is present; the case expects the note still read, with
    // time and timeFormat 0.
    cutNote.push_back (0x60); // half a time format

    // Across these cases the settings are clamped: sync 0..32, length 4..32, octave 1..4, mode
    // 0..7. Step fields are clamped too: octave -2..2, semitone -12..12, velocity 0..127, gate
    // 0..100, and any nonzero 'on' reads true. Fields the file lacks keep the empty file's values.
    const Case cases[] {
        { "empty file", {}, 0, 4, 1, 0, { 0, 0, 0, 0, false }, 0, {} },
        { "five bytes: the octave cut in half reads 0", { 20, 0, 12, 0, 3 }, 20, 12, 1, 0, { 0, 0, 0, 0, false }, 0, {} },
        { "settings out of range", settings ({ 99, 64, -3, 9 }), 32, 32, 1, 7, { 0, 0, 0, 0, false }, 0, {} },
        { "negative settings", settings ({ -1, 2, 9, -5 }), 0, 4, 4, 0, { 0, 0, 0, 0, false }, 0, {} },
        { "step out of range", withStep (settings ({ 14, 8, 1, 1 }), { 7, -40, 500, 300, 5 }), 14, 8, 1, 1, { 2, -12, 127, 100, true }, 0, {} },
        { "step below range", withStep (settings ({ 14, 8, 1, 1 }), { -9, 40, -3, -7, 0 }), 14, 8, 1, 1, { -2, 12, 0, 0, false }, 0, {} },
        { "a gate as files from elsewhere store it", withStep (settings ({ 14, 8, 1, 1 }), { 0, 0, 64, 43, 1 }), 14, 8, 1, 1, { 0, 0, 64, 43, true }, 0, {} },
        { "note out of range", oneNote, 14, 16, 2, 6, { 0, 0, 0, 0, false }, 1, { 127, true, 1.0f, 960, 480 } },
        { "note cut short", cutNote, 14, 16, 2, 6, { 0, 0, 0, 0, false }, 1, { 64, true, 100.0f / 127.0f, 0, 0 } },
    };

    for (auto& c : cases)
    {
        // Names the case in any failure message, since the loop checks all nine cases with the
        // same expectations.
        SCOPED_TRACE (c.what);
        const auto p = ArpFiles::parsePreset (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (p.sync, c.sync);
        EXPECT_EQ (p.length, c.length);
        EXPECT_EQ (p.octave, c.octave);
        EXPECT_EQ (p.mode, c.mode);
        EXPECT_EQ (p.steps[0].octave, c.step0.octave);
        EXPECT_EQ (p.steps[0].semitone, c.step0.semitone);
        EXPECT_EQ (p.steps[0].velocity, c.step0.velocity);
        EXPECT_EQ (p.steps[0].gate, c.step0.gate);
        EXPECT_EQ (p.steps[0].on, c.step0.on);
        // An assertion here, because notes[0] is read below only when a note is expected.
        ASSERT_EQ (p.notes.size(), c.notes);
        if (c.notes > 0)
        {
            EXPECT_EQ (p.notes[0].note, c.note0.note);
            EXPECT_EQ (p.notes[0].noteOn, c.note0.noteOn);
            EXPECT_FLOAT_EQ (p.notes[0].velocity, c.note0.velocity);
            EXPECT_EQ (p.notes[0].time, c.note0.time);
            EXPECT_EQ (p.notes[0].timeFormat, c.note0.timeFormat);
        }
    }
}

TEST (ArpPresetFile, EveryStoredVelocityReadsBackAsTheSameValue)
{
    // Saving a loaded preset again must not lose a step of velocity each time.
    for (int v = 0; v <= 127; ++v)
    {
        ArpFiles::Preset p;
        p.steps[0].velocity = v;
        p.notes.push_back ({ 60, true, (float) v / 127.0f, 0, 96 });
        const auto bytes = ArpFiles::encodePreset (p);
        const auto back = ArpFiles::parsePreset (bytes.getData(), bytes.getSize());
        EXPECT_EQ (back.steps[0].velocity, v);
        // The cast truncates, so a velocity read back even slightly under v/127 would show as v -
        // 1; this checks the note velocity survives exactly.
        EXPECT_EQ ((int) (back.notes[0].velocity * 127.0f), v) << v;
    }
}

//==================================================================================================
TEST (ArpMidiImport, KeepsOnlyNotesTrackByTrack)
{
    using MidiBytes::Event;
    // Track 1: note 64 on, a sustain pedal (controller 64) down and up inside it, a program change,
    // a note-on of velocity 0 as its end (in running status). Track 2: note 60 at tick 0.
    const auto bytes = MidiBytes::file (1, 480, {
        MidiBytes::track ({ { 0, { 0x90, 64, 100 } }, { 120, { 0xb0, 64, 127 } }, { 120, { 0xb0, 64, 0 } },
                            { 0, { 0xc0, 5 } }, { 240, { 0x90, 64, 0 } } }),
        MidiBytes::track ({ { 0, { 0x91, 60, 80 } }, { 960, { 0x81, 60, 33 } } }),
    });

    // Four events, two per track: both controller changes and the program change are dropped.
    const auto notes = importBytes (bytes);
    ASSERT_EQ (notes.size(), 4u);

    // The note 64 stays whole: nothing between its start and its end.
    EXPECT_TRUE (notes[0].noteOn);
    EXPECT_EQ (notes[0].note, 64);
    EXPECT_EQ (notes[0].time, 0);
    EXPECT_FLOAT_EQ (notes[0].velocity, 100.0f / 127.0f);
    EXPECT_FALSE (notes[1].noteOn);
    EXPECT_EQ (notes[1].note, 64);
    // The deltas add up: 0 + 120 + 120 + 0 + 240 = 480 ticks. The note-on with velocity 0, reached
    // through running status, ends the note.
    EXPECT_EQ (notes[1].time, 480);
    EXPECT_EQ (notes[1].velocity, 0.0f);

    // The second track follows the first, not merged by time.
    EXPECT_TRUE (notes[2].noteOn);
    EXPECT_EQ (notes[2].note, 60);
    EXPECT_EQ (notes[2].time, 0);
    EXPECT_FALSE (notes[3].noteOn);
    // The release velocity of the 0x81 note-off is kept as 33/127, unlike the zero velocity of a
    // note-on used as an end.
    EXPECT_EQ (notes[3].time, 960);
    EXPECT_FLOAT_EQ (notes[3].velocity, 33.0f / 127.0f);

    // Every event carries the file's division, 480 ticks per quarter, as its time format.
    for (auto& n : notes)
        EXPECT_EQ (n.timeFormat, 480);
}

TEST (ArpMidiImport, UnreadableFilesGiveNoNotes)
{
    using MidiBytes::Event;
    const auto aTrack = MidiBytes::track ({ { 0, { 0x90, 60, 100 } }, { 96, { 0x80, 60, 0 } } });
    auto good = MidiBytes::file (0, 96, { aTrack });
    ASSERT_EQ (importBytes (good).size(), 2u);

    auto trailing = good;
    trailing.insert (trailing.end(), { 0, 0, 0 });
    auto cutTrack = good;
    // Drops the last 6 bytes of the only track. The case below expects the whole file refused, not
    // a partial list.
    cutTrack.resize (good.size() - 6);

    struct Case { const char* what; std::vector<uint8_t> bytes; size_t notes; };
    const Case cases[] {
        { "bytes after the last track still give its notes", trailing, 2 },
        { "no header", std::vector<uint8_t> (good.begin() + 14, good.end()), 0 },
        { "garbage", { 'M', 'T', 'h', 'x', 1, 2, 3 }, 0 },
        { "empty", {}, 0 },
        { "timed in frames", MidiBytes::file (0, 0xe728, { aTrack }), 0 },
        { "division 0", MidiBytes::file (0, 0, { aTrack }), 0 },
        { "track cut short", cutTrack, 0 },
    };
    for (auto& c : cases)
        EXPECT_EQ (importBytes (c.bytes).size(), c.notes) << c.what;
}

TEST (ArpMidiImport, ANoteStruckAgainIsEndedWhereItIsStruck)
{
    // Two strikes of note 60 and one release: the first is ended at the second's tick.
    const auto notes = importBytes (MidiBytes::file (0, 96, { MidiBytes::track ({ { 0, { 0x90, 60, 100 } },
                                                                                 { 48, { 0x90, 60, 90 } },
                                                                                 { 48, { 0x80, 60, 0 } } }) }));
    // The second strike at tick 48 gets a note-off inserted before it, so the first note ends at
    // 48; the release at 96 ends the second.
    const struct { bool on; int time; } expected[] { { true, 0 }, { false, 48 }, { true, 48 }, { false, 96 } };
    ASSERT_EQ (notes.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (notes[i].noteOn, expected[i].on) << i;
        EXPECT_EQ (notes[i].time, expected[i].time) << i;
        EXPECT_EQ (notes[i].note, 60) << i;
    }
}

TEST (ArpMidiImport, ListsOverThePlayersLimitsAreRefused)
{
    // n strikes of one key, released or not (each strike but the first then gets a note-off):
    // 200,000 note events are taken, one more is refused; so is a file over 1 MB, even when all
    // but its first bytes lie after its last track.
    auto padded = MidiBytes::strikes (10, true);
    // One byte over the file limit, with everything after the 20 events of the ten strikes lying
    // past the last track.
    padded.resize (maxArpMidiFileBytes + 1);
    auto paddedToTheLimit = padded;
    paddedToTheLimit.resize (maxArpMidiFileBytes);

    const struct { std::vector<uint8_t> bytes; size_t notes; bool overLimit; } cases[] {
        { MidiBytes::strikes (100000, true), 200000, false },
        { MidiBytes::strikes (100001, true), 0, true },
        { MidiBytes::strikes (100000, false), 199999, false },
        { MidiBytes::strikes (100001, false), 0, true },
        { paddedToTheLimit, 20, false },
        { padded, 0, true },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto read = ArpFiles::readMidiNotes (cases[i].bytes.data(), cases[i].bytes.size());
        EXPECT_EQ (read.notes.size(), cases[i].notes) << i;
        EXPECT_EQ (read.overLimit, cases[i].overLimit) << i;
    }
    // A preset holding the most notes an import can give: 648 bytes of settings and steps plus 10
    // bytes for each of 200000 notes.
    EXPECT_EQ (ArpFiles::maxPresetBytes, 648u + 10u * 200000u);
}

TEST (ArpMidiImport, ConversionsCopyEveryFieldInOrder)
{
    const std::vector<NoteEvent> events { { 61, true, 0.5f, 10, 96 }, { 61, false, 0.25f, 20, 96 } };
    // A round trip through the player's note type must keep all five fields of each event, in
    // their order.
    const auto back = ArpFiles::fromArpMidiNotes (ArpFiles::toArpMidiNotes (events));
    ASSERT_EQ (back.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (back[i].note, events[i].note);
        EXPECT_EQ (back[i].noteOn, events[i].noteOn);
        EXPECT_EQ (back[i].velocity, events[i].velocity);
        EXPECT_EQ (back[i].time, events[i].time);
        EXPECT_EQ (back[i].timeFormat, events[i].timeFormat);
    }
}
