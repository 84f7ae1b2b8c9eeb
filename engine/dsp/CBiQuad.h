#pragma once

#include <xmmintrin.h>

// Single-precision direct-form-I biquad whose owner writes the coefficients directly
// (the phaser's all-pass stages, the chorus's high-pass filters).
class CBiQuad
{
public:
    CBiQuad() = default;
    CBiQuad (const CBiQuad&) = default;
    CBiQuad& operator= (const CBiQuad&) = default;
    virtual ~CBiQuad() = default;

    float process (float x) noexcept
    {
        // Long feedback tails would otherwise sink into the slow denormal range.
        const float y = flushTiny (a0 * x + a1 * x1 + a2 * x2 - b1 * y1 - b2 * y2);
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }

    static constexpr float smallestNormal = 1.175494351e-38f;

    // y, or +0 when y lies strictly between -smallestNormal and smallestNormal (zeros of both
    // signs and denormals; a NaN stays). Without a branch: which side of a compare audio falls on
    // follows its sign, which no branch predictor learns.
    static float flushTiny (float y) noexcept
    {
        const __m128 v = _mm_set_ss (y);
        const __m128 tiny = _mm_and_ps (_mm_cmpgt_ss (v, _mm_set_ss (-smallestNormal)), _mm_cmplt_ss (v, _mm_set_ss (smallestNormal)));
        return _mm_cvtss_f32 (_mm_andnot_ps (tiny, v));
    }

    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};
