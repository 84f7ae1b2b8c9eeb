#include "processor/CustomWave.h"

#include <array>

namespace
{
    // The ".ktw" scramble key, fixed for every wave file ever written.
    constexpr std::array<uint8_t, 8> waveKey { 0x3c, 0xa7, 0x52, 0xe1, 0x0f, 0x96, 0x7b, 0xd4 };
}

void scrambleCustomWaveBytes (void* data, size_t numBytes, size_t firstByteOffset) noexcept
{
    auto* bytes = static_cast<uint8_t*> (data);

    for (size_t i = 0; i < numBytes; ++i)
        bytes[i] ^= waveKey[(firstByteOffset + i) % waveKey.size()];
}

juce::Array<double> readCustomWaveFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() ? readCustomWave (in) : juce::Array<double>();
}

juce::Array<double> readCustomWave (juce::InputStream& in)
{
    juce::Array<double> wave;
    const auto length = in.getTotalLength();
    if (length <= 0)
        return wave;

    // A single-cycle wave is small; a huge file is not one, and must not be pulled into memory.
    constexpr juce::int64 maxBytes = 64 * 1024 * 1024;
    const auto numSamples = (int) (juce::jmin (length, maxBytes) / 4);
    wave.ensureStorageAllocated (numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        uint8_t bytes[4];
        if (in.read (bytes, 4) != 4)
            break;

        scrambleCustomWaveBytes (bytes, 4, (size_t) i * 4);
        float sample = 0.0f;
        const auto bits = juce::ByteOrder::littleEndianInt (bytes);
        std::memcpy (&sample, &bits, sizeof (sample));
        wave.add ((double) sample);
    }

    return wave;
}
