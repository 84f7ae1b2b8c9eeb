#pragma once

// The processor driven as a host drives it, with events at their own samples, and what the tests
// read from the left channel it renders.
#include "processor/KestraneV2AudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TimedRender
{
    constexpr double rate = 48000.0;

    struct Timed { long time; juce::MidiMessage message; };

    // The left channel of `samples` samples in host blocks of `hostBlock`; each event goes into
    // the block that holds its time (in samples since the start), at its own sample there.
    inline std::vector<float> render (KestraneV2AudioProcessor& p, long samples, const std::vector<Timed>& events = {},
                                      int hostBlock = 512)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, hostBlock);
        for (long done = 0; done < samples; done += hostBlock)
        {
            const auto n = (int) std::min<long> (hostBlock, samples - done);
            buffer.setSize (2, n, false, false, true);
            juce::MidiBuffer midi;
            for (const auto& e : events)
                if (e.time >= done && e.time < done + n)
                    midi.addEvent (e.message, (int) (e.time - done));
            p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }

    // The pitch between two samples, from the rising zero crossings.
    inline double frequency (const std::vector<float>& x, long from, long to)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (auto i = from + 1; i < to; ++i)
            if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
            {
                last = (double) (i - 1) + x[(size_t) i - 1] / (double) (x[(size_t) i - 1] - x[(size_t) i]);
                if (crossings++ == 0)
                    first = last;
            }
        return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
    }

    inline float peak (const std::vector<float>& x, long from, long to)
    {
        float m = 0.0f;
        for (auto i = std::max (0L, from); i < to && i < (long) x.size(); ++i)
            m = std::max (m, std::abs (x[(size_t) i]));
        return m;
    }

    inline double hz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
}
