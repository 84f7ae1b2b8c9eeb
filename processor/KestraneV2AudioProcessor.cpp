#include "processor/KestraneV2AudioProcessor.h"
#include "engine/KesSound.h"
#include "engine/KesVoice.h"

#include "editor/KestraneV2AudioProcessorEditor.h"
#include "engine/PitchTables.h"
#include "engine/RegularFile.h"
#include "engine/TempoSync.h"
#include "processor/ParameterTable.h"
#include "processor/StateChunk.h"
#include "resources/ThemeImageSet.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr int numFixedCustomWaves = 6;
    constexpr int fixedCustomWaveLength = 2048;
}

KestraneV2AudioProcessor::KestraneV2AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    syncDivisionBases = TempoSync::syncDivisionBases();
    syncDivisionNames = TempoSync::buildSyncDivisionNames (syncDivisionBases);

    synthSuspended = false;
    positionInfo.bpm = previousPositionInfo.bpm = TempoSync::defaultTempo;

    // Storage for one slice, so that the audio thread never allocates.
    blockMidi.ensureSize (64 * 1024);
    lfo1Values.resize (maxSliceSamples);
    lfo2Values.resize (maxSliceSamples);
    arpVelocitySource.resize (maxSliceSamples);

    // The editor's name for the preset replaces the stored one once the load has applied it.
    presetLoadJob = std::make_unique<PresetLoadJob> ([this] (juce::MemoryBlock chunk, const juce::String& name)
    {
        readState (std::move (chunk));
        if (name.isNotEmpty())
            setPresetName (name);
    });

    voiceRebuildJob = std::make_unique<VoiceRebuildJob> ([this] (int keyMode, int voiceCount)
    {
        if (! rebuildVoices (keyMode, voiceCount))
            return false;

        lastRebuildKeyMode = keyMode;
        lastRebuildVoiceCount = voiceCount;
        lastRebuildThread = juce::Thread::getCurrentThreadId();
        return true;
    }, presetLock, [this] (int item)
    {
        // Items 0 and 1 apply the LFOs' wave settings; 2 and 3 load their custom tables.
        if (item < 2)
            applyLfoWave (item);
        else
            loadLfoCustomTable (item - 2);
    }, getCallbackLock(), [this]
    {
        // The rest of the pool, once the constructor has set it up, so that a later voice count
        // is switched without building.
        while (! voicePoolReady.wait (10))
            if (juce::Thread::currentThreadShouldExit())
                return;
        growVoicePool (synth.getPoolCapacity());
    });

    connectVoiceContext();
    dataDirectorySetup = std::make_unique<DataDirectorySetup> (*this);

    createParameters();
}

KestraneV2AudioProcessor::~KestraneV2AudioProcessor()
{
    // A data-directory setup still running finishes with the library first (its pauses cut short).
    dataDirectorySetup.reset();

    // A preset load runs the state reader on this object; it finishes before anything goes.
    presetLoadJob->stop();

    // The job calls back into this object: it must be gone before any member is.
    voiceRebuildJob->stop();
    voiceRebuildJob.reset();

    for (auto* p : params)
        if (p != nullptr)
            p->removeListener (this);
}

//==================================================================================================
void KestraneV2AudioProcessor::createParameters()
{
    for (auto& level : outputLevels)
        level = -100.0f;

    std::fill (std::begin (pageSelection), std::end (pageSelection), 0);
    romQuality = oscQuality = 1;
    unisonSettings = {};

    ThemeImageSet::fill (ThemeImages, ThemeImageSet::white);
    rebuildLibraryIndex();
    updatePresetDatabase();

    customWaves.clear();
    for (int k = 0; k < numFixedCustomWaves; ++k)
        customWaves.push_back ({ std::vector<float> ((size_t) fixedCustomWaveLength, 0.0f), CustomWave::firstFixedId + k, {} });

    for (int note = 0; note < 128; ++note)
        noteFrequencies[note] = noteToFrequency ((double) note);

    lfo1SyncOn = lfo2SyncOn = false;
    distortionType = 0;
    chorusMode = 2;
    phaserMode = 0;

    for (auto& source : oscillatorSources)
        source = "Sine";

    // The LFOs read their basic waves unfiltered and offer display copies.
    for (auto& layer : lfoLayers)
    {
        layer.setSourceKind (WaveSource::basicWave);
        layer.retrigger();
    }

    const auto& definitions = parameterDefinitions();
    jassert ((int) definitions.size() == ParamId::numParameters);

    for (int index = 0; index < (int) definitions.size(); ++index)
    {
        const auto& definition = definitions[(size_t) index];
        juce::NormalisableRange<float> range (definition.minimum, definition.maximum);
        range.skew = definition.skew;

        auto* p = new juce::AudioParameterFloat (juce::ParameterID { definition.id, 1 }, definition.name,
                                                 range, definition.defaultValue);
        addParameter (p);
        params[(size_t) index] = p;
        lastNormalised[(size_t) index] = static_cast<juce::AudioProcessorParameter*> (p)->getValue();
        p->addListener (this);
        afterParameterCreated (index);
    }

    arpeggiator.setOctaves (toWholeNumber (value (ParamId::ARPOCT)));
    filterTypeSnapNotifier.setParameter (params[ParamId::FILTYP]);

    if (! loadInitPreset())
        loadState = 2;

    voicePoolReady.signal();
}

