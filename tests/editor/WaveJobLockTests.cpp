// The editor's wave jobs and state loads share the bank and the oscillator layers: together they
// must finish, each takes the locks in the one order, a choice and a load that overlap leave one
// wave (the later action's) in the name, the kind and the table, and closing the window waits for
// a job instead of killing it.
#include "tests/editor/EditorTestFixture.h"

#include "engine/RankedLock.h"
#include "processor/ParameterIds.h"
#include "tests/processor/HeldPastTheEnd.h"
#include "tests/processor/LibraryFiles.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/NoteAudio.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using EditorTest::Fixture;
using EditorTest::waveMenuChoice;
using LibraryTest::ScopedHome;

namespace
{
    bool waveJobsFinished (KestraneV2AudioProcessorEditor& e)
    {
        return Gui::pumpUntil ([&e] { return e.workerPool == nullptr || e.workerPool->getNumJobs() == 0; });
    }

    // A library with a wavetable and a sample instrument, an editor on it, and a state whose first
    // three oscillators play the custom wavetable, the ".ktw" and the ".ks2": every kind of source
    // a load builds under the layer's lock.
    struct WaveLoadRig
    {
        WaveLoadRig()
        {
            LibraryFiles::writeWave (home.data().getChildFile ("Waves/Hollow.ktw"), LibraryFiles::cycle (2048, { { 1, 0.6f }, { 3, 0.3f } }));
            LibraryFiles::writeInstrument (home.data().getChildFile ("Samples/Tone.ks2"), LibraryFiles::sineInstrument());
            fixture = std::make_unique<Fixture>();
            editor = &fixture->open();
            p = fixture->processor.get();

            const auto drawn = LibraryFiles::cycle (2048, { { 1, 0.5f }, { 2, 0.4f } });
            for (int k = 0; k < 2; ++k)
                p->setCustomWave (CustomWave::oscillatorId (k), juce::Array<float> (drawn.data(), (int) drawn.size()));

            const char* sources[] { "CUSTOM WAVETABLE", "Hollow.ktw", "Tone.ks2" };
            for (int k = 0; k < 3; ++k)
            {
                fixture->set (ParamId::osc (k, ParamId::OscActive), 1.0f);
                p->setOscillatorSource (k, sources[k]);
            }
            p->getStateInformation (state);
        }

        int wavetableId() const { return editor->wavetableEntries.at (0).id; }
        int sampleId() const { return editor->sampleEntries.at (0).id; }
        void loadState() { p->setStateInformation (state.getData(), (int) state.getSize()); }

        ScopedHome home;
        std::unique_ptr<Fixture> fixture;
        KestraneV2AudioProcessorEditor* editor = nullptr;
        KestraneV2AudioProcessor* p = nullptr;
        juce::MemoryBlock state;
    };

    // Breaches of the lock order on any thread, recorded instead of ending the process.
    std::mutex waveJobBreachMutex;
    std::vector<std::string> waveJobBreaches;

    void recordWaveJobBreach (const char* message)
    {
        const std::lock_guard<std::mutex> guard (waveJobBreachMutex);
        waveJobBreaches.emplace_back (message);
    }
}

// A host restores states on its own thread while the user picks custom wavetables: each wave job
// reads the bank and builds into a layer that the loads build into too. Every load ends.
TEST (WaveJobsAndStateLoads, FourHundredLoadsAgainstWaveChoicesAllFinish)
{
    WaveLoadRig rig;
    auto& p = *rig.p;
    auto& e = *rig.editor;
    const int wavetable = rig.wavetableId();

    constexpr int loads = 400;
    std::atomic<int> loaded { 0 };
    std::thread host ([&]
    {
        for (int i = 0; i < loads; ++i, ++loaded)
            rig.loadState();
    });

    // A hang detector only: a load takes milliseconds. A deadlock cannot be undone, so the
    // process ends with a message naming it.
    auto lastCount = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    for (int round = 0; loaded.load() < loads; ++round)
    {
        const int k = round % 2;
        e.actionListenerCallback (waveMenuChoice (k, round % 4 < 2 ? WaveChoice::customWavetable : wavetable));
        std::this_thread::sleep_for (std::chrono::microseconds (500));

        const auto now = std::chrono::steady_clock::now();
        if (loaded.load() != lastCount)
        {
            lastCount = loaded.load();
            lastProgress = now;
        }
        else if (now - lastProgress > std::chrono::minutes (1))
        {
            std::fprintf (stderr, "Wave jobs and state loads hang after %d of %d loads\n", loaded.load(), loads);
            std::fflush (stderr);
            std::abort();
        }
    }

    host.join();
    ASSERT_TRUE (waveJobsFinished (e));

    EXPECT_EQ (loaded.load(), loads);
    EXPECT_EQ (p.oscillatorSources[2], "Tone.ks2");
    EXPECT_EQ (p.oscillatorLayers[2].sampleInstrument.getNumZones(), 1);
    for (auto& layer : p.oscillatorLayers)
    {
        EXPECT_TRUE (layer.lock.tryEnter());
        layer.lock.exit();
    }
}

