// Feeds the state chunk reader chunks built from arbitrary bytes (as setStateInformation hands them
// over once it has unscrambled them), then writes what was read and reads it again: any read
// outside the data, any wave sample that is not finite, and any chunk that does not survive its
// own round trip, is caught.
//
// An input is a chunk without its custom waves: the magic and the four source names (up to the
// fifth zero byte), then everything that follows the waves. The harness puts the 98,304 bytes of
// waves back in between, from a fixed pattern that holds every kind of double the reader must
// tame (NaN, infinities, denormals, huge values). So the mutations land on the parts whose layout
// varies, and an input is a few kilobytes, not a whole chunk. An input with fewer than five zero
// bytes ends before the waves and is taken as it is. tests/fuzz/make_state_seeds.py writes seeds.
#include "processor/StateChunk.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{
    constexpr int numParameters = 212;
    constexpr size_t waveBytes = (size_t) StateChunkData::numCustomWaves * StateChunkData::customWaveLength * 8;

    const juce::MemoryBlock& wavePattern()
    {
        static const juce::MemoryBlock pattern = []
        {
            const double values[] { 0.0, -0.0, 0.5, -1.0, 1.0e300, -1.0e-310, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::denorm_min(), 3.0e38, 4.0e38 };
            juce::MemoryOutputStream out (waveBytes);
            for (size_t i = 0; i < waveBytes / 8; ++i)
                out.writeDouble (values[i % std::size (values)]);
            return out.getMemoryBlock();
        }();
        return pattern;
    }

    // Where the waves go: after the fifth zero byte, or nowhere.
    size_t waveOffset (const uint8_t* data, size_t size)
    {
        int zeros = 0;
        for (size_t i = 0; i < size; ++i)
            if (data[i] == 0 && ++zeros == 5)
                return i + 1;
        return 0;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto offset = waveOffset (data, size);
    juce::MemoryBlock chunk (size + (offset > 0 ? waveBytes : 0));
    chunk.copyFrom (data, 0, offset > 0 ? offset : size);
    if (offset > 0)
    {
        chunk.copyFrom (wavePattern().getData(), (int) offset, waveBytes);
        chunk.copyFrom (data + offset, (int) (offset + waveBytes), size - offset);
    }

    const auto parsed = readStateChunk (chunk, numParameters);
    if (! parsed.has_value())
        return 0;

    if (parsed->parameters.size() != (size_t) numParameters)
        __builtin_trap();
    for (const auto& wave : parsed->customWaves)
    {
        if (wave.size() != (size_t) StateChunkData::customWaveLength)
            __builtin_trap();
        for (auto sample : wave)
            if (! std::isfinite (sample))
                __builtin_trap();
    }

    const auto again = readStateChunk (writeStateChunk (*parsed), numParameters);
    if (! again.has_value() || again->midiNotes.size() != parsed->midiNotes.size()
        || again->oscillatorSources != parsed->oscillatorSources || again->customWaves != parsed->customWaves)
        __builtin_trap();
    return 0;
}
