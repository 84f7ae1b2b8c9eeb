#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

// The running state of one envelope. Parameter blocks (CADSREnvL) are shared between voices;
// each voice keeps its own states and advances them through the shared block.
struct EnvelopeState
{
    double level = 0.0;          // the stage's running value
    juce::int32 stage = 0;       // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
    double velocityFactor = 0.0; // multiplies the output
    double output = 0.0;         // last unscaled output
    double releaseLevel = 0.0;   // what the default release runs down from

    void reset() noexcept { *this = EnvelopeState(); }

    // An attack starts from wherever the level stands: level is deliberately not reset.
    void start (double velocity) noexcept
    {
        stage = 1;
        velocityFactor = velocity;
    }

    void release() noexcept
    {
        stage = 4;
        releaseLevel = output;
    }
};

// An ADSR parameter block: per-sample rates, sustain level and curve shared by every state
// advanced through it.
class CADSREnvL
{
public:
    enum Stage : juce::int32 { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

    // Per-sample rate for a stage time in milliseconds. The time is clamped to 0.1..60000 ms with
    // the branch-free form the stored envelopes were tuned with.
    static double timeToRate (double timeMs, double sampleRate) noexcept;

    virtual void setSampleRate (double newSampleRate) { sampleRate = newSampleRate; }

    // A block's stage settings worked out once: the rates for stage times (ms) at a sample rate,
    // the sustain level and the curve.
    struct Stages
    {
        double attackRate, decayRate, releaseRate, sustainLevel, curve;
    };
    static Stages stagesAt (double rate, double attackMs, double decayMs, double sustainValue, double releaseMs,
                            double curveAmount) noexcept;

    // Takes the stage settings. While fastRelease is raised the release rate is left as the quick
    // release set it.
    void applyStages (const Stages& stages) noexcept;

    // Advances the state by one sample; returns output x velocityFactor clamped to 0..1.
    double process (EnvelopeState& state) const noexcept;

    double attackRate = 1.0 / 44.1;
    double decayRate = 1.0 / 4410.0;
    double releaseRate = 1.0 / 882.0;
    double sustainLevel = 1.0;
    double sampleRate = 44100.0;
    bool releaseFromLevel = false;
    double curve = 0.0;
    juce::int32 fastRelease = 0;

    // The settings version whose stages the voices last applied (0: none): a block shared by the
    // voices takes each version's stages once.
    std::uint32_t appliedVersion = 0;
};

// One envelope's samples within a block: once it has run a sample idle, or sustaining at a
// sustain level that stays put for the block, every later sample returns the same value and
// leaves the state as it is, so the held value stands in for them. Reset at each block start.
struct HeldEnvelope
{
    bool held = false;
    double value = 0.0;

    double advance (const CADSREnvL& envelope, EnvelopeState& state, bool levelFixed) noexcept
    {
        if (held)
            return value;

        const bool repeats = levelFixed && (state.stage == CADSREnvL::idle || state.stage == CADSREnvL::sustain);
        value = envelope.process (state);
        held = repeats;
        return value;
    }
};
