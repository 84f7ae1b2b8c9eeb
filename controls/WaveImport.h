#pragma once

#include "controls/SingleCycleWave.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <optional>

namespace WaveImport
{
    // The first 2048 samples of the file's first channel (0 past its end), read with `format`;
    // nothing when the format cannot open the file.
    std::optional<SingleCycleWave> readCycle (juce::AudioFormat& format, const juce::File& file);

    // The same with the reader that the file's extension names, ignoring case: ".wav", ".flac" or
    // ".aiff". Other extensions read nothing.
    std::optional<SingleCycleWave> readCycleByExtension (const juce::File& file);
}
