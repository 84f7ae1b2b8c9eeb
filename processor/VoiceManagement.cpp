// Voice list rebuilds, the release hand-shake with the voices, the context the voices read, and the
// oscillators' phase increment.
#include "processor/KestraneV2AudioProcessor.h"
#include "engine/KesVoice.h"
#include "engine/PitchTables.h"
#include "processor/ParameterTable.h"

#include <array>
#include <cstring>

bool KestraneV2AudioProcessor::rebuildVoices (int keyMode, int voiceCount)
{
    const RankedLock::ScopedLockType presetScope (presetLock);
    growVoicePool (keyMode != 0 ? 2 : voiceCount);

    // Under the callback lock no block renders; with no audio running it is free at once, and a
    // running block holds it for one block at most. Nothing here waits for the voices.
    const auto callbackScope = scopedCallbackLock();
    applyVoiceLayout (keyMode, voiceCount);
    return true;
}

void KestraneV2AudioProcessor::growVoicePool (int voiceCount)
{
    // Built outside the synthesiser's lock, which a rendering block holds; only the hand-over
    // takes it.
    const int wanted = juce::jlimit (2, synth.getPoolCapacity(), voiceCount);
    if (synth.getPoolSize() >= wanted)
        return;

    double rate = 0.0;
    {
        const auto synthScope = synth.scopedLock();
        rate = synth.getSampleRate();
    }

    synth.addPoolVoices (buildVoices (wanted - synth.getPoolSize(), rate));
}

std::vector<std::unique_ptr<juce::SynthesiserVoice>> KestraneV2AudioProcessor::buildVoices (int count, double rate)
{
    std::vector<std::unique_ptr<juce::SynthesiserVoice>> voices;
    for (int i = 0; i < count; ++i)
        voices.push_back (std::make_unique<KesVoice> (synth.voiceContext, synth.voiceRunValues, rate));
    return voices;
}

void KestraneV2AudioProcessor::applyPendingVoiceRebuild() noexcept
{
    // A count that needs voices not built yet is left to the job, which builds them first.
    int keyMode = 0, voiceCount = 0;
    if (voiceRebuildJob->takeRequestWithin (synth.getPoolSize(), keyMode, voiceCount))
        applyVoiceLayout (keyMode, voiceCount);
}

void KestraneV2AudioProcessor::applyVoiceLayout (int keyMode, int voiceCount) noexcept
{
    // Runs while no block renders (on the audio thread before its render, or under the callback
    // lock). Every voice is built already: this only silences them and changes how many are in
    // the list, so it allocates nothing and never waits.
    const auto synthScope = synth.scopedLock();

    for (int i = 0; i < synth.getPoolSize(); ++i)
    {
        auto* voice = synth.getPoolVoice (i);

        if (voice->isVoiceActive())
            voice->stopNote (0.0f, false);

        // The old voices fall silent as a replaced list would: each ends at its next render, or
        // at its next note when it is parked.
        if (auto* kv = dynamic_cast<KesVoice*> (voice); kv != nullptr && kv->sounding.load())
        {
            kv->sounding = false;
            kv->stopRequest = true;
        }
    }

    if (keyMode != 0)
    {
        synth.setNoteStealingEnabled (false);
        synth.useVoices (2);
    }
    else
    {
        synth.setNoteStealingEnabled (true);
        synth.useVoices (juce::jmax (0, voiceCount));
    }

    synth.setMonoMode (keyMode != 0 ? keyMode : 0);
    synth.blockNotes = false;
}

void KestraneV2AudioProcessor::stopVoicesNow() noexcept
{
    // All-notes-off without tail-off, also in mono mode (whose note-off path releases with
    // tail-off): every voice gives its note back at once. The caller keeps blocks from rendering.
    const auto synthScope = synth.scopedLock();

    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        auto* voice = synth.getVoice (i);
        voice->setSustainPedalDown (false);
        voice->setSostenutoPedalDown (false);

        if (voice->isVoiceActive())
            voice->stopNote (0.0f, false);
    }

    synth.setMonoMode (synth.monoMode);
}

int KestraneV2AudioProcessor::countVoicesWithNotes() const
{
    const auto synthScope = synth.scopedLock();
    int count = 0;

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isVoiceActive())
            ++count;

    return count;
}

bool KestraneV2AudioProcessor::allVoicesReleased()
{
    // Every voice counts: one still sounding may still read a sample instrument that a load is
    // about to replace.
    for (int i = 0;; ++i)
    {
        const auto synthScope = synth.scopedLock();

        if (i >= synth.getNumVoices())
            return true;

        if (auto* voice = dynamic_cast<KesVoice*> (synth.getVoice (i)))
        {
            if (voice->sounding.load())
            {
                voice->sounding = false;
                voice->stopRequest = true;
                return false;
            }
        }
    }
}

