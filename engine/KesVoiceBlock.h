#pragma once

// Shared by the voice's stage files only: what one render call works out before its first sample,
// and the small helpers the stages have in common.
#include "engine/KesVoice.h"

#include <cstdint>
#include <cstring>

namespace KesVoiceStages
{
    // Compared as integers: a call to memcmp here would cost more than the work it guards.
    inline bool sameBits (float a, float b) noexcept
    {
        std::uint32_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }

    // A smoother that has settled at target.
    inline bool standsAt (const juce::LinearSmoothedValue<float>& smoother, float target) noexcept
    {
        return ! smoother.isSmoothing() && smoother.getTargetValue() == target;
    }

    // The next value of a smoother heading for target; a jump puts it there at once.
    inline float nextSmoothed (juce::LinearSmoothedValue<float>& smoother, float target, bool jump) noexcept
    {
        if (jump)
            smoother.setCurrentAndTargetValue (target);
        else
            smoother.setTargetValue (target);
        return smoother.getNextValue();
    }
}

// What one render call works out before its first sample: the parameters, the routes and the
// destinations they reach, the modulated values of the unrouted destinations and which
// smoothers stand still.
struct KesVoice::Block : BlockHolds
{
    Block (const VoiceContext& c, const FixedValues& f) noexcept
        : bp (c.settings), routes (c.routes), fixed (f)
    {
    }

    const VoiceContext::Settings& bp;

    const VoiceContext::Routes& routes;
    const FixedValues& fixed;

    bool startJump;
    // The holds are the last block's, kept (see prepareBlock): the held controls that block wrote
    // stand, as every voice writes the same fixed values.
    bool holdsKept = false;
    double quickReleaseRate;

    int maxRun = runLength;     // a quiet block runs sample by sample
    bool wasSteady = false;     // a quiet block's previous sample started and ended steady
};

// Oscillator k's controls for one sample when they all stand still: what the per-sample path
// would set them to, and its increment (the cache's, which it would hit).
struct KesVoice::SteadyOscillator
{
    float inc, volume, fmRate, pan, glideNote;
};
