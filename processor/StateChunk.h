#pragma once

#include "engine/ArpTypes.h"

#include <juce_core/juce_core.h>
#include <array>
#include <optional>
#include <vector>

// The saved sound as the "KT21" state chunk carries it. The same scrambled bytes are the host's
// plug-in state and the whole content of a ".kt2" preset file.
struct StateChunkData
{
    static constexpr int numCustomWaves = 6;
    static constexpr int customWaveLength = 2048;
    static constexpr int numStoredArpSteps = 32;

    struct StoredArpStep { int octave = 0, semitone = 0, velocity = 127, gate = 100; bool on = true; }; // velocity x127, gate x100
    struct ParameterRecord { juce::String name; float value = 0.0f; };
    struct Unison { int mode = 0, voices = 7; float width = 0.0f, mix = 0.8f; };

    std::array<juce::String, 4> oscillatorSources;
    std::array<std::vector<float>, numCustomWaves> customWaves; // ids 10010..10015, 2048 samples each
    std::array<int, 6> effectOrder { 0, 1, 2, 3, 4, 5 };
    std::array<StoredArpStep, numStoredArpSteps> arpSteps;
    std::vector<ArpMidiNote> midiNotes;
    std::vector<ParameterRecord> parameters;

    // The optional tail: each section is present only when the chunk holds it completely.
    std::optional<juce::String> presetName;
    std::optional<std::array<Unison, 4>> unison;
    std::optional<std::array<int, 9>> pageSelection;  // entries 0..8 by index
    std::optional<std::pair<int, int>> quality;       // romQuality, oscQuality
};

// The largest state chunk (and ".kt2" preset file) that is read. A chunk is some 104 KB: its
// sections have fixed sizes but for short texts and the MIDI player's notes (20 bytes each), so
// 16 MiB holds some 800,000 notes, far beyond any MIDI file. A larger file is damage and is
// refused before it is read.
constexpr juce::int64 maxStateChunkBytes = 16 * 1024 * 1024;

// XOR with the chunk's twelve key bytes; applying it twice gives the input back.
juce::MemoryBlock scrambleState (juce::MemoryBlock block);

// The unscrambled chunk bytes.
juce::MemoryBlock writeStateChunk (const StateChunkData& data);

// Reads an unscrambled chunk. Trusts nothing: every read is bounded by the bytes present. Returns
// nothing when the magic is not "KT21" (any case), when the chunk ends before the last of its
// `numParameters` parameter records, or when a text in it is longer than maxStateChunkBytes; the
// tail sections are taken only when complete.
std::optional<StateChunkData> readStateChunk (const juce::MemoryBlock& chunk, int numParameters);
