#pragma once

#include "engine/ArpTypes.h"
#include "engine/Arpeggiator.h"
#include "engine/CADSREnvL.h"
#include "engine/EffectChain.h"
#include "engine/KestraneSynth.h"
#include "engine/LockedString.h"
#include "engine/ModMatrix.h"
#include "engine/OscillatorPreview.h"
#include "engine/OscillatorState.h"
#include "engine/WaveSource.h"
#include "processor/CustomWave.h"
#include "processor/DataDirectorySetup.h"
#include "processor/LibraryIndex.h"
#include "processor/PresetDatabase.h"
#include "processor/ParameterIds.h"
#include "processor/SnappedValueNotifier.h"
#include "processor/PresetLoadJob.h"
#include "processor/VoiceRebuildJob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct StateChunkData;

// The plug-in's audio processor: owns the 212 host parameters, the engine and the small pieces of
// shared state through which the editor, the state reader and the audio thread cooperate.
// Very large: always created on the heap by the factory, never copied.
class KestraneV2AudioProcessor : public juce::AudioProcessor,
                                 private juce::AudioProcessorParameter::Listener,
                                 private VoiceContextSource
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
    // What a host asks from any thread: the program name is read under its own lock (a load writes
    // it); the rest are constants, and parameter texts come from the parameters' atomic values.
    const juce::String getProgramName (int) override
    {
        const auto name = presetName.get();
        return name.isNotEmpty() ? name : "Init";
    }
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
    // Voices (bodies in VoiceManagement.cpp). Every voice up to VCECNT's maximum is built at
    // construction; rebuildVoices only silences them and switches the count and the mode, under
    // the callback lock, so it never waits for voices and always succeeds (it returns true).
    bool rebuildVoices (int keyMode, int voiceCount);
    bool allVoicesReleased();
    // All-notes-off without tail-off on channels 0..15; called off the audio thread, it runs
    // under the callback lock.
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
    // Reads a state chunk on the processor's own load thread; a later request replaces one not yet
    // started. The load's progress and end show in loadState and loadProgress.
    void requestPresetLoad (juce::MemoryBlock chunk, const juce::String& nameAfterLoad = {});
    // The same with a ".kt2" file, which the load thread reads.
    void requestPresetFileLoad (const juce::File& file, const juce::String& nameAfterLoad = {});
    bool waitForPendingPresetLoads (int milliseconds) const { return presetLoadJob->waitUntilIdle (milliseconds); }
    // Sets an oscillator's wave source as a loaded state does: a basic wave's name, "custom
    // wavetable", or a ".ktw" or ".ks2" file. Not on the audio thread.
    void setOscillatorSource (int oscillator, const juce::String& source);
    // The window's change of an oscillator's source, as one step against state loads: under
    // presetLock it names the source, counts the change and lets `apply` set the layer (its kind,
    // a basic wave, a sample instrument). Returns the change's number, for a job that builds the
    // source's table later.
    int changeOscillatorSource (int oscillator, const juce::String& name, const std::function<void (WaveSource&)>& apply);
    // Counts a change of an oscillator's table that keeps its name (a redrawn custom wave).
    int countSourceChange (int oscillator) noexcept { return ++sourceChanges[(size_t) oscillator]; }
    // Whether `change` is still the oscillator's latest. A job building a table for a change asks
    // under the layer's lock: every later change, a state load's too, counts before it takes that
    // lock, so a job that a later change overtook drops its result.
    bool isLatestSourceChange (int oscillator, int change) const noexcept { return sourceChanges[(size_t) oscillator].load() == change; }
    // The window's record, which a state load writes and saves too: a page selection slot.
    void selectPage (int slot, int page)
    {
        const RankedLock::ScopedLockType sl (presetLock);
        pageSelection[slot] = page;
    }
    juce::String findLibraryFile (const juce::String& fileName) const;
    // A wave or sample file named by a source: found in the library, or the file itself when the
    // name is the full path of an existing file.
    juce::String findSourceFile (const juce::String& name) const;

    // Library index and preset database (bodies in Library.cpp).
    // The walk's stop at its count of entries is told once (a library notice).
    void rebuildLibraryIndex();
    // The library's init preset: the first "Init.kt2" of the index (its name in any case), else
    // the one at the top of the data directory, which a walk cut short may not have reached and
    // which may be no file at all. None: an empty File.
    juce::File findInitPreset() const;
    // Loads the init preset as the sound to start from (while the start sound plays). False when
    // there is none or it is refused; a refused one leaves a library notice saying which file and why.
    bool loadInitPreset();
    // For an instance still on the sound it started with (no init preset, nothing loaded since):
    // the init preset of a library chosen now, as an instance that starts with it would load it.
    void loadInitPresetIfOnStartSound();

    // What the musician should hear of once about the library (a refused init preset, a walk
    // cut short, a preset database set aside): kept until an editor takes them to show.
    struct LibraryNotice { juce::String title, message; };
    void addLibraryNotice (const juce::String& title, const juce::String& message);
    std::vector<LibraryNotice> takeLibraryNotices();
    juce::StringArray getPresetFiles() const;
    // A presetdb.kt set aside (or left, unreadable) leaves a library notice saying where it went.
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
    // The bank's library entries again from the current index: after an index rebuild, ids name the
    // files at their new positions.
    void replaceLibraryWaves();
    int getNumLibraryWaves() const;

    // Custom wave bank.
    juce::Array<double> getCustomWave (int id) const;
    juce::Array<double> getCustomWaveByName (const juce::String& fileName) const;
    void setCustomWave (int id, juce::Array<float> samples);
    // Loads LFO `lfo`'s custom wave from the bank into its layer off the calling thread, whatever
    // the LFO plays now (a basic wave keeps playing; the loaded table is ready for "CUSTOM").
    // Repeated requests collapse; the load reads the bank when it runs.
    void loadLfoCustomWave (int lfo);

    // Tempo sync.
    juce::String getSyncDivisionName (float position) const;
    double syncDivisionToMs (const juce::String& name);

    // The six effect ids by rack position. setEffectOrder takes only an arrangement of the six ids
    // (EffectChain::isEffectOrder); anything else keeps the current order.
    juce::Array<int> getEffectOrder() const
    {
        const auto ids = EffectChain::unpackOrder (effectOrder.load (std::memory_order_acquire));
        return juce::Array<int> (ids.data(), (int) ids.size());
    }
    void setEffectOrder (juce::Array<int> order) noexcept;
    void setEffectOrder (const int* order) noexcept;
    void applyQualitySettings();

    // One cycle of an oscillator's source for the wave views (under presetLock), rendered from a
    // copy of the layer, never from the layer that the voices play.
    juce::Array<double>& renderOscillatorPreview (int oscillator, juce::Array<double>& out);

    bool isDelaySyncOn() const noexcept;
    // The delay's time in ms, from any thread: the audio thread takes it at its next block start.
    void chooseDelayTime (double ms) noexcept;

    // Editors of this processor, counted by the editor from the start of its construction to the
    // start of its destruction. A finishing load asks this, not the framework's active editor:
    // the framework builds an editor under its editor lock, and the editor renders previews under
    // presetLock, so a load that holds presetLock must never wait for the editor lock.
    // The last editor to close hands back 1 for a load that finished for it: nobody is left to
    // refresh the controls, and MIDI would stay blocked until the next editor.
    void editorOpened() noexcept { ++openEditors; }
    void editorClosed() noexcept;
    bool hasOpenEditor() const noexcept { return openEditors.load() > 0; }

    //==============================================================================================
    LockedString presetName;
    std::atomic<bool> synthSuspended { false };
    struct UnisonSettings
    {
        float width[4] { 0.0f, 0.0f, 0.0f, 0.0f };
        float mix[4] { 0.8f, 0.8f, 0.8f, 0.8f };
        int voices[4] { 7, 7, 7, 7 };
        int mode[4] { 0, 0, 0, 0 };
    } unisonSettings;
    // Chosen in the settings panel or by a load; the voices read romQuality at each block.
    std::atomic<int> romQuality { 1 }, oscQuality { 1 };
    std::array<juce::AudioParameterFloat*, ParamId::numParameters> params {};
    juce::String oscillatorSources[4] { "Sine", "Sine", "Sine", "Sine" };
    WaveSource lfoLayers[2];
    CADSREnvL ampEnvelope, filterEnvelope;
    std::array<CADSREnvL, 4> modEnvelopes;
    WaveSource oscillatorLayers[4];
    std::vector<CustomWave> customWaves;
    ModMatrix modMatrix;
    int lastStoppedNote = 0;
    // The audio thread's effect modes, taken from the reactions' choices at each block start.
    int distortionType = 0, chorusMode = 2, phaserMode = 0;
    juce::Array<int> rememberedCategoryRows, rememberedItemRows;
    juce::dsp::LookupTableTransform<float> cutoffToNormalisedTable, normalisedToCutoffTable;
    LibraryIndex libraryIndex;
    std::atomic<bool> lfo1SyncOn { false }, lfo2SyncOn { false };
    juce::AudioPlayHead::CurrentPositionInfo positionInfo, previousPositionInfo;
    std::array<CADSREnvL, 6> globalEnvelopes;         // amp, filter, MOD 1..4
    std::array<EnvelopeState, 6> globalEnvelopeStates;
    std::array<HeldEnvelope, 6> globalEnvelopeHolds;   // this block's, reset with the stages
    // The settings and rate each of them last took its stages from (rate 0: none yet).
    struct GlobalEnvelopeInputs
    {
        float values[5];
        double rate;
    };
    std::array<GlobalEnvelopeInputs, 6> globalEnvelopeInputs {};
    // A state load, save or refresh as a whole; first in the lock order (engine/RankedLock.h).
    RankedLock presetLock { LockRank::preset, "presetLock", RankedLock::reentrant };
    // The framework's callback lock, at its rank: while it is held no block renders.
    RankedLock::ScopedFrameworkLock scopedCallbackLock() const noexcept
    {
        return { getCallbackLock(), LockRank::callback, "the callback lock" };
    }
    // The preset's name as the message thread sets and reads it while a load job may write it.
    void setPresetName (const juce::String& name) { const RankedLock::ScopedLockType lock (presetLock); presetName = name; }
    juce::String getPresetName() const { const RankedLock::ScopedLockType lock (presetLock); return presetName.get(); }
    std::atomic<int> loadState { 1 };
    Arpeggiator arpeggiator;
    bool arpeggiatorRunning = false;            // audio thread: ARPACTIVE was 1 in the last block
    ArpMidiNoteList arpMidiNotes { arpeggiator };
    std::array<juce::Image, 54> ThemeImages;
    int pageSelection[9] {};
    std::atomic<double> loadProgress { 0.0 };
    // The browser's progress bar shows this; nothing in the library takes long enough to move it.
    double browserProgress = 0.0;
    OscillatorState globalLfoStates[2];
    KestraneSynth synth;
    PresetDatabase presetDatabase;
    bool effectChainSkipped = false;
    bool silentTailShortcut = true;   // off only in tests comparing it with the sample loop
    bool globalLfoRuns = true;        // off only in tests comparing the LFOs' runs with render
    int preChainSilentSamples = 0, postChainSilentSamples = 0;
    // The meters start on the floor: until a block has sounded there is nothing to show.
    juce::LinearSmoothedValue<float> outputLevelSmoothers[2] { juce::LinearSmoothedValue<float> (-100.0f),
                                                               juce::LinearSmoothedValue<float> (-100.0f) };
    double noteFrequencies[128] {};
    juce::StringArray syncDivisionBases, syncDivisionNames;
    std::atomic<float> outputLevels[2] { { -100.0f }, { -100.0f } };
    // The effect order as the editor and the state reader chose it, whole in one word
    // (EffectChain::packOrder): the audio thread hands it to the chain at its next block start, so
    // a block never runs half of one order and half of another.
    std::atomic<std::uint32_t> effectOrder { EffectChain::packOrder (EffectChain::defaultOrder.data()) };
    juce::Array<double> lfo1Values, lfo2Values, arpVelocitySource;
    int meterSampleCounter = 0;

    // The six effects; the processor prepares it and runs it per sample.
    EffectChain effects { params, modMatrix, distortionType, chorusMode, phaserMode };
    CStereoDelay& stereoDelay = effects.stereoDelay;

    // MIDI events handed to the synthesiser in the last processed block, and the arguments of the
    // last voice rebuild that the background job completed (both observable by tests).
    int synthInputEventCount = 0;
    std::atomic<int> lastRebuildKeyMode { -1 }, lastRebuildVoiceCount { -1 };
    std::atomic<juce::Thread::ThreadID> lastRebuildThread { nullptr };

    // True until a state is read: the instance still plays the sound it started with.
    std::atomic<bool> onStartSound { true };

    // Takes a data directory chosen in the editor into use.
    std::unique_ptr<DataDirectorySetup> dataDirectorySetup;

    // The host tempo as the last block validated it (130 until a host gives one): what the
    // tempo-synced rates use on any thread. positionInfo itself belongs to the audio thread.
    std::atomic<double> validatedTempo { 130.0 };

    // Blocks longer than this are processed in slices, so that nothing on the audio thread ever
    // needs to grow.
    static constexpr int maxSliceSamples = 8192;

