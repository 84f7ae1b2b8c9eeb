#include "engine/KestraneSynth.h"
#include "engine/KesVoice.h"

#include <algorithm>

KestraneSynth::KestraneSynth()
{
    // Notes are unique in the stack, so 128 entries never need to grow on the audio thread.
    heldNotes.ensureStorageAllocated (128);

    // Every event takes effect on its own sample. The framework's default handles an event that
    // follows another within 32 samples together with that one, which starts an arpeggiator step
    // at its previous step's all-notes-off, 25 samples early, and closes the gap between them.
    setMinimumRenderingSubdivisionSize (1);
}

KestraneSynth::~KestraneSynth()
{
    // The pool owns its voices: the base class must not delete them again.
    for (auto& voice : pool)
        voices.removeObject (voice.get(), false);
}

bool KestraneSynth::voiceIsActive (int index) const
{
    auto* voice = voices[index];
    return voice != nullptr && voice->isVoiceActive();
}

void KestraneSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    if (blockNotes.load())
        return;

    if (monoMode == 0)
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
    else
        monoNoteOn (midiChannel, midiNoteNumber, velocity);
}

void KestraneSynth::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    if (blockNotes.load())
        return;

    if (monoMode == 0)
        juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);
    else
        monoNoteOff (midiChannel, midiNoteNumber);
}

void KestraneSynth::monoNoteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const auto sl = scopedLock();

    if (voices.size() < 2)
    {
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
        return;
    }

    if (std::none_of (voices.begin(), voices.end(), [] (auto* voice) { return voice->isVoiceActive(); }))
    {
        setNoteStealingEnabled (false);
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);

        monoVoice = -1;
        for (int i = 0; i < voices.size() && monoVoice < 0; ++i)
            if (voices[i]->getCurrentlyPlayingNote() == midiNoteNumber)
                monoVoice = i;
    }
    else
    {
        auto* v0 = voices[0];
        auto* v1 = voices[1];
        const int e = (v0->wasStartedBefore (*v1) && v1->isVoiceActive()) ? 0 : 1;

        const bool holderSounds = monoVoice >= 0 && voiceIsActive (monoVoice);

        if (heldNotes.isEmpty() || ! holderSounds)
        {
            const int released = voiceIsActive (e) ? e : 1 - e;
            const int started  = 1 - released;

            if (auto* kv = dynamic_cast<KesVoice*> (voices[released]))
                kv->quickRelease();

            startVoice (voices[started], getFirstSound(), midiChannel, midiNoteNumber, velocity);
            monoVoice = started;
        }
        else if (auto* kv = dynamic_cast<KesVoice*> (voices[monoVoice]))
        {
            kv->glideTo (midiNoteNumber, heldNotes.getLast());
        }
    }

    heldNotes.addIfNotAlreadyThere (midiNoteNumber);
}

void KestraneSynth::monoNoteOff (int midiChannel, int midiNoteNumber)
{
    const auto sl = scopedLock();

    const int top = heldNotes.isEmpty() ? 0 : heldNotes.getLast();
    heldNotes.removeAllInstancesOf (midiNoteNumber);

    // The top note released with others held: the phrase glides down to the new top note.
    if (midiNoteNumber == top && ! heldNotes.isEmpty())
    {
        if (monoVoice >= 0 && voiceIsActive (monoVoice))
        {
            if (auto* kv = dynamic_cast<KesVoice*> (voices[monoVoice]))
                kv->glideTo (heldNotes.getLast(), midiNoteNumber);
        }
        else
        {
            heldNotes.clearQuick();
        }
    }

    if (heldNotes.isEmpty())
        juce::Synthesiser::allNotesOff (midiChannel, true);
}

void KestraneSynth::polyNotesOff (int midiChannel, bool allowTailOff)
{
    // Channel 0 stands for every channel: each voice is released on the channel it plays.
    for (int note = 0; note < 128; ++note)
    {
        uint32_t channelsDone = 0;

        for (int i = 0; i < voices.size(); ++i)
        {
            auto* voice = voices[i];

            if (voice->getCurrentlyPlayingNote() != note)
                continue;

            int channel = midiChannel;

            if (midiChannel <= 0)
            {
                channel = 0;
                for (int c = 1; c <= 16; ++c)
                    if (voice->isPlayingChannel (c))
                        channel = c;
            }
            else if (! voice->isPlayingChannel (midiChannel))
            {
                continue;
            }

            const auto bit = 1u << (uint32_t) juce::jlimit (0, 31, channel);
            if ((channelsDone & bit) != 0)
                continue;

            channelsDone |= bit;
            juce::Synthesiser::noteOff (channel, note, 0.0f, allowTailOff);
        }
    }
}

