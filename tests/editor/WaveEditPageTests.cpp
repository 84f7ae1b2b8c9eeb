// The WAVE EDIT page in the editor: its target follows the wave choices and the saved state, and
// every edit reaches the custom wave bank, the oscillators and the LFOs.
#include "tests/editor/EditorTestFixture.h"

#include "engine/BasicWaves.h"
#include "processor/ParameterIds.h"
#include "tests/processor/LibraryFiles.h"
#include "tests/processor/NoteAudio.h"

#include <thread>

using EditorTest::Fixture;
using EditorTest::waveMenuChoice;

namespace
{
    // True only once the editor's worker pool is gone or has no jobs left and the processor's
    // pending LFO wave loads have finished; because of the &&, the LFO wait is skipped when
    // pumping times out.
    bool jobsDone (KestraneV2AudioProcessorEditor& e, KestraneV2AudioProcessor& p)
    {
        return Gui::pumpUntil ([&e] { return e.workerPool == nullptr || e.workerPool->getNumJobs() == 0; })
            && p.waitForPendingLfoWaves (Gui::patienceMs);
    }

    // Delivers what was posted (change and action messages).
    void settle() { Gui::pumpFor (20); }

    // Copies the samples into the juce::Array that setCustomWave takes.
    juce::Array<float> floats (const std::vector<float>& v) { return juce::Array<float> (v.data(), (int) v.size()); }

    // Widens each float to double, so a wave built from the same vector compares exactly with what
    // the bank stores after setCustomWave.
    SingleCycleWave asWave (const std::vector<float>& v)
    {
        SingleCycleWave w;
        for (auto x : v)
            w.add ((double) x);
        return w;
    }

    // The editor opened, with the refresh that a fresh processor asks of its first tick done: that
    // refresh targets the wave editor at the saved source again.
    KestraneV2AudioProcessorEditor& openSettled (Fixture& f)
    {
        auto& e = f.open();
        settle();
        // The timer callback is called directly rather than waited for, so the first-tick refresh
        // has run before any test acts.
        e.timerCallback();
        settle();
        return e;
    }

    // The wave editor's target id (1..6) once the page's messages have arrived.
    int shownTarget (KestraneV2AudioProcessorEditor& e)
    {
        // Target changes arrive as posted messages, so reading the dropdown without settling first
        // could still show the previous target.
        settle();
        return e.waveEditor->targetDropdown->getSelectedId();
    }
}

TEST (WaveEditPage, SitsOnTheWaveEditPageTargetedAtTheSavedSource)
{
    Fixture f;
    // The numbers follow one rule through these tests: the target id is WVSRC + 1 and the bank
    // entry is 10010 + WVSRC. So source 3 should open on id 4 with entry 10013, with no
    // interaction.
    f.set (ParamId::WVSRC, 3.0f);
    const auto drawn = LibraryFiles::cycle (2048, { { 2, 0.7f } });
    f.processor->setCustomWave (10013, floats (drawn));
    auto& e = f.open();

    ASSERT_NE (e.waveEditor, nullptr);
    EXPECT_EQ (e.waveEditor->getParentComponent(), e.mainPage[3].get());
    EXPECT_EQ (e.waveEditor->getBounds(), juce::Rectangle<int> (0, 0, 777, 249));
    EXPECT_EQ (shownTarget (e), 4);
    EXPECT_EQ (e.waveEditor->wave, asWave (drawn));
    EXPECT_EQ (e.waveEditor->surface->workingWave, asWave (drawn));
    EXPECT_EQ (e.waveEditor->surface->getBounds(), juce::Rectangle<int> (4, 32, 770, 215));
}

TEST (WaveEditPage, WaveChoicesAndTargetChangesShowTheTargetsBankEntry)
{
    Fixture f;
    auto& e = openSettled (f);
    auto& p = *f.processor;
    // Gives each of the six bank entries a different harmonic, from harmonic 1 for 10010 to
    // harmonic 6 for 10015, so the entry that is shown can be told apart.
    for (int id = 10010; id <= 10015; ++id)
        p.setCustomWave (id, floats (LibraryFiles::cycle (2048, { { id - 10009, 0.5f } })));
    settle();

    // CUSTOM WAVETABLE in oscillator 2 opens WAVE EDIT on oscillator 2.
    e.actionListenerCallback (waveMenuChoice (2, 10010));
    EXPECT_EQ (shownTarget (e), 3);
    EXPECT_TRUE (e.mainPage[3]->isVisible());
    EXPECT_FLOAT_EQ (p.value (ParamId::WVSRC), 2.0f);
    EXPECT_EQ (e.waveEditor->wave, p.getCustomWave (10012));
    EXPECT_EQ (e.waveEditor->surface->workingWave, p.getCustomWave (10012));

    // "CUSTOM" on LFO1 targets index 4.
    e.mainTab[0]->setToggleState (true, juce::sendNotification);
    // Index 4 is CUSTOM; for LFO1 this gives source 4, id 5 and entry 10014.
    e.lfoWaveBox[0]->setSelectedIndex (4, true);
    EXPECT_EQ (shownTarget (e), 5);
    EXPECT_TRUE (e.mainPage[3]->isVisible());
    EXPECT_FLOAT_EQ (p.value (ParamId::WVSRC), 4.0f);
    EXPECT_EQ (e.waveEditor->surface->workingWave, p.getCustomWave (10014));

    // The page's own target menu.
    e.waveEditor->targetDropdown->setSelectedIndex (5, true);
    EXPECT_EQ (shownTarget (e), 6);
    EXPECT_FLOAT_EQ (p.value (ParamId::WVSRC), 5.0f);
    EXPECT_EQ (e.waveEditor->wave, p.getCustomWave (10015));
}