private:
    RankedLock libraryNoticeLock { LockRank::libraryNotices, "the library notices' lock" };
    std::vector<LibraryNotice> libraryNotices;
    std::atomic<bool> hasLibraryNotices { false }, walkLimitTold { false };

    // The voices' context (bodies in VoiceManagement.cpp): what it points at, set once, and its
    // settings, converted again only when a parameter they come from has moved.
    void connectVoiceContext() noexcept;
    void prepareVoiceContext (VoiceContext&) noexcept override;
    std::array<float, ParamId::numParameters> voiceValuesSeen {};
    double voiceRatesSeen[7] {};
    int voiceQualitySeen = -1;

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
    double syncedDelayTimeMs(); // DELAYTIME's division at the current tempo
    void reactToVoiceCount();
    void reactToKeyboardMode();

    // The effect settings that reactions choose, on whatever thread they run: only the audio
    // thread touches the effects, at its next block start (takeEffectChoices). Each choice is
    // what the reaction computed, so a run of changes between two blocks ends where it did
    // when every reaction wrote the effects at once.
    struct EffectChoices
    {
        enum Setting : std::uint32_t { delayTimeChanged = 1, delayFeedbackChanged = 2, delayMixChanged = 4,
                                       delayTypeChanged = 8, distortionChanged = 16, chorusChanged = 32,
                                       phaserChanged = 64 };
        std::atomic<double> delayTimeMs { 0.0 };
        std::atomic<float> delayFeedbackPercent { 0.0f }, delayMixPercent { 0.0f };
        std::atomic<int> delayType { 0 }, distortionType { 0 }, chorusMode { 2 }, phaserMode { 0 };
        std::atomic<std::uint32_t> pending { 0 };

        void mark (Setting setting) noexcept { pending.fetch_or (setting, std::memory_order_release); }
    } effectChoices;
    std::uint32_t takenEffectOrder = EffectChain::packOrder (EffectChain::defaultOrder.data()); // audio thread
    void takeEffectChoices() noexcept;
    // The mode that selection parameter index's whole number picks from modes, as a choice.
    void chooseEffectMode (int index, const std::array<int, 3>& modes, std::atomic<int>& choice,
                           EffectChoices::Setting setting) noexcept;
    void requestVoiceRebuild (int keyMode, int voiceCount) noexcept;
    void applyPendingVoiceRebuild() noexcept;
    // Builds pool voices up to the count (at least two, at most the pool's room); never on the
    // audio thread.
    void growVoicePool (int voiceCount);
    std::vector<std::unique_ptr<juce::SynthesiserVoice>> buildVoices (int count, double rate);
    // Raised at the end of the constructor: the job may build the rest of the pool from then on.
    juce::WaitableEvent voicePoolReady { true };
    void applyVoiceLayout (int keyMode, int voiceCount) noexcept;
    void stopVoicesNow() noexcept;
    void sendAllNotesOff();
    int countVoicesWithNotes() const;
    void setSyncedLfoRate (int lfo);
    void refreshSyncedLfoRates();
    // The normalised value a parameter was last given; see storedNormalisedValue.
    void rememberNormalised (int index, float normalisedValue) noexcept;
    float storedNormalisedValue (int index) const noexcept;
    int lfoWaveSetting (int lfo) const noexcept;
    void selectBasicLfoWave (int lfo);
    // Applies the LFO's wave setting, loading its custom wave: never on the audio thread.
    void applyLfoWave (int lfo);
    void loadLfoCustomTable (int lfo);

    // Block processing.
    void processSlice (juce::AudioBuffer<float>& audio, const juce::MidiBuffer& hostMidi, int hostOffset);
    void readPlayHead();
    void retimeDelayForTempo();
    void silenceVoices();
    void runArpeggiator (int numSamples);
