// What the library brings to a processor: "Init.kt2" at construction, ".ks2" and ".ktw" sources
// found by name through the index and played, the library's waves in the custom wave bank.
#include "processor/CustomWave.h"
#include "processor/ParameterIds.h"
#include "tests/processor/LibraryFiles.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/NoteAudio.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <thread>

using LibraryTest::ScopedHome;
using namespace LibraryFiles;
using namespace NoteAudio;

namespace
{
    // Parameters are set through their normalised value, so a plain value such as a 2500 Hz cutoff
    // is first mapped into the 0..1 range with ProcessorTest::normalised before it is passed to
    // setParameter.
    void setPlain (KestraneV2AudioProcessor& p, int index, float plainValue)
    {
        p.setParameter (index, ProcessorTest::normalised (p, index, plainValue));
    }

    // Builds a throwaway processor, applies the change to it and returns its serialised state, so
    // a test gets a state chunk without touching the processor it goes on to check.
    juce::MemoryBlock stateWith (std::function<void (KestraneV2AudioProcessor&)> change)
    {
        auto p = ProcessorTest::make();
        change (*p);
        return p->writeState();
    }
}

//==================================================================================================
TEST (InitPreset, LoadedAtConstructionSoTheHostsMidiPlaysAtOnce)
{
    // The fresh HOME holds no library yet, so the first processor finds no Init.kt2.
    ScopedHome home;
    {
        // The inner scope destroys this processor before the Init file is written, so only the
        // second processor can see that file.
        auto fresh = ProcessorTest::make();
        EXPECT_EQ (fresh->loadState.load(), 2) << "no library: MIDI waits for an editor";
    }

    // The cutoff of 2500 differs from the 18000 default, so the check further down can only pass
    // if the saved state was really applied.
    const auto init = stateWith ([] (KestraneV2AudioProcessor& p)
    {
        setPlain (p, ParamId::osc (0, ParamId::OscActive), 1.0f);
        setPlain (p, ParamId::FILCUT, 2500.0f);
        p.presetName = "Init";
    });
    const auto file = home.data().getChildFile ("Presets/Init.kt2");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (init.getData(), init.getSize()));

    auto p = ProcessorTest::make();
    // With Init.kt2 present the state reads 1 instead of the 2 seen without a library.
    EXPECT_EQ (p->loadState.load(), 1);
    EXPECT_EQ (p->presetName, "Init");
    EXPECT_NEAR (p->value (ParamId::FILCUT), 2500.0f, 1.0f);

    // The 440 Hz pitch and the RMS level are measured over the 0.3 to 0.9 span of the note, and
    // they show that oscillator 0, switched on only by Init, is sounding at key 69.
    const auto audio = playNote (*p, 69);
    EXPECT_NEAR (frequency (audio, 0.3, 0.9), 440.0, 2.0);
    EXPECT_GT (rms (audio, 0.3, 0.9), 0.05);
}

TEST (InitPreset, EmptyOrDamagedInitKeepsTheDefaults)
{
    const juce::String contents[] = { "", "not a state chunk at all" };
    for (const auto& content : contents)
    {
        ScopedHome home;
        // Each content gets a HOME of its own, so the first case leaves no file behind for the
        // second.
        ScopedHome::put (home.data(), "init.kt2", content);
        auto p = ProcessorTest::make();
        EXPECT_NEAR (p->value (ParamId::FILCUT), 18000.0f, 1.0f);
        EXPECT_EQ (p->presetName, "");
        // Only the empty file is also required to leave loadState at 2; for the text that is no
        // state chunk, the test checks only the defaults.
        if (content.isEmpty())
            EXPECT_EQ (p->loadState.load(), 2);
    }
}

//==================================================================================================
TEST (LibrarySources, SampleInstrumentFoundThroughTheIndexAndPlayed)
{
    ScopedHome home;
    // 100 frames a cycle at 44000 Hz gives 440 Hz, which is the pitch of key 69.
    const auto bytes = sineInstrument();
    const auto file = home.data().getChildFile ("Samples/Tone.ks2");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    const auto state = stateWith ([] (KestraneV2AudioProcessor& p)
    {
        p.oscillatorSources[0] = "tone.KS2"; // the index ignores case, and so does the extension test
        setPlain (p, ParamId::osc (0, ParamId::OscActive), 1.0f);
    });

    auto p = ProcessorTest::make();
    // The source name survives the state round trip spelled exactly as stored, and the lookup on
    // the next line resolves any spelling of it to the file's full path.
    p->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p->oscillatorSources[0], "tone.KS2");
    EXPECT_EQ (p->findLibraryFile ("TONE.ks2"), file.getFullPathName());

    const auto audio = playNote (*p, 69);
    EXPECT_NEAR (frequency (audio, 0.3, 0.9), 440.0, 2.0);
    EXPECT_GT (rms (audio, 0.3, 0.9), 0.05);

    // An octave up plays at twice the pitch.
    const auto octave = playNote (*p, 81);
    // Key 81 is 12 semitones above 69, so 440 Hz doubles to 880 Hz; the tolerance doubles with it,
    // from 2 to 4.
    EXPECT_NEAR (frequency (octave, 0.3, 0.9), 880.0, 4.0);
}

