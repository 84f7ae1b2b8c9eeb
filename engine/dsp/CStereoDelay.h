#pragma once

#include "engine/dsp/DelayLine.h"

// The stereo delay effect: two delay lines sharing one time, feedback and mix, in a normal or a
// ping-pong routing.
class CStereoDelay
{
public:
    enum Type { normal = 0, pingPong = 1 };

    // Takes the host rate, copies the settings into both lines and sizes and clears them.
    void prepare (double newSampleRate);

    // Copies feedback and time into both lines, sets feedback and mix, turns the tone stages on
    // and, when recompute is true, updates both lines.
    void update (bool recompute) noexcept;

    // The delay time in ms; a non-finite time is refused.
    void setTime (double ms) noexcept;

    // Empties both lines (constant time; safe from any thread).
    void clear() noexcept;

    // The tone stage of both lines (designed once, shared).
    void setTone (float x) noexcept;

    // Both lines' tone stages crossfade to x's design over samples steps (see ToneFade).
    void fadeToTone (float x, int samples) noexcept;
    bool fadingTone() const noexcept { return left.fadingTone() || right.fadingTone(); }

    // One sample pair through the lines by type, mixed with the dry pair.
    void process (float& leftSample, float& rightSample) noexcept;

    // numSamples pairs in place, as numSamples calls of process give them; a clear requested
    // during the block lands at the next one.
    void processBlock (float* leftSamples, float* rightSamples, int numSamples) noexcept;

    DelayLine left, right;
    float feedback = 0.0f, mix = 0.0f;
    double timeMs = 500.0;
    float feedbackPercent = 0.0f, mixPercent = 0.0f;
    int type = normal;
    double sampleRate = 0.0;
};
