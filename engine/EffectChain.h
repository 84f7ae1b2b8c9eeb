#pragma once

#include "engine/ModMatrix.h"
#include "engine/dsp/BiquadDesign.h"
#include "engine/dsp/CPhaser.h"
#include "engine/dsp/CReverb.h"
#include "engine/dsp/CStereoDelay.h"
#include "engine/dsp/DistortionUnit.h"
#include "engine/dsp/EqBandFade.h"
#include "engine/dsp/EffectMath.h"
#include "engine/dsp/StereoChorus.h"
#include "processor/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

// The six-slot effect chain. Each sample pair runs through the effects in the user's order, each
// only while its FXACTIVE parameter is on; every effect derives its settings per sample from its
// parameters and the modulation matrix's destination sums (raw, pulled or scaled, most of them
// through the destination's 10 ms smoother). A switched-off effect freezes its state.
//
// Steady path: beginBlock decides, per effect, whether its settings can move within the block (no
// route targets its destinations and its smoothers rest at the targets its parameters give). Such
// an effect derives its settings once at the block's start and then only runs its unit: the
// per-sample derivation would give the same values, step settled smoothers by nothing and redesign
// nothing, so the output is the same bit for bit.
class EffectChain
{
public:
    enum EffectId { reverbId = 0, delayId, chorusId, phaserId, distortionId, eqId, numEffects };

    // Whether the ids are an arrangement of 0..5: each effect exactly once. The chain itself runs
    // any ids it is given (a repeated one runs twice and drops another), so every order that comes
    // from outside is checked with this first.
    static bool isEffectOrder (const int* ids, int count) noexcept
    {
        if (count != numEffects)
            return false;
        bool seen[numEffects] {};
        for (int i = 0; i < count; ++i)
        {
            if (ids[i] < 0 || ids[i] >= numEffects || seen[ids[i]])
                return false;
            seen[ids[i]] = true;
        }
        return true;
    }

    // Effect ids by slot.
    using Order = std::array<int, numEffects>;
    static constexpr Order defaultOrder { reverbId, delayId, chorusId, phaserId, distortionId, eqId };

    // An arrangement as one word, so that another thread can hand it over whole: four bits per
    // slot. Only arrangements (isEffectOrder) are packed.
    static std::uint32_t packOrder (const int* ids) noexcept
    {
        std::uint32_t word = 0;
        for (int i = 0; i < numEffects; ++i)
            word |= (std::uint32_t) (ids[i] & 0xf) << (4 * i);
        return word;
    }
    static Order unpackOrder (std::uint32_t word) noexcept
    {
        Order ids {};
        for (int i = 0; i < numEffects; ++i)
            ids[(size_t) i] = (int) ((word >> (4 * i)) & 0xf);
        return ids;
    }

    using Parameters = std::array<juce::AudioParameterFloat*, ParamId::numParameters>;

    // Parameters, matrix and the effect modes are read live from the owner.
    EffectChain (const Parameters& parameters, ModMatrix& matrix,
                 const int& distortionType, const int& chorusMode, const int& phaserMode) noexcept;

    // The order the chain runs from its next sample on, as given: the owner's audio thread hands
    // it over at a block start, whole. Any ids run (see isEffectOrder).
    void useOrder (const Order& ids) noexcept { order = ids; }
    const Order& runningOrder() const noexcept { return order; }

    // Prepares every unit and the EQ for the host rate (allocates: never on the audio thread).
    void prepare (double sampleRate);

    // Called before each block of numSamples calls of process (without it every sample derives its
    // settings). Parameters and routes are taken as they stand at the block's start.
    void beginBlock (int numSamples) noexcept;

    // Off: every sample derives every setting (the steady path's reference).
    bool steadyPathEnabled = true;

    // Whether the last beginBlock fixed effect id's settings for its block.
    bool keepsSettings (int id) const noexcept { return id >= 0 && id < numEffects && steady[(size_t) id]; }

    // One sample pair through the six slots, in place.
    void process (float& left, float& right) noexcept;

    // Block path: when the last beginBlock fixed the settings of every effect that the order runs
    // and each of them runs once, the effects can run one after another over the whole block (each
    // unit steps its own state through the same samples with the same arithmetic, so the result is
    // the per-sample one bit for bit). The order and the FXACTIVE switches are taken at beginBlock.
    bool runsWholeBlock() const noexcept { return wholeBlock; }

    // Off: processBlock always steps sample by sample (the block path's reference).
    bool blockPathEnabled = true;
    // The block path's runs: the effects' wet signals are made run by run.
    static constexpr int maxRun = 256;

    // Blocks that processBlock ran effect by effect (observed by tests).
    int wholeBlocksRun = 0;

    // numSamples pairs in place, right after beginBlock (numSamples): the block path when
    // runsWholeBlock(), otherwise process per sample.
    void processBlock (float* left, float* right, int numSamples) noexcept;

    // One effect's step on a sample pair, whatever its FXACTIVE parameter (ids outside 0..5 do
    // nothing).
    void runEffect (int id, float& left, float& right) noexcept;

    // The FXACTIVE parameter of an effect id.
    static int activeParameter (int id) noexcept;

    // Derivations of an effect setting from its value v and its destination sum m.
    static float pulled (float v, double m, float lo, float hi) noexcept;
    static float scaled (float v, double m) noexcept;

