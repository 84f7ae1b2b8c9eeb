// The editor's timer and refresh: what each tick takes from the processor, the load hand-shake,
// and states applied while the window is open.
#include "tests/editor/EditorTestFixture.h"

#include "controls/ParameterAccess.h"
#include "processor/ParameterIds.h"
#include "tests/processor/LibraryFiles.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/NoteAudio.h"

#include <atomic>
#include <thread>

using EditorTest::Fixture;
using LibraryTest::ScopedHome;
using E = KestraneV2AudioProcessorEditor;

namespace
{
    // Runs the message loop for 50 units of pumpFor, so posted updates arrive before a test looks
    // at the controls.
    void settle() { Gui::pumpFor (50); }

    // The parameter's 0-to-1 value, which the envelope displays hold for their times and sustain.
    float normalised (Fixture& f, int index) { return normalisedValue (*f.processor->parameter (index)); }

    // Renders oscillator k's preview into a fresh array and returns it, for comparison with a wave
    // view's contents.
    juce::Array<double> previewOf (KestraneV2AudioProcessor& p, int k)
    {
        juce::Array<double> out;
        return p.renderOscillatorPreview (k, out);
    }

    // Counts the clicks the button reports to its listeners, from the mouse or from code; it
    // removes itself on destruction, so the button never keeps a pointer to a dead listener.
    struct ClickCounter : juce::Button::Listener
    {
        explicit ClickCounter (juce::Button& b) : button (b) { button.addListener (this); }
        ~ClickCounter() override { button.removeListener (this); }
        void buttonClicked (juce::Button*) override { ++count; }
        juce::Button& button;
        int count = 0;
    };

    // The host state of a processor set up by `prepare`.
    juce::MemoryBlock stateOf (const std::function<void (Fixture&)>& prepare)
    {
        // A separate fixture with its own processor makes the state, so the processor under test
        // changes only through setStateInformation, as it would from a host.
        Fixture source;
        prepare (source);
        juce::MemoryBlock state;
        source.processor->getStateInformation (state);
        return state;
    }

    void setPlain (Fixture& f, int index, float value)
    {
        // Writes through the processor's setParameterPlain rather than through the host path that
        // Fixture::set takes.
        f.processor->setParameterPlain (index, f.processor->parameter (index)->convertTo0to1 (value));
    }
}

//==================================================================================================
TEST (EditorTimer, MetersMoveFastAndSlowTowardsTheOutputLevels)
{
    Fixture f;
    auto& e = f.open();
    for (auto* meter : { e.leftMeter.get(), e.rightMeter.get() })
        meter->fastLevel = meter->slowLevel = 0.0f;

    // Silence after 0 dB: fast goes 80 % of the way at once, slow 7 % of the way to the new fast.
    f.processor->outputLevels[0] = -100.0f;
    f.processor->outputLevels[1] = -100.0f;
    // With both meters reset to 0: fast = 0 + 0.8 × (−100 − 0) = −80, then slow = 0 + 0.07 × (−80
    // − 0) = −5.6.
    e.timerCallback();
    for (auto* meter : { e.leftMeter.get(), e.rightMeter.get() })
    {
        EXPECT_NEAR (meter->fastLevel, -80.0f, 1e-4f);
        EXPECT_NEAR (meter->slowLevel, -5.6f, 1e-4f);
    }

    // The sides are independent.
    f.processor->outputLevels[1] = -10.0f;
    // Left keeps falling: −80 + 0.8 × (−100 + 80) = −96; right rises: −80 + 0.8 × (−10 + 80) =
    // −24, and its slow level moves 7 % of the way from −5.6 toward −24.
    e.timerCallback();
    EXPECT_NEAR (e.leftMeter->fastLevel, -96.0f, 1e-4f);
    EXPECT_NEAR (e.rightMeter->fastLevel, -24.0f, 1e-4f);
    EXPECT_NEAR (e.rightMeter->slowLevel, 0.07f * -24.0f + 0.93f * -5.6f, 1e-4f);
}

