#include "processor/CustomWave.h"
#include "engine/RegularFile.h"

#include <array>

namespace
{
    // The ".ktw" scramble key, fixed for every wave file ever written.
    constexpr std::array<uint8_t, 8> waveKey { 0x3c, 0xa7, 0x52, 0xe1, 0x0f, 0x96, 0x7b, 0xd4 };

    // A single-cycle wave holds 2048 samples (8 KB); a file may hold another count, but one of
    // more than 128 such cycles is no wave of ours and is refused before it is read.
    constexpr juce::int64 maxWaveFileBytes = 128 * 2048 * 4;
}

void scrambleCustomWaveBytes (void* data, size_t numBytes, size_t firstByteOffset) noexcept
{
    auto* bytes = static_cast<uint8_t*> (data);

    for (size_t i = 0; i < numBytes; ++i)
        bytes[i] ^= waveKey[(firstByteOffset + i) % waveKey.size()];
}

juce::Array<double> readCustomWaveFile (const juce::File& file)
{
    const auto in = openRegularFile (file);
    return in != nullptr ? readCustomWave (*in) : juce::Array<double>();
}

juce::Array<double> readCustomWave (juce::InputStream& in)
{
    juce::Array<double> wave;
    const auto length = in.getTotalLength();
    if (length <= 0 || length > maxWaveFileBytes)
        return wave;

    const auto numSamples = (int) (length / 4);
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
