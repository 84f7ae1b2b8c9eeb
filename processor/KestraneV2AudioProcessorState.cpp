// Saving and loading the state chunk of KestraneV2AudioProcessor.
#include "processor/KestraneV2AudioProcessor.h"

#include "engine/RegularFile.h"
#include "processor/ParameterTable.h"
#include "processor/SettingsFolder.h"
#include "processor/StateChunk.h"

#include <cmath>
#include <cstring>

namespace
{
    // The load stops the notes itself and waits only for the voices to give them back, which
    // they do at once; a release still sounding is not waited for.
    constexpr int silentVoicesTimeoutMilliseconds = 100;
}

juce::MemoryBlock KestraneV2AudioProcessor::writeState()
{
    // Never a half-applied load; the audio thread never takes this lock.
    const RankedLock::ScopedLockType sl (presetLock);
    StateChunkData data;
    gatherState (data);
    return scrambleState (writeStateChunk (data));
}

void KestraneV2AudioProcessor::gatherState (StateChunkData& data) const
{
    for (int k = 0; k < 4; ++k)
        data.oscillatorSources[(size_t) k] = oscillatorSources[k];

    for (int k = 0; k < StateChunkData::numCustomWaves; ++k)
        if (const auto* wave = findCustomWave (CustomWave::firstFixedId + k))
            data.customWaves[(size_t) k] = wave->samples;

    const auto order = EffectChain::unpackOrder (effectOrder.load (std::memory_order_acquire));
    std::copy (order.begin(), order.end(), data.effectOrder.begin());

    const auto arpSteps = arpeggiator.getSteps();
    for (size_t i = 0; i < data.arpSteps.size(); ++i)
    {
        const auto& step = arpSteps[i];
        // Nearest steps: a value read back as n / 100 (n / 127) must write n again.
        data.arpSteps[i] = { step.octave, step.semitone, (int) std::lround (step.velocity * 127.0f), (int) std::lround (step.gate * 100.0f), step.on };
    }

    data.midiNotes = arpMidiNotes;

    for (int index = 0; index < (int) params.size(); ++index)
        data.parameters.push_back ({ params[(size_t) index]->getName (64), storedNormalisedValue (index) });

    data.presetName = presetName.get();

    // The unison parameters are what the host and the controls change: the record follows them.
    std::array<StateChunkData::Unison, 4> unison;
    for (int k = 0; k < 4; ++k)
        unison[(size_t) k] = { toWholeNumber (value (ParamId::osc (k, ParamId::UnisonMode))),
                               toWholeNumber (value (ParamId::osc (k, ParamId::UnisonVoices))),
                               value (ParamId::osc (k, ParamId::UnisonWidth)),
                               value (ParamId::osc (k, ParamId::UnisonMix)) };
    data.unison = unison;

    std::array<int, 9> pages;
    std::copy (std::begin (pageSelection), std::end (pageSelection), pages.begin());
    data.pageSelection = pages;
    data.quality = std::pair<int, int> { romQuality, oscQuality };
}

void KestraneV2AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData = writeState();
}

void KestraneV2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::MemoryBlock bytes;
    if (data != nullptr && sizeInBytes > 0)
        bytes.append (data, (size_t) sizeInBytes);

    readState (scrambleState (std::move (bytes)));
}

//==================================================================================================
void KestraneV2AudioProcessor::requestPresetLoad (juce::MemoryBlock chunk, const juce::String& nameAfterLoad)
{
    presetLoadJob->request (std::move (chunk), nameAfterLoad);
}

void KestraneV2AudioProcessor::requestPresetFileLoad (const juce::File& file, const juce::String& nameAfterLoad)
{
    presetLoadJob->request ([file]
    {
        // A file that is no regular file, or far larger than a chunk can be, loads as nothing,
        // which the state reader refuses.
        juce::MemoryBlock bytes;
        loadFileUpTo (file, maxStateChunkBytes, bytes);
        return scrambleState (std::move (bytes));
    }, nameAfterLoad);
}

