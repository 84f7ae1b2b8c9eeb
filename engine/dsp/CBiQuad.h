#pragma once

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
        float y = a0 * x + a1 * x1 + a2 * x2 - b1 * y1 - b2 * y2;
        // Long feedback tails would otherwise sink into the slow denormal range.
        if (y > -smallestNormal && y < smallestNormal)
            y = 0.0f;
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }

    static constexpr float smallestNormal = 1.175494351e-38f;

    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};
