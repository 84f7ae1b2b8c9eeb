#include "controls/WaveImport.h"

#include "engine/RegularFile.h"

#include <cmath>
#include <memory>

namespace
{
    // The framework's WAV and AIFF readers take whole frames through a buffer of 5760 bytes: a
    // frame larger than that is read 0 frames at a time, for ever. Far more channels than any
    // recording has, or samples wider than 64 bits, are damage and are refused from the header.
    // So is a frame of under one byte: the readers divide by the frame's size in whole bytes.
    bool isReadableLayout (const juce::AudioFormatReader& reader)
    {
        return reader.numChannels >= 1 && reader.numChannels <= (unsigned int) WaveImport::maxChannels
            && reader.bitsPerSample >= 1 && reader.bitsPerSample <= 64
            && reader.numChannels * reader.bitsPerSample >= 8;
    }
}

std::optional<SingleCycleWave> WaveImport::readCycle (juce::AudioFormat& format, const juce::File& file)
{
    return readCycle (format, openRegularFile (file));
}

std::optional<SingleCycleWave> WaveImport::readCycle (juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return std::nullopt;

    // The readers see only the file's first maxInputBytes. A FLAC reader looks through everything
    // it is given for a frame (and for the length, when the header leaves it out), so a damaged
    // file of gigabytes would be read to its end.
    const auto sourceBytes = stream->getTotalLength();
    auto* window = new juce::SubregionStream (stream.release(), 0, maxInputBytes, true);
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (window, true));
    if (reader == nullptr || ! isReadableLayout (*reader) || reader->lengthInSamples <= 0)
        return std::nullopt;

    constexpr int length = 2048;
    juce::AudioBuffer<float> buffer (1, length);
    buffer.clear();
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, reader->lengthInSamples);
    reader->read (&buffer, 0, available, 0, true, false);

    // Samples that need more than the window were not found in it: no audio where it should be.
    if (sourceBytes > maxInputBytes && window->getPosition() >= maxInputBytes)
        return std::nullopt;

    SingleCycleWave wave;
    wave.ensureStorageAllocated (length);
    for (int i = 0; i < length; ++i)
    {
        const auto sample = buffer.getSample (0, i);
        wave.add (std::isfinite (sample) ? (double) sample : 0.0); // a damaged float file plays no NaN
    }
    return wave;
}

std::optional<SingleCycleWave> WaveImport::readCycleByExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension();

    if (extension.equalsIgnoreCase (".wav"))
    {
        juce::WavAudioFormat format;
        return readCycle (format, file);
    }
    if (extension.equalsIgnoreCase (".flac"))
    {
        juce::FlacAudioFormat format;
        return readCycle (format, file);
    }
    if (extension.equalsIgnoreCase (".aiff"))
    {
        juce::AiffAudioFormat format;
        return readCycle (format, file);
    }
    return std::nullopt;
}