// Where the build checks the lock order, every path that takes two of the locks runs once: a take
// against the order is reported at the take, without a second thread to deadlock with.
TEST (WaveJobsAndStateLoads, EveryPathTakesTheLocksInTheirOrder)
{
    if (! RankedLock::checksOrder())
        GTEST_SKIP() << "this build's locks do not check the order";

    waveJobBreaches.clear();
    const auto previous = RankedLock::setBreachHandler (recordWaveJobBreach);

    {
        WaveLoadRig rig;
        auto& p = *rig.p;
        auto& e = *rig.editor;

        // The state reader: the bank, the layers and their instruments, the voices.
        rig.loadState();

        // The editor's wave jobs, its sample instrument load and the bank edit.
        e.actionListenerCallback (waveMenuChoice (0, WaveChoice::customWavetable));
        e.actionListenerCallback (waveMenuChoice (1, rig.wavetableId()));
        e.actionListenerCallback (waveMenuChoice (2, rig.sampleId()));
        ASSERT_TRUE (waveJobsFinished (e));

        // The voice job: an LFO's custom wave and a voice count.
        rig.fixture->set (ParamId::LFO1WAVE, 4.0f);
        rig.fixture->set (ParamId::VCECNT, 3.0f);
        ASSERT_TRUE (p.waitForPendingVoiceRebuild (10000));

        // The load thread, the window's refresh after it, a save, the wave views and a block.
        p.requestPresetLoad (rig.state, "Reloaded");
        ASSERT_TRUE (p.waitForPendingPresetLoads (10000));
        rig.fixture->refreshAfterLoad();
        p.getStateInformation (rig.state);
        juce::Array<double> cycle;
        p.renderOscillatorPreview (1, cycle);
        NoteAudio::playNote (p, 60, 0.05);

        // A second window over the same processor.
        rig.fixture->open();
    }

    RankedLock::setBreachHandler (previous);
    const std::lock_guard<std::mutex> guard (waveJobBreachMutex);
    EXPECT_TRUE (waveJobBreaches.empty()) << waveJobBreaches.front();
}

//==================================================================================================
namespace
{
    using WaveJobStage = KestraneV2AudioProcessorEditor::WaveJobStage;

    // Oscillator 0 starts on a sine; the saved state puts it on Organ.ktw. The menu offers
    // Glass.ktw, and the custom wavetable slot holds Glass's shape too. The waves differ in their
    // second and third harmonics, so a preview tells which one plays.
    struct OverlapRig
    {
        OverlapRig()
        {
            LibraryFiles::writeWave (home.data().getChildFile ("Waves/Glass.ktw"), glass());
            LibraryFiles::writeWave (home.data().getChildFile ("Waves/Organ.ktw"), LibraryFiles::cycle (2048, { { 1, 0.5f }, { 2, 0.4f } }));
            fixture = std::make_unique<Fixture>();
            editor = &fixture->open();
            p = fixture->processor.get();

            const auto drawn = glass();
            p->setCustomWave (CustomWave::oscillatorId (0), juce::Array<float> (drawn.data(), (int) drawn.size()));
            fixture->set (ParamId::osc (0, ParamId::OscActive), 1.0f);
            p->setOscillatorSource (0, "Organ.ktw");
            p->getStateInformation (state);
            p->setOscillatorSource (0, "Sine");
        }

        static std::vector<float> glass() { return LibraryFiles::cycle (2048, { { 1, 0.6f }, { 3, 0.3f } }); }

        int glassId() const
        {
            for (const auto& entry : editor->wavetableEntries)
                if (entry.name.containsIgnoreCase ("Glass"))
                    return entry.id;
            ADD_FAILURE() << "Glass.ktw is not in the menu";
            return 0;
        }

        void loadState() { p->setStateInformation (state.getData(), (int) state.getSize()); }
        void choose (int id) { editor->actionListenerCallback (waveMenuChoice (0, id)); }

        // Which wave oscillator 0 plays, from the shape of its preview cycle.
        juce::String playing()
        {
            p->takeSettingChanges();
            juce::Array<double> cycle;
            p->renderOscillatorPreview (0, cycle);
            const auto level = [&cycle] (int n)
            {
                double re = 0.0, im = 0.0;
                for (int i = 0; i < cycle.size(); ++i)
                {
                    const double a = 2.0 * juce::MathConstants<double>::pi * n * i / cycle.size();
                    re += cycle[i] * std::cos (a);
                    im += cycle[i] * std::sin (a);
                }
                return std::sqrt (re * re + im * im);
            };
            const double h1 = level (1), h2 = level (2) / h1, h3 = level (3) / h1;
            if (h2 < 0.05 && h3 > 0.3)
                return "glass";
            if (h2 > 0.6 && h3 < 0.05)
                return "organ";
            return h2 < 0.05 && h3 < 0.05 ? "sine" : "something else";
        }