void KestraneV2AudioProcessor::readState (juce::MemoryBlock chunk)
{
    const RankedLock::ScopedLockType sl (presetLock);
    const auto started = juce::Time::currentTimeMillis();
    juce::Logger::outputDebugString ("THREAD ALIVE");

    // The whole chunk is checked before anything is applied, so a damaged one leaves the current
    // sound intact.
    const auto parsed = readStateChunk (chunk, (int) params.size());
    chunk.reset();

    if (! parsed.has_value())
    {
        finishLoad();
        return;
    }

    loadState = 0;
    onStartSound = false;
    waitForSilentVoices (silentVoicesTimeoutMilliseconds);

    for (int k = 0; k < 4; ++k)
        nameOscillatorSource (k, parsed->oscillatorSources[(size_t) k]);

    for (int k = 0; k < StateChunkData::numCustomWaves; ++k)
    {
        if (auto* wave = findCustomWave (CustomWave::firstFixedId + k))
        {
            const auto& stored = parsed->customWaves[(size_t) k];
            std::fill (wave->samples.begin(), wave->samples.end(), 0.0f);
            std::copy_n (stored.begin(), juce::jmin (stored.size(), wave->samples.size()), wave->samples.begin());
        }
    }

    // The effect chain indexes its slots by these: anything but an arrangement of 0..5 is damage,
    // which setEffectOrder refuses.
    setEffectOrder (parsed->effectOrder.data());

    arpeggiator.editSteps ([&parsed] (Arpeggiator::StepPattern& arpSteps)
    {
        for (size_t i = 0; i < parsed->arpSteps.size(); ++i)
        {
            const auto& stored = parsed->arpSteps[i];
            auto& step = arpSteps[i];
            step.octave = juce::jlimit (-2, 2, stored.octave);
            step.semitone = juce::jlimit (-12, 12, stored.semitone);
            step.velocity = juce::jlimit (0.0f, 1.0f, (float) stored.velocity / 127.0f);
            step.gate = juce::jlimit (0.25f, 1.0f, (float) stored.gate / 100.0f);
            step.on = stored.on;
        }
    });

    arpMidiNotes = parsed->midiNotes;

    applyParameterRecords (*parsed);
    applyTail (*parsed);
    loadProgress = loadProgress + 0.3;

    applyOscillatorSources();

    applyModulationRoutes();

    // This thread may load the LFOs' custom waves itself; the job's pending work is superseded.
    voiceRebuildJob->cancelPending();
    for (int lfo = 0; lfo < 2; ++lfo)
        applyLfoWave (lfo);

    const auto keyMode = toWholeNumber (value (ParamId::KEYMDE));
    const auto voiceCount = toWholeNumber (value (ParamId::VCECNT));
    rebuildVoices (keyMode, voiceCount);

    loadProgress = 1.0;
    juce::Logger::outputDebugString ("THREAD DEAD");
    finishLoad();
    juce::Logger::outputDebugString (juce::String (juce::Time::currentTimeMillis() - started) + "ms - Preset Loaded");
}

void KestraneV2AudioProcessor::finishLoad()
{
    if (hasOpenEditor())
    {
        loadState = 2;

        // The editor may have closed since it was asked about: its closing hands back 1 only
        // when it sees 2, so the question is asked again once 2 is stored.
        if (! hasOpenEditor())
        {
            int refreshing = 2;
            if (loadState.compare_exchange_strong (refreshing, 1))
                loadProgress = 0.0;
        }
    }
    else
    {
        loadState = 1;
        loadProgress = 0.0;
    }
}