public:
    // Renders the two global LFOs for the block into lfo1Values and lfo2Values; the LFO layers
    // take their latest choices first.
    void updateGlobalLfos (int numSamples);

    // Audio thread, at each block start (or whoever renders while no block runs): what other
    // threads chose for the oscillator layers and the effects, and a requested clear of the
    // matrix sums, reach the voices and the chain. Lock-free and allocation-free.
    void takeSettingChanges() noexcept;

private:
    void renderSynth (juce::AudioBuffer<float>& audio);
    void refreshGlobalEnvelopes();
    void evaluateGlobalModulation (int sampleIndex, int numSamples);
    // For a block in which nothing reads the processor-level sums: the global envelopes step
    // through it and only its last sample is evaluated.
    void evaluateGlobalModulationAtEnd (int numSamples);
    void applyModulationRoutes();
    void runEffectChain (float& left, float& right);
    void updateMeters (float left, float right);
    // A silent block while the effect chain rests: what the per-sample loop would leave, without it.
    bool continuesSilentTail (const float* left, const float* right, int numSamples) const noexcept;
    void processSilentTail (const float* left, const float* right, int numSamples);
    bool metersHoldThrough (const float* left, const float* right, int numSamples) noexcept;
    // A block in which every effect the chain runs keeps its settings and the silence bypass cannot
    // switch before the last sample: the chain runs effect by effect over the whole block.
    bool runsChainAsBlock (const float* left, const float* right, int numSamples) const noexcept;
    void processChainBlock (float* left, float* right, int numSamples);
    // No voice sounds and no note arrives while the effect chain rests: this block's LFO values
    // will be read only at its last sample.
    bool lfoValuesReadOnlyAtEnd() const;

    // State chunk.
    void gatherState (StateChunkData& data) const;
    void applyParameterRecords (const StateChunkData& data);
    void applyTail (const StateChunkData& data);
    void applyOscillatorSources();
    void applyOscillatorSource (int oscillator);
    // Under presetLock: names an oscillator's source and counts the change; returns its number.
    int nameOscillatorSource (int oscillator, const juce::String& name);
    bool waitForSilentVoices (int timeoutMilliseconds);
    void finishLoad();
    void assignNotifying (int index, float plainValue);

    CustomWave* findCustomWave (int id) noexcept;
    const CustomWave* findCustomWave (int id) const noexcept;
    juce::String findLibraryWavePath (int id) const;
    juce::String findLibraryWaveNamed (const juce::String& fileName) const;

    // The six fixed entries live in customWaves, which never grows after construction, so they
    // never move; library entries live behind them, under this lock, and are replaced when the index is rebuilt.
    std::deque<CustomWave> libraryWaves;
    RankedLock libraryWaveLock { LockRank::libraryWaves, "libraryWaveLock" };

    std::atomic<int> openEditors { 0 };

    // The wave views' copies of the oscillator layers (under presetLock); the audio thread hands
    // them the voices' settings after each block.
    OscillatorPreview oscillatorPreviews[4];

    double currentSampleRate = 44100.0;
    juce::MidiBuffer blockMidi;
    std::unique_ptr<VoiceRebuildJob> voiceRebuildJob;
    std::unique_ptr<PresetLoadJob> presetLoadJob;
    std::array<std::atomic<int>, 4> sourceChanges {}; // see isLatestSourceChange
public:
    // Tells the host FILTYP's snapped whole number (from the message thread).
    SnappedValueNotifier filterTypeSnapNotifier;
private:

    // Audio thread: the tempo the synced LFO rates were last computed at; stale is raised when a
    // sync setting changed off the audio thread, so its tempo may have been an older one.
    double lfoRateTempo = 0.0;
    std::atomic<bool> syncedLfoRatesStale { true };

    // The normalised value each parameter was last set to. A skewed range does not always give
    // the same normalised value back for the plain value it stores, so the state writes this one
    // while it still stands for the parameter's value: a load and a save then give equal bytes.
    std::array<std::atomic<float>, ParamId::numParameters> lastNormalised {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraneV2AudioProcessor)
};
