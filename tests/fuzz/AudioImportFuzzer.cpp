// Feeds arbitrary bytes to the wave editor's audio import through each of its three readers (WAV,
// AIFF, FLAC): it ends (libFuzzer's -timeout catches a reader that spins), and what it takes is
// one cycle of finite samples.
#include "controls/WaveImport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    for (juce::AudioFormat* format : { (juce::AudioFormat*) &wav, (juce::AudioFormat*) &aiff, (juce::AudioFormat*) &flac })
    {
        const auto wave = WaveImport::readCycle (*format, std::make_unique<juce::MemoryInputStream> (data, size, false));
        if (! wave.has_value())
            continue;

        if (wave->size() != 2048)
            __builtin_trap();
        for (auto sample : *wave)
            if (! std::isfinite (sample))
                __builtin_trap();
    }
    return 0;
}
