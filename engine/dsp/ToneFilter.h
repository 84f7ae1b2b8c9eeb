#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A second-order section with the framework's IIR coefficients and exactly the arithmetic of the
// framework's single-sample raw step (transposed direct form II in single precision, outputs of
// magnitude 1e-8 or less snapped to 0), but inline and without a lock: the effects run fourteen
// of them per sample and are their only users.
struct ToneFilter
{
    void setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept
    {
        for (int i = 0; i < 5; ++i)
            c[i] = newCoefficients.coefficients[i];
    }

    void copyCoefficientsFrom (const ToneFilter& other) noexcept
    {
        for (int i = 0; i < 5; ++i)
            c[i] = other.c[i];
    }

    void reset() noexcept { v1 = v2 = 0.0f; }

    float processSingleSampleRaw (float in) noexcept
    {
        auto out = c[0] * in + v1;
        if (! (out < -1.0e-8f || out > 1.0e-8f))
            out = 0.0f;
        v1 = c[1] * in - c[3] * out + v2;
        v2 = c[2] * in - c[4] * out;
        return out;
    }

    float c[5] {}; // b0, b1, b2, a1, a2 (normalised by a0), all 0 until designed
    float v1 = 0.0f, v2 = 0.0f;
};
