#pragma once

#include "controls/SingleCycleWave.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>
#include <optional>

namespace WaveImport
{
    // The most channels a file imported here may have.
    constexpr int maxChannels = 64;

    // The most of a file an import reads: the header and the first 2048 samples lie within it.
    constexpr juce::int64 maxInputBytes = 8 * 1024 * 1024;

    // The first 2048 samples of the file's first channel (0 past its end), read with `format`;
    // nothing when the file is no regular file, when the format cannot open it, when it has more
    // than maxChannels channels or no samples, or when its samples are not found within its first
    // maxInputBytes.
    std::optional<SingleCycleWave> readCycle (juce::AudioFormat& format, const juce::File& file);
    // The same from a stream, which it takes over.
    std::optional<SingleCycleWave> readCycle (juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream);

    // The same with the reader that the file's extension names, ignoring case: ".wav", ".flac" or
    // ".aiff". Other extensions read nothing.
    std::optional<SingleCycleWave> readCycleByExtension (const juce::File& file);
}
