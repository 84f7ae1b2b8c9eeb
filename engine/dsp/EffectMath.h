#pragma once

#include "engine/Simd.h"

#include <juce_core/juce_core.h>
#include <cmath>
#include <cstdint>
#include <cstring>

// Small helpers shared by the effect units.
namespace EffectMath
{
    // Every designed filter frequency stays below this fraction of its sample rate: at and above
    // half the rate the bilinear tangent turns negative and the sections run away.
    constexpr double maxDesignFraction = 0.45;

    inline double designFrequency (double hz, double sampleRate) noexcept
    {
        return juce::jlimit (1.0, maxDesignFraction * sampleRate, hz);
    }

    // The framework's normalisable range 20..18000 Hz with skew 0.5 and 0.1, mapped from p.
    inline double skewedCutoff (double p) noexcept  { return 20.0 + 17980.0 * p * p; }
    inline double steepCutoff (double p) noexcept   { return 20.0 + 17980.0 * std::pow (p, 10.0); }

    // The low-pass and high-pass cutoffs of a tone stage, and how many octaves two settings' stages
    // lie apart (both filters' moves added). A setting that jumps further than farOctaves
    // crossfades to its new stage instead of moving the filters through everything between.
    struct ToneCutoffs { double low, high; };
    constexpr double farOctaves = 1.0;

    inline double octavesApart (ToneCutoffs a, ToneCutoffs b) noexcept
    {
        return std::abs (std::log2 (a.low / b.low)) + std::abs (std::log2 (a.high / b.high));
    }

    // The delay's tone and the reverb's damping: x of -1..1 raises the high-pass above 0 and
    // closes the low-pass above 0 (c(1 - clamp(x, 0, 1)) and c(1 - clamp(x + 1, 0, 1))).
    inline ToneCutoffs dampingCutoffs (double x) noexcept
    {
        return { skewedCutoff (1.0 - juce::jlimit (0.0, 1.0, x)), skewedCutoff (1.0 - juce::jlimit (0.0, 1.0, x + 1.0)) };
    }

    // True when a and b are the same float bit for bit: a cache keyed on a setting must tell -0
    // from +0 (they can divide into different zeros), and a NaN matches only itself.
    inline bool sameBits (float a, float b) noexcept
    {
        std::uint32_t x, y;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return x == y;
    }

    // True when arithmetic results below the smallest normal come out as zeros of their sign
    // (flush-to-zero, as the audio thread runs) and rounding is to nearest. Then a result is never
    // a denormal, and adding +0 maps exactly what a flush of denormals and zeros to +0 maps: -0 to
    // +0, every other value to itself.
    inline bool resultsFlushToZero() noexcept
    {
        return simd::resultsFlushToZero();
    }

    // Wraps any index into 0..length-1 (a true modulo); 0 for an empty line.
    inline int wrap (long long index, int length) noexcept
    {
        if (length < 1)
            return 0;
        const auto m = index % length;
        return (int) (m < 0 ? m + length : m);
    }
}