void KestraneSynth::allNotesOff (int midiChannel, bool allowTailOff)
{
    const auto sl = scopedLock();

    for (auto* voice : voices)
    {
        voice->setSustainPedalDown (false);
        voice->setSostenutoPedalDown (false);
    }

    if (blockNotes.load())
        return;

    if (monoMode == 0)
        polyNotesOff (midiChannel, allowTailOff);
    else
        for (int note = 0; note < 128; ++note)
            monoNoteOff (midiChannel, note);
}

void KestraneSynth::handlePitchWheel (int, int wheelValue)
{
    pitchWheel.store ((float) wheelValue);
}

void KestraneSynth::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);

    if (controllerNumber == 1)
        modWheel.store ((float) controllerValue);
}

int KestraneSynth::getNumActiveVoices() const
{
    const auto sl = scopedLock();
    int count = 0;

    for (auto* voice : voices)
    {
        auto* kv = dynamic_cast<KesVoice*> (voice);
        if (voice->isVoiceActive() || (kv != nullptr && kv->sounding.load()))
            ++count;
    }

    return count;
}

void KestraneSynth::setMonoMode (int mode)
{
    const auto sl = scopedLock();
    heldNotes.clearQuick();
    monoMode = mode;
    monoVoice = -1;
}

juce::SynthesiserSound* KestraneSynth::getFirstSound() const
{
    const auto sl = scopedLock();
    return sounds.isEmpty() ? nullptr : sounds.getFirst().get();
}

void KestraneSynth::setVoicePool (std::vector<std::unique_ptr<juce::SynthesiserVoice>> newPool, int capacity)
{
    const auto sl = scopedLock();

    for (auto& voice : pool)
        voices.removeObject (voice.get(), false);

    const int built = (int) newPool.size();
    pool = std::move (newPool);
    pool.resize ((size_t) juce::jmax (capacity, built));
    voices.clearQuick (false);
    voices.ensureStorageAllocated ((int) pool.size());

    // The framework reserves its stealing list as voices are added: adding one voice once per
    // place in the pool reserves it for the whole pool, before any other thread may look.
    if (built > 0)
    {
        for (size_t i = 0; i < pool.size(); ++i)
            addVoice (pool[0].get());
        voices.clearQuick (false);
    }

    for (int i = 0; i < built; ++i)
        pool[(size_t) i]->setCurrentPlaybackSampleRate (getSampleRate());
    poolSize.store (built, std::memory_order_release);
}

void KestraneSynth::addPoolVoices (std::vector<std::unique_ptr<juce::SynthesiserVoice>> more)
{
    // The voice list stays as it is: these voices wait in the pool until a voice count asks.
    const auto sl = scopedLock();
    int size = getPoolSize();

    for (auto& voice : more)
    {
        if (size >= (int) pool.size())
            break;
        voice->setCurrentPlaybackSampleRate (getSampleRate());
        pool[(size_t) size++] = std::move (voice);
    }

    poolSize.store (size, std::memory_order_release);
}

void KestraneSynth::useVoices (int count) noexcept
{
    const auto sl = scopedLock();
    count = juce::jlimit (0, getPoolSize(), count);

    // Storage for the whole pool is reserved: neither step allocates or frees.
    voices.clearQuick (false);
    for (int i = 0; i < count; ++i)
        voices.add (pool[(size_t) i].get());
}

void KestraneSynth::setCurrentPlaybackSampleRate (double newRate)
{
    juce::Synthesiser::setCurrentPlaybackSampleRate (newRate);

    const auto sl = scopedLock();
    for (auto& voice : pool)
        if (voice != nullptr && ! voices.contains (voice.get()))
            voice->setCurrentPlaybackSampleRate (newRate);
}
