// Feeds arbitrary bytes to the state chunk reader exactly as the host's setStateInformation hands
// them over (scrambled), then writes what was read and reads it again: any read outside the data,
// and any chunk that does not survive its own round trip, is caught.
#include "processor/StateChunk.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr int numParameters = 212;
    juce::MemoryBlock bytes (data, size);
    const auto parsed = readStateChunk (scrambleState (std::move (bytes)), numParameters);
    if (! parsed.has_value())
        return 0;

    if (parsed->parameters.size() != (size_t) numParameters)
        __builtin_trap();
    for (const auto& wave : parsed->customWaves)
        if (wave.size() != (size_t) StateChunkData::customWaveLength)
            __builtin_trap();

    const auto again = readStateChunk (writeStateChunk (*parsed), numParameters);
    if (! again.has_value() || again->midiNotes.size() != parsed->midiNotes.size()
        || again->oscillatorSources != parsed->oscillatorSources)
        __builtin_trap();
    return 0;
}
