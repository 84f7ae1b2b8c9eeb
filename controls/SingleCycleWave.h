#pragma once

#include <juce_core/juce_core.h>

// One cycle of a wave: 2048 samples in -1..1 (a wave read from a file may hold another count).
// Exchanged between the wave editor, its drawing surface, the editor and the processor's wave slots.
using SingleCycleWave = juce::Array<double>;

namespace WavePresetFile
{
    // The most values a ".oew" wave preset contributes: one cycle. Anything past it is not read.
    constexpr int maxValues = 2048;

    // Reads a ".oew" wave preset (headerless little-endian doubles, one per sample) into `wave`:
    // value i, narrowed to single precision, replaces sample i; a trailing value of fewer than 8
    // bytes reads as 0, and so does any value that is not finite once narrowed. Samples past the
    // file's values keep theirs; a wave shorter than the file's values is lengthened (never past
    // maxValues). Returns the number of values taken.
    int read (juce::InputStream& in, SingleCycleWave& wave);

    // The bytes of a ".oew" file holding `wave`.
    juce::MemoryBlock bytesOf (const SingleCycleWave& wave);
}
