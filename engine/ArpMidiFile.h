#pragma once

#include "engine/ArpTypes.h"

#include <cstddef>
#include <optional>
#include <vector>

// Reads a standard MIDI file into the MIDI player's note list: the note-ons and note-offs of every
// track, in time order, timed in the file's ticks. Anything that is not a complete, readable file
// with ticks-per-quarter-note timing is refused (no list), so the caller keeps its current one.
std::optional<std::vector<ArpMidiNote>> readArpMidiNotes (const void* data, std::size_t size);
