#pragma once

// Small library files written by the tests: ".ktw" custom waves and a ".ks2" sample instrument.
#include "processor/CustomWave.h"
#include "tests/engine/Sf2TestWriter.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace LibraryFiles
{
    // A ".ktw" file of one cycle: scrambled little-endian floats.
    inline void writeWave (const juce::File& file, const std::vector<float>& samples)
    {
        juce::MemoryBlock bytes (samples.data(), samples.size() * sizeof (float));
        scrambleCustomWaveBytes (bytes.getData(), bytes.getSize());
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // One cycle of `length` samples: the sum of sines at the given harmonic numbers and gains.
    inline std::vector<float> cycle (int length, std::initializer_list<std::pair<int, float>> partials)
    {
        std::vector<float> out ((size_t) length, 0.0f);
        for (int i = 0; i < length; ++i)
            for (auto& [harmonic, gain] : partials)
                out[(size_t) i] += gain * (float) std::sin (2.0 * juce::MathConstants<double>::pi * harmonic * i / length);
        return out;
    }

    inline std::vector<float> sineCycle (int length, float gain) { return cycle (length, { { 1, gain } }); }

    // A looping 440 Hz sine at key 69: 100 frames a cycle at 44 kHz.
    inline std::vector<uint8_t> sineInstrument()
    {
        sf2test::Sample sine;
        sine.name = "sine";
        sine.rate = 44000;
        sine.key = 69;
        for (int i = 0; i < 4400; ++i)
            sine.data.push_back ((int16_t) std::lround (20000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * i / 100.0)));
        sine.loopStart = 0;
        sine.loopEnd = 4400;
        sf2test::Bank bank;
        bank.samples = { sine };
        bank.generators = { { 54, 1 } };
        return sf2test::write (bank);
    }

    inline void writeInstrument (const juce::File& file, const std::vector<uint8_t>& bytes)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }
}
