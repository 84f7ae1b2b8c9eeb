/*
 * Samples the basic shapes over u from -1 to just below 1, interpolates four samples cubically,
 * and derives each note's harmonic limit from a piecewise count that is evened out once on first
 * use.
 */
#include "engine/BasicWaves.h"

#include <cmath>

namespace
{
template <typename Shape>
juce::Array<double> makeTable (float numSamples, Shape shape)
{
    juce::Array<double> table;
    // The size is truncated and floored at 0, but u still divides by the unrounded numSamples.
    const int n = juce::jmax (0, static_cast<int> (numSamples));
    table.ensureStorageAllocated (n);
    for (int i = 0; i < n; ++i)
    {
        // For example, with 2048 samples, i = 0 gives u = -1, i = 1024 gives 0, and the last gives
        // 1 - 1/1024.
        const float u = static_cast<float> (i) / numSamples * 2.0f - 1.0f;
        table.add (shape (u));
    }
    return table;
}
} // namespace

juce::Array<double> makeSineTable (float numSamples)
{
    // The sine starts at 0, reaches +1 at u = -0.5 and -1 at u = 0.5.
    return makeTable (numSamples, [] (float u) { return -std::sin (static_cast<double> (u * juce::MathConstants<float>::pi)); });
}

juce::Array<double> makeTriangleTable (float numSamples)
{
    // The triangle runs -1 at u = -1, +1 at u = 0, and back toward -1.
    return makeTable (numSamples, [] (float u) { return static_cast<double> (-(std::abs (u * 2.0f) - 1.0f)); });
}

juce::Array<double> makeSawTable (float numSamples)
{
    return makeTable (numSamples, [] (float u) { return static_cast<double> (-u); });
}

juce::Array<double> makeSquareTable (float numSamples)
{
    // The square is +1 through the middle sample (u = 0), then -1.
    return makeTable (numSamples, [] (float u) { return u > 0.0f ? -1.0 : 1.0; });
}

float cubicInterpolate (float t, float y0, float y1, float y2, float y3) noexcept
{
    // The curve runs from y1 at t = 0 to y2 at t = 1, with slopes taken from the neighbours.
    const float m1 = (y2 - y0) / 2.0f;
    const float m2 = (y3 - y1) / 2.0f;
    const float a = 2.0f * (y1 - y2) + m1 + m2;
    const float b = -(y1 - y2) - m1 - a;
    return ((a * t + b) * t + m1) * t + y1;
}

namespace
{
int rawHarmonicCount (int n) noexcept
{
    // For example, note 37 gives 2048 - 60 = 1988, note 69 gives 36, note 96 gives 16, and notes
    // from 108 up give 1.
    if (n <= 36)
        return 2048;
    if (n <= 69)
        return 2048 + (72432 - 2012 * n) / 33;
    if (n <= 96)
        return juce::jmax (16, 36 + (1380 - 20 * n) / 27);
    const int drop = (1440 - 15 * n) / 12;
    return drop < -15 ? 1 : 16 + drop;
}

struct HarmonicLimits
{
    HarmonicLimits()
    {
        // Odd raw counts keep the previous limit, so the limits fall in equal pairs.
        int running = 2;
        for (int n = 0; n < 128; ++n)
        {
            const int raw = rawHarmonicCount (n);
            if (raw % 2 == 0)
                running = raw;
            // For example, note 97's raw count of 15 is odd, so it keeps note 96's limit of 16.
            limits[n] = running;
        }
    }
    int limits[128] {};
};
} // namespace

int harmonicLimit (int note) noexcept
{
    static const HarmonicLimits table;
    return table.limits[juce::jlimit (0, 127, note)];
}

int noteIndexForFrequency (double hz) noexcept
{
    if (! (hz > 0.0))
        return 0;
    const double note = std::round (12.0 * std::log2 (hz / 440.0) + 69.0);
    // The clamp keeps the cast defined for an infinite hz. For example, 440 Hz gives 69 and 880 Hz
    // gives 81.
    return static_cast<int> (juce::jlimit (-1.0e6, 1.0e6, note));
}
