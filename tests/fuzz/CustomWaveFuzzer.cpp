// Feeds arbitrary bytes to the ".ktw" reader: the wave must hold one sample per whole 4 bytes.
#include "processor/CustomWave.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto wave = readCustomWave (in);
    if ((size_t) wave.size() != size / 4)
        __builtin_trap();
    return 0;
}
