#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "engine/CADSREnvL.h"
#include "engine/ModMatrix.h"
#include "engine/VoiceContext.h"
#include "engine/VoiceRunValues.h"
#include "engine/WaveSource.h"
#include "engine/dsp/BiquadDesign.h"
#include "engine/dsp/EqBandFade.h"
#include "engine/dsp/VoiceFilter.h"
#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

// Unison detune ratios (2^octaves) for a unison mode ("LINEAR", "TIGHT", "HYPER") and voice count,
// written into a fixed array (at most 16 entries); returns their number. Counts and modes without
// a table give the single ratio 0.
int fillUnisonDetuneRatios (int mode, int count, float* ratios);

// One voice: plays a note through the four shared oscillator layers with its own oscillator
// states, unison, shelving EQ, two voice filters and envelope states. It reads the settings, the
// tables and the shared objects (modulation matrix, envelope blocks, layers) from its context,
// never from the processor.
class KesVoice : public juce::SynthesiserVoice
{
public:
    static constexpr int numOscillators = 4;
    static constexpr int maxUnison = 16;

    // synthRate: the rate the synthesiser plays at (0 before the host prepares it).
    KesVoice (VoiceContext& context, VoiceRunValues& runValues, double synthRate);

    // The shared envelope blocks the voices drive, put to the rate with their stages cleared: once,
    // as a pool is set up, never while a block may render.
    static void setUpSharedEnvelopes (VoiceContext& shared, double synthRate);

