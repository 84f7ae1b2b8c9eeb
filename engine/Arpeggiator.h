#pragma once

#include "engine/ArpTypes.h"
#include "engine/DoubleBuffered.h"
#include "engine/RankedLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Rewrites a block's MIDI before the synthesiser sees it: records the held keys, drops their own
// notes and plays a step pattern (modes 0..5), loops a MIDI file's notes (6) or lets the keys
// through (7). Time runs in scaled samples: one step is one beat of scaled time and the position
// grows by `increment` per real sample.
//
// Threads: processBlock, setTimeBase and restart run on the audio thread. setMode, setOctaves,
// setRate, setStepsFromVar, editSteps, clearPattern, requestReset and setMidiNotes may run on any
// other thread: what the audio thread must see whole is handed over through atomics, and the step
// settings and the note list through double buffers (the note list's retired copy is freed by the
// writer, never by the audio thread). The audio thread takes new step settings at its next block
// start; each step's note and playing state stay its own.
class Arpeggiator
{
public:
    static constexpr int numSteps = 64;
    static constexpr int maxPlayedSteps = 32;
    static constexpr int maxHeldKeys = 128;
    // Blocks up to this size never make the audio thread allocate.
    static constexpr int reservedBlockSamples = 8192;

    enum Mode { modeDefault = 0, modeUp, modeDown, modeOrder, modeRandom, modePoly, modeMidiPlayer, modeVelocity };

    Arpeggiator();

    //==============================================================================================
    // Settings (any thread).
    void setRate (int rateChoice) noexcept;
    void setOctaves (int newOctaves) noexcept { octaves.store (newOctaves, std::memory_order_relaxed); }
    void setMode (int newMode) noexcept { requestedMode.store (newMode, std::memory_order_relaxed); }
    int getMode() const noexcept { return requestedMode.load (std::memory_order_relaxed); }

    using StepPattern = std::array<ArpStep, numSteps>;

    // Applies up to 64 entries of [octave, semitone, velocity, gate, on]; note and playing are kept.
    void setStepsFromVar (juce::Array<juce::var> pattern);

    // Lets `edit` change the step settings (octave, semitone, velocity, gate, on) and publishes
    // the result whole for the audio thread's next block. Writers are serialised here.
    template <typename Edit>
    void editSteps (Edit&& edit)
    {
        const RankedLock::ScopedLockType sl (stepWriteLock);
        edit (stepSettings);
        publishSteps();
    }

    // The last published step settings (any thread but the audio thread); their note and
    // playing fields mean nothing.
    StepPattern getSteps() const;

    // The steps as the audio thread plays them. Audio thread, or a test while no block runs.
    StepPattern& getPlayedSteps() noexcept { return steps; }

    // The MIDI player's note list. The new list is built on the caller's thread and handed over
    // whole; the old one is freed here, on the caller's thread.
    void setMidiNotes (std::vector<ArpMidiNote> notes);
    std::vector<ArpMidiNote> getMidiNotes() const;

    // Empties the held keys, rewinds and ends every step's note; served by the next block.
    void clearPattern() noexcept { clearRequested.store (true); }

    // Asks the next block to silence the output and generate nothing (cleared by that block).
    void requestReset() noexcept { resetRequested.store (true); }
    bool isResetPending() const noexcept { return resetRequested.load(); }

    //==============================================================================================
    // Audio thread.
    // The tempo must already be validated; anything outside 1..999 BPM keeps the last good tempo.
    void setTimeBase (double hostSampleRate, int stepCount, int rateChoice, int octaveRange, double bpm) noexcept;
    void processBlock (int numSamples, juce::MidiBuffer& midi) noexcept;
    // Forgets the held keys and the play position at once (the processor starts or stops running it).
    void restart() noexcept;

    // A sampleOffset at or past the block's end sends the note on the next block's first sample.
    void sendNoteOn (ArpStep& step, juce::MidiBuffer& midi, float keyVelocity, int sampleOffset) noexcept;

    // "ARP VELOCITY" per sample of the last processed block.
    const double* getVelocityValues() const noexcept { return arpVelocityValues.data(); }
    int getNumVelocityValues() const noexcept { return numVelocityValues; }

    // For the editor's display (any thread) and for tests.
    double getPosition() const noexcept { return shownPosition.load (std::memory_order_relaxed); }
    double getCycleLength() const noexcept { return shownCycleLength.load (std::memory_order_relaxed); }
    // One beat (one step of the cycle) in samples: sample rate x seconds per beat; 0 before any block.
    double getBeatLength() const noexcept { return shownBeatLength.load (std::memory_order_relaxed); }
    double getIncrement() const noexcept { return increment.load (std::memory_order_relaxed); }
    int getNumHeldKeys() const noexcept { return numHeldKeys; }

private:
    struct HeldKey { float velocity; int note; };

