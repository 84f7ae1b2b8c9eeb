#pragma once

// A note played through a processor as a host delivers it, and what the tests read from the audio.
#include "processor/KestraneV2AudioProcessor.h"

#include <cmath>

namespace NoteAudio
{
    constexpr double hostRate = 48000.0;

    // `seconds` of note `note` through processBlock in blocks of 512, the note-on at the start.
    inline juce::AudioBuffer<float> playNote (KestraneV2AudioProcessor& p, int note, double seconds = 1.0)
    {
        constexpr int block = 512;
        p.prepareToPlay (hostRate, block);
        juce::AudioBuffer<float> result (2, (int) (seconds * hostRate));
        result.clear();

        for (int start = 0; start + block <= result.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> audio (2, block);
            audio.clear();
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            p.processBlock (audio, midi);
            for (int ch = 0; ch < 2; ++ch)
                result.copyFrom (ch, start, audio, ch, 0, block);
        }
        return result;
    }

    // The left channel's pitch between two times, from its rising zero crossings.
    inline double frequency (const juce::AudioBuffer<float>& audio, double fromS, double toS)
    {
        const float* x = audio.getReadPointer (0);
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = (int) (fromS * hostRate) + 1; i < (int) (toS * hostRate); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const double at = (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
                if (first < 0.0) first = at;
                last = at;
                ++crossings;
            }
        return crossings > 1 ? (crossings - 1) * hostRate / (last - first) : 0.0;
    }

    inline double rms (const juce::AudioBuffer<float>& audio, double fromS, double toS)
    {
        const auto from = (int) (fromS * hostRate);
        return audio.getRMSLevel (0, from, (int) (toS * hostRate) - from);
    }

    // The left channel's amplitude at one frequency between two times (a Hann-windowed Goertzel).
    inline double amplitudeAt (const juce::AudioBuffer<float>& audio, double hz, double fromS, double toS)
    {
        const auto from = (int) (fromS * hostRate), count = (int) (toS * hostRate) - from;
        const float* x = audio.getReadPointer (0) + from;
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / hostRate;
        double re = 0.0, im = 0.0, windowSum = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (count - 1));
            re += window * x[i] * std::cos (w * i);
            im -= window * x[i] * std::sin (w * i);
            windowSum += window;
        }
        return 2.0 * std::sqrt (re * re + im * im) / windowSum;
    }
}
