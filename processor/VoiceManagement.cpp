// Voice list rebuilds, the release hand-shake with the voices, and the oscillators' phase increment.
#include "processor/KestraneV2AudioProcessor.h"
#include "engine/KesVoice.h"
#include "engine/PitchTables.h"

bool KestraneV2AudioProcessor::rebuildVoices (int keyMode, int voiceCount)
{
    const juce::ScopedLock presetScope (presetLock);
    synth.blockNotes = true;

    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        for (int channel = 0; channel < 16; ++channel)
            synth.allNotesOff (channel, false);

        const bool released = allVoicesReleased();

        if (released && synth.getNumActiveVoices() == 0)
            break;

        if (juce::Time::getMillisecondCounterHiRes() - started > 5000.0)
            break;
    }

    bool rebuilt = false;

    {
        const juce::ScopedLock synthScope (synth.getLock());

        if (synth.getNumActiveVoices() == 0)
        {
            synth.clearVoices();  // deletes from the last voice to the first and frees the list

            if (keyMode != 0)
            {
                synth.setNoteStealingEnabled (false);
                synth.addVoice (new KesVoice (this));
                synth.addVoice (new KesVoice (this));
            }
            else
            {
                synth.setNoteStealingEnabled (true);
                for (int i = 0; i < voiceCount; ++i)
                    synth.addVoice (new KesVoice (this));
            }

            synth.setMonoMode (keyMode != 0 ? keyMode : 0);
            rebuilt = true;
        }
    }

    synth.blockNotes = false;
    return rebuilt;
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
