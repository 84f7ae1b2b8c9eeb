#include "engine/ArpMidiFile.h"
#include "tests/editor/MidiBytes.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <random>

namespace
{
    juce::MemoryBlock writeFile (short timeFormat, std::initializer_list<std::initializer_list<juce::MidiMessage>> tracks)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (timeFormat);
        for (const auto& messages : tracks)
        {
            juce::MidiMessageSequence sequence;
            for (const auto& m : messages)
                sequence.addEvent (m);
            file.addTrack (sequence);
        }
        juce::MemoryOutputStream out;
        EXPECT_TRUE (file.writeTo (out, 1));
        return out.getMemoryBlock();
    }

    juce::MidiMessage at (juce::MidiMessage m, double ticks) { m.setTimeStamp (ticks); return m; }
}

TEST (ArpMidiFile, ReadsNotesOfEveryTrackInTimeOrder)
{
    const auto bytes = writeFile (480, {
        { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0), at (juce::MidiMessage::noteOff (1, 60), 480),
          at (juce::MidiMessage::controllerEvent (1, 7, 100), 500) },
        { at (juce::MidiMessage::noteOn (2, 48, (juce::uint8) 64), 240), at (juce::MidiMessage::noteOff (2, 48), 960) } });

    const auto notes = readArpMidiNotes (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (notes.has_value());
    ASSERT_EQ (notes->size(), 4u);

    const struct { int note; bool on; int time; float velocity; } expected[] = {
        { 60, true, 0, 1.0f }, { 48, true, 240, 64.0f / 127.0f }, { 60, false, 480, 0.0f }, { 48, false, 960, 0.0f },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& n = (*notes)[i];
        EXPECT_EQ (n.note, expected[i].note) << i;
        EXPECT_EQ (n.noteOn, expected[i].on) << i;
        EXPECT_EQ (n.time, expected[i].time) << i;
        EXPECT_FLOAT_EQ (n.velocity, expected[i].velocity) << i;
        EXPECT_EQ (n.timeFormat, 480) << i;
    }
}

TEST (ArpMidiFile, RefusesDamagedAndForeignFiles)
{
    const auto good = writeFile (96, { { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0),
                                         at (juce::MidiMessage::noteOff (1, 60), 96) } });
    ASSERT_TRUE (readArpMidiNotes (good.getData(), good.getSize()).has_value());

    EXPECT_FALSE (readArpMidiNotes (nullptr, 0).has_value());
    EXPECT_FALSE (readArpMidiNotes (good.getData(), 0).has_value());

    // Every truncation either refuses or gives a well-formed list; cutting into the header refuses.
    for (size_t size = 1; size < good.getSize(); ++size)
    {
        const auto notes = readArpMidiNotes (good.getData(), size);
        if (size < 22)
            EXPECT_FALSE (notes.has_value()) << size;
        if (notes.has_value())
            for (const auto& n : *notes)
                EXPECT_TRUE (n.note >= 0 && n.note < 128 && n.timeFormat == 96 && n.time >= 0) << size;
    }

    const char text[] = "RIFF this is no MIDI file at all";
    EXPECT_FALSE (readArpMidiNotes (text, sizeof (text)).has_value());

    // SMPTE timing (25 frames of 40 ticks) has no quarter note to place on a step.
    auto smpte = good;
    static_cast<juce::uint8*> (smpte.getData())[12] = 0xE7;
    static_cast<juce::uint8*> (smpte.getData())[13] = 0x28;
    EXPECT_FALSE (readArpMidiNotes (smpte.getData(), smpte.getSize()).has_value());

    // A velocity byte of 128 is damage.
    const juce::uint8 badVelocity[] { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                      'M', 'T', 'r', 'k', 0, 0, 0, 8, 0, 0x90, 0x3c, 0x80, 0, 0xff, 0x2f, 0 };
    EXPECT_FALSE (readArpMidiNotes (badVelocity, sizeof (badVelocity)).has_value());
}

