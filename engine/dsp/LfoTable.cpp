/*
 * Builds four 1024-step shape tables once and steps LFOs through them with linear interpolation,
 * the phase kept in 0..1024. A block read of two LFOs with equal phase, increment and shape makes
 * one table pass for both, and each LFO applies its own inversion and unipolar mapping.
 */
#include "engine/dsp/LfoTable.h"
#include "engine/dsp/EffectMath.h"

#include <algorithm>
#include <cmath>

const std::array<std::array<float, LfoTable::tableSize>, 4>& LfoTable::tables() noexcept
{
    // A function-local static, so the tables are built on the first call and shared by every later
    // one.
    static const auto shapes = []
    {
        std::array<std::array<float, tableSize>, 4> t {};
        for (int i = 0; i < tableSize; ++i)
        {
            const auto k = (size_t) i;
            t[sine][k] = (float) std::sin (2.0 * 3.14159265358979323846 * i / tableSize);
            // Saw: from 0 up to 511/512 at i 511, a drop to 1/512 - 1 at i 512, then up to exactly
            // 0 at i 1023, which meets the 0 at i 0 when interpolation wraps.
            t[saw][k] = i <= 511 ? (float) i / 512.0f : (float) (i - 511) / 512.0f - 1.0f;
            // Triangle: 1 at i 256, -1 at i 768, then up to -1/256 at i 1023 before wrapping to 0.
            t[triangle][k] = i <= 255 ? (float) i / 256.0f
                           : i <= 767 ? 1.0f - (float) (i - 256) / 256.0f
                                      : (float) (i - 768) / 256.0f - 1.0f;
            t[square][k] = i < 512 ? 1.0f : -1.0f;
        }
        return t;
    }();
    return shapes;
}

namespace
{
    // One step: the table value at phase p (a damaged phase restarts the cycle instead of reading
    // outside), then p advances by step and stays in 0..1024.
    inline float advance (const std::array<float, LfoTable::tableSize>& table, float& p, float step) noexcept
    {
        constexpr int tableSize = LfoTable::tableSize;
        if (! (p >= 0.0f && p < (float) tableSize))
            p = 0.0f;

        const int i = std::min ((int) p, tableSize - 1);
        // The neighbour of the last entry is entry 0, so the final step interpolates toward the
        // cycle's start.
        const int i1 = i + 1 == tableSize ? 0 : i + 1;
        const float f = p - (float) i;
        const float value = (1.0f - f) * table[(size_t) i] + f * table[(size_t) i1];

        // One subtraction covers a step below a cycle (p 1000, step 30: 1030, then 6); fmod
        // handles a step of a cycle or more.
        p += step;
        if (p >= (float) tableSize)
            p -= (float) tableSize;
        if (p >= (float) tableSize)
            p = std::fmod (p, (float) tableSize);
        return value;
    }

    inline float finish (float value, bool invert, bool positive) noexcept
    {
        if (invert)
            value = -value;
        if (positive)
            value = value * 0.5f + 0.5f;
        return value;
    }
}

float LfoTable::read() noexcept
{
    // A shape outside 0..3 reads the sine table.
    const auto& table = tables()[(size_t) (shape >= 0 && shape <= 3 ? shape : sine)];
    return finish (advance (table, phase, increment), inverted, unipolar);
}

void LfoTable::readBlock (float* out, LfoTable& twin, float* twinOut, int count) noexcept
{
    // In step: the same phase, increment and shape give the same table values, which each side
    // then inverts and maps by its own flags.
    if (EffectMath::sameBits (phase, twin.phase) && EffectMath::sameBits (increment, twin.increment) && shape == twin.shape)
    {
        readBlocks (out, &twin, twinOut, count);
        return;
    }
    readBlock (out, count);
    twin.readBlock (twinOut, count);
}

void LfoTable::readBlocks (float* out, LfoTable* twin, float* twinOut, int count) noexcept
{
    const auto& table = tables()[(size_t) (shape >= 0 && shape <= 3 ? shape : sine)];
    const float step = increment;
    // The phase lives in a local for the loop and is written back once; when shared, the twin ends
    // at the same phase.
    float p = phase;
    for (int t = 0; t < count; ++t)
    {
        const float value = advance (table, p, step);
        out[t] = finish (value, inverted, unipolar);
        if (twin != nullptr)
            twinOut[t] = finish (value, twin->inverted, twin->unipolar);
    }
    phase = p;
    if (twin != nullptr)
        twin->phase = p;
}
