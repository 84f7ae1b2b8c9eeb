/*
 * Turns kind, the normalized frequency, q and gainDb into transposed-direct-form coefficients
 * through the bilinear transform. The denominator is normalized to 1, with b1 and b2 as the
 * feedback terms. design ends by setting passesThrough, which process uses to skip flat sections
 * at rest.
 */
#include "engine/dsp/BiquadDesign.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <utility>

void BiquadDesign::design() noexcept
{
    // The clamp keeps tan(πf) positive, and K prewarps the cutoff.
    const double f = frequency > maxFrequency ? maxFrequency : frequency;
    const double K = std::tan (juce::MathConstants<double>::pi * f);
    const double K2 = K * K;
    // V is the linear size of the gain, about 1.995 for 6 dB, and the sign of gainDb picks boost
    // or cut.
    const double V = std::pow (10.0, std::fabs (gainDb) / 20.0);
    const double Q = q;
    const bool cut = gainDb < 0.0;
    const double sqrt2 = std::sqrt (2.0);
    const double sqrt2V = std::sqrt (2.0 * V);

    switch (kind)
    {
        case lowPass:
        case highPass:
        case bandPass:
        case notch:
        {
            // For example, f = 0.25 and q = 0.707 give K = 1 and n ≈ 0.2929. The low-pass then has
            // a0 = a2 ≈ 0.2929, a1 ≈ 0.5857, b1 = 0 and b2 ≈ 0.1715.
            const double n = 1.0 / (1.0 + K / Q + K2);
            b1 = 2.0 * (K2 - 1.0) * n;
            b2 = (1.0 - K / Q + K2) * n;
            if (kind == lowPass)       { a0 = K2 * n; a1 = 2.0 * K2 * n; a2 = a0; }
            else if (kind == highPass) { a0 = n; a1 = -2.0 * n; a2 = n; }
            else if (kind == bandPass) { a0 = K / Q * n; a1 = 0.0; a2 = -a0; }
            else                       { a0 = (1.0 + K2) * n; a1 = 2.0 * (K2 - 1.0) * n; a2 = a0; }
            break;
        }
        case peak:
        case lowShelf:
        case highShelf:
        {
            // A boost's numerator and denominator; the cut of the same size is its inverse, the
            // two swapped.
            std::array<double, 3> num, den { 1.0 + sqrt2 * K + K2, 2.0 * (K2 - 1.0), 1.0 - sqrt2 * K + K2 };
            if (kind == peak)
            {
                num = { 1.0 + V / Q * K + K2, 2.0 * (K2 - 1.0), 1.0 - V / Q * K + K2 };
                den = { 1.0 + K / Q + K2, 2.0 * (K2 - 1.0), 1.0 - K / Q + K2 };
            }
            else if (kind == lowShelf)
            {
                num = { 1.0 + sqrt2V * K + V * K2, 2.0 * (V * K2 - 1.0), 1.0 - sqrt2V * K + V * K2 };
            }
            else
            {
                num = { V + sqrt2V * K + K2, 2.0 * (K2 - V), V - sqrt2V * K + K2 };
            }
            // Swapping makes a cut the exact inverse of the boost of the same size, so a -6 dB
            // section undoes a +6 dB one.
            if (cut)
                std::swap (num, den);
            const double n = 1.0 / den[0];
            a0 = num[0] * n;
            a1 = num[1] * n;
            a2 = num[2] * n;
            b1 = den[1] * n;
            b2 = den[2] * n;
            break;
        }
        default:
            break;
    }

    // True at 0 dB for the peak and the shelves, where V = 1 makes the numerator equal the
    // denominator. For an unknown kind it is worked out from the coefficients it keeps.
    passesThrough = a0 == 1.0 && a1 == b1 && a2 == b2;
}