void KestraneV2AudioProcessor::afterParameterCreated (int index)
{
    if (index == ParamId::REVERBMIX)
    {
        // Room for every voice the largest voice count can use; the eight in use are built now, the
        // rest when a voice count first asks for them (off the audio thread).
        const auto capacity = juce::jmax (2, (int) parameterDefinitions()[(size_t) ParamId::VCECNT].maximum);
        KesVoice::setUpSharedEnvelopes (synth.voiceContext, synth.getSampleRate());
        synth.setVoicePool (buildVoices (8, synth.getSampleRate()), capacity);
        synth.useVoices (8);
        synth.addSound (new KesSound());
    }

    if (index < ParamId::MAINAMP && index % ParamId::numOscSlots == ParamId::UnisonMix)
        oscillatorLayers[index / ParamId::numOscSlots].setUnisonGain (0.8);

    if (index == ParamId::FILOD)
    {
        juce::NormalisableRange<float> cutoffRange (20.0f, 18000.0f);
        cutoffRange.skew = 0.2f;
        cutoffToNormalisedTable.initialise ([cutoffRange] (float hz) { return cutoffRange.convertTo0to1 (hz); },
                                            20.0f, 18000.0f, 128);
        normalisedToCutoffTable.initialise ([cutoffRange] (float x) { return cutoffRange.convertFrom0to1 (x); },
                                            0.0f, 1.0f, 128);
    }
}

//==================================================================================================
juce::AudioParameterFloat* KestraneV2AudioProcessor::parameter (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) params.size()) ? params[(size_t) index] : nullptr;
}

float KestraneV2AudioProcessor::value (int index) const noexcept
{
    auto* p = parameter (index);
    return p != nullptr ? p->get() : 0.0f;
}

void KestraneV2AudioProcessor::setParameter (int index, float normalisedValue)
{
    // A value that is not a number is refused: the parameter keeps its value.
    if (! std::isfinite (normalisedValue))
        return;

    if (juce::AudioProcessorParameter* p = parameter (index))
    {
        p->setValue (normalisedValue);
        rememberNormalised (index, normalisedValue);
        react (index);
    }
}

void KestraneV2AudioProcessor::setParameterPlain (int index, float normalisedValue)
{
    if (! std::isfinite (normalisedValue))
        return;

    // The parameter's own store tells no listener, so neither the reaction nor the host runs.
    if (juce::AudioProcessorParameter* p = parameter (index))
    {
        p->setValue (normalisedValue);
        rememberNormalised (index, normalisedValue);
    }
}

void KestraneV2AudioProcessor::parameterValueChanged (int index, float newValue)
{
    // Host automation and set-and-notify writes arrive here after the value is stored. A value
    // that is not a number is refused: the previous one is put back and nothing reacts.
    if (! juce::isPositiveAndBelow (index, (int) params.size()))
        return;

    if (! std::isfinite (newValue))
    {
        static_cast<juce::AudioProcessorParameter*> (params[(size_t) index])->setValue (lastNormalised[(size_t) index].load());
        return;
    }

    rememberNormalised (index, newValue);
    react (index);
}

