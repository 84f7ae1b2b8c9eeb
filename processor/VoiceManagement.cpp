// Voice list rebuilds, the release hand-shake with the voices, and the oscillators' phase increment.
#include "processor/KestraneV2AudioProcessor.h"
#include "engine/KesVoice.h"
#include "engine/PitchTables.h"

bool KestraneV2AudioProcessor::rebuildVoices (int keyMode, int voiceCount)
{
    const juce::ScopedLock presetScope (presetLock);
    // Under the callback lock no block renders; with no audio running it is free at once, and a
    // running block holds it for one block at most. Nothing here waits for the voices.
    const juce::ScopedLock callbackScope (getCallbackLock());
    applyVoiceLayout (keyMode, voiceCount);
    return true;
}

void KestraneV2AudioProcessor::applyPendingVoiceRebuild() noexcept
{
    int keyMode = 0, voiceCount = 0;
    if (voiceRebuildJob->takeRequest (keyMode, voiceCount))
        applyVoiceLayout (keyMode, voiceCount);
}

void KestraneV2AudioProcessor::applyVoiceLayout (int keyMode, int voiceCount) noexcept
{
    // Runs while no block renders (on the audio thread before its render, or under the callback
    // lock). Every voice is built already: this only silences them and changes how many are in
    // the list, so it allocates nothing and never waits.
    const juce::ScopedLock synthScope (synth.getLock());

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
    const juce::ScopedLock synthScope (synth.getLock());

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
    const juce::ScopedLock synthScope (synth.getLock());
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
        const juce::ScopedLock synthScope (synth.getLock());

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
    const juce::ScopedLock callbackScope (getCallbackLock());
    sendAllNotesOff();
}

void KestraneV2AudioProcessor::sendAllNotesOff()
{
    for (int channel = 0; channel < 16; ++channel)
        synth.allNotesOff (channel, false);
}

float KestraneV2AudioProcessor::getPhaseIncrement (float fine, float glideNote, int note, float semitones,
                                                   float /*previousIncrement*/, int oscillator, bool isSample, int zone)
{
    const double rate = currentSampleRate;
    const float base = glideNote != 0.0f ? glideNote : (float) note;
    const float a = base + semitones + fine;
    const double hz = juce::jlimit (10.0, rate / 2.0, (double) noteToRatioTable (juce::jlimit (0.0f, 127.0f, a)) * 440.0);

    if (! isSample)
        return (float) (hz / rate);

    auto& instrument = oscillatorLayers[oscillator].sampleInstrument;
    const int numZones = instrument.getNumZones();

    if (numZones <= 0)
        return (float) (hz / rate);

    if (zone == -1)
        zone = instrument.findZone (note, 1.0f);

    zone = juce::jlimit (0, numZones - 1, zone);
    const int rootKey = juce::jlimit (0, 127, instrument.getZoneRootKey (zone));
    return (float) ((instrument.getZoneSampleRate (zone) / rate) * (hz / noteFrequencies[rootKey]));
}