TEST (LibrarySources, CustomWaveFileFoundByNameInAnyCase)
{
    ScopedHome home;
    writeWave (home.data().getChildFile ("Waves/Round.ktw"), sineCycle (2048, 0.9f));

    const auto state = stateWith ([] (KestraneV2AudioProcessor& p)
    {
        p.oscillatorSources[0] = "ROUND.KTW";
        setPlain (p, ParamId::osc (0, ParamId::OscActive), 1.0f);
    });

    auto p = ProcessorTest::make();
    // The wave is reachable by its lower-case name before any state is loaded, with its 2048
    // samples intact.
    EXPECT_EQ (p->getCustomWaveByName ("round.ktw").size(), 2048);
    p->setStateInformation (state.getData(), (int) state.getSize());

    // Key 57 is an octave below 69, so the expected pitch is 220 Hz.
    const auto audio = playNote (*p, 57);
    EXPECT_NEAR (frequency (audio, 0.3, 0.9), 220.0, 1.0);
    EXPECT_GT (rms (audio, 0.3, 0.9), 0.05);
}

TEST (LibrarySources, LibraryWavesJoinTheBankOncePerPathBehindFixedEntriesThatNeverMove)
{
    ScopedHome home;
    // The two waves differ in length and gain, so each one can be told apart once it is in the
    // bank.
    writeWave (home.data().getChildFile ("Waves/A.ktw"), sineCycle (512, 0.5f));
    writeWave (home.data().getChildFile ("Waves/B.ktw"), sineCycle (256, 0.25f));
    // An empty Init.kt2 adds a third index entry that is not a wave.
    ScopedHome::put (home.data(), "Presets/Init.kt2", "");
    auto p = ProcessorTest::make();

    EXPECT_TRUE (p->getCustomWave (100).isEmpty()) << "not in the bank before a scan";
    p->setCustomWave (CustomWave::oscillatorId (2), { 0.5f, -0.5f });
    const auto before = p->getCustomWave (CustomWave::oscillatorId (2));

    // Two scans (two editors) and a thread adding the same paths meanwhile: no duplicates.
    std::thread other ([&] { for (int i = 0; i < 50; ++i) p->addLibraryWaves(); });
    for (int i = 0; i < 50; ++i)
        p->addLibraryWaves();
    other.join();
    EXPECT_EQ (p->getNumLibraryWaves(), 2);

    // Ids are 100 + the position in the index (A, B, Init).
    const auto a = p->getCustomWave (100), b = p->getCustomWave (101);
    // The index is sorted by name, so A gets id 100, B gets 101, and Init, which is not a wave,
    // leaves 102 empty.
    EXPECT_TRUE (p->getCustomWave (102).isEmpty());
    ASSERT_EQ (a.size(), 512);
    ASSERT_EQ (b.size(), 256);
    // Sample 128 of 512 is a quarter of the cycle, where the sine peaks, so the value equals the
    // gain of 0.5; sample 64 of 256 peaks in the same way at 0.25.
    EXPECT_NEAR (a[128], 0.5, 1e-6);
    EXPECT_NEAR (b[64], 0.25, 1e-6);
    EXPECT_EQ (p->getCustomWave (CustomWave::oscillatorId (2)), before);

    const auto path = home.data().getChildFile ("Waves/B.ktw").getFullPathName();
    // By the entry's name (its full path), ignoring case, when the library has no file of that name.
    EXPECT_EQ (p->getCustomWaveByName (path.toUpperCase()).size(), 256);
    // A name with an extra character matches no entry and gives an empty wave.
    EXPECT_EQ (p->getCustomWaveByName (path + "x").size(), 0);
}

TEST (LibrarySources, StateIsNeverWrittenHalfwayThroughALoad)
{
    ScopedHome home;
    auto p = ProcessorTest::make();
    std::atomic<bool> written { false };

    {
        // Holding presetLock here stands in for a preset load that is still running.
        const RankedLock::ScopedLockType loading (p->presetLock);
        std::thread writer ([&] { p->writeState(); written = true; });
        juce::Thread::sleep (100);
        EXPECT_FALSE (written.load()) << "writeState waits for the load to finish";
        // The lock must be released before the join; joining while the lock is held would wait
        // forever on the blocked writer.
        const RankedLock::ScopedUnlockType finished (p->presetLock);
        writer.join();
    }
    EXPECT_TRUE (written.load());
}