TEST (ArpMidiFile, ManyTracksAreMergedOnceInTrackOrder)
{
    // One note per track, two tracks starting on each tick and each note ending on the next: on a
    // tick, the notes that end come first (their tracks come first), then the two that start. Each
    // track has controller moves too, which the list leaves out but a merge must sort.
    constexpr int numTracks = 20000, numControllers = 2;
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    for (int t = 0; t < numTracks; ++t)
    {
        juce::MidiMessageSequence track;
        track.addEvent (at (juce::MidiMessage::noteOn (1, t % 128, (juce::uint8) 100), t / 2));
        track.addEvent (at (juce::MidiMessage::noteOff (1, t % 128), t / 2 + 1));
        for (int c = 0; c < numControllers; ++c)
            track.addEvent (at (juce::MidiMessage::controllerEvent (1, 1, c), t / 2 + c % 2));
        file.addTrack (track);
    }
    juce::MemoryOutputStream out;
    ASSERT_TRUE (file.writeTo (out, 1));

    // A hang detector only: merging track by track sorts the list again for each, minutes here;
    // merged once, about a second even under a sanitizer.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto notes = readArpMidiNotes (out.getData(), out.getDataSize());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 20000.0);

    ASSERT_TRUE (notes.has_value());
    ASSERT_EQ (notes->size(), (size_t) (2 * numTracks));
    size_t i = 0;
    const auto expectNext = [&] (bool on, int track, int tick)
    {
        const auto& n = (*notes)[i++];
        EXPECT_TRUE (n.noteOn == on && n.note == track % 128 && n.time == tick) << "event " << i - 1 << ", track " << track;
    };
    for (int tick = 0; tick <= numTracks / 2; ++tick)
    {
        for (int t = std::max (0, 2 * tick - 2); t < 2 * tick; ++t)
            expectNext (false, t, tick);
        for (int t = 2 * tick; t < std::min (2 * tick + 2, numTracks); ++t)
            expectNext (true, t, tick);
    }
    EXPECT_EQ (i, notes->size());
}

