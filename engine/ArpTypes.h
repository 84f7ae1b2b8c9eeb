#pragma once

#include <cstdint>

// One step of the arpeggiator pattern.
struct ArpStep
{
    int32_t note = 0;        // last generated note of the step
    bool playing = false;    // its note has started and not yet ended
    float velocity = 1.0f;   // 0..1
    int32_t octave = 0;      // -2..2
    int32_t semitone = 0;    // -12..12
    bool on = true;
    float gate = 1.0f;       // fraction of the step, 0.25..1
};

// One event of the MIDI-player's note list.
struct ArpMidiNote
{
    int32_t note = 0;
    bool noteOn = false;
    float velocity = 0.0f;   // 0..1
    int32_t time = 0;        // in the source file's ticks
    int32_t timeFormat = 0;  // the source file's ticks per quarter note
};