bool KestraneV2AudioProcessor::waitForSilentVoices (int timeoutMilliseconds)
{
    // The blocks send all-notes-off while loadState is 0; stopping the notes here too (between
    // blocks, under the callback lock) ends the wait whether or not blocks run. Voices count as
    // they hold a note, not while they still sound a release.
    {
        const auto callbackScope = scopedCallbackLock();
        stopVoicesNow();
    }

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (countVoicesWithNotes() > 0)
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

void KestraneV2AudioProcessor::applyParameterRecords (const StateChunkData& data)
{
    for (const auto& record : data.parameters)
    {
        if (! std::isfinite (record.value))
            continue;

        const auto normalised = juce::jlimit (0.0f, 1.0f, record.value);
        const auto plainStore = record.name == "VCECNT" || record.name == "KEYMDE";

        for (int index = 0; index < (int) params.size(); ++index)
        {
            if (! params[(size_t) index]->getName (64).equalsIgnoreCase (record.name))
                continue;

            // The voice count and keyboard mode are applied by the one rebuild at the end of the load.
            if (plainStore)
                setParameterPlain (index, normalised);
            else
                setParameter (index, normalised);
            break;
        }
    }
}

void KestraneV2AudioProcessor::assignNotifying (int index, float plainValue)
{
    // Changes only a different value, through the host-notifying path. The whole-number unison
    // settings compare as whole numbers, so a parameter that reads as the stored count keeps its
    // exact value.
    auto* p = params[(size_t) index];
    const auto slot = index < ParamId::MAINAMP ? index % ParamId::numOscSlots : -1;
    const auto isWhole = slot == ParamId::UnisonMode || slot == ParamId::UnisonVoices;

    if (isWhole ? toWholeNumber (p->get()) == toWholeNumber (plainValue) : p->get() == plainValue)
        return;

    *p = plainValue;
}

void KestraneV2AudioProcessor::applyTail (const StateChunkData& data)
{
    if (data.presetName.has_value())
        presetName = *data.presetName;

    if (data.unison.has_value())
    {
        for (int k = 0; k < 4; ++k)
        {
            const auto& u = (*data.unison)[(size_t) k];
            unisonSettings.mode[k] = u.mode;
            unisonSettings.voices[k] = u.voices;
            unisonSettings.width[k] = u.width;
            unisonSettings.mix[k] = u.mix;

            assignNotifying (ParamId::osc (k, ParamId::UnisonMode), (float) u.mode);
            assignNotifying (ParamId::osc (k, ParamId::UnisonVoices), (float) u.voices);
            assignNotifying (ParamId::osc (k, ParamId::UnisonWidth), u.width);
            assignNotifying (ParamId::osc (k, ParamId::UnisonMix), u.mix);
        }
    }

    if (data.pageSelection.has_value())
        std::copy (data.pageSelection->begin(), data.pageSelection->end(), pageSelection);

    if (data.quality.has_value())
    {
        romQuality = data.quality->first;
        oscQuality = data.quality->second;
        applyQualitySettings();
    }
}

void KestraneV2AudioProcessor::applyOscillatorSources()
{
    for (int k = 0; k < 4; ++k)
    {
        applyOscillatorSource (k);
        loadProgress = loadProgress + 0.22;
    }
}

void KestraneV2AudioProcessor::setOscillatorSource (int oscillator, const juce::String& source)
{
    if (! juce::isPositiveAndBelow (oscillator, 4))
        return;

    const RankedLock::ScopedLockType sl (presetLock);
    nameOscillatorSource (oscillator, source);
    applyOscillatorSource (oscillator);
}

int KestraneV2AudioProcessor::changeOscillatorSource (int oscillator, const juce::String& name, const std::function<void (WaveSource&)>& apply)
{
    const RankedLock::ScopedLockType sl (presetLock);
    const int change = nameOscillatorSource (oscillator, name);
    apply (oscillatorLayers[oscillator]);
    return change;
}

int KestraneV2AudioProcessor::nameOscillatorSource (int oscillator, const juce::String& name)
{
    // Counted with the name, before any table of the change is loaded: a wave job that an earlier
    // change started finds itself overtaken when it takes the layer's lock.
    oscillatorSources[oscillator] = name;
    return ++sourceChanges[(size_t) oscillator];
}

void KestraneV2AudioProcessor::applyOscillatorSource (int oscillator)
{
    auto& layer = oscillatorLayers[oscillator];
    const auto& source = oscillatorSources[oscillator];

    layer.sampleInstrument.unload();

    if (source.containsAnyOf ("/\\."))
    {
        const auto extension = source.fromLastOccurrenceOf (".", true, false);

        if (extension.equalsIgnoreCase (".ktw"))
        {
            layer.setSourceKind (WaveSource::customWavetable);
            const auto wave = getCustomWaveByName (source);
            if (! wave.isEmpty())
                layer.loadWavetable (wave, true);
        }
        else if (extension.equalsIgnoreCase (".ks2"))
        {
            layer.setSourceKind (WaveSource::sampleInstrumentKind);
            layer.loadSampleInstrument (findSourceFile (source));
        }

        return;
    }

    static const struct { const char* name; int wave; } basicWaves[] {
        { "sine", 0 }, { "triangle", 1 }, { "saw", 2 }, { "square", 3 }, { "noise", 5 }
    };

    for (const auto& basic : basicWaves)
    {
        if (source.equalsIgnoreCase (basic.name))
        {
            layer.setSourceKind (WaveSource::basicWave);
            layer.selectWave (basic.wave);
            return;
        }
    }

    if (source.equalsIgnoreCase ("custom wavetable"))
    {
        layer.setSourceKind (WaveSource::customWavetable);
        const auto wave = getCustomWave (CustomWave::oscillatorId (oscillator));
        if (! wave.isEmpty())
            layer.loadWavetable (wave, true);
    }
}

//==================================================================================================
juce::MemoryBlock KestraneV2AudioProcessor::saveStateToFile (const juce::File& file)
{
    if (getActiveEditor() != nullptr)
    {
        // Written aside, checked, then moved over the old file: a failed write loses nothing.
        const auto chunk = writeState();
        writeFileSafely (file, chunk.getData(), chunk.getSize(), false);
    }

    juce::MemoryBlock content;
    loadFileUpTo (file, maxStateChunkBytes, content);
    return content;
}