    std::array<DistortionUnit, 2> distortionUnits;
    StereoChorus chorus;
    CPhaser phaser;
    CStereoDelay stereoDelay;
    CReverb reverb;
    std::array<BiquadDesign, 6> eqBands; // left low, mid, high; right low, mid, high
    static constexpr size_t eqRunOrder[3] { 1, 0, 2 }; // mid, low, high: the order both steps run them in

private:
    float value (int index) const noexcept { return params[(size_t) index]->get(); }
    double sum (int destination) const noexcept { return modMatrix.sum (destination); }
    float smoothedPulled (int index, int destination, float lo, float hi) noexcept
    {
        return modMatrix.smoothed (destination, pulledTarget (index, destination, lo, hi));
    }

    // Targets of the smoothed settings, shared by the derivations and the steady check.
    float pulledTarget (int index, int destination, float lo, float hi) const noexcept
    {
        return pulled (value (index), sum (destination), lo, hi);
    }
    float eqFrequencyTarget (int index, int destination) const noexcept;
    float eqFrequency (int index, int destination) noexcept;
    // Starts a band's crossfade when its frequency target jumped far (see EqBandFade).
    void followEqJump (size_t band, int index, int destination) noexcept;

    // Whether destination's smoother rests at target (a smoothed step would then return target
    // and change nothing).
    bool settledAt (int destination, float target) const noexcept;
    // Whether effect id can keep its settings for a block (routes are checked by the caller).
    bool smoothersSettled (int id) const noexcept;
    template <typename Visit>
    bool forEachSmoothed (int id, Visit&& visit) const noexcept;
    void startSmoothers (int id) noexcept;

    // A tone setting's far jumps (see EffectMath::farOctaves): seen by comparing each target with
    // the last, kept until the crossfade can start.
    struct ToneJump
    {
        float lastTarget = std::numeric_limits<float>::quiet_NaN();
        bool jumped = false;
        bool seen (float target, EffectMath::ToneCutoffs (*cutoffs) (float)) noexcept;
    };

    // Whether effect id's tone or damping is crossfading (or waits to): it then steps per sample.
    bool fading (int id) const noexcept;
    int fadeLength() const noexcept;

    void deriveEffect (int id) noexcept;
    void runUnit (int id, float& left, float& right) noexcept;

    void deriveReverb() noexcept;
    void deriveDelay() noexcept;
    void deriveChorus() noexcept;
    void derivePhaser() noexcept;
    void deriveDistortion() noexcept;
    void deriveEq() noexcept;
    void runReverb (float& left, float& right) noexcept;
    void runChorus (float& left, float& right) noexcept;
    void runPhaser (float& left, float& right) noexcept;
    void runEq (float& left, float& right) noexcept;
    void designEq (const std::array<float, 6>& settings) noexcept;

    // An effect's output: its wet signal blended with the dry one by the effect's mix level.
    static float blend (float dry, float wet, float mix) noexcept { return dry * (1.0f - mix) + mix * wet; }

    // The block path's steps: effect id over count pairs in place (EffectChainBlock.cpp).
    // mixRuns: runs of up to maxRun samples; wet (left, right, wetLeft, wetRight, n) fills the
    // wet pair of a run, which blend then mixes into the pair in place.
    template <typename Wet>
    void mixRuns (float* left, float* right, int count, float mix, Wet&& wet) noexcept;
    void runBlock (int id, float* left, float* right, int count) noexcept;
    void runReverbBlock (float* left, float* right, int count) noexcept;
    void runChorusBlock (float* left, float* right, int count) noexcept;
    void runPhaserBlock (float* left, float* right, int count) noexcept;
    void runEqBlock (float* left, float* right, int count) noexcept;

    const Parameters& params;
    ModMatrix& modMatrix;
    Order order = defaultOrder;
    const int& distortionType;
    const int& chorusMode;
    const int& phaserMode;

    double sampleRate = 44100.0;
    float distortionToneCache[2];
    std::array<float, 4> reverbSettings;   // decay, pre-delay, damping, type of the last tuning
    std::array<float, 6> eqSettings;       // low f, low gain, mid f, mid gain, high f, high gain
    ToneJump delayTone, distortionTone;
    // The EQ bands' frequency jumps and crossfades (low, mid, high).
    std::array<ToneJump, 3> eqJumps;
    std::array<EqBandFade, 3> eqFades;

    // Derived settings the units' steps read besides the units' own fields.
    bool reverbOff = false;
    float reverbMixLevel = 0.0f, chorusMixLevel = 0.0f, phaserMixLevel = 0.0f, eqMixLevel = 0.0f, distortionAmount = 0.0f;
    double distortionMix = 0.0;

    // Effects that have not stepped since preparation: their smoothers start at their targets.
    std::array<bool, numEffects> unstarted {};
    std::array<bool, numEffects> steady {};
    int steadySamplesLeft = 0;

    // The block path's wet signal of a run.
    std::array<float, maxRun> wetLeft {}, wetRight {};

    // The block path's plan from beginBlock: the effects the order runs, in order.
    bool wholeBlock = false;
    std::array<int, numEffects> blockIds {};
    int numBlockIds = 0;
};
