#pragma once

#include "engine/BandLimitedWavetable.h"
#include "engine/OscillatorState.h"
#include "engine/SampleInstrument.h"
#include "engine/WavetableSet.h"

#include <atomic>
#include <cstdint>

// One sound-source layer (an oscillator for every voice, or a global LFO). The layer holds the
// tables and the sample instrument; everything per voice lives in the OscillatorState the caller
// passes in. It plays a basic wave or noise, a band-limited custom wave or a sample instrument,
// can phase-modulate its carrier with a second wave (FM) and renders up to 16 unison voices.
//
// The basic waves' tables are the process's shared ones; a loaded custom wave's tables and a
// sample instrument belong to the layer.
// render and renderUnison take no lock and never allocate; loads take `lock` and hand their
// tables over atomically (see BandLimitedWavetable and SampleInstrument).
//
// What the layer plays (source kind, wave, carrier table, qualities, rate) is chosen on other threads
// than the one that renders: the editor, the state reader, the LFO wave job, parameter
// reactions. A choice is recorded in one atomic word, lock-free and without allocation, and the
// rendering thread takes the latest choices into the fields the render reads at its block start
// (takeChoices). Between two takes those fields never change under a render; the tables the
// choice points at are handed over by their own double buffers.
class WaveSource
{
public:
    enum SourceKind { basicWave = 0, customWavetable = 1, sampleInstrumentKind = 2 };

    WaveSource();

    // Any thread. Chooses the source kind; leaving a sample instrument empties it at once (under
    // its own lock; its readers keep the old contents until they are done).
    void setSourceKind (int kind);
    void loadWavetable (juce::Array<double> wave, bool bandLimit);
    // Any thread. Chooses the wave; for a basic wave also the carrier table.
    void selectWave (int index) noexcept;
    // Any thread: the carrier set's rate (an LFO's), as a choice.
    void setRate (double milliseconds) noexcept;
    bool loadSampleInstrument (const juce::String& fileName);
    void retrigger();
    void setUnisonGain (double gain) noexcept;
    juce::Array<double> copyBasicTable (int index) const;

    void render (OscillatorState& state, double& left, double& right, bool quality) noexcept;

    // n samples of render, for a state whose increments stand still through them. Only for a
    // layer that is off, or plays a basic wave other than noise without FM: returns false,
    // having done nothing, for any other.
    bool renderRun (OscillatorState& state, double* left, double* right, int n) noexcept;
    void renderUnison (OscillatorState& state, double& left, double& right) noexcept;

    // A voice's own unison voices (arrays of maxUnisonVoices entries, count of them in use):
    // running phases in cycles with their steps per sample (basic and custom waves), or left
    // and right read positions that the voice has already advanced (sample instruments).
    struct UnisonVoices
    {
        int count = 0;
        float width = 0.0f;
        double* phases = nullptr;
        const double* steps = nullptr;
        const double* leftPositions = nullptr;
        const double* rightPositions = nullptr;
    };

    // Advances the phases by their steps (each wrapped once into (0, 1]) and then adds what
    // renderUnison adds for a working copy of the state holding these voices (phases rounded
    // to single precision), without making the copy: of the state only the FM caches change.
    // In line for the usual case, a basic wave without FM.
    inline void renderUnisonVoices (OscillatorState& state, const UnisonVoices& voices, double& left, double& right) noexcept;

    // The layer's part of the processor's quality setting: wavetable quality for the carrier set
    // and the custom wavetable, interpolation for the sample instrument. Any thread, as a choice.
    void applyQuality (int oscQuality, int romQuality) noexcept;

    // The layer's choices as the last of them left them; any thread.
    struct Choice
    {
        int kind = basicWave, wave = 0, table = WavetableSet::sine;
        int oscQuality = WavetableSet::linear, romQuality = 1;
        double rateHz = 0.0;
    };
    Choice chosen() const noexcept;

    // The rendering thread, at the start of each block (or whoever renders the layer, before it
    // renders): brings sourceKind, waveIndex, the carrier table with its noise filter, the
    // qualities and the carrier's rate up to the latest choices. Never waits, never allocates.
    void takeChoices() noexcept;