    // Only the synthesiser calls these two (mono-legato mode).
    virtual void quickRelease();
    virtual void glideTo (int targetNote, int fromNote);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<double>& outputBuffer, int startSample, int numSamples) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    void setCurrentPlaybackSampleRate (double newRate) override;

    // One glide step; returns the glide note (the target once landed), or 0 when no glide was set.
    double advanceGlide();

    // True from this voice's quick release until its next note start: its own amp release then
    // runs at 1 ms whatever the other voice does with the shared amp envelope block.
    bool isQuickReleasing() const noexcept { return quickReleasing; }

    VoiceContext& context;

    // Shared with the processor's release hand-shake, read and written without a lock.
    std::atomic<bool> sounding { false };
    std::atomic<bool> stopRequest { false };

    int voiceNote = 0;
    float velocity = 0.0f;
    double noteLevel = 0.0;
    double tailOff = 0.0;
    float modWheelSource = 0.0f;
    float pitchWheelSource = 0.0f;
    // The wheel positions the two sources were last worked out from (NaN: none yet).
    float wheelsRead[2] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };

    OscillatorState oscillatorStates[numOscillators];

    float unisonRatios[numOscillators][maxUnison] {};
    int unisonRatioCounts[numOscillators] {};
    double unisonPhases[numOscillators][maxUnison] {};
    double unisonLeftPositions[numOscillators][maxUnison] {};
    double unisonRightPositions[numOscillators][maxUnison] {};

    // Each oscillator's per-sample unison steps (cycles or samples per sample), worked out again
    // only when the increment or the detune moves, or a note start sets new ratios.
    struct UnisonSteps
    {
        alignas (16) double values[maxUnison] {};
        float increment = 0.0f, detune = 0.0f;
        bool valid = false;
    };
    UnisonSteps unisonSteps[numOscillators];

    BiquadDesign unisonShelves[2 * numOscillators];      // left, right per oscillator
    BiquadDesign oscillatorShelves[4 * numOscillators];  // isHigh * 8 + channel * 4 + oscillator
    // A shelf whose EQ knob moves crossfades its pair to a design for the new value instead of
    // sweeping its design there: the sections' memories do not fit a design that moves this far
    // (a high shelf from flat to a 60 dB cut swelled to 64 times the held level). Per oscillator
    // and shelf (2 k + isHigh): the fade, and the knob value the shelf's design follows; a knob
    // that moves again during a fade waits for its end.
    EqBandFade shelfFades[2 * numOscillators];
    float shelfKnobs[2 * numOscillators] {};

    VoiceFilter filters[2];
    VoiceFilterSettings filterSettings[2];

    // The smoothed normalised cutoff (with the filter envelope), resonance and drive the filter
    // settings were last converted from; unchanged inputs skip the table and range conversions.
    struct FilterSettingsInputs
    {
        float cutoff = 0.0f, resonance = 0.0f, drive = 0.0f;
        bool valid = false;
    };
    FilterSettingsInputs filterSettingsInputs;

    EnvelopeState ampState;
    EnvelopeState modStates[4];
    EnvelopeState filterState;

    float glideCurrentHz = -1.0f, glideTargetHz = -1.0f, glideStartHz = 0.0f;
    float glideFromNote = -1.0f, glideToNote = -1.0f;
    float glideStepHz = 0.0f, glideFraction = 0.0f;
    bool glideLanded = false;

    juce::LinearSmoothedValue<float> sustainSmoother;
    juce::LinearSmoothedValue<float> eqSmoothers[2 * numOscillators];  // low, high per oscillator
    juce::LinearSmoothedValue<float> volumeSmoothers[numOscillators];

    // This voice's own ramps for the matrix's smoothed destinations (per oscillator where the
    // destination is used per oscillator), so no other voice or oscillator pulls them elsewhere.
    struct DestinationSmoothers
    {
        juce::LinearSmoothedValue<float> fmRate[numOscillators];
        juce::LinearSmoothedValue<float> allPan[numOscillators];
        juce::LinearSmoothedValue<float> pan[numOscillators];
        juce::LinearSmoothedValue<float> cutoff, resonance, drive, mainPan, gain;
    };
    DestinationSmoothers destinationSmoothers;

    // Set by a note start: the next sample puts every smoother straight onto its target, so a
    // note starts at its settings instead of ramping in from the previous note's.
    bool smoothersStartAtTarget = true;

    // Draws the unison start phases. Seeded once at construction, so a render repeats exactly
    // while each note still gets new phases.
    juce::Random unisonPhaseRandom { 0x4f7276616eLL };

    struct IncrementCache
    {
        double fine = 0, glideNote = 0, note = 0, semitones = 0, previous = 0;
        float result = 0;
        bool valid = false;

        // Whether result is the increment for these inputs.
        bool holds (float fineNow, float glideNoteNow, int noteNow, float semitonesNow, double previousIncrement) const noexcept;
    };
    IncrementCache incrementCache[numOscillators];

    // Off only in tests that compare the quiet-block path with the full per-sample path.
    static inline bool allowQuietBlocks = true;
    // Off only in tests that compare the block's runs (and their steady stretches) with the
    // stages alternating sample by sample.
    static inline bool allowRuns = true;
    // Whether the last rendered block took the quiet path (read by tests).
    bool lastBlockQuiet = false;
    // Samples of the last block that oscillators and the output rendered on their steady
    // stretches (read by tests).
    int lastBlockSteadySamples = 0;

