#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// One entry of the custom wave bank. The six fixed entries (10010..10013 the oscillators, 10014 and
// 10015 the LFOs) keep 2048 samples and an empty name; library waves carry their ".ktw" path as
// name and are read from disk whenever needed.
struct CustomWave
{
    std::vector<float> samples;
    int id = 0;
    juce::String name;

    int numSamples() const noexcept { return (int) samples.size(); }

    // Ids of the fixed entries: the four oscillators' waves first, then the two LFOs'.
    static constexpr int firstFixedId = 10010;
    static constexpr int oscillatorId (int oscillator) noexcept { return firstFixedId + oscillator; }
    static constexpr int lfoId (int lfo) noexcept { return firstFixedId + 4 + lfo; }
};

// Reads a ".ktw" file: scrambled little-endian 32-bit floats, no header; a trailing partial
// sample is ignored. An unreadable file, anything but a regular file, and one larger than 1 MiB
// (128 cycles of 2048 samples; the size is checked before reading) give an empty wave.
juce::Array<double> readCustomWaveFile (const juce::File& file);
juce::Array<double> readCustomWave (juce::InputStream& in);

// The ".ktw" byte scramble; file byte n is XOR-ed with key byte (n mod 8). Its own inverse.
void scrambleCustomWaveBytes (void* data, size_t numBytes, size_t firstByteOffset = 0) noexcept;
