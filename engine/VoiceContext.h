#pragma once

#include "engine/CADSREnvL.h"
#include "engine/ModMatrix.h"
#include "engine/OscillatorState.h"
#include "engine/WaveSource.h"
#include "engine/dsp/LadderCoefficientMemo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <cstdint>

struct VoiceContext;

// Whoever owns the parameters fills the voices' context: before each render of the synthesiser
// and at each note start (a note may start before the first block after a change).
class VoiceContextSource
{
public:
    virtual void prepareVoiceContext (VoiceContext&) noexcept = 0;

protected:
    ~VoiceContextSource() = default;
};

// Everything a voice reads beside its own members, and the shared objects it writes. The
// settings are the parameters already converted (whole numbers, stage rates, normalised filter
// positions); they are worked out once per block for all voices, and settingsVersion moves only
// when they change, so a voice can keep what it derived from them.
struct VoiceContext
{
    static constexpr int numOscillators = 4;

    struct Oscillator
    {
        float volume, fine, detune, fm, fmRate, lowEq, highEq, pan, uniWidth, uniMix, phase;
        int semi, fmMode, fmType, unisonMode, unisonVoices;
        bool active;
    };

    struct Settings
    {
        Oscillator osc[numOscillators];
        float glide, sustain, adsrAmount, filterAmount, modAmount[4];
        float cutoffNormalised, resonanceNormalised, driveNormalised, mainAmp, mainPan;
        int filterType;
        bool quality;
        int lfoWave[2];
        bool lfoRetrigger[2];
        // The voice-level envelope blocks' stages: amp, filter, MOD 1..4.
        CADSREnvL::Stages ampStages, filterStages, modStages[4];
    };

    // The matrix routes of the block and the destinations they reach.
    struct Routes
    {
        ModMatrix::Snapshot snapshot;
        bool routed[ModMatrix::numDestinations + 1] {};  // indexed by destination number
        int destinations[ModMatrix::numRoutes] {};       // each routed destination once
        int numRouted = 0;
        bool anyLive = false;                            // a route from a source: sums move per sample
    };

    // Filled by the source.
    Settings settings {};
    std::uint32_t settingsVersion = 0;
    Routes routes;
    double engineRate = 44100.0;  // the rate the phase increments are worked out at

    // Read-only, set once by the owner.
    VoiceContextSource* source = nullptr;
    const juce::dsp::LookupTableTransform<float>* normalisedToCutoff = nullptr;
    const juce::NormalisableRange<float>* resonanceRange = nullptr;
    const juce::NormalisableRange<float>* driveRange = nullptr;
    const juce::Array<double>* lfoValues[2] {};
    const juce::Array<double>* arpVelocity = nullptr;
    const double* noteFrequencies = nullptr;  // 128 entries
    const std::atomic<float>* modWheel = nullptr;
    const std::atomic<float>* pitchWheel = nullptr;

    // Shared by every voice and written by each of them before it uses them (the last write
    // before a use wins); the processor writes the matrix and the global envelope states too.
    WaveSource* oscillatorLayers = nullptr;      // 4
    WaveSource* lfoLayers = nullptr;             // 2
    OscillatorState* lfoStates = nullptr;        // 2
    ModMatrix* matrix = nullptr;
    CADSREnvL* ampEnvelope = nullptr;
    CADSREnvL* filterEnvelope = nullptr;
    CADSREnvL* modEnvelopes = nullptr;           // 4
    EnvelopeState* globalEnvelopeStates = nullptr; // 6
    LadderCoefficientMemo* ladderMemo = nullptr;
    int* lastStoppedNote = nullptr;

    void refresh() noexcept
    {
        if (source != nullptr)
            source->prepareVoiceContext (*this);
    }
};