TEST (EditorTimer, EnvelopeDisplaysFollowTheirParameters)
{
    using namespace ParamId;
    Fixture f;
    // Set before opening, so the editor is built with this page already chosen.
    f.processor->pageSelection[3] = 1;
    auto& e = f.open();
    settle();

    f.set (ADSRAttack, 1200.0f);
    f.set (ADSRSustain, 0.25f);
    f.set (ADSRCurve, 0.4f);
    f.set (FADSRRelease, 3000.0f);
    f.set (modEnv (2, 2), 800.0f);
    f.set (modEnv (2, 5), 0.7f);
    // One tick copies every value into the displays: times and sustain as 0-to-1 values, curve as
    // the plain value.
    e.timerCallback();

    EXPECT_FLOAT_EQ (e.ampEnvDisplay->attack, normalised (f, ADSRAttack));
    EXPECT_FLOAT_EQ (e.ampEnvDisplay->decay, normalised (f, ADSRDecay));
    EXPECT_FLOAT_EQ (e.ampEnvDisplay->sustain, normalised (f, ADSRSustain));
    EXPECT_FLOAT_EQ (e.ampEnvDisplay->curve, f.processor->value (ADSRCurve)); // the plain value
    EXPECT_FLOAT_EQ (e.filterEnvDisplay->release, normalised (f, FADSRRelease));
    EXPECT_FLOAT_EQ (e.modEnvDisplay[2]->decay, normalised (f, modEnv (2, 2)));
    EXPECT_FLOAT_EQ (e.modEnvDisplay[2]->curve, f.processor->value (modEnv (2, 5)));
    // Makes sure the attack comparison cannot pass trivially with both sides at zero.
    EXPECT_NE (normalised (f, ADSRAttack), 0.0f);

    // While a handle is held the display keeps what the hand shows.
    auto& display = *e.modEnvDisplay[2];
    Gui::Mouse pen (display);
    const auto handle = display.corner (0);
    // Pressing and dragging the attack handle puts the display in its held state; a host change
    // during the hold must not overwrite the hand's value, and the first tick after the release
    // takes the parameter again.
    pen.press (handle);
    pen.drag (handle + juce::Point<float> (10.0f, 0.0f));
    const float held = display.attack;
    f.set (modEnv (2, 1), 5000.0f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (display.attack, held);
    pen.release (handle + juce::Point<float> (10.0f, 0.0f));
    e.timerCallback();
    EXPECT_FLOAT_EQ (display.attack, normalised (f, modEnv (2, 1)));
}

TEST (EditorTimer, AFinishedLoadIsHandledExactlyOnce)
{
    Fixture f;
    auto& e = f.open();
    settle();
    auto& p = *f.processor;

    p.oscillatorSources[1] = "saw";
    p.loadProgress = 0.7;
    // State 2 is a finished load awaiting the editor; the tick must refresh the menus, set state
    // 1, zero the progress and hide the overlay.
    p.loadState = 2;
    e.progressArea->setVisible (true);
    e.timerCallback();
    EXPECT_EQ (p.loadState.load(), 1);
    EXPECT_EQ (p.loadProgress.load(), 0.0);
    EXPECT_EQ (e.oscillators[1].menu->getDisplayName(), "SAW");
    EXPECT_FALSE (e.progressArea->isVisible());

    // The next tick refreshes nothing.
    p.oscillatorSources[1] = "square";
    // The state is now 1, so this tick does not reread the oscillator sources and the menu still
    // shows SAW.
    e.timerCallback();
    EXPECT_EQ (e.oscillators[1].menu->getDisplayName(), "SAW");

    // While a load runs the overlay's bar follows its progress.
    p.loadState = 0;
    p.loadProgress = 0.4;
    e.timerCallback();
    EXPECT_EQ (e.progressArea->progress, 0.4);
    EXPECT_EQ (p.loadState.load(), 0);
    p.loadState = 1;
}

TEST (EditorTimer, KeyboardModeFromTheHostFlipsTheButtonAndRunsItsHandlerOnce)
{
    Fixture f;
    // KEYMDE starts at 0 before opening, which the checks below show as the button toggled on with
    // the voice count box enabled.
    f.set (ParamId::KEYMDE, 0.0f);
    auto& e = f.open();
    settle();
    ClickCounter clicks (*e.keyboardModeButton);
    Gui::HostRecorder host (*f.processor);

    f.set (ParamId::KEYMDE, 1.0f);
    // Two ticks after one host change: the button's handler must run only once, and updating the
    // button must not send KEYMDE back, so the recorder counts only the set above.
    e.timerCallback();
    e.timerCallback();
    EXPECT_FALSE (e.keyboardModeButton->getToggleState());
    EXPECT_FALSE (e.voiceCountBox->isEnabled());
    EXPECT_EQ (clicks.count, 1);
    EXPECT_EQ (host.changes[ParamId::KEYMDE], 1) << "only the host's own change";

    f.set (ParamId::KEYMDE, 0.0f);
    e.timerCallback();
    EXPECT_TRUE (e.keyboardModeButton->getToggleState());
    EXPECT_TRUE (e.voiceCountBox->isEnabled());
    EXPECT_EQ (clicks.count, 2);
}

//==================================================================================================
TEST (EditorWaveViews, ShowTheOscillatorsCycleAndFollowItsChanges)
{
    Fixture f;
    auto& e = f.open();
    auto& view = *e.oscillators[0].waveViewer;

    // The view holds the sine it draws, not the zeros it was built with.
    const auto sine = previewOf (*f.processor, 0);
    ASSERT_EQ (sine.size(), 2048);
    EXPECT_EQ (view.wave, sine);
    // The drawn path must span more than half the view's height, so the view was rebuilt from the
    // sine and not left flat from its initial zeros.
    EXPECT_GT (view.path.getBounds().getHeight(), 0.5f * (float) view.getHeight());

    // A wave chosen elsewhere reaches the view at the next tick.
    f.processor->setOscillatorSource (0, "saw");
    e.timerCallback();
    EXPECT_EQ (view.wave, previewOf (*f.processor, 0));
    EXPECT_NE (view.wave, sine);
}

TEST (EditorWaveViews, AnOscillatorPlayingASampleInstrumentKeepsItsPicture)
{
    // A temporary home with one sample instrument in its data folder, so the oscillator can find
    // Tone.ks2 by name.
    ScopedHome home;
    LibraryFiles::writeInstrument (home.data().getChildFile ("Samples/Tone.ks2"), LibraryFiles::sineInstrument());
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    e.timerCallback(); // the start's own refresh (no Init.kt2 here)
    ASSERT_EQ (p.loadState.load(), 1);
    p.setOscillatorSource (0, "Tone.ks2");
    p.setOscillatorSource (1, "square");
    ASSERT_TRUE (p.oscillatorLayers[0].sampleInstrument.isLoaded());

    auto& sampleView = *e.oscillators[0].waveViewer;
    // Fills the sample oscillator's view with a marker value; after a tick it must still read
    // 0.25, so the tick leaves the picture of an oscillator playing a sample instrument alone.
    sampleView.wave.fill (0.25);
    e.timerCallback();
    EXPECT_EQ (sampleView.wave[100], 0.25);

    // Oscillator 1's view follows its square once its page shows.
    EXPECT_NE (e.oscillators[1].waveViewer->wave, previewOf (p, 1));
    EditorTest::click (*e.oscillators[1].tab);
    e.timerCallback();
    EXPECT_EQ (e.oscillators[1].waveViewer->wave, previewOf (p, 1));
    EXPECT_EQ (sampleView.wave[100], 0.25);
}

TEST (EditorWaveViews, SendToWaveEditorKeepsTheNotesPitchAndLevel)
{
    using namespace NoteAudio;
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    f.set (ParamId::osc (0, ParamId::OscActive), 1.0f);
    // Sets the idle state 1 directly, the state the other tests reach once a load has been
    // handled.
    p.loadState = 1;

    const auto before = playNote (p, 57);
    // MIDI note 57 gives the 220 Hz reference; its level over the 0.3 to 0.9 window must exceed
    // 0.02 so the later comparison means something.
    const double level = amplitudeAt (before, 220.0, 0.3, 0.9);
    ASSERT_GT (level, 0.02);

    {
        Gui::FakeDialogs dialogs;
        dialogs.menuAnswer = 1; // "Send To Wave Editor"
        Gui::Mouse (*e.oscillators[0].waveViewer).rightClick ({ 20.0f, 20.0f });
        // Waits first for the source name to change, then for the editor's worker pool, if there
        // is one, to run out of jobs, so the conversion has finished before the note plays again.
        ASSERT_TRUE (Gui::pumpUntil ([&p] { return p.oscillatorSources[0] == "CUSTOM WAVETABLE"; }));
        ASSERT_TRUE (Gui::pumpUntil ([&e] { return e.workerPool == nullptr || e.workerPool->getNumJobs() == 0; }));
    }
    EXPECT_EQ (p.oscillatorLayers[0].chosen().kind, WaveSource::customWavetable);

    const auto after = playNote (p, 57);
    // The same note after the conversion must keep 220 Hz within 1 Hz and its level within 5 %,
    // with under 2 % of that level at 440 Hz.
    EXPECT_NEAR (frequency (after, 0.3, 0.9), 220.0, 1.0);
    EXPECT_NEAR (amplitudeAt (after, 220.0, 0.3, 0.9), level, 0.05 * level);
    EXPECT_LT (amplitudeAt (after, 440.0, 0.3, 0.9), 0.02 * level);
}

//==================================================================================================
// Each row: a host state applied while the editor is open, and the control that must show it.
TEST (EditorRefresh, AStateAppliedWithTheEditorOpenReachesEveryUnboundControl)
{
    using namespace ParamId;
    // Each row pairs a setup run on a separate processor with checks run on the open editor once
    // that state is applied.
    struct Row
    {
        const char* what;
        std::function<void (Fixture&)> prepare;
        std::function<void (E&, KestraneV2AudioProcessor&)> check;
    };
    const std::vector<Row> rows {
        { "saw shows SAW",
          [] (Fixture& s) { s.processor->setOscillatorSource (1, "saw"); },
          [] (E& e, auto&) { EXPECT_EQ (e.oscillators[1].menu->getDisplayName(), "SAW"); } },
        { "FILTYP 3 selects LOWPASS 4-POLE",
          [] (Fixture& s) { setPlain (s, FILTYP, 3.0f); },
          [] (E& e, auto& p) { EXPECT_EQ (e.filterTypeBox->getText(), "LOWPASS 4-POLE"); EXPECT_FLOAT_EQ (p.value (FILTYP), 3.0f); } },
        { "FILTYP 9 clears the box and stays 9",
          [] (Fixture& s) { setPlain (s, FILTYP, 9.0f); },
          [] (E& e, auto& p) { EXPECT_EQ (e.filterTypeBox->getSelectedId(), 0); EXPECT_NEAR (p.value (FILTYP), 9.0f, 1e-3f); } },
        { "FM type NOISE",
          [] (Fixture& s) { setPlain (s, osc (2, OscFmType), 5.0f); },
          [] (E& e, auto&) { EXPECT_EQ (e.oscillators[2].fmTypeBox->getText(), "NOISE"); } },
        { "FM mode OCTAVE",
          [] (Fixture& s) { setPlain (s, osc (1, OscFmMode), 3.0f); },
          [] (E& e, auto&) { EXPECT_EQ (e.oscillators[1].fmModeBox->getText(), "OCTAVE"); } },
        { "oscillator 3 on",
          [] (Fixture& s) { setPlain (s, osc (3, OscActive), 1.0f); },
          [] (E& e, auto&) { EXPECT_TRUE (e.oscillators[3].activeButton->getToggleState()); } },
        { "EQ high 50 %",
          [] (Fixture& s) { setPlain (s, osc (0, OscHiEq), 0.5f); },
          [] (E& e, auto&) { EXPECT_EQ (e.oscillators[0].eqHighValueLabel->getText(), "50%"); } },
        { "matrix row 4: MOD ENV 2 to FILTER RES",
          [] (Fixture& s) { setPlain (s, modSource (4), 11.0f); setPlain (s, modDest (4), 141.0f); },
          [] (E& e, auto&) { EXPECT_EQ (e.modSourceBox[4]->getText(), "MOD ENV 2"); EXPECT_EQ (e.modDestBox[4]->getText(), "FILTER RES"); } },
        { "LFO2 square",
          [] (Fixture& s) { setPlain (s, LFO2WAVE, 3.0f); },
          [] (E& e, auto&) { EXPECT_EQ (e.lfoWaveBox[1]->getText(), "SQUARE"); } },
        { "LFO1 synced",
          [] (Fixture& s) { setPlain (s, LFO1SYN, 1.0f); },
          [] (E& e, auto& p) {
              EXPECT_TRUE (e.lfoSyncButton[0]->getToggleState());
              EXPECT_FALSE (e.lfoFreeButton[0]->getToggleState());
              EXPECT_TRUE (p.lfo1SyncOn);
          } },
        { "LFO2 retriggers",
          [] (Fixture& s) { setPlain (s, LFO2RETRIG, 1.0f); },
          [] (E& e, auto&) { EXPECT_TRUE (e.lfoRetrigButton[1]->getToggleState()); } },
        { "unison HYPER with 9 voices",
          [] (Fixture& s) { setPlain (s, osc (3, UnisonMode), 2.0f); setPlain (s, osc (3, UnisonVoices), 9.0f); },
          [] (E& e, auto&) { EXPECT_EQ (e.oscillators[3].unisonModeBox->getText(), "HYPER"); EXPECT_EQ (e.oscillators[3].unisonVoicesBox->getText(), "9"); } },
        { "16 voices",
          [] (Fixture& s) { setPlain (s, VCECNT, 16.0f); },
          [] (E& e, auto&) { EXPECT_EQ (e.voiceCountBox->getText(), "16"); } },
        { "mono keyboard",
          [] (Fixture& s) { setPlain (s, KEYMDE, 1.0f); },
          [] (E& e, auto&) { EXPECT_FALSE (e.keyboardModeButton->getToggleState()); EXPECT_FALSE (e.voiceCountBox->isEnabled()); } },
        { "pages: WAVE EDIT, LFO2, oscillator 3 on EXT.",
          [] (Fixture& s) { s.processor->pageSelection[3] = 3; s.processor->pageSelection[2] = 1;
                            s.processor->pageSelection[0] = 3; s.processor->pageSelection[8] = 1; },
          [] (E& e, auto&) {
              EXPECT_TRUE (e.mainPage[3]->isVisible());
              EXPECT_TRUE (e.lfoPage[1]->isVisible());
              EXPECT_TRUE (e.oscillators[3].page->isVisible());
              EXPECT_TRUE (e.oscillators[3].extPage->isVisible());
          } },
        { "the wave view shows the loaded square",
          [] (Fixture& s) { s.processor->setOscillatorSource (2, "square"); },
          [] (E& e, auto& p) { EXPECT_EQ (e.oscillators[2].waveViewer->wave, previewOf (p, 2)); } },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Each row builds its state on another processor and applies it to a fresh fixture whose
        // editor is already open and settled.
        const auto state = stateOf (row.prepare);
        Fixture f;
        auto& e = f.open();
        settle();
        f.processor->setStateInformation (state.getData(), (int) state.getSize());
        // Applying a state leaves loadState at 2 until the editor refreshes; refreshAfterLoad
        // keeps ticking until it has, after which the state must read 1.
        EXPECT_EQ (f.processor->loadState.load(), 2);
        EXPECT_TRUE (f.refreshAfterLoad());
        settle();
        EXPECT_EQ (f.processor->loadState.load(), 1);
        row.check (e, *f.processor);
    }
}

//==================================================================================================
TEST (EditorLoadState, AnEditorClosingWhileTheRefreshIsDueLetsMidiThrough)
{
    // The saved state turns oscillator 0 on, so a note played after the close should produce
    // audible output.
    const auto state = stateOf ([] (Fixture& s) { setPlain (s, ParamId::osc (0, ParamId::OscActive), 1.0f); });
    Fixture f;
    f.open();
    f.processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (f.processor->loadState.load(), 2);
    // The editor closes while the refresh is still due; the close itself must set the state to 1,
    // since no editor remains to tick, and the note must then play with an RMS level above 0.01.
    f.close();
    EXPECT_EQ (f.processor->loadState.load(), 1);
    EXPECT_GT (NoteAudio::rms (NoteAudio::playNote (*f.processor, 69, 0.3), 0.1, 0.3), 0.01);
}

TEST (EditorLoadState, ALoadEndingAsTheEditorClosesLeavesOne)
{
    // An empty prepare saves the default state.
    const auto state = stateOf ([] (Fixture&) {});
    Fixture f;
    // Thirty rounds race a state load on another thread against the editor's close; a sleep of 0
    // to 3 ms per round shifts where the close falls within the load.
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE (round);
        f.open();
        std::atomic<bool> go { false };
        std::thread load ([&] {
            // Spins on the flag so the load starts as close as possible to the main thread's sleep
            // and close.
            while (! go) {}
            f.processor->setStateInformation (state.getData(), (int) state.getSize());
        });
        go = true;
        juce::Thread::sleep (round % 4);
        f.close();
        load.join();
        // Whichever finishes first, the state must end at 1.
        EXPECT_EQ (f.processor->loadState.load(), 1);
    }
}