void KestraneV2AudioProcessor::stopAllNotes()
{
    // Called off the audio thread (the editor, a load): the voices' stop writes the processor-level
    // envelope states that the block loop advances, so no block may run meanwhile.
    const auto callbackScope = scopedCallbackLock();
    sendAllNotesOff();
}

void KestraneV2AudioProcessor::sendAllNotesOff()
{
    for (int channel = 0; channel < 16; ++channel)
        synth.allNotesOff (channel, false);
}

void KestraneV2AudioProcessor::connectVoiceContext() noexcept
{
    auto& c = synth.voiceContext;
    c.source = this;
    c.normalisedToCutoff = &normalisedToCutoffTable;
    c.lfoValues[0] = &lfo1Values;
    c.lfoValues[1] = &lfo2Values;
    c.arpVelocity = &arpVelocitySource;
    c.noteFrequencies = noteFrequencies;
    c.modWheel = &synth.modWheel;
    c.pitchWheel = &synth.pitchWheel;
    c.oscillatorLayers = oscillatorLayers;
    c.lfoLayers = lfoLayers;
    c.lfoStates = globalLfoStates;
    c.matrix = &modMatrix;
    c.ampEnvelope = &ampEnvelope;
    c.filterEnvelope = &filterEnvelope;
    c.modEnvelopes = modEnvelopes.data();
    c.globalEnvelopeStates = globalEnvelopeStates.data();
    c.ladderMemo = &synth.ladderMemo;
    c.lastStoppedNote = &lastStoppedNote;
}

namespace
{
    // Every parameter the voices read, so that a block can tell whether any of them moved.
    constexpr int oscSlotsRead[] = { ParamId::OscVolume, ParamId::OscSemi, ParamId::OscFine, ParamId::OscDetune,
                                     ParamId::OscActive, ParamId::OscFm, ParamId::OscFmMode, ParamId::OscFmType,
                                     ParamId::OscFmRate, ParamId::OscLowEq, ParamId::OscHiEq, ParamId::OscPan,
                                     ParamId::UnisonVoices, ParamId::UnisonMode, ParamId::UnisonWidth, ParamId::UnisonMix };
    constexpr int globalsRead[] = { ParamId::GLIDE, ParamId::ADSRAmt, ParamId::ADSRAttack, ParamId::ADSRDecay, ParamId::ADSRSustain,
                                    ParamId::ADSRRelease, ParamId::ADSRCurve, ParamId::FADSRAmt, ParamId::FADSRAttack,
                                    ParamId::FADSRDecay, ParamId::FADSRSustain, ParamId::FADSRRelease, ParamId::FADSRCurve,
                                    ParamId::FILTYP, ParamId::FILCUT, ParamId::FILRES, ParamId::FILOD, ParamId::MAINAMP,
                                    ParamId::MAINPAN, ParamId::LFO1WAVE, ParamId::LFO2WAVE, ParamId::LFO1RETRIG, ParamId::LFO2RETRIG };
    constexpr size_t perOscillator = std::size (oscSlotsRead) + 1 + 6; // the slots, the phase, the MOD envelope

    constexpr std::array<int, 4 * perOscillator + std::size (globalsRead)> voiceParameterIds = []
    {
        std::array<int, 4 * perOscillator + std::size (globalsRead)> list {};
        size_t n = 0;
        for (int k = 0; k < 4; ++k)
        {
            for (const int slot : oscSlotsRead)
                list[n++] = ParamId::osc (k, slot);
            list[n++] = ParamId::oscPhase (k);
            for (int slot = 0; slot < 6; ++slot)
                list[n++] = ParamId::modEnv (k, slot);
        }
        for (const int id : globalsRead)
            list[n++] = id;
        return list;
    }();
}