        // The name, the kind and the wave that plays, in one line (once every thread is done).
        juce::String sound()
        {
            return p->oscillatorSources[0] + " / kind " + juce::String (p->oscillatorLayers[0].chosen().kind) + " / " + playing();
        }

        ScopedHome home;
        std::unique_ptr<Fixture> fixture;
        KestraneV2AudioProcessorEditor* editor = nullptr;
        KestraneV2AudioProcessor* p = nullptr;
        juce::MemoryBlock state;
    };

    const juce::String organSound = "Organ.ktw / kind 1 / organ";

    // Holds the wave jobs at one stage until released.
    struct HeldJobs
    {
        HeldJobs (KestraneV2AudioProcessorEditor& e, WaveJobStage holdAt)
        {
            e.waveJobHook = [this, holdAt] (WaveJobStage stage)
            {
                if (stage != holdAt)
                    return;
                reached.signal();
                release.wait (60000);
            };
        }

        juce::WaitableEvent reached, release { true };
    };
}

// A state load that starts after a wave choice has returned, while the choice's job is still to
// build its table (before or after it has read the bank): the load is the later action, and its
// wave is what the name says and what plays.
TEST (WaveChoicesAndStateLoads, ALoadAfterAChoiceWinsOverTheChoicesPendingJob)
{
    for (const bool library : { true, false })
    {
        for (const auto holdAt : { WaveJobStage::started, WaveJobStage::bankRead })
        {
            SCOPED_TRACE ((library ? "Glass.ktw, held at " : "custom wavetable, held at ") + juce::String ((int) holdAt));
            OverlapRig rig;
            HeldJobs held (*rig.editor, holdAt);

            rig.choose (library ? rig.glassId() : WaveChoice::customWavetable);
            ASSERT_TRUE (held.reached.wait (60000));
            std::thread host ([&rig] { rig.loadState(); });
            host.join();
            held.release.signal();

            ASSERT_TRUE (waveJobsFinished (*rig.editor));
            EXPECT_EQ (rig.sound(), organSound);
        }
    }
}

// A wave choice made while a state load runs waits for it, then replaces what it loaded: the
// choice is the later action, for a library wave, the custom wavetable and a basic wave alike.
TEST (WaveChoicesAndStateLoads, AChoiceDuringALoadWinsOverTheLoad)
{
    struct Case { int id; const char* sound; };
    const Case cases[] { { 0, "Glass.ktw / kind 1 / glass" },
                         { WaveChoice::customWavetable, "CUSTOM WAVETABLE / kind 1 / glass" },
                         { WaveChoice::sine, "sine / kind 0 / sine" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sound);
        OverlapRig rig;
        auto& p = *rig.p;
        const int id = c.id == 0 ? rig.glassId() : c.id;

        // The load is held where it waits for the voices, after it has taken presetLock and before
        // it names any source; the choice comes once it is let go.
        std::thread host;
        {
            const juce::ScopedLock noBlocks (p.getCallbackLock());
            p.loadState = 1;
            host = std::thread ([&rig] { rig.loadState(); });
            for (int i = 0; i < 60000 && p.loadState.load() != 0; ++i)
                juce::Thread::sleep (1);
            ASSERT_EQ (p.loadState.load(), 0);
        }
        rig.choose (id);
        host.join();

        ASSERT_TRUE (waveJobsFinished (*rig.editor));
        EXPECT_EQ (rig.sound(), c.sound);
    }
}

// A window closed while its wave job is held past the request to end: the close waits for the job,
// which finishes its wave on the processor (nothing is killed), and the processor then goes.
TEST (WaveChoicesAndStateLoads, ClosingTheWindowWaitsForAJobHeldPastTheEndRequest)
{
    OverlapRig rig;
    HeldPastTheEnd held;
    rig.editor->waveJobHook = [&held] (WaveJobStage stage)
    {
        if (stage == WaveJobStage::started)
            held.run();
    };

    rig.choose (rig.glassId());
    ASSERT_TRUE (held.started.wait (60000));
    rig.fixture->close();

    EXPECT_TRUE (held.endSeen.load());
    EXPECT_TRUE (held.finished.load());
    EXPECT_EQ (rig.sound(), "Glass.ktw / kind 1 / glass");
    rig.fixture.reset();
}
