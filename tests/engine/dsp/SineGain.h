#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>

namespace testing_dsp
{
    // Runs a unit sine of an integer frequency through `process` for `settleSeconds`, then
    // measures the output amplitude over exactly one second (whole cycles) by correlation.
    template <typename Process>
    double sineGain (Process&& process, double frequencyHz, double sampleRate, double settleSeconds = 0.5)
    {
        const int settle = (int) (settleSeconds * sampleRate);
        const int n = (int) sampleRate;
        const double w = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;
        for (int i = 0; i < settle; ++i)
            process (std::sin (w * i));
        double s = 0.0, c = 0.0;
        for (int i = settle; i < settle + n; ++i)
        {
            const double y = process (std::sin (w * i));
            s += y * std::sin (w * i);
            c += y * std::cos (w * i);
        }
        return 2.0 / n * std::sqrt (s * s + c * c);
    }

    inline double toDb (double gain) { return 20.0 * std::log10 (gain); }
}
