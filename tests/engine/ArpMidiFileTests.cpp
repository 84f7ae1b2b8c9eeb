#include "engine/ArpMidiFile.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>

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
    constexpr int numTracks = 32000, numControllers = 8;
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