    struct NoteList
    {
        std::vector<ArpMidiNote> notes;
        // Each note's place in scaled time, filled by the audio thread for the current beat length.
        mutable std::vector<double> times;
        mutable std::vector<int> candidates;   // the notes that can play in the current block
        mutable double timesBeat = -1.0;
        std::uint64_t generation = 0;
    };

    void addEvent (juce::MidiBuffer& midi, const juce::uint8* bytes, int numBytes, int sampleOffset) noexcept;
    void addAllNotesOff (juce::MidiBuffer& midi, int sampleOffset) noexcept;
    void addSilence (juce::MidiBuffer& midi) noexcept;   // all-notes-off at sample 0, on each channel in use
    int clampOffset (float offset) const noexcept;
    void endAllSteps() noexcept;
    void prepareVelocityValues (int numSamples);
    void collectInput (const juce::MidiBuffer& input) noexcept;
    void runPattern (juce::MidiBuffer& midi, int numSamples, int playMode) noexcept;
    void runMidiPlayer (juce::MidiBuffer& midi, int numSamples, const NoteList& list) noexcept;
    void runVelocityMode (int numSamples) noexcept;
    bool advancePosition (int playMode) noexcept;
    int stepIndexAt (double stepLength) const noexcept;
    void publishSteps() noexcept;          // under stepWriteLock
    void takeStepSettings() noexcept;      // audio thread, at block start

    struct PublishedSteps
    {
        StepPattern steps {};
        std::uint64_t generation = 0;
    };

    int mode = 0;                              // as the audio thread plays it
    std::atomic<int> requestedMode { 0 };
    StepPattern steps {};                      // the audio thread's own, settings taken at block start
    StepPattern stepSettings {};               // writers' copy, the last published (under stepWriteLock)
    DoubleBuffered<PublishedSteps> publishedSteps;
    RankedLock stepWriteLock { LockRank::arpSteps, "stepWriteLock" };   // writers only; the audio thread never takes it
    std::uint64_t nextStepGeneration = 1;      // under stepWriteLock
    std::uint64_t playedStepGeneration = 0;    // audio thread
    std::array<HeldKey, maxHeldKeys> heldKeys {};
    int numHeldKeys = 0;
    bool keysWereHeld = false;
    bool noteEndDue = false;                   // a step's note ends on the next block's first sample
    // Note-ons of a step that starts on the sample after the block's last: the next block's first
    // sample sends them (note, velocity), before a note end due there.
    std::array<std::array<juce::uint8, 2>, maxHeldKeys> dueNoteOns {};
    int numDueNoteOns = 0;
    std::uint16_t passedChannels = 0;          // channels of the keys velocity mode let through
    std::array<int, maxHeldKeys> keyList {};
    std::vector<double> arpVelocityValues;
    int numVelocityValues = 0;
    double secondsPerBeat = 0.5;
    float sampleRate = 44100.0f;
    int length = 8;
    double position = 0.0;
    double cycleLength = 0.0;
    std::atomic<double> increment { 4.0 };
    std::atomic<int> octaves { 1 };
    std::atomic<bool> resetRequested { false }, clearRequested { false };
    double lastTempo = 120.0;

    DoubleBuffered<NoteList> noteLists;
    RankedLock noteListWriteLock { LockRank::arpNotes, "noteListWriteLock" };   // writers only; the audio thread never takes it
    std::uint64_t nextGeneration = 1;
    std::uint64_t playedGeneration = 0;

    juce::MidiBuffer input;                    // the block's incoming events
    int blockSamples = 0;
    juce::uint8 pitchWheel[3] {}, controller[3] {};
    bool hasPitchWheel = false, hasController = false;
    juce::Random random;

    std::atomic<double> shownPosition { 0.0 }, shownCycleLength { 0.0 }, shownBeatLength { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (Arpeggiator)
};

// The processor's view of the arpeggiator's note list, read and replaced as a whole: reading
// copies the list, assigning hands a new one over.
class ArpMidiNoteList
{
public:
    explicit ArpMidiNoteList (Arpeggiator& a) noexcept : arp (a) {}
    ArpMidiNoteList& operator= (std::vector<ArpMidiNote> notes) { arp.setMidiNotes (std::move (notes)); return *this; }
    operator std::vector<ArpMidiNote>() const { return arp.getMidiNotes(); }
    size_t size() const { return arp.getMidiNotes().size(); }
    ArpMidiNote operator[] (size_t index) const { return arp.getMidiNotes().at (index); }

private:
    Arpeggiator& arp;
};