TEST (WaveEditPage, AnOscillatorEditIsHeardOnceItsJobRan)
{
    using namespace NoteAudio;
    Fixture f;
    auto& e = openSettled (f);
    auto& p = *f.processor;
    f.set (ParamId::osc (0, ParamId::OscActive), 1.0f);
    p.loadState = 1;

    e.actionListenerCallback (waveMenuChoice (0, 10010));
    ASSERT_EQ (shownTarget (e), 1);
    ASSERT_TRUE (jobsDone (e, p));
    // The oscillator plays bank entry 10010, which is still empty, so the note should be silent
    // before any edit.
    EXPECT_LT (rms (playNote (p, 57), 0.3, 0.9), 1e-4) << "the empty custom wave is silent";

    // Generate > Saw on the page.
    Gui::FakeDialogs dialogs;
    dialogs.menuAnswer = WaveEditor::saw;
    e.waveEditor->generateButton->triggerClick();
    // Generation goes through posted work, so this polls until sample 100 of the bank entry
    // becomes nonzero instead of checking at once.
    ASSERT_TRUE (Gui::pumpUntil ([&p] { return p.getCustomWave (10010)[100] != 0.0; }));
    ASSERT_TRUE (jobsDone (e, p));
    // The bank holds the float saw table widened to double, so the expected value takes the same
    // two casts.
    EXPECT_EQ (p.getCustomWave (10010)[100], (double) (float) makeSawTable (2048.0f)[100]);

    const auto audio = playNote (p, 57);
    // Note 57 sounds at 220 Hz; a saw's second harmonic has half the fundamental's amplitude,
    // hence the ratio of 0.5.
    EXPECT_NEAR (frequency (audio, 0.3, 0.9), 220.0, 1.0);
    const double h1 = amplitudeAt (audio, 220.0, 0.3, 0.9);
    EXPECT_GT (h1, 0.02);
    EXPECT_NEAR (amplitudeAt (audio, 440.0, 0.3, 0.9) / h1, 0.5, 0.03) << "a saw";
}

TEST (WaveEditPage, LfoEditsReachTheBankAndTheLayerAndTheViewOnlyWhenItShowsCustom)
{
    Fixture f;
    auto& e = openSettled (f);
    auto& p = *f.processor;
    e.lfoWaveBox[1]->setSelectedIndex (2, true); // SAW
    settle();
    // Snapshot of the SAW view, used to show that the later edit leaves it unchanged.
    const auto sawView = e.lfoView[1]->wave;

    // selectTarget takes the source index, so 5 is id 6 and bank entry 10015, which the second LFO
    // uses.
    e.waveEditor->selectTarget (5);
    settle();
    const auto drawn = LibraryFiles::cycle (2048, { { 3, 0.9f } });
    e.waveEditor->wave = asWave (drawn);
    // Delivers the page's change message directly, so the edit travels on without any mouse work.
    e.actionListenerCallback ("WAVE_EDIT_ON_CHANGE");
    ASSERT_TRUE (jobsDone (e, p));

    EXPECT_EQ (p.getCustomWave (10015), asWave (drawn));
    EXPECT_EQ (e.lfoView[1]->wave, sawView) << "the view keeps showing the saw";
    // The second LFO still plays a basic wave while its menu shows SAW; the edit only waits in the
    // bank and the layer.
    EXPECT_EQ (p.lfoLayers[1].chosen().kind, WaveSource::basicWave) << "the LFO keeps playing the saw";

    // The loaded table is what CUSTOM then plays and shows.
    e.lfoWaveBox[1]->setSelectedIndex (4, true);
    settle();
    ASSERT_TRUE (jobsDone (e, p));
    // Choosing CUSTOM picks up the table already loaded, with no new edit.
    EXPECT_EQ (e.lfoView[1]->wave, asWave (drawn));
    EXPECT_EQ (p.lfoLayers[1].chosen().kind, WaveSource::customWavetable);

    // With CUSTOM showing, an edit reaches the view at once.
    e.waveEditor->wave = asWave (LibraryFiles::cycle (2048, { { 1, 0.4f } }));
    e.actionListenerCallback ("WAVE_EDIT_ON_CHANGE");
    // No jobsDone here: while CUSTOM is showing, the view takes the bank entry at once.
    EXPECT_EQ (e.lfoView[1]->wave, p.getCustomWave (10015));
    // The one-harmonic wave of amplitude 0.4 is expected to peak at sample 512, a quarter of its
    // 2048 samples.
    EXPECT_NEAR (std::abs (e.lfoView[1]->wave[512]), 0.4, 1e-6);
}

