#pragma once

#include <cstdint>

// One event of the MIDI note view's list: the same values as the arpeggiator's ArpMidiNote.
struct NoteEvent
{
    int32_t note = 0;
    bool noteOn = false;
    float velocity = 0.0f;   // 0..1
    int32_t time = 0;        // in ticks of the source file
    int32_t timeFormat = 0;  // the source file's ticks per quarter note
};
