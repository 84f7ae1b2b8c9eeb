#pragma once

#include <juce_core/juce_core.h>

// The lock order, written once. A thread that holds a lock only ever takes locks further down this
// list, so no two threads can each wait for a lock the other holds. Re-entering a lock it already
// holds is allowed only for the locks marked reentrant. A function that may run under one of these
// locks never asks for a lock above it: the editor's wave job reads the bank (presetLock) before it
// takes the layer, never under it.
//
// The framework's editor lock (held while it builds and deletes the window) comes before presetLock,
// which the window's constructor takes: nothing under presetLock asks for the window
// (getActiveEditor, createEditorIfNeeded).
enum class LockRank : int
{
    editor = 1,           // the window's own changes (KestraneV2AudioProcessorEditor::editorLock)
    preset,               // presetLock: a state load, save or refresh as a whole; reentrant
    presetDatabaseEdit,   // PresetDatabase: serialises its writers
    presetDatabase,       // PresetDatabase: the published database, briefly
    libraryIndex,         // LibraryIndex: the published entries, briefly
    libraryWaves,         // the processor's list of library waves
    layer,                // WaveSource::lock: a layer's loads; reentrant
    sampleInstrument,     // SampleInstrument::lock: its contents' writer
    callback,             // the framework's callback lock: no block renders meanwhile
    synth,                // the synthesiser's lock (the framework's): its voice list
    arpNotes,             // Arpeggiator: the MIDI note list's writers
    arpSteps,             // Arpeggiator: the step settings' writers
    presetLoadRequest,    // PresetLoadJob: the request waiting for the load thread
    dataDirectoryQueue,   // DataDirectorySetup: the folders waiting to be set up
    workerJobs,           // WorkerPool: the editor's jobs waiting for its threads
    waveDrawing,          // SampleFormer: the wave being drawn
    libraryNotices,       // what the library has to tell the next window
    sharedString          // LockedString: a name a host reads from any thread, for a copy only
};

// A lock with its place in the order. Where ORV_LOCK_RANKS is set (the sanitizer and check
// builds), every thread keeps the locks it holds and a take against the order fails at once, at
// the take, whether or not another thread is there to deadlock with. Elsewhere a take is exactly a
// juce::CriticalSection's. The bookkeeping neither allocates nor blocks, so the audio thread's
// takes cost what they cost before.
class RankedLock
{
public:
    enum Reentry { notReentrant, reentrant };

    RankedLock (LockRank rankToUse, const char* nameToUse, Reentry reentry = notReentrant) noexcept
        : rank ((int) rankToUse), name (nameToUse), canReenter (reentry == reentrant)
    {
    }

    // Out of line, so that whether a take is checked depends on how this library was built, not on
    // the code that takes the lock (the sanitizer tree links tests compiled without the check).
    void enter() const noexcept;
    // A try never waits, so it cannot deadlock: only a success is noted.
    bool tryEnter() const noexcept;
    void exit() const noexcept;

    using ScopedLockType = juce::GenericScopedLock<RankedLock>;
    using ScopedUnlockType = juce::GenericScopedUnlock<RankedLock>;
    using ScopedTryLockType = juce::GenericScopedTryLock<RankedLock>;

    // Takes one of the framework's own locks (the callback lock, the synthesiser's) at its rank.
    // The framework takes them unranked too; these are our code's takes. Both are reentrant.
    class ScopedFrameworkLock
    {
    public:
        ScopedFrameworkLock (const juce::CriticalSection& lockToTake, LockRank rankToUse, const char* nameToUse) noexcept
            : ScopedFrameworkLock (lockToTake, rankToUse, nameToUse, true)
        {
        }

        // One that the framework took for our code (the host's callback lock around a block):
        // nothing is taken, but the checked builds check what the code takes inside against it.
        static ScopedFrameworkLock alreadyHeld (const juce::CriticalSection& heldLock, LockRank rankToUse, const char* nameToUse) noexcept
        {
            return { heldLock, rankToUse, nameToUse, false };
        }

        ~ScopedFrameworkLock();

    private:
        ScopedFrameworkLock (const juce::CriticalSection& lockToUse, LockRank rankToUse, const char* nameToUse, bool take) noexcept;

        const juce::CriticalSection& lock;
        const bool takes;
        JUCE_DECLARE_NON_COPYABLE (ScopedFrameworkLock)
    };

    // The checker itself, in every build (only the checked builds' locks call it). willTake checks
    // a take against the locks this thread holds and reports a breach of the order before the
    // take can block; taken and released keep the thread's list.
    static void willTake (const void* lock, int rank, bool reentrant, const char* name) noexcept;
    static void taken (const void* lock, int rank, const char* name) noexcept;
    static void released (const void* lock) noexcept;

    // Whether this build's locks check the order.
    static bool checksOrder() noexcept;

    // What a breach does: by default print the message and abort. Tests put their own here (any
    // thread may call it); returns the one it replaces. nullptr restores the default.
    using BreachHandler = void (*) (const char* message);
    static BreachHandler setBreachHandler (BreachHandler) noexcept;

private:
    juce::CriticalSection section;
    const int rank;
    const char* const name;
    const bool canReenter;

    JUCE_DECLARE_NON_COPYABLE (RankedLock)
};