void KestraneV2AudioProcessor::rememberNormalised (int index, float normalisedValue) noexcept
{
    if (juce::isPositiveAndBelow (index, (int) lastNormalised.size()))
        lastNormalised[(size_t) index] = normalisedValue;
}

float KestraneV2AudioProcessor::storedNormalisedValue (int index) const noexcept
{
    // The remembered normalised value while it still gives the parameter's current value; after
    // a store that bypassed this processor, the range's conversion of the current value.
    const auto* p = params[(size_t) index];
    const auto remembered = lastNormalised[(size_t) index].load();

    if (std::isfinite (remembered) && p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, remembered)) == p->get())
        return remembered;

    return p->convertTo0to1 (p->get());
}

bool KestraneV2AudioProcessor::isDelaySyncOn() const noexcept
{
    return toWholeNumber (value (ParamId::DELAYSYNC)) == 1;
}

//==================================================================================================
void KestraneV2AudioProcessor::react (int index)
{
    using namespace ParamId;

    if (index == LFO1WAVE) { reactToLfoWave (0); return; }
    if (index == LFO2WAVE) { reactToLfoWave (1); return; }

    if (index >= MODR0 && index < MODR0 + 3 * 8)
    {
        const auto route = (index - MODR0) / 3;
        switch ((index - MODR0) % 3)
        {
            case 0:  reactToModRange (route); break;
            case 1:  reactToModSource (route); break;
            default: reactToModDestination (route); break;
        }
        return;
    }

    switch (index)
    {
        case FILTYP:      reactToFilterType(); break;
        case DELAYSEL:    reactToDelayType(); break;
        case DISTSEL:     reactToDistortionSelect(); break;
        case CHRSEL:      reactToChorusSelect(); break;
        case PHRSEL:      reactToPhaserSelect(); break;
        case LFO1SYN:
        case LFO1SPD:     reactToLfoSync (0, index == LFO1SYN); break;
        case LFO2SYN:
        case LFO2SPD:     reactToLfoSync (1, index == LFO2SYN); break;
        case DELAYFB:     reactToDelayFeedback(); break;
        case DELAYMIX:    reactToDelayMix(); break;
        case DELAYSYNC:
        case DELAYTIME:   reactToDelayTime(); break;
        case VCECNT:      reactToVoiceCount(); break;
        case KEYMDE:      reactToKeyboardMode(); break;
        case ARPMODE:     arpeggiator.setMode (toWholeNumber (value (ARPMODE))); break;
        default:          break;
    }
}

void KestraneV2AudioProcessor::reactToLfoWave (int lfo)
{
    // This may run on the audio thread, where a custom wave must not be built: the job applies
    // the setting. A basic wave is cheap and selected at once too; the job applies it again after
    // any custom load still in progress, so the latest choice wins either way.
    if (lfoWaveSetting (lfo) < 4)
        selectBasicLfoWave (lfo);

    voiceRebuildJob->requestRefresh (lfo);
}

int KestraneV2AudioProcessor::lfoWaveSetting (int lfo) const noexcept
{
    return toWholeNumber (value (lfo == 0 ? ParamId::LFO1WAVE : ParamId::LFO2WAVE));
}

void KestraneV2AudioProcessor::selectBasicLfoWave (int lfo)
{
    auto& layer = lfoLayers[lfo];
    layer.setSourceKind (WaveSource::basicWave);
    layer.selectWave (lfoWaveSetting (lfo));
}

void KestraneV2AudioProcessor::applyLfoWave (int lfo)
{
    // Below 4 the LFO plays that basic wave; from 4 on, its own custom wave.
    if (lfoWaveSetting (lfo) < 4)
    {
        selectBasicLfoWave (lfo);
        return;
    }

    auto& layer = lfoLayers[lfo];
    layer.loadWavetable (getCustomWave (CustomWave::lfoId (lfo)), false);
    layer.setSourceKind (WaveSource::customWavetable);
}

void KestraneV2AudioProcessor::loadLfoCustomWave (int lfo)
{
    if (juce::isPositiveAndBelow (lfo, 2))
        voiceRebuildJob->requestRefresh (2 + lfo);
}

void KestraneV2AudioProcessor::loadLfoCustomTable (int lfo)
{
    lfoLayers[lfo].loadWavetable (getCustomWave (CustomWave::lfoId (lfo)), false);
}

