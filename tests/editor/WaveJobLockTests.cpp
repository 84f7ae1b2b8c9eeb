// The editor's wave jobs and state loads share the bank and the oscillator layers: together they
// must finish, and each takes the locks in the one order.
#include "tests/editor/EditorTestFixture.h"

#include "engine/RankedLock.h"
#include "processor/ParameterIds.h"
#include "tests/processor/LibraryFiles.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/NoteAudio.h"

#include <atomic>
#include <chrono>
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
