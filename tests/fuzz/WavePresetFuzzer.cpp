// Feeds arbitrary bytes to the ".oew" wave preset reader, over a cycle of its own: at most one
// cycle is taken, every sample ends up finite, and samples past the file's values keep theirs.
#include "controls/SingleCycleWave.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    SingleCycleWave wave;
    const int start = size > 0 ? (int) (data[0] % 4) * 700 : 0; // 0, 700, 1400 or 2100 samples to begin with
    for (int i = 0; i < start; ++i)
        wave.add (0.5);

    const int taken = WavePresetFile::read (in, wave);
    const int expectedTaken = (int) std::min<size_t> ((size + 7) / 8, (size_t) WavePresetFile::maxValues);

    if (taken != expectedTaken || wave.size() != std::max (start, taken))
        __builtin_trap();
    for (int i = 0; i < wave.size(); ++i)
        if (! std::isfinite (wave[i]) || (i >= taken && wave[i] != 0.5))
            __builtin_trap();
    return 0;
}