namespace
{
    // Whether two read files hold the same tracks: every event's bytes and time, in order.
    ::testing::AssertionResult sameTracks (const juce::MidiFile& a, const juce::MidiFile& b)
    {
        if (a.getTimeFormat() != b.getTimeFormat() || a.getNumTracks() != b.getNumTracks())
            return ::testing::AssertionFailure() << "header or track count";
        for (int t = 0; t < a.getNumTracks(); ++t)
        {
            const auto &x = *a.getTrack (t), &y = *b.getTrack (t);
            if (x.getNumEvents() != y.getNumEvents())
                return ::testing::AssertionFailure() << "track " << t << ": " << x.getNumEvents() << " events, not " << y.getNumEvents();
            for (int i = 0; i < x.getNumEvents(); ++i)
            {
                const auto &m = x.getEventPointer (i)->message, &n = y.getEventPointer (i)->message;
                if (m.getTimeStamp() != n.getTimeStamp() || m.getRawDataSize() != n.getRawDataSize()
                    || std::memcmp (m.getRawData(), n.getRawData(), (size_t) m.getRawDataSize()) != 0)
                    return ::testing::AssertionFailure() << "track " << t << " event " << i << ": " << m.getDescription()
                                                         << " at " << m.getTimeStamp() << ", not " << n.getDescription()
                                                         << " at " << n.getTimeStamp();
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The file read by the framework's own pairing and by ours: the same result and the same tracks.
    ::testing::AssertionResult pairsAsTheFramework (const std::vector<uint8_t>& bytes)
    {
        juce::MemoryInputStream in1 (bytes.data(), bytes.size(), false), in2 (bytes.data(), bytes.size(), false);
        juce::MidiFile framework, ours;
        const auto frameworkRead = framework.readFrom (in1, true);
        if (readMidiFileWithNoteOffs (in2, ours) != frameworkRead)
            return ::testing::AssertionFailure() << "another result";
        return sameTracks (ours, framework);
    }

    MidiBytes::Event ev (uint32_t delta, std::vector<uint8_t> bytes) { return { delta, std::move (bytes) }; }
}

TEST (ArpMidiFile, ReStruckNotesGetTheFrameworksNoteOffs)
{
    using MidiBytes::file;
    using MidiBytes::track;
    // Re-struck keys, other channels, note-ons of velocity 0, a controller of the key's number,
    // note-offs and note-ons at one time, damaged note bytes (their note-off is of the low seven
    // bits), running status, several tracks, a track cut short and bytes after the last track.
    const std::vector<std::vector<uint8_t>> cases {
        file (0, 96, { track ({ ev (0, { 0x90, 60, 100 }), ev (10, { 0x90, 60, 90 }), ev (10, { 0x90, 60, 80 }), ev (10, { 0x80, 60, 0 }) }) }),
        file (0, 96, { track ({ ev (0, { 0x90, 60, 100 }), ev (5, { 0x91, 60, 100 }), ev (5, { 0xb0, 60, 1 }), ev (5, { 0x90, 60, 0 }),
                                ev (0, { 0x90, 60, 100 }), ev (5, { 60, 100 }), ev (0, { 0x91, 60, 1 }) }) }),
        file (0, 96, { track ({ ev (0, { 0x90, 60, 100 }), ev (0, { 0x90, 60, 100 }), ev (0, { 0x80, 60, 0 }), ev (0, { 0x90, 60, 1 }) }) }),
        file (0, 96, { track ({ ev (0, { 0x90, 60, 9 }), ev (1, { 0x90, 188, 9 }), ev (1, { 0x90, 60, 9 }), ev (1, { 0x90, 188, 9 }),
                                ev (1, { 0x90, 60, 9 }), ev (1, { 0x90, 60, 9 }) }) }),
        file (0, 96, { track ({ ev (0, { 0x90, 188, 9 }), ev (1, { 0x90, 60, 9 }), ev (1, { 0x90, 188, 9 }), ev (1, { 0x90, 60, 9 }) }) }),
        file (1, 480, { track ({ ev (0, { 0x90, 60, 100 }), ev (480, { 0x90, 60, 100 }) }),
                        track ({ ev (0, { 0x9f, 127, 100 }), ev (0, { 0x9f, 127, 100 }), ev (7, { 0x8f, 127, 100 }) }, false) }),
        [] { auto f = file (0, 96, { track ({ ev (0, { 0x90, 60, 100 }), ev (3, { 0x90, 60, 100 }) }) }); f.push_back (0); return f; }(),
        [] { auto f = file (0, 96, { track ({ ev (0, { 0x90, 60, 100 }), ev (3, { 0x90, 60, 100 }), ev (3, { 0x90, 60, 100 }) }) });
             f.resize (f.size() - 5); return f; }(),
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE (pairsAsTheFramework (cases[i])) << "case " << i;

    // Random tracks of few keys on two channels, damaged note bytes among them.
    std::mt19937 random (36);
    const uint8_t notes[] { 60, 61, 188, 189 }, types[] { 0x80, 0x90, 0x90, 0x90, 0xa0, 0xb0 };
    for (int round = 0; round < 300; ++round)
    {
        std::vector<std::vector<uint8_t>> tracks (1 + random() % 3);
        for (auto& t : tracks)
        {
            std::vector<MidiBytes::Event> events;
            for (int e = (int) (random() % 60); --e >= 0;)
                events.push_back (ev (random() % 3, { (uint8_t) (types[random() % 6] | (random() % 2)), notes[random() % 4],
                                                      (uint8_t) (random() % 3 == 0 ? 0 : 64) }));
            t = track (events);
        }
        ASSERT_TRUE (pairsAsTheFramework (file (1, 96, tracks))) << "round " << round;
    }
}

TEST (ArpMidiFile, AMillionReStruckNotesAreReadAtOnce)
{
    // One key struck 1,000,000 times and never released, in running status (3 MB): each strike but
    // the first gets a note-off. Inserting each note-off into the list takes minutes.
    constexpr int strikes = 1000000;
    const auto bytes = MidiBytes::strikes (strikes, false);

    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    juce::MidiFile file;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (readMidiFileWithNoteOffs (in, file));
    // A hang detector only: far above the second this takes on a loaded machine or under a
    // sanitizer, far below the framework's pairing (minutes).
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 40000.0);

    const auto& track = *file.getTrack (0);
    ASSERT_EQ (track.getNumEvents(), 2 * strikes); // the end of the track too
    for (int i = 1; i < 2 * strikes - 1; i += 2)
    {
        const auto &off = track.getEventPointer (i)->message, &on = track.getEventPointer (i + 1)->message;
        if (! off.isNoteOff() || ! on.isNoteOn() || off.getTimeStamp() != on.getTimeStamp() || on.getTimeStamp() != (i + 1) / 2)
            FAIL() << "event " << i << ": " << off.getDescription() << " at " << off.getTimeStamp();
    }
}

TEST (ArpMidiFile, TheNoteListsLimitsAreKept)
{
    // n notes of on and off, or n strikes of one key never released (each but the first gets a
    // note-off): 200,000 note events are taken, one more is refused.
    const struct { int notes; bool released; bool taken; } cases[] {
        { 100000, true, true }, { 100001, true, false }, { 100000, false, true }, { 100001, false, false },
    };
    for (const auto& c : cases)
    {
        const auto bytes = MidiBytes::strikes (c.notes, c.released);
        const auto notes = readArpMidiNotes (bytes.data(), bytes.size());
        ASSERT_EQ (notes.has_value(), c.taken) << c.notes << " " << c.released;
        if (notes.has_value())
            EXPECT_EQ (notes->size(), c.released ? 2 * (size_t) c.notes : 2 * (size_t) c.notes - 1);
    }

    // Over 1 MB is refused before it is read.
    auto large = MidiBytes::strikes (10, true);
    large.resize (maxArpMidiFileBytes + 1);
    EXPECT_FALSE (readArpMidiNotes (large.data(), large.size()).has_value());
}