void KestraneV2AudioProcessor::reactToModRange (int route)
{
    modMatrix.routes[(size_t) route].amount = (double) value (ParamId::modRange (route));
}

void KestraneV2AudioProcessor::reactToModSource (int route)
{
    modMatrix.routes[(size_t) route].source = ModMatrix::modSourceFromChoice (toWholeNumber (value (ParamId::modSource (route))));
}

void KestraneV2AudioProcessor::reactToModDestination (int route)
{
    // The sums belong to the audio thread, which clears them at its next block start.
    modMatrix.routes[(size_t) route].destination = toWholeNumber (value (ParamId::modDest (route)));
    modMatrix.requestClear();
}

void KestraneV2AudioProcessor::applyModulationRoutes()
{
    for (int route = 0; route < ModMatrix::numRoutes; ++route)
    {
        reactToModRange (route);
        reactToModSource (route);
        reactToModDestination (route);
    }
}

void KestraneV2AudioProcessor::reactToFilterType()
{
    auto* p = params[ParamId::FILTYP];
    const auto current = p->get();
    const auto whole = (float) toWholeNumber (current);
    const auto normalisedWhole = p->convertTo0to1 (whole);

    // The whole number is stored at once (the parameter's plain store tells no listener); the host
    // hears of it from the message thread, since the wrappers drop a notification made inside the
    // change they are delivering, and this may run on the audio thread. The notifier may instead
    // keep a snap still due, when this change is only its own earlier notification handed back.
    const auto kept = filterTypeSnapNotifier.settle (normalisedWhole, current != whole);

    if (current != whole || kept != normalisedWhole)
        static_cast<juce::AudioProcessorParameter*> (p)->setValue (kept);
}

void KestraneV2AudioProcessor::reactToDelayType()
{
    effectChoices.delayType = toWholeNumber (value (ParamId::DELAYSEL));
    effectChoices.mark (EffectChoices::delayTypeChanged);
}

void KestraneV2AudioProcessor::reactToDistortionSelect()
{
    effectChoices.distortionType = toWholeNumber (value (ParamId::DISTSEL));
    effectChoices.mark (EffectChoices::distortionChanged);
}

void KestraneV2AudioProcessor::reactToChorusSelect()
{
    chooseEffectMode (ParamId::CHRSEL, { 2, 0, 1 }, effectChoices.chorusMode, EffectChoices::chorusChanged);
}

void KestraneV2AudioProcessor::reactToPhaserSelect()
{
    chooseEffectMode (ParamId::PHRSEL, { 0, 3, 1 }, effectChoices.phaserMode, EffectChoices::phaserChanged);
}

void KestraneV2AudioProcessor::chooseEffectMode (int index, const std::array<int, 3>& modes, std::atomic<int>& choice,
                                                 EffectChoices::Setting setting) noexcept
{
    // An unknown selection keeps the mode chosen last.
    const auto selection = toWholeNumber (value (index));
    if (! juce::isPositiveAndBelow (selection, (int) modes.size()))
        return;
    choice = modes[(size_t) selection];
    effectChoices.mark (setting);
}

void KestraneV2AudioProcessor::reactToLfoSync (int lfo, bool syncSwitchChanged)
{
    const auto syncIndex = lfo == 0 ? ParamId::LFO1SYN : ParamId::LFO2SYN;
    auto& syncOn = lfo == 0 ? lfo1SyncOn : lfo2SyncOn;

    if (value (syncIndex) != 0.0f)
    {
        syncOn = true;
        setSyncedLfoRate (lfo);
    }
    else if (syncSwitchChanged)
    {
        syncOn = false;
    }

    // The tempo read here may be older than the next block's: the block recomputes.
    syncedLfoRatesStale = true;
}

void KestraneV2AudioProcessor::setSyncedLfoRate (int lfo)
{
    const auto* speed = params[lfo == 0 ? ParamId::LFO1SPD : ParamId::LFO2SPD];
    lfoLayers[lfo].setRate (syncDivisionToMs (getSyncDivisionName (speed->convertTo0to1 (speed->get()))));
}

void KestraneV2AudioProcessor::refreshSyncedLfoRates()
{
    // Audio thread, at each block: a synced LFO follows the validated tempo.
    const auto tempo = validatedTempo.load();

    if (tempo == lfoRateTempo && ! (syncedLfoRatesStale.load() && syncedLfoRatesStale.exchange (false)))
        return;

    lfoRateTempo = tempo;

    if (lfo1SyncOn)
        setSyncedLfoRate (0);
    if (lfo2SyncOn)
        setSyncedLfoRate (1);
}

