#pragma once

#include "engine/dsp/CDelay.h"
#include "engine/dsp/ToneFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

// The reverb: mono sum, pre-delay, two diffusing all-passes and a one-pole low-pass, eight
// parallel feedback combs (four per side), one output all-pass per side, a damping low-pass and
// high-pass. Delay lengths are counted at 44.1 samples per ms whatever the host rate.
class CReverb
{
public:
    // Allocates and clears every line for sampleRate (never on the audio thread), designs the
    // damping filters, then applies the tuning.
    void prepare();

    // Applies the tuning fields to the lines and filters. A damping that jumps far crossfades the
    // damping filters to their new design (see ToneFade); a smaller move carries their state.
    void update() noexcept;

    bool fadingDamping() const noexcept { return dampingFadeLeft.active() || dampingPending; }

    // One sample pair in place; leaves the pure reverberated signal (at wetPercent 100).
    void process (float& left, float& right) noexcept;

    // numSamples pairs in place, as numSamples calls of process give them: stage after stage over
    // runs of samples where every line's reads lie in slots written before the run.
    void processBlock (float* left, float* right, int numSamples) noexcept;

    // Lines hold 0.1 s of the host rate, and never less than the longest tuning needs (a
    // cathedral comb of 74.14 ms at 44.1 samples per ms).
    static int lineLength (double sampleRate) noexcept;

    CDelay preDelay;
    CDelay inputAllPass1, inputAllPass2;
    std::array<CDelay, 8> combs;
    CDelay outputAllPassLeft, outputAllPassRight;

    float preDelayMs = 40.0f, preDelayAttenuationDb = 0.0f, inputLowPassCoefficient = 0.5f;
    float allPass1Ms = 13.28f, allPass1Gain = 0.7f, allPass2Ms = 28.13f, allPass2Gain = -0.7f;
    float rt60Ms = 1800.0f, wetPercent = 50.0f;
    std::array<float, 8> combMs { 31.71f, 37.11f, 40.23f, 44.14f, 30.47f, 33.98f, 41.41f, 42.58f };
    float dampingControl = 0.6f;
    float allPass3Ms = 9.38f, allPass3Gain = -0.6f, allPass4Ms = 11.0f, allPass4Gain = 0.6f;
    float sampleRate = 44100.0f;
    float combOffsetMs = 0.0f;
    ToneFilter lowPassLeft, lowPassRight, highPassLeft, highPassRight;
    ToneFade dampingFadeLeft, dampingFadeRight; // first the low-pass, then the high-pass

private:
    void retuneDamping() noexcept;
    void dampSides (float& left, float& right) noexcept;
    bool dampingPending = false;

    static constexpr int maxRun = 256;
    void processRun (float* left, float* right, int count) noexcept;

    bool prepared = false;
    // What the combs and the damping filters were last tuned from: each part is retuned only when
    // its own inputs move (a retune from the same inputs gives the same result).
    float tunedRt60 = -1.0f, tunedCombOffset = -1.0f, tunedDamping = -1.0e30f, tunedRate = -1.0f;
    std::array<float, 8> tunedCombMs {};
};
