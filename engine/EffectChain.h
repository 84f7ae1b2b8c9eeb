#pragma once

#include "engine/ModMatrix.h"
#include "engine/dsp/BiquadDesign.h"
#include "engine/dsp/CPhaser.h"
#include "engine/dsp/CReverb.h"
#include "engine/dsp/CStereoDelay.h"
#include "engine/dsp/DistortionUnit.h"
#include "engine/dsp/StereoChorus.h"
#include "processor/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// The six-slot effect chain. Each sample pair runs through the effects in the user's order, each
// only while its FXACTIVE parameter is on; every effect derives its settings per sample from its
// parameters and the modulation matrix's destination sums (raw, pulled or scaled, most of them
// through the destination's 10 ms smoother). A switched-off effect freezes its state.
class EffectChain
{
public:
    enum EffectId { reverbId = 0, delayId, chorusId, phaserId, distortionId, eqId, numEffects };

    using Parameters = std::array<juce::AudioParameterFloat*, ParamId::numParameters>;

    // Everything is read live from the owner: parameters, matrix, order and the effect modes.
    EffectChain (const Parameters& parameters, ModMatrix& matrix, const int* effectOrder,
                 const int& distortionType, const int& chorusMode, const int& phaserMode) noexcept;

    // Prepares every unit and the EQ for the host rate (allocates: never on the audio thread).
    void prepare (double sampleRate);

    // One sample pair through the six slots, in place.
    void process (float& left, float& right) noexcept;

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

private:
    float value (int index) const noexcept { return params[(size_t) index]->get(); }
    double sum (int destination) const noexcept { return modMatrix.sum (destination); }
    float smoothedPulled (int index, int destination, float lo, float hi) noexcept
    {
        return modMatrix.smoothed (destination, pulled (value (index), sum (destination), lo, hi));
    }

    void reverbStep (float& left, float& right) noexcept;
    void delayStep (float& left, float& right) noexcept;
    void chorusStep (float& left, float& right) noexcept;
    void phaserStep (float& left, float& right) noexcept;
    void distortionStep (float& left, float& right) noexcept;
    void eqStep (float& left, float& right) noexcept;
    void designEq (const std::array<float, 6>& settings) noexcept;

    const Parameters& params;
    ModMatrix& modMatrix;
    const int* order;
    const int& distortionType;
    const int& chorusMode;
    const int& phaserMode;

    double sampleRate = 44100.0;
    float distortionToneCache[2];
    std::array<float, 4> reverbSettings;   // decay, pre-delay, damping, type of the last tuning
    std::array<float, 6> eqSettings;       // low f, low gain, mid f, mid gain, high f, high gain
};