void KestraneV2AudioProcessor::reactToDelayFeedback()
{
    effectChoices.delayFeedbackPercent = value (ParamId::DELAYFB);
    effectChoices.mark (EffectChoices::delayFeedbackChanged);
}

void KestraneV2AudioProcessor::reactToDelayMix()
{
    effectChoices.delayMixPercent = value (ParamId::DELAYMIX);
    effectChoices.mark (EffectChoices::delayMixChanged);
}

double KestraneV2AudioProcessor::syncedDelayTimeMs()
{
    const auto* time = parameter (ParamId::DELAYTIME);
    return syncDivisionToMs (getSyncDivisionName (time->convertTo0to1 (time->get())));
}

void KestraneV2AudioProcessor::reactToDelayTime()
{
    // A synced time is taken at the tempo the last block validated, as the block's retime takes it.
    chooseDelayTime (isDelaySyncOn() ? syncedDelayTimeMs() : (double) value (ParamId::DELAYTIME));
}

void KestraneV2AudioProcessor::chooseDelayTime (double ms) noexcept
{
    effectChoices.delayTimeMs = ms;
    effectChoices.mark (EffectChoices::delayTimeChanged);
}

void KestraneV2AudioProcessor::takeEffectChoices() noexcept
{
    // Audio thread, at its block start: what the reactions chose since the last block reaches the
    // effects, as if each reaction had written them in turn. The order is read once, whole.
    if (const auto order = effectOrder.load (std::memory_order_acquire); order != takenEffectOrder)
    {
        takenEffectOrder = order;
        effects.useOrder (EffectChain::unpackOrder (order));
    }

    if (effectChoices.pending.load (std::memory_order_relaxed) == 0)
        return;
    const auto pending = effectChoices.pending.exchange (0, std::memory_order_acquire);
    const auto chosen = [pending] (EffectChoices::Setting setting) { return (pending & setting) != 0; };

    if (chosen (EffectChoices::delayTypeChanged))
        stereoDelay.type = effectChoices.delayType;
    if (chosen (EffectChoices::distortionChanged))
        distortionType = effectChoices.distortionType;
    if (chosen (EffectChoices::chorusChanged))
        chorusMode = effectChoices.chorusMode;
    if (chosen (EffectChoices::phaserChanged))
        phaserMode = effectChoices.phaserMode;

    if (chosen (EffectChoices::delayTimeChanged))
        stereoDelay.setTime (effectChoices.delayTimeMs);
    if (chosen (EffectChoices::delayFeedbackChanged))
        stereoDelay.feedbackPercent = effectChoices.delayFeedbackPercent;
    if (chosen (EffectChoices::delayMixChanged))
        stereoDelay.mixPercent = effectChoices.delayMixPercent;
    if (chosen (EffectChoices::delayTimeChanged) || chosen (EffectChoices::delayFeedbackChanged) || chosen (EffectChoices::delayMixChanged))
        stereoDelay.update (true);
}

void KestraneV2AudioProcessor::reactToVoiceCount()
{
    requestVoiceRebuild (0, toWholeNumber (value (ParamId::VCECNT)));
}

void KestraneV2AudioProcessor::reactToKeyboardMode()
{
    // Mono always builds its own two voices; the count passed with it is not used.
    if (toWholeNumber (value (ParamId::KEYMDE)) != 0)
        requestVoiceRebuild (1, 1);
    else
        requestVoiceRebuild (0, toWholeNumber (value (ParamId::VCECNT)));
}

void KestraneV2AudioProcessor::requestVoiceRebuild (int keyMode, int voiceCount) noexcept
{
    voiceRebuildJob->request (keyMode, voiceCount);
}

bool KestraneV2AudioProcessor::waitForPendingVoiceRebuild (int milliseconds) const
{
    return voiceRebuildJob->waitUntilIdle (milliseconds);
}

//==================================================================================================
bool KestraneV2AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // No input bus; one stereo output.
    return layouts.inputBuses.isEmpty()
        && layouts.outputBuses.size() == 1
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* KestraneV2AudioProcessor::createEditor()
{
    return new KestraneV2AudioProcessorEditor (*this);
}

