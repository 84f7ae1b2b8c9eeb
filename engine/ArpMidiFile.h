#pragma once

#include "engine/ArpTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// The MIDI player's note list holds at most this many note-ons and note-offs (100,000 notes): the
// note view shows at most 96 quarter notes, so a longer list is no musician's. A MIDI file above
// maxArpMidiFileBytes (100,000 notes take about 600 KB) is refused before the framework reads it:
// its reader keeps each event on the heap, and on the message thread 1 MB of events takes a
// quarter of a second.
constexpr std::size_t maxArpMidiNoteEvents = 200000;
constexpr std::size_t maxArpMidiFileBytes = 1024 * 1024;

// Hands over each event of a track that juce::MidiFile::readFrom (in, false) read, with the note-off
// that readFrom (in, true) adds before each note-on that strikes a sounding note again, in the
// order its list has them; in one pass.
void forEachWithNoteOffs (const juce::MidiMessageSequence& track, const std::function<void (const juce::MidiMessage&)>& use);

// Reads a standard MIDI file as juce::MidiFile::readFrom (in, true) does (the same result, the same
// tracks, and the same note-off added before each note-on that strikes a sounding note again), in
// time linear in the events: the framework inserts each added note-off into the middle of its list.
// The note-offs are not linked to their note-ons (noteOffObject stays empty); nothing of ours asks.
bool readMidiFileWithNoteOffs (juce::InputStream& in, juce::MidiFile& file);

// Reads a standard MIDI file into the MIDI player's note list: the note-ons and note-offs of every
// track, in time order, timed in the file's ticks. Anything that is not a complete, readable file
// with ticks-per-quarter-note timing is refused (no list), so the caller keeps its current one; so
// is a file above maxArpMidiFileBytes or of more than maxArpMidiNoteEvents note events.
std::optional<std::vector<ArpMidiNote>> readArpMidiNotes (const void* data, std::size_t size);