//==================================================================================================
namespace
{
    // Stands in for the window's drawing: every repaint of the window or of a child below it
    // arrives here, with its area in the window's coordinates.
    struct RepaintLog : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        // A full invalidation is recorded as the whole window, 907 by 568.
        bool invalidateAll() override { areas.add ({ 0, 0, 907, 568 }); return true; }
        // Records each area and returns true, reporting the invalidation as taken by this image.
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
        void releaseResources() override {}
        juce::Array<juce::Rectangle<int>> areas;
    };
}

TEST (EditorTimer, AnIdleWindowRepaintsNothingAndAChangeRepaintsOnlyItsControls)
{
    Fixture f;
    f.processor->outputLevels[0] = -100.0f;
    f.processor->outputLevels[1] = -100.0f;
    auto& e = f.open();
    e.setVisible (true);
    for (int tick = 0; tick < 400; ++tick) // settles everything it shows, the meters' slow fall too
        e.timerCallback();
    Gui::pumpFor (300);

    // The component takes ownership of the log; setting nullptr at the end deletes it.
    auto* log = new RepaintLog();
    e.setCachedComponentImage (log);
    log->areas.clear(); // the window's own repaint as the image is set
    Gui::pumpFor (500);
    // A long quiet stretch must bring no repaint at all; on failure the message gives the count
    // and the first area.
    EXPECT_TRUE (log->areas.isEmpty()) << log->areas.size() << " repaints, the first at "
                                       << (log->areas.isEmpty() ? juce::String() : log->areas[0].toString());

    // The host moves the resonance: its knob and the filter sketch repaint, nothing else.
    f.set (ParamId::FILRES, 7.0f);
    e.timerCallback();
    ASSERT_FALSE (log->areas.isEmpty());
    const auto filterSection = e.resonanceKnob->getBounds().getUnion (e.filterView->getBounds());
    for (auto& area : log->areas)
        EXPECT_TRUE (filterSection.contains (area)) << area.toString();

    // Sound reaches the meters: only they repaint.
    log->areas.clear();
    // Only the left level changes, so every repaint must fall inside the left meter.
    f.processor->outputLevels[0] = -6.0f;
    e.timerCallback();
    ASSERT_FALSE (log->areas.isEmpty());
    for (auto& area : log->areas)
        EXPECT_TRUE (e.leftMeter->getBounds().contains (area)) << area.toString();

    e.setCachedComponentImage (nullptr);
}