void KestraneV2AudioProcessor::editorClosed() noexcept
{
    if (--openEditors == 0)
    {
        int refreshing = 2;
        if (loadState.compare_exchange_strong (refreshing, 1))
            loadProgress = 0.0;
    }
}

void KestraneV2AudioProcessor::setEffectOrder (const int* order) noexcept
{
    // Anything but an arrangement of the six effects keeps the current order.
    if (EffectChain::isEffectOrder (order, 6))
        effectOrder.store (EffectChain::packOrder (order), std::memory_order_release);
}

void KestraneV2AudioProcessor::setEffectOrder (juce::Array<int> order) noexcept
{
    if (order.size() == EffectChain::numEffects)
        setEffectOrder (order.getRawDataPointer());
}

void KestraneV2AudioProcessor::applyQualitySettings()
{
    for (auto& layer : oscillatorLayers)
        layer.applyQuality (oscQuality, romQuality);
}

juce::Array<double>& KestraneV2AudioProcessor::renderOscillatorPreview (int oscillator, juce::Array<double>& out)
{
    const RankedLock::ScopedLockType sl (presetLock);

    if (juce::isPositiveAndBelow (oscillator, 4))
        return oscillatorPreviews[oscillator].render (oscillatorLayers[oscillator], out);

    out.clearQuick();
    return out;
}

//==================================================================================================
juce::String KestraneV2AudioProcessor::getSyncDivisionName (float position) const
{
    return TempoSync::getSyncDivisionName (syncDivisionNames, position);
}

double KestraneV2AudioProcessor::syncDivisionToMs (const juce::String& name)
{
    // The play head is read by the audio thread only, which publishes the tempo it validated;
    // before any block the default tempo applies.
    const auto tempo = validatedTempo.load();
    return TempoSync::syncDivisionToMs (name, tempo > 0.0 ? tempo : TempoSync::defaultTempo);
}

//==================================================================================================
CustomWave* KestraneV2AudioProcessor::findCustomWave (int id) noexcept
{
    for (auto& wave : customWaves)
        if (wave.id == id)
            return &wave;

    return nullptr;
}

const CustomWave* KestraneV2AudioProcessor::findCustomWave (int id) const noexcept
{
    return const_cast<KestraneV2AudioProcessor*> (this)->findCustomWave (id);
}

juce::Array<double> KestraneV2AudioProcessor::getCustomWave (int id) const
{
    // The waves are written by the editor and by state loads, and read by the voice job.
    const RankedLock::ScopedLockType sl (presetLock);
    juce::Array<double> result;
    const auto* wave = findCustomWave (id);

    if (wave == nullptr)
    {
        const auto path = findLibraryWavePath (id);
        return juce::File::isAbsolutePath (path) ? readCustomWaveFile (juce::File (path)) : result;
    }

    result.ensureStorageAllocated (wave->numSamples());
    for (auto sample : wave->samples)
        result.add ((double) sample);

    return result;
}

juce::Array<double> KestraneV2AudioProcessor::getCustomWaveByName (const juce::String& fileName) const
{
    const auto path = findSourceFile (fileName);
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        return readCustomWaveFile (juce::File (path));

    // Fixed entries have no name; a library entry's samples are in its file.
    const auto named = findLibraryWaveNamed (fileName);
    return juce::File::isAbsolutePath (named) ? readCustomWaveFile (juce::File (named)) : juce::Array<double>();
}

void KestraneV2AudioProcessor::setCustomWave (int id, juce::Array<float> samples)
{
    const RankedLock::ScopedLockType sl (presetLock);
    if (auto* wave = findCustomWave (id))
    {
        const auto count = juce::jmin (wave->numSamples(), samples.size());
        std::fill (wave->samples.begin(), wave->samples.end(), 0.0f);
        std::copy (samples.begin(), samples.begin() + count, wave->samples.begin());
    }
}

juce::String KestraneV2AudioProcessor::findSourceFile (const juce::String& name) const
{
    const auto found = findLibraryFile (name);
    if (found.isNotEmpty())
        return found;

    return juce::File::isAbsolutePath (name) && isRegularFile (juce::File (name)) ? name : juce::String();
}

//==================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestraneV2AudioProcessor();
}
