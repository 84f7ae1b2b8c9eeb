#pragma once

#include "engine/ArpTypes.h"
#include "engine/CADSREnvL.h"
#include "engine/KestraneSynth.h"
#include "engine/ModMatrix.h"
#include "engine/OscillatorState.h"
#include "engine/WaveSource.h"
#include "processor/CustomWave.h"
#include "processor/LibraryIndex.h"
#include "processor/PresetDatabase.h"
#include "processor/ParameterIds.h"
#include "processor/VoiceRebuildJob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

struct StateChunkData;

// The plug-in's audio processor: owns the 212 host parameters, the engine and the small pieces of
// shared state through which the editor, the state reader and the audio thread cooperate.
// Very large: always created on the heap by the factory, never copied.
class KestraneV2AudioProcessor : public juce::AudioProcessor,
                                 private juce::AudioProcessorParameter::Listener
{
public:
    KestraneV2AudioProcessor();
    ~KestraneV2AudioProcessor() override;

    //==============================================================================================
    const juce::String getName() const override { return "Orvantine"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    void reset() override {}
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================================
    // Parameters. `setParameter` stores a normalised value and runs the parameter's reaction; the
    // host is not told. Host automation and set-and-notify writes arrive through the parameter
    // listener and run the same reaction. `setParameterPlain` only stores: no reaction, no host.
    void setParameter (int index, float normalisedValue) override;
    void setParameterPlain (int index, float normalisedValue);
    juce::AudioParameterFloat* parameter (int index) const noexcept;
    float value (int index) const noexcept; // in the parameter's own units

    //==============================================================================================
    // Voices (bodies in VoiceManagement.cpp). rebuildVoices returns false when it could not
    // rebuild because voices did not stop in time.
    bool rebuildVoices (int keyMode, int voiceCount);
    bool allVoicesReleased();
    void stopAllNotes();
    float getPhaseIncrement (float fine, float glideNote, int note, float semitones, float previousIncrement,
                             int oscillator, bool isSample, int zone);

    // Waits (bounded) until every requested voice rebuild and LFO wave load has run; true when
    // none is left.
    bool waitForPendingVoiceRebuild (int milliseconds) const;
    bool waitForPendingLfoWaves (int milliseconds) const { return waitForPendingVoiceRebuild (milliseconds); }
    int completedVoiceRebuilds() const noexcept { return voiceRebuildJob->completedRebuilds(); }

    //==============================================================================================
    // State chunk and preset files.
    juce::MemoryBlock writeState();
    void readState (juce::MemoryBlock chunk);
    juce::MemoryBlock saveStateToFile (const juce::File& file);
    juce::String findLibraryFile (const juce::String& fileName) const;

    // Library index and preset database (bodies in Library.cpp).
    void rebuildLibraryIndex();
    juce::StringArray getPresetFiles() const;
    void updatePresetDatabase();
    juce::StringArray getPresetTags (const juce::String& presetName) const;
    void editPresetTags (const juce::String& name, const juce::String& tags, bool categoryList, const juce::String& tagToRemove);
    std::shared_ptr<const LibraryIndex::Entries> getLibraryIndex() const { return libraryIndex.entries(); }
    juce::var getPresetDatabase() const { return presetDatabase.snapshot(); }

    // Adds a library ".ktw" file to the custom wave bank, once per path; its samples are read from
    // the file whenever they are needed. addLibraryWaves adds every ".ktw" of the library index,
    // each with its WaveChoiceId (100 + its position in the index).
    void addLibraryWave (int id, const juce::String& path);
    void addLibraryWaves();
    int getNumLibraryWaves() const;

    // Custom wave bank.
    juce::Array<double> getCustomWave (int id) const;
    juce::Array<double> getCustomWaveByName (const juce::String& fileName) const;
    void setCustomWave (int id, juce::Array<float> samples);

    // Tempo sync.
    juce::String getSyncDivisionName (float position) const;
    double syncDivisionToMs (const juce::String& name);

    const int* getEffectOrder() const noexcept { return effectOrder; }
    void setEffectOrder (const int* order) noexcept;
    void applyQualitySettings();

    // One cycle of an oscillator's source for the wave views (under presetLock).
    juce::Array<double>& renderOscillatorPreview (int oscillator, juce::Array<double>& out);

    bool isDelaySyncOn() const noexcept;

    //==============================================================================================
    juce::String presetName;
    std::atomic<bool> synthSuspended { false };
    struct UnisonSettings
    {
        float width[4] { 0.0f, 0.0f, 0.0f, 0.0f };
        float mix[4] { 0.8f, 0.8f, 0.8f, 0.8f };
        int voices[4] { 7, 7, 7, 7 };
        int mode[4] { 0, 0, 0, 0 };
    } unisonSettings;
    int romQuality = 1, oscQuality = 1;
    std::array<juce::AudioParameterFloat*, ParamId::numParameters> params {};
    juce::String oscillatorSources[4] { "Sine", "Sine", "Sine", "Sine" };
    WaveSource lfoLayers[2];
    CADSREnvL ampEnvelope, filterEnvelope;
    std::array<CADSREnvL, 4> modEnvelopes;
    WaveSource oscillatorLayers[4];
    std::vector<CustomWave> customWaves;
    ModMatrix modMatrix;
    int lastStoppedNote = 0;
    int distortionType = 0, chorusMode = 2, phaserMode = 0;
    juce::Array<int> rememberedCategoryRows, rememberedItemRows;
    juce::dsp::LookupTableTransform<float> cutoffToNormalisedTable, normalisedToCutoffTable;
    LibraryIndex libraryIndex;
    bool lfo1SyncOn = false, lfo2SyncOn = false;
    juce::AudioPlayHead::CurrentPositionInfo positionInfo, previousPositionInfo;
    std::array<CADSREnvL, 6> globalEnvelopes;         // amp, filter, MOD 1..4
    std::array<EnvelopeState, 6> globalEnvelopeStates;
    juce::CriticalSection presetLock;
    std::atomic<int> loadState { 1 };
    std::array<ArpStep, 64> arpSteps;           // handed to the arpeggiator when it exists
    std::vector<ArpMidiNote> arpMidiNotes;
    std::array<juce::Image, 54> ThemeImages;
    int pageSelection[9] {};
    std::atomic<double> loadProgress { 0.0 };
    float distortionToneCache[2] {};
    OscillatorState globalLfoStates[2];
    KestraneSynth synth;
    PresetDatabase presetDatabase;
    bool effectChainSkipped = false;
    int preChainSilentSamples = 0, postChainSilentSamples = 0;
    juce::LinearSmoothedValue<float> outputLevelSmoothers[2];
    double noteFrequencies[128] {};
    juce::StringArray syncDivisionBases, syncDivisionNames;
    std::atomic<float> outputLevels[2] { { 1.0f }, { 1.0f } };
    int effectOrder[6] { 0, 1, 2, 3, 4, 5 };
    float eqDesignSum = 0.0f;
    float reverbSettingsSum = 0.0f;
    juce::Array<double> lfo1Values, lfo2Values, arpVelocitySource;
    int meterSampleCounter = 0;

    // MIDI events handed to the synthesiser in the last processed block, and the arguments of the
    // last voice rebuild that the background job completed (both observable by tests).
    int synthInputEventCount = 0;
    std::atomic<int> lastRebuildKeyMode { -1 }, lastRebuildVoiceCount { -1 };
    std::atomic<juce::Thread::ThreadID> lastRebuildThread { nullptr };

    // Blocks longer than this are processed in slices, so that nothing on the audio thread ever
    // needs to grow.
    static constexpr int maxSliceSamples = 8192;

private:
    void createParameters();
    void afterParameterCreated (int index);
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // Reactions to parameter changes.
    void react (int index);
    void reactToLfoWave (int lfo);
    void reactToModRange (int route);
    void reactToModSource (int route);
    void reactToModDestination (int route);
    void reactToFilterType();
    void reactToDelayType();
    void reactToDistortionSelect();
    void reactToChorusSelect();
    void reactToPhaserSelect();
    void reactToLfoSync (int lfo, bool syncSwitchChanged);
    void reactToDelayFeedback();
    void reactToDelayMix();
    void reactToDelayTime();
    void reactToVoiceCount();
    void reactToKeyboardMode();
    void requestVoiceRebuild (int keyMode, int voiceCount) noexcept;
    int lfoWaveSetting (int lfo) const noexcept;
    void selectBasicLfoWave (int lfo);
    // Applies the LFO's wave setting, loading its custom wave: never on the audio thread.
    void applyLfoWave (int lfo);

    // Block processing.
    void processSlice (juce::AudioBuffer<float>& audio, const juce::MidiBuffer& hostMidi, int hostOffset);
    void readPlayHead();
    void retimeDelayForTempo();
    void silenceVoices();
    void runArpeggiator (int numSamples);
public:
    // Renders the two global LFOs for the block into lfo1Values and lfo2Values.
    void updateGlobalLfos (int numSamples);

private:
    void renderSynth (juce::AudioBuffer<float>& audio);
    void refreshGlobalEnvelopes();
    void evaluateGlobalModulation (int sampleIndex, int numSamples);
    void applyModulationRoutes();
    void runEffectChain (float& left, float& right);
    void updateMeters (float left, float right);

    // State chunk.
    void gatherState (StateChunkData& data) const;
    void applyParameterRecords (const StateChunkData& data);
    void applyTail (const StateChunkData& data);
    void applyOscillatorSources();
    void applyOscillatorSource (int oscillator);
    bool waitForSilentVoices (int timeoutMilliseconds);
    void finishLoad();
    void assignNotifying (int index, float plainValue);

    CustomWave* findCustomWave (int id) noexcept;
    const CustomWave* findCustomWave (int id) const noexcept;
    juce::String findLibraryWavePath (int id) const;
    juce::String findLibraryWaveNamed (const juce::String& fileName) const;

    // The six fixed entries live in customWaves, which never grows after construction, so they
    // never move; library entries are added behind them under this lock and never removed.
    std::deque<CustomWave> libraryWaves;
    juce::CriticalSection libraryWaveLock;

    double currentSampleRate = 44100.0;
    juce::MidiBuffer blockMidi;
    std::unique_ptr<VoiceRebuildJob> voiceRebuildJob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraneV2AudioProcessor)
};
