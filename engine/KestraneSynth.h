#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "engine/RankedLock.h"
#include "engine/VoiceContext.h"
#include "engine/VoiceRunValues.h"
#include "engine/dsp/LadderCoefficientMemo.h"
#include <atomic>
#include <memory>
#include <vector>

// The synthesiser: the framework's poly allocation, or a mono-legato mode on exactly two voices
// that alternate between phrases and glide within one. Remembers the wheels for the voices'
// modulation sources. While blockNotes is raised, note input is ignored. The voices come from a
// pool built once; the processor switches how many of them are in use.
class KestraneSynth : public juce::Synthesiser
{
public:
    KestraneSynth();
    ~KestraneSynth() override;

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;

    // The framework's render, after the voices' context is brought up to date for the block.
    template <typename SampleType>
    void renderNextBlock (juce::AudioBuffer<SampleType>& audio, const juce::MidiBuffer& midi, int startSample, int numSamples)
    {
        voiceContext.refresh();
        juce::Synthesiser::renderNextBlock (audio, midi, startSample, numSamples);
    }
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;

    // Voices that hold a note or still render one (a voice stopped without tail-off keeps
    // rendering its release, and reads sample data until it ends).
    int getNumActiveVoices() const;
    void setMonoMode (int mode);
    juce::SynthesiserSound* getFirstSound() const;

    // The voice pool, owned here: voices are built off the audio thread as the voice count first
    // needs them (`addPoolVoices`) and kept, so switching the count later allocates and frees
    // nothing. The pool's storage is reserved for `capacity` voices once. `useVoices` makes the
    // first `count` pool voices the voice list (clamped to the pool); it takes the lock and
    // allocates nothing.
    void setVoicePool (std::vector<std::unique_ptr<juce::SynthesiserVoice>> newPool, int capacity);
    void addPoolVoices (std::vector<std::unique_ptr<juce::SynthesiserVoice>> more);
    void useVoices (int count) noexcept;
    int getPoolCapacity() const noexcept { return (int) pool.size(); }
    // Any thread may read the pool: a voice is in place before the size that includes it.
    int getPoolSize() const noexcept { return poolSize.load (std::memory_order_acquire); }
    juce::SynthesiserVoice* getPoolVoice (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, getPoolSize()) ? pool[(size_t) index].get() : nullptr;
    }

    // Parked pool voices take the rate too, so a voice brought into use plays at the host's rate.
    void setCurrentPlaybackSampleRate (double newRate) override;

    // Ladder coefficients its voices share when their filter settings match.
    LadderCoefficientMemo ladderMemo;

    // What its voices read: filled by the processor, refreshed before each render.
    VoiceContext voiceContext;

    // The per-sample values of a voice's run, for whichever voice renders.
    VoiceRunValues voiceRunValues {};

    // The synthesiser's lock, for callers that change or walk the voice list, at its rank.
    RankedLock::ScopedFrameworkLock scopedLock() const noexcept { return { lock, LockRank::synth, "the synthesiser's lock" }; }

    juce::Array<int> heldNotes;
    int monoMode = 0;
    std::atomic<bool> blockNotes { false };
    std::atomic<float> modWheel { 0.0f };
    std::atomic<float> pitchWheel { 8191.0f };

private:
    void monoNoteOn (int midiChannel, int midiNoteNumber, float velocity);
    void monoNoteOff (int midiChannel, int midiNoteNumber);
    void polyNotesOff (int midiChannel, bool allowTailOff);
    bool voiceIsActive (int index) const;

    // The voice that sounds the current mono phrase; glides always go to it, never to a voice
    // that is still releasing an earlier phrase.
    int monoVoice = -1;

    std::vector<std::unique_ptr<juce::SynthesiserVoice>> pool;   // capacity entries, built ones first
    std::atomic<int> poolSize { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraneSynth)
};