private:
    // Which of a block's controls hold still from its second sample on (see prepareBlock), and
    // whether it is quiet.
    struct BlockHolds
    {
        bool eqHolds[numOscillators], controlsHold[numOscillators], mayBeSteady[numOscillators];
        bool cutoffHolds, resonanceHolds, driveHolds, mainPanHolds, gainHolds;
        bool quiet;
    };
    struct Block;

    // The last block's holds, kept while what they were worked out from stands (see prepareBlock).
    struct KeptHolds
    {
        BlockHolds holds;
        std::uint32_t settingsVersion = 0, clearCount = 0;
        bool hasOutput = false, allowQuiet = false, allowRuns = false, valid = false;
    };
    KeptHolds keptHolds;
    // Works out the block's holds; false where a smoother it asked was not at its target.
    bool deriveHolds (Block&, bool hasOutput) noexcept;

    // What the voice works out from the settings, the routes and the matrix sums of the
    // destinations nothing routes (which only a clear moves): the modulated values of those
    // destinations and which controls no route reaches. Kept while none of them changes.
    struct FixedOsc
    {
        float lowEq, highEq, volume, fm, fmRate, detune, panAll;
        bool volumeRouted, eqUnrouted, controlsUnrouted, steadyUnrouted;
    };
    struct FixedValues
    {
        FixedOsc osc[numOscillators];
        std::pair<bool, float> cutoff, resonance, drive, gain, mainPan;
        bool quietRoutes;   // nothing that a voice without oscillators reads is routed
        std::uint32_t settingsVersion = 0, clearCount = 0;
        bool valid = false;
    };
    FixedValues fixedValues;
    const FixedValues& currentFixedValues() noexcept;

    // Amp, filter and the four MOD envelopes: once one has run a sample idle or sustaining at a
    // level that no longer moves, it returns that value until the settings change or a note
    // starts or is released.
    HeldEnvelope heldEnvelopes[6];
    std::uint32_t heldSettingsVersion = 0;
    void releaseHeldEnvelopes() noexcept;

    // Each oscillator's sample zone (for active oscillators, read at every render call).
    struct OscillatorZone
    {
        bool isSample = false, zoneValid = false;
        SampleZone zone;
    };
    OscillatorZone zones[numOscillators];

    // An oscillator whose controls hold: what its first sample writes, without the smoothers.
    void writeHeldControls (const Block&, int k) noexcept;
    // The oscillator shelves of k redesigned for the smoothed EQ values cL and cH where those
    // differ from the knobs.
    void redesignOscillatorShelves (int k, float cL, float cH, float lowKnob, float highKnob) noexcept;
    // The next smoothed EQ value of shelf e (2 k + isHigh); starts the shelf's fade when its knob
    // moved and no fade runs.
    float nextShelfValue (const Block&, int k, int isHigh, bool jump) noexcept;
    struct SteadyOscillator;

    // The block's driver: the controls, then the oscillators, then the filter and the output, run
    // by run.
    template <typename SampleType>
    void render (juce::AudioBuffer<SampleType>& outputBuffer, int startSample, int numSamples);

    // Before a block's first sample: its settings into the shared envelope blocks, the layers and
    // the filters; then what the block works out once (prepareBlock).
    void applyBlockSettings() noexcept;
    void prepareBlock (Block&, bool hasOutput) noexcept;
    // The run's oscillators into run.left and run.right.
    void renderOscillators (Block&, int runStart, int n) noexcept;
    // The run's filters and output, added into the output from block sample runStart (buffer
    // position startSample + runStart); true where a quiet block has written its whole rest.
    template <typename SampleType>
    bool renderOutputRun (Block&, int runStart, int n, int startSample, int numSamples, SampleType* outLeft,
                          SampleType* outRight) noexcept;

    void readWheels() noexcept;
    void readZones (const VoiceContext::Settings&) noexcept;

    // The block is rendered in runs of up to runLength samples: first the per-sample controls
    // of the run (envelopes, glide, matrix), then each oscillator over the whole run, then the
    // filters and the output. Every state object sees the same operations in the same order as
    // when the stages alternate sample by sample, so the sound is the same to the bit.
    static constexpr int runLength = VoiceRunValues::length;
    static_assert (VoiceRunValues::numOscillators == numOscillators);
    VoiceRunValues& run; // the synthesiser's, shared by its voices

    // A steady stretch of an oscillator whose layer (and unison voices) have rendered into the
    // run's per-oscillator arrays, and whose unison shelves, mix and pan are still to come.
    // Deferred so that the shelves of several oscillators run side by side; flushed, in the
    // order deferred, before anything else adds to the run's sums or uses an oscillator's
    // shelves, so each shelf and each sum sees the same operations in the same order.
    struct DeferredStretch
    {
        int k, from, to;
        float pan, presence, dry;
        bool unison;
    };
    static constexpr int maxDeferred = 8;
    DeferredStretch deferred[maxDeferred];
    int numDeferred = 0;
    void deferStretch (const DeferredStretch&) noexcept;
    void flushDeferredStretches() noexcept;

    // The run's stages. advanceControls returns the number of samples before the note ends
    // (setting ended) or the run's length; advanceControlSample false where the note ends.
    int advanceControls (Block&, int runStart, int runEnd, int startSample, bool& ended) noexcept;
    bool advanceControlSample (Block&, int i, int pos, int j) noexcept;
    // Run samples from..to-1 (block position runPos + j) once the controls hold but for routes
    // from sources that move; returns the samples advanced before the note ends (setting ended).
    int advanceLiveRoutes (Block&, int from, int to, int runPos, bool& ended) noexcept;
    void replayRoutedSums (const Block&, int j) noexcept;
    // The sources that move per sample from outside the voice (LFOs, arpeggiator velocity).
    void writeMovingSources (double* sources, int pos) const noexcept;
    void renderOscillatorRun (Block&, int k, int runStart, int n) noexcept;
    void renderOscillatorSample (Block&, int k, int i, int j) noexcept;
    bool isOscillatorSteady (const Block&, int k, int j, SteadyOscillator&) noexcept;
    int renderSteadyOscillator (Block&, int k, int from, int n, const SteadyOscillator&) noexcept;
    // Oscillator k's layer (and unison) output for one sample.
    void renderLayerSample (const Block&, int k, float inc, double& l, double& r) noexcept;
    // renderLayerSample's unison voices before their shelves, for samples from..to-1 of a steady
    // stretch, into run.oscUnison[k].
    void renderUnisonStretch (const Block&, int k, float inc, int from, int to) noexcept;
    // Pans and shelves oscillator k's layer output of samples from..to-1 (layerLeft and
    // layerRight, indexed by run sample; nullptr: the run's layerLeft and layerRight) and adds
    // it to the sums.
    void addOscillatorRun (int k, float pan, int from, int to, const double* layerLeft = nullptr,
                           const double* layerRight = nullptr) noexcept;
    void outputSample (Block&, int i, int j, double& outL, double& outR) noexcept;
    // Block sample i's (run sample j's) filter settings, and its main pan and gain; called once
    // per sample in that order.
    const VoiceFilterSettings& nextFilterSettings (Block&, int i, int j) noexcept;
    void nextPanAndGain (Block&, int i, float& pan, float& gain) noexcept;
    // outputSample for run samples from..to-1 through a ladder pair, added to the output.
    template <typename SampleType>
    void renderMovingOutput (Block&, int runStart, int from, int to, SampleType* outLeft, SampleType* outRight, int runPos) noexcept;

    // The end of the samples from j on (j: none) whose filter and output controls stand still
    // and whose filter settings are those in force; renderSteadyOutput renders such samples.
    int steadyOutputEnd (const Block&, int i, int j, int n) const noexcept;
    template <typename SampleType>
    void renderSteadyOutput (const Block&, int from, int to, SampleType* outLeft, SampleType* outRight, int runPos) noexcept;

    // No destination that a voice without oscillators reads is routed (routed is indexed by
    // destination number).
    static bool quietRoutes (const bool* routed) noexcept;

    // Envelopes idle or sustaining and every smoother the quiet path steps at its target.
    bool isSteady() const noexcept;
    void endNote();
    // A note start's oscillator states, unison phases and ratios, and zone.
    void startOscillators (int midiNoteNumber, float noteVelocity);

    // Ends any glide on the note the voice plays now, as a glide that has arrived there.
    void landGlide() noexcept;

    // Advances oscillator k's unison voices by one sample at the increment inc and detune d and
    // adds their output to ul and ur. wrapZone: the zone whose loop a sample source's unison
    // positions wrap at (nullptr: no wrap).
    void renderUnisonVoices (int k, WaveSource& layer, OscillatorState& s, float inc, float d, float width,
                             const SampleZone* wrapZone, double& ul, double& ur) noexcept;

    // Oscillator k's unison steps for the increment inc and detune d, worked out again only
    // when either has changed.
    const double* unisonStepsFor (int k, float inc, float d) noexcept;

    // renderUnisonVoices for samples from..to of the run into run.oscUnison[k],
    // at a steady increment, where the layer reads the voices straight from its carrier set
    // (a basic wave without FM). Returns false, having done nothing, for any other layer.
    bool renderUnisonRun (int k, WaveSource& layer, OscillatorState& s, float inc, float d, float width, int from, int to) noexcept;

    bool quickReleasing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KesVoice)
};