TEST (WaveEditPage, AnLfoEditWhileABasicWavePlaysLoadsTheCustomTableForLater)
{
    // The layer holds the edit before CUSTOM is chosen: it renders what a direct load of the
    // drawn wave renders.
    const auto drawn = asWave (LibraryFiles::cycle (2048, { { 2, 0.6f } }));
    Fixture f;
    auto& e = openSettled (f);
    auto& p = *f.processor;
    // Source 4 is the first LFO, as lfoLayers[0] below confirms.
    e.waveEditor->selectTarget (4);
    settle();
    e.waveEditor->wave = drawn;
    e.actionListenerCallback ("WAVE_EDIT_ON_CHANGE");
    ASSERT_TRUE (jobsDone (e, p));
    EXPECT_EQ (p.lfoLayers[0].chosen().kind, WaveSource::basicWave);

    // Switches a layer to its custom wavetable and renders a preview, so two layers can be
    // compared by what they output.
    auto cycleOf = [] (WaveSource& layer)
    {
        juce::Array<double> table;
        layer.setSourceKind (WaveSource::customWavetable);
        layer.takeChoices();
        return layer.renderPreview (table);
    };
    // A separate processor whose layer loads the drawn wave directly gives the reference that the
    // edited layer must match.
    KestraneV2AudioProcessor direct;
    direct.lfoLayers[0].loadWavetable (drawn, false);
    const auto expected = cycleOf (direct.lfoLayers[0]);
    ASSERT_EQ (expected.size(), 2048);
    // Keeps the comparison from passing on two silent cycles.
    EXPECT_GT (std::abs (expected[256]), 0.1);
    EXPECT_EQ (cycleOf (p.lfoLayers[0]), expected);
}

TEST (WaveEditPage, SendToWaveEditorPutsTheOscillatorsWaveOnTheSurface)
{
    Fixture f;
    auto& e = openSettled (f);
    auto& p = *f.processor;
    // Choice -3 puts SAW on oscillator index 1, which is target id 2.
    e.actionListenerCallback (waveMenuChoice (1, -3)); // SAW
    settle();
    // Makes the viewer hold the SAW cycle before it is captured.
    e.refreshWaveViews();
    const auto shown = e.oscillators[1].waveViewer->wave;
    ASSERT_EQ (shown.size(), 2048);

    Gui::FakeDialogs dialogs;
    dialogs.menuAnswer = 1; // "Send To Wave Editor"
    Gui::Mouse (*e.oscillators[1].waveViewer).rightClick ({ 20.0f, 20.0f });
    ASSERT_TRUE (Gui::pumpUntil ([&] { return shownTarget (e) == 2 && e.waveEditor->surface->workingWave[300] != 0.0; }));
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (e.waveEditor->surface->workingWave[i], (double) (float) shown[i]) << i;
    EXPECT_TRUE (e.mainPage[3]->isVisible());
    ASSERT_TRUE (jobsDone (e, p));
}

TEST (WaveEditPage, AStateAppliedWithTheEditorOpenTargetsItsSource)
{
    Fixture source;
    source.set (ParamId::WVSRC, 5.0f);
    source.processor->setCustomWave (10015, floats (LibraryFiles::cycle (2048, { { 4, 0.3f } })));
    juce::MemoryBlock state;
    source.processor->getStateInformation (state);

    Fixture f;
    auto& e = f.open();
    settle();
    // The loaded state must actually move the target, so the editor must not already show id 6.
    ASSERT_NE (shownTarget (e), 6);
    f.processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (f.refreshAfterLoad());
    EXPECT_EQ (shownTarget (e), 6);
    EXPECT_EQ (e.waveEditor->surface->workingWave, source.processor->getCustomWave (10015));
}

TEST (WaveEditPage, EditorsAndProcessorsGoWhileLfoLoadsArePending)
{
    // Each round runs processBlock on its own thread while the editor alternates noise and sine
    // onto sources 4 and 5, then closes the editor and destroys the processor; the test passes by
    // reaching the end.
    for (int round = 0; round < 5; ++round)
    {
        Fixture f;
        auto& p = *f.processor;
        p.prepareToPlay (48000.0, 256);
        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (! stop)
            {
                buffer.clear();
                p.processBlock (buffer, midi);
            }
        });

        auto& e = f.open();
        for (int i = 0; i < 20; ++i)
        {
            e.waveEditor->selectTarget (4 + i % 2);
            settle();
            e.waveEditor->generate (i % 2 == 0 ? WaveEditor::noise : WaveEditor::sine);
            settle();
        }
        f.close();
        // The audio thread is stopped and joined before reset, because it dereferences p.
        stop = true;
        audio.join();
        f.processor.reset(); // with loads still queued
    }
    SUCCEED();
}
