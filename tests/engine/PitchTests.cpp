/*
 * Tests noteToFrequency on equal-tempered MIDI notes, with note 69 at 440 Hz and 12 notes to an
 * octave. Fractional notes fall between the semitones, and notes outside 0..127 are held at the
 * ends of the table.
 */
#include <gtest/gtest.h>
#include "engine/PitchTables.h"

TEST (Pitch, NoteToFrequency)
{
    struct Case { double note, hz; };
    const Case cases[] = {
        { 69.0, 440.0 }, { 81.0, 880.0 }, { 57.0, 220.0 }, { 60.0, 261.6255653 },
        { 69.5, 452.8929841 }, { 0.0, 8.1757990 }, { 127.0, 12543.8539514 },
        { -5.0, 8.1757990 }, { 200.0, 12543.8539514 }, // clamped to the table's ends
    };
    for (const auto& c : cases)
        EXPECT_NEAR (noteToFrequency (c.note), c.hz, c.hz * 1e-5) << "note " << c.note;

    EXPECT_NEAR (noteToRatioTable (69.0f), 1.0f, 1e-5f);
}

TEST (Pitch, FrequencyRisesMonotonicallyAcrossTheRange)
{
    double previous = 0.0;
    // Checking in quarter-note steps means any flat or reversed stretch between semitones fails
    // the strict comparison.
    for (double note = 0.0; note <= 127.0; note += 0.25)
    {
        const double hz = noteToFrequency (note);
        ASSERT_GT (hz, previous) << note;
        previous = hz;
    }
}
