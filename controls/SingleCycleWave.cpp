#include "controls/SingleCycleWave.h"

#include <cmath>
#include <cstring>
#include <limits>

int WavePresetFile::read (juce::InputStream& in, SingleCycleWave& wave)
{
    int count = 0;

    while (count < maxValues && ! in.isExhausted())
    {
        char bytes[8] {};
        const int got = in.read (bytes, (int) sizeof (bytes));
        if (got <= 0)
            break;

        const auto bits = (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes);
        double raw;
        std::memcpy (&raw, &bits, sizeof (raw));
        // Beyond single precision's range the narrowing has no value at all (it would be infinite).
        const bool representable = std::abs (raw) <= (double) std::numeric_limits<float>::max();
        // A short last value reads as 0.
        const double sample = representable && got == (int) sizeof (bytes) ? (double) (float) raw : 0.0;

        if (count < wave.size())
            wave.set (count, sample);
        else
            wave.add (sample);

        ++count;
    }

    return count;
}

juce::MemoryBlock WavePresetFile::bytesOf (const SingleCycleWave& wave)
{
    juce::MemoryOutputStream out;
    out.preallocate ((size_t) wave.size() * 8);
    for (auto sample : wave)
        out.writeDouble (sample); // the stream writes little-endian
    return out.getMemoryBlock();
}