    // One cycle of the layer for the wave views: for a sample instrument the left samples of the
    // zone for note 60 at full velocity (2048 zeros without zones), otherwise 2048 left outputs
    // of render at an increment of previewIncrement. The caller serialises this with loads; it
    // renders with the layer's own settings, so it is for a layer that no voice plays meanwhile
    // (OscillatorPreview gives the same for a layer the voices play).
    juce::Array<double>& renderPreview (juce::Array<double>& out);
    static constexpr double previewIncrement = 1.0 / wavetableLength;

    // The sample-instrument part of renderPreview, whatever the source kind. Reads the
    // instrument as a voice does, so it may run while voices play the layer.
    juce::Array<double>& previewInstrument (juce::Array<double>& out) const;

    // Moves the state on by numSamples renders whose output nobody reads, leaving it exactly as
    // those renders would. Only for a basic wave other than noise without FM (the global LFOs'
    // usual case); returns false, having done nothing, for any other source.
    bool advanceUnheard (OscillatorState& state, int numSamples) noexcept;

    // What the render reads: written by takeChoices on the rendering thread.
    int sourceKind = basicWave;
    int waveIndex = 0;
    WavetableSet carrierSet;
    WavetableSet modulatorSet; // gain = FM amount, selectedTable = FM wave
    BandLimitedWavetable wavetable;
    SampleInstrument sampleInstrument;
    bool rawTableMode = false;
    RankedLock lock { LockRank::layer, "a layer's lock", RankedLock::reentrant };
    float sampleRate = 44100.0f;
    float fmRate = 0.0f;
    int fmMode = 0;
    float phaseOffset = 0.0f;
    bool enabled = true;

private:
    // The choices, packed: kind, wave and table in one word (kind 8 bits, wave and table 24 bits
    // each, saturated), the two qualities in another (32 bits each). A writer changes its fields
    // with a compare-and-swap, so writers on several threads never lose each other's fields.
    static uint64_t packSource (int kind, int wave, int table) noexcept;
    static uint64_t packQuality (int oscQuality, int romQuality) noexcept;
    template <typename Change>
    static void update (std::atomic<uint64_t>& word, Change&& change) noexcept;

    std::atomic<uint64_t> chosenSource { packSource (basicWave, 0, WavetableSet::sine) };
    std::atomic<uint64_t> chosenQuality { packQuality (WavetableSet::linear, 1) };
    std::atomic<double> chosenRate { 0.0 };
    uint64_t takenSource = packSource (basicWave, 0, WavetableSet::sine);   // rendering thread
    uint64_t takenQuality = packQuality (WavetableSet::linear, 1);          // rendering thread
    double takenRate = 0.0;                                                 // rendering thread

    // Applies the FM offset for this sample to the state's carrier phase (and returns it).
    double applyFm (OscillatorState& state) noexcept;

    // renderUnisonVoices for every other case.
    void renderUnisonVoicesInGeneral (OscillatorState& state, const UnisonVoices& voices, double& left, double& right) noexcept;

    // Adds unison voices: basic and custom waves at phases (advanced first by their steps when
    // steps are given, then read in single precision plus fmOffset), sample instruments at
    // positions (FM offset included, advanced by the read).
    void addUnisonVoices (OscillatorState& state, int count, float width, double* phases, const double* steps,
                          double fmOffset, double (*positions)[2], double& left, double& right) noexcept;

    JUCE_DECLARE_NON_COPYABLE (WaveSource)
};

void WaveSource::renderUnisonVoices (OscillatorState& state, const UnisonVoices& voices, double& left, double& right) noexcept
{
    // Without FM (applyFm gives 0 and changes nothing) the carrier set reads the voices directly.
    if (sourceKind == basicWave && enabled && voices.phases != nullptr && ! (modulatorSet.gain > 0.0))
        carrierSet.readUnison (state, voices.phases, voices.steps, juce::jlimit (0, OscillatorState::maxUnisonVoices, voices.count),
                               voices.width, 0.0, left, right);
    else
        renderUnisonVoicesInGeneral (state, voices, left, right);
}
