#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <iterator>
#include <xmmintrin.h>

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

// Two ToneFilters of the same design side by side in the first two lanes of a register (the block
// paths' stereo tone stages): each lane does what processSingleSampleRaw does on its own filter.
// The states are taken at construction and written back by store().
class ToneFilterPair
{
public:
    static bool sameDesign (const ToneFilter& a, const ToneFilter& b) noexcept
    {
        return std::equal (std::begin (a.c), std::end (a.c), std::begin (b.c));
    }

    static __m128 lanes (float a, float b) noexcept { return _mm_setr_ps (a, b, 0.0f, 0.0f); }

    static float lane (__m128 v, int i) noexcept
    {
        alignas (16) float f[4];
        _mm_store_ps (f, v);
        return f[i];
    }

    ToneFilterPair (ToneFilter& a, ToneFilter& b) noexcept : first (a), second (b)
    {
        for (int i = 0; i < 5; ++i)
            c[i] = _mm_set1_ps (a.c[i]);
        v1 = lanes (a.v1, b.v1);
        v2 = lanes (a.v2, b.v2);
    }

    __m128 process (__m128 in) noexcept
    {
        const __m128 above = _mm_set1_ps (1.0e-8f), below = _mm_set1_ps (-1.0e-8f);
        __m128 out = _mm_add_ps (_mm_mul_ps (c[0], in), v1);
        out = _mm_and_ps (out, _mm_or_ps (_mm_cmplt_ps (out, below), _mm_cmpgt_ps (out, above)));
        v1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (c[1], in), _mm_mul_ps (c[3], out)), v2);
        v2 = _mm_sub_ps (_mm_mul_ps (c[2], in), _mm_mul_ps (c[4], out));
        return out;
    }

    void store() noexcept
    {
        first.v1 = lane (v1, 0); second.v1 = lane (v1, 1);
        first.v2 = lane (v2, 0); second.v2 = lane (v2, 1);
    }

private:
    ToneFilter& first;
    ToneFilter& second;
    __m128 c[5], v1, v2;
};
