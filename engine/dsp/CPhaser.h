#pragma once

#include "engine/dsp/CBiQuad.h"
#include "engine/dsp/LfoTable.h"
#include "engine/dsp/ToneFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <limits>
#include <utility>

// Six first-order all-pass stages per channel with feedback; one smoothed LFO sweeps every
// stage's break frequency over its own range.
class CPhaser
{
public:
    CPhaser() noexcept;

    // Takes the settings and the host rate, clears the stages and feedback memories and
    // restarts the LFO at phase 0.
    void prepare (double newSampleRate, float newRate, float newDepth, float newFeedbackPercent);

    // Designs one stage (left and right share the design) as a first-order all-pass at f Hz.
    void setAllPass (float frequency, int stage) noexcept;

    // Designs all six stages for a smoothed LFO value s, as setAllPass on each stage's frequency
    // would, side by side; nothing is recomputed when s, the rate and the ranges are unchanged.
    void setAllPasses (float s) noexcept;

    void process (float L, float R, float& outL, float& outR) noexcept;

    // count pairs, as count calls of process give them (out may be in).
    void processBlock (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;

    // The break frequency that stage i takes for a smoothed LFO value s of 0..1.
    float stageFrequency (int stage, float s) const noexcept
    {
        const auto& range = stageRanges[(size_t) stage];
        return range.first + (range.second - range.first) * s;
    }

    // Left 0, right 0, left 1, ...: first-order all-passes. Only setAllPass and setAllPasses write
    // their coefficients (a1 1, a2 and b2 0), and only prepare and process their memories.
    std::array<CBiQuad, 12> stages;
    std::array<std::pair<float, float>, 6> stageRanges { { { 16.0f, 1600.0f }, { 33.0f, 3300.0f }, { 48.0f, 4800.0f },
                                                           { 98.0f, 9800.0f }, { 160.0f, 16000.0f }, { 220.0f, 22000.0f } } };
    float sampleRate = 44100.0f;
    LfoTable lfo;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    ToneFilter lfoSmoothing;
    float rate = 0.0f, depth = 0.0f, feedbackPercent = 0.0f;
    int shape = 0;

    // Feedback around each chain stays below 1.
    static constexpr float maxFeedback = 0.99f;

private:
    static constexpr int maxRun = 256;
    void processRunWide (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;
    template <bool wide>
    ORV_SIMD_INLINE void runBody (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;
    // One sample pair for a smoothed LFO value s.
    void step (float s, float L, float R, float& outL, float& outR) noexcept;

    // Whether the stages hold what the block step keeps once: each stage's last and older input
    // the previous stage's last and older output, the last stage's output the feedback memory.
    bool chainsLinked() const noexcept;
    // The block step's seven values per chain (left and right in lanes 0 and 1), now and one
    // sample earlier, out of the stages and back.
    ORV_SIMD_INLINE void loadChains (simd::Float4* now, simd::Float4* older) const noexcept;
    ORV_SIMD_INLINE void storeChains (const simd::Float4* now, const simd::Float4* older) noexcept;

    // One channel's six stages (every other entry of stages from first) on x. plain: the stages'
    // older memories (x2, y2) are finite, so their second-order terms are signed zeros.
    static float runChain (CBiQuad* first, float x, bool plain) noexcept;

    // What the stages were last designed from by setAllPasses (s is NaN when anything else wrote
    // them).
    float designedS = std::numeric_limits<float>::quiet_NaN(), designedRate = 0.0f;
    std::array<std::pair<float, float>, 6> designedRanges {};
    bool shaped = false;   // a1, a2 and b2 of every stage hold 1, 0 and 0
    // Whether each chain's output was finite in the last run and the one before: a finite output
    // means every stage's input and output of that run were finite (a non-finite value would have
    // reached the output), and those become the older memories one run later.
    bool finiteLeft[2] { true, true }, finiteRight[2] { true, true };
    bool wideDesignsAvailable = false;

public:
    // Off: the block step designs the stages four lanes at a time even where the processor offers
    // eight (both give the same bits; the tests run both). (Last, beside the flags above: the
    // phaser keeps its size and the layout of everything after it.)
    bool wideDesigns = true;
};
