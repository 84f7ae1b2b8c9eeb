#pragma once

#include "controls/NoteEvent.h"
#include "engine/ArpMidiFile.h"
#include "engine/ArpTypes.h"

#include <juce_core/juce_core.h>
#include <array>
#include <cstddef>
#include <vector>

// The arpeggiator's files as the editor reads and writes them: ".kpa" presets (little-endian int16
// values: the four settings, 64 steps of five values, then note events of five values to the end of
// the file) and standard MIDI files taken into the MIDI player's note list.
namespace ArpFiles
{
    struct Step
    {
        int octave = 0, semitone = 0;
        int velocity = 127;   // 0..127, read as velocity / 127
        int gate = 100;       // 0..100, read as the gate divisor 4 - gate x 3 / 100
        bool on = true;
    };

    struct Preset
    {
        int sync = 14, length = 8, octave = 1, mode = 1;
        std::array<Step, 64> steps {};
        std::vector<NoteEvent> notes;
    };

    constexpr std::size_t headerBytes = 8, stepBytes = 10, noteBytes = 10;
    constexpr std::size_t notesOffset = headerBytes + 64 * stepBytes; // 648

    // Reads a preset; values the file is too short for read as 0, a last note event cut short is
    // still taken. Every value is brought into its range, so a damaged file cannot push a setting or
    // a step outside what the controls and the arpeggiator handle.
    Preset parsePreset (const void* data, std::size_t size);
    juce::MemoryBlock encodePreset (const Preset&);

    // The largest preset file taken: its note events within the player's limit.
    constexpr std::size_t maxPresetBytes = notesOffset + maxArpMidiNoteEvents * noteBytes;

    // A MIDI import: the notes, or none because the file was over the limits.
    struct MidiNotes
    {
        std::vector<NoteEvent> notes;
        bool overLimit = false; // above maxArpMidiFileBytes or maxArpMidiNoteEvents note events
    };

    // The note-ons and note-offs of a standard MIDI file, track by track in file order, timed in the
    // file's ticks (a note-on of velocity 0 is a note-off, and a note struck again while it sounds
    // is ended there, as the framework pairs them). No notes when the file cannot be read or is not
    // timed in ticks per quarter note, nor when it is over the player's limits.
    MidiNotes readMidiNotes (const void* data, std::size_t size);

    std::vector<ArpMidiNote> toArpMidiNotes (const std::vector<NoteEvent>&);
    std::vector<NoteEvent> fromArpMidiNotes (const std::vector<ArpMidiNote>&);

    // What a step's velocity (0..1) and gate fraction (0.25..1) are stored as: the whole numbers the
    // reader turns back into the same step, so that saving a loaded preset writes the same file.
    int storedVelocity (double velocity);
    int storedGate (float gate);
    // A stored gate as the pattern editor's gate divisor (4 for 0, 1 for 100).
    float divisorFromStoredGate (int stored);
}