void KestraneV2AudioProcessor::prepareVoiceContext (VoiceContext& c) noexcept
{
    using namespace ParamId;

    // The parameters as they stand now; the conversions run again only when one of them moved.
    bool changed = false;
    for (const int id : voiceParameterIds)
    {
        const float v = params[(size_t) id]->get();
        if (std::memcmp (&v, &voiceValuesSeen[(size_t) id], sizeof v) != 0)
        {
            voiceValuesSeen[(size_t) id] = v;
            changed = true;
        }
    }

    const double rates[] = { ampEnvelope.sampleRate, filterEnvelope.sampleRate, modEnvelopes[0].sampleRate, modEnvelopes[1].sampleRate,
                             modEnvelopes[2].sampleRate, modEnvelopes[3].sampleRate, currentSampleRate };
    static_assert (std::size (rates) == std::size (decltype (voiceRatesSeen) {}));
    if (std::memcmp (rates, voiceRatesSeen, sizeof rates) != 0)
    {
        std::memcpy (voiceRatesSeen, rates, sizeof rates);
        changed = true;
    }

    const int quality = romQuality.load();
    if (quality != voiceQualitySeen)
    {
        voiceQualitySeen = quality;
        changed = true;
    }

    c.resonanceRange = &params[FILRES]->range;
    c.driveRange = &params[FILOD]->range;

    if (changed)
    {
        const auto v = [this] (int id) { return voiceValuesSeen[(size_t) id]; };
        auto& s = c.settings;

        for (int k = 0; k < 4; ++k)
        {
            auto& o = s.osc[k];
            o.volume       = v (osc (k, OscVolume));
            o.semi         = toWholeNumber (v (osc (k, OscSemi)));
            o.fine         = v (osc (k, OscFine));
            o.detune       = v (osc (k, OscDetune));
            o.active       = v (osc (k, OscActive)) != 0.0f;
            o.fm           = v (osc (k, OscFm));
            o.fmMode       = toWholeNumber (v (osc (k, OscFmMode)));
            o.fmType       = toWholeNumber (v (osc (k, OscFmType)));
            o.fmRate       = v (osc (k, OscFmRate));
            o.lowEq        = v (osc (k, OscLowEq));
            o.highEq       = v (osc (k, OscHiEq));
            o.pan          = v (osc (k, OscPan));
            o.unisonVoices = toWholeNumber (v (osc (k, UnisonVoices)));
            o.unisonMode   = toWholeNumber (v (osc (k, UnisonMode)));
            o.uniWidth     = v (osc (k, UnisonWidth));
            o.uniMix       = v (osc (k, UnisonMix));
            o.phase        = v (oscPhase (k));
        }

        s.glide = v (GLIDE);
        s.sustain = v (ADSRSustain);
        s.adsrAmount = v (ADSRAmt);
        s.filterAmount = v (FADSRAmt);
        for (int k = 0; k < 4; ++k)
            s.modAmount[k] = v (modEnv (k, 0));

        s.cutoffNormalised = cutoffToNormalisedTable (v (FILCUT));
        s.resonanceNormalised = c.resonanceRange->convertTo0to1 (v (FILRES));
        s.driveNormalised = c.driveRange->convertTo0to1 (v (FILOD));
        s.mainAmp = v (MAINAMP);
        s.mainPan = v (MAINPAN);
        s.filterType = toWholeNumber (v (FILTYP));
        s.quality = quality != 0;
        s.lfoWave[0] = toWholeNumber (v (LFO1WAVE));
        s.lfoWave[1] = toWholeNumber (v (LFO2WAVE));
        s.lfoRetrigger[0] = v (LFO1RETRIG) != 0.0f;
        s.lfoRetrigger[1] = v (LFO2RETRIG) != 0.0f;

        s.ampStages = CADSREnvL::stagesAt (ampEnvelope.sampleRate, v (ADSRAttack), v (ADSRDecay), v (ADSRSustain),
                                           v (ADSRRelease), v (ADSRCurve));
        s.filterStages = CADSREnvL::stagesAt (filterEnvelope.sampleRate, v (FADSRAttack), v (FADSRDecay), v (FADSRSustain),
                                              v (FADSRRelease), v (FADSRCurve));
        for (int k = 0; k < 4; ++k)
            s.modStages[k] = CADSREnvL::stagesAt (modEnvelopes[(size_t) k].sampleRate, v (modEnv (k, 1)), v (modEnv (k, 2)),
                                                  v (modEnv (k, 3)), v (modEnv (k, 4)), v (modEnv (k, 5)));
        c.engineRate = currentSampleRate;
    }

    // The routes, read once for the block: only their destinations change their sums while the
    // voices render.
    ModMatrix::Snapshot snapshot;
    modMatrix.takeSnapshot (snapshot);
    auto& routes = c.routes;
    if (changed || std::memcmp (&snapshot, &routes.snapshot, sizeof snapshot) != 0)
    {
        for (int r = 0; r < routes.numRouted; ++r)
            routes.routed[routes.destinations[r]] = false;

        routes.snapshot = snapshot;
        routes.numRouted = 0;
        for (int r = 0; r < snapshot.numZeroed; ++r)
        {
            const int destination = snapshot.zeroed[r];
            if (! routes.routed[destination])
                routes.destinations[routes.numRouted++] = destination;
            routes.routed[destination] = true;
        }
        routes.anyLive = snapshot.numTerms > 0;
        ++c.settingsVersion;
    }
}

float KestraneV2AudioProcessor::getPhaseIncrement (float fine, float glideNote, int note, float semitones,
                                                   float /*previousIncrement*/, int oscillator, bool isSample, int zone)
{
    return phaseIncrement (currentSampleRate, noteFrequencies, isSample ? &oscillatorLayers[oscillator].sampleInstrument : nullptr,
                           fine, glideNote, note, semitones, zone);
}
