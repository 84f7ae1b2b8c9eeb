/*
 * Checks that the editor built by EditorTest::Fixture reflects the processor, and that user
 * actions write back to it. Most tests follow one order: set parameters or `pageSelection` on the
 * processor, open an editor, pump the message loop, then inspect the controls or read the
 * processor's values. Selection cases show how plain parameter values map to combo-box items, ids
 * and indexes. Tab tests show that the chosen page lives in the processor's `pageSelection`, so a
 * reopened editor shows it. Other tests check that drags and clicks reach the host as gestures,
 * and that editors can open and close while another thread renders and automates.
 */
#include "tests/editor/EditorTestFixture.h"

#include "processor/ParameterIds.h"
#include "tests/processor/NoteAudio.h"

#include <thread>

using EditorTest::Fixture;

namespace
{
    // Lets the asynchronous change and combo-box messages of the construction arrive.
    void settle() { Gui::pumpFor (50); }
}

TEST (EditorSelections, InitialSelectionsFollowTheParameters)
{
    // `what` names the case in the failure trace, `values` holds (parameter index, plain value)
    // pairs applied before the editor exists, and `check` inspects the finished editor.
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> values;
        std::function<void (KestraneV2AudioProcessorEditor&)> check;
    };
    using E = KestraneV2AudioProcessorEditor;
    // Values just under a whole number are rounded, not cut down: 31.9995 voices shows "32".
    // Values with no item leave the box empty, with index -1 or id 0. For the LFO wave box the id
    // is the value plus one, so saw at 2.0 has id 3.
    const std::vector<Case> cases {
        { "filter type 4", { { ParamId::FILTYP, 4.0f } },
          [] (E& e) { EXPECT_EQ (e.filterTypeBox->getText(), "HIGHPASS 4-POLE"); } },
        { "filter type 9 has no item", { { ParamId::FILTYP, 9.0f } },
          [] (E& e) { EXPECT_EQ (e.filterTypeBox->getSelectedItemIndex(), -1); } },
        { "filter type just under a whole number", { { ParamId::FILTYP, 2.9996f } },
          [] (E& e) { EXPECT_EQ (e.filterTypeBox->getSelectedItemIndex(), 3); } },
        { "LFO1 saw", { { ParamId::LFO1WAVE, 2.0f } },
          [] (E& e) { EXPECT_EQ (e.lfoWaveBox[0]->getText(), "SAW"); EXPECT_EQ (e.lfoWaveBox[0]->getSelectedId(), 3); } },
        { "LFO2 wave above 4 selects nothing", { { ParamId::LFO2WAVE, 7.0f } },
          [] (E& e) { EXPECT_EQ (e.lfoWaveBox[1]->getSelectedId(), 0); } },
        { "16 voices", { { ParamId::VCECNT, 16.0f } },
          [] (E& e) { EXPECT_EQ (e.voiceCountBox->getText(), "16"); } },
        { "unlisted voice count leaves the box", { { ParamId::VCECNT, 12.0f } },
          [] (E& e) { EXPECT_EQ (e.voiceCountBox->getSelectedId(), 0); } },
        { "voice count just under 32", { { ParamId::VCECNT, 31.9995f } },
          [] (E& e) { EXPECT_EQ (e.voiceCountBox->getText(), "32"); } },
        { "keyboard mode 0", { { ParamId::KEYMDE, 0.0f } },
          [] (E& e) { EXPECT_TRUE (e.keyboardModeButton->getToggleState()); EXPECT_TRUE (e.voiceCountBox->isEnabled()); } },
        { "keyboard mode 1", { { ParamId::KEYMDE, 1.0f } },
          [] (E& e) { EXPECT_FALSE (e.keyboardModeButton->getToggleState()); EXPECT_FALSE (e.voiceCountBox->isEnabled()); } },
        { "LFO1 synced", { { ParamId::LFO1SYN, 1.0f } },
          [] (E& e) {
              EXPECT_TRUE (e.lfoSyncButton[0]->getToggleState());
              EXPECT_FALSE (e.lfoFreeButton[0]->getToggleState());
              EXPECT_TRUE (e.lfoFreeButton[1]->getToggleState());
              // A synced speed knob shows a note division, so its text holds a '/'.
              EXPECT_EQ (e.lfoSpeedKnob[0]->getValueText().containsChar ('/'), true);
          } },
        { "LFO free", { { ParamId::LFO1SYN, 0.0f } },
          [] (E& e) { EXPECT_TRUE (e.lfoFreeButton[0]->getToggleState()); EXPECT_FALSE (e.lfoSyncButton[0]->getToggleState()); } },
        { "LFO2 retrigger", { { ParamId::LFO2RETRIG, 1.0f } },
          [] (E& e) { EXPECT_TRUE (e.lfoRetrigButton[1]->getToggleState()); EXPECT_FALSE (e.lfoRetrigButton[0]->getToggleState()); } },
    };

    // Each case gets a fresh Fixture, so one case's parameters never carry into the next.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        for (auto& [index, value] : c.values)
        {
            auto* p = f.processor->parameter (index);
            // The plain value goes through the parameter's own range to a normalised value before
            // it is set.
            f.processor->setParameterPlain (index, p->convertTo0to1 (value));
        }
        // The parameters are set before opening, so the constructor reads them as initial
        // selections.
        f.open();
        // Combo-box selections arrive as messages, so the loop is pumped before the check runs.
        settle();
        c.check (*f.editor);
    }
}

// The recorder is attached before open, so any write made by the constructor or its settled
// messages would be counted. FILTYP 9 matches no item, and the empty box must not write anything
// back; the value stays at 9 within 1e-3.
TEST (EditorSelections, ConstructionWritesNoParameterOfASyncedLfo)
{
    Fixture f;
    f.processor->setParameterPlain (ParamId::LFO1SYN, 1.0f);
    f.processor->setParameterPlain (ParamId::FILTYP, f.processor->parameter (ParamId::FILTYP)->convertTo0to1 (9.0f));
    Gui::HostRecorder host (*f.processor);
    f.open();
    settle();
    EXPECT_EQ (host.changes.count (ParamId::LFO1SYN), 0u);
    EXPECT_EQ (host.changes.count (ParamId::FILTYP), 0u); // no selection writes nothing
    EXPECT_NEAR (f.processor->value (ParamId::FILTYP), 9.0f, 1e-3);
}

// Each tab group stores its choice in one slot of `pageSelection`. Main tabs use slot 3, the
// envelope tabs slot 1 (filter envelope = 1) and the LFO tabs slot 2 (LFO2 = 1). A second editor
// opened on the same processor reads these slots back.
TEST (EditorTabs, ClicksSetThePageSelectionAndAReopenedEditorShowsIt)
{
    Fixture f;
    auto& e = f.open();
    EXPECT_TRUE (e.mainPage[0]->isVisible());

    EditorTest::click (*e.mainTab[3]);
    EditorTest::click (*e.filterEnvTab);
    EditorTest::click (*e.lfoTab[1]);
    EXPECT_EQ (f.processor->pageSelection[3], 3);
    EXPECT_EQ (f.processor->pageSelection[1], 1);
    EXPECT_EQ (f.processor->pageSelection[2], 1);
    EXPECT_TRUE (e.mainTab[3]->getToggleState());
    // The main tabs act as one radio group: selecting tab 3 turns tabs 0 to 2 off and hides their
    // pages.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FALSE (e.mainTab[k]->getToggleState());
        EXPECT_FALSE (e.mainPage[k]->isVisible());
    }
    EXPECT_TRUE (e.mainPage[3]->isVisible());
    EXPECT_FALSE (e.lfoTab[0]->getToggleState());

    // Clicking the selected tab again keeps it on and its page shown.
    EditorTest::click (*e.mainTab[3]);
    EXPECT_TRUE (e.mainTab[3]->getToggleState());
    EXPECT_TRUE (e.mainPage[3]->isVisible());

    // Opening again builds a new editor from the stored selections, not from the first editor's
    // controls.
    auto& second = f.open();
    EXPECT_TRUE (second.mainTab[3]->getToggleState());
    EXPECT_TRUE (second.mainPage[3]->isVisible());
    EXPECT_TRUE (second.filterEnvPage->isVisible());
    EXPECT_FALSE (second.ampEnvPage->isVisible());
    EXPECT_TRUE (second.lfoPage[1]->isVisible());
    EXPECT_FALSE (second.lfoPage[0]->isVisible());
}

// Slot 1 = 2 is past the two envelope tabs, slot 2 = -1 is negative and slot 3 = 4 is past the
// four main tabs. Each leaves its group with no tab on and no page shown, and opening leaves the
// stored value unchanged.
TEST (EditorTabs, OutOfRangeSelectionsTurnNothingOn)
{
    Fixture f;
    f.processor->pageSelection[1] = 2;
    f.processor->pageSelection[2] = -1;
    f.processor->pageSelection[3] = 4;
    auto& e = f.open();
    for (auto* tab : { (juce::Button*) e.ampEnvTab.get(), (juce::Button*) e.filterEnvTab.get(),
                       (juce::Button*) e.lfoTab[0].get(), (juce::Button*) e.lfoTab[1].get() })
        EXPECT_FALSE (tab->getToggleState());
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FALSE (e.mainTab[k]->getToggleState());
        EXPECT_FALSE (e.mainPage[k]->isVisible());
    }
    EXPECT_EQ (f.processor->pageSelection[3], 4);
}

// The recorder is attached after settle, so only the drags count. For each parameter, `begins`
// equal to `ends` shows that every gesture that began also ended.
TEST (EditorWrites, KnobAndEnvelopeHandleDragsReachTheirParametersAsGestures)
{
    Fixture f;
    auto& e = f.open();
    settle();
    Gui::HostRecorder host (*f.processor);

    auto* knob = e.resonanceKnob.get();
    const float before = f.processor->value (ParamId::FILRES);
    Gui::Mouse mouse (*knob);
    // Dragging 20 pixels upward from the knob's middle raises the resonance.
    mouse.press ({ 20.0f, 20.0f });
    mouse.drag ({ 20.0f, 0.0f });
    mouse.release ({ 20.0f, 0.0f });
    EXPECT_GT (f.processor->value (ParamId::FILRES), before);
    EXPECT_GT (host.begins[ParamId::FILRES], 0);
    EXPECT_EQ (host.begins[ParamId::FILRES], host.ends[ParamId::FILRES]);
    EXPECT_GT (host.changes[ParamId::FILRES], 0);

    // The sustain handle of the amplitude envelope, dragged down.
    auto& display = *e.ampEnvDisplay;
    display.setValues (0.2f, 0.3f, 1.0f, 0.3f, 1.0f);
    const auto handle = display.corner (1);
    Gui::Mouse pen (display);
    pen.press (handle);
    // Moving the handle 40 pixels down lowers the sustain from 1.0.
    pen.drag (handle + juce::Point<float> (0.0f, 40.0f));
    pen.release (handle + juce::Point<float> (0.0f, 40.0f));
    EXPECT_LT (f.processor->value (ParamId::ADSRSustain), 1.0f);
    EXPECT_GT (host.begins[ParamId::ADSRSustain], 0);
    EXPECT_EQ (host.begins[ParamId::ADSRSustain], host.ends[ParamId::ADSRSustain]);
}

TEST (EditorWrites, ButtonsAndSelectorsWriteTheirParameters)
{
    Fixture f;
    // KEYMDE starts at 0, so the first click writes 1 and disables the voice-count box, as
    // keyboard mode 1 does at construction.
    f.set (ParamId::KEYMDE, 0.0f);
    auto& e = f.open();
    settle();

    EditorTest::click (*e.keyboardModeButton);
    EXPECT_FLOAT_EQ (f.processor->value (ParamId::KEYMDE), 1.0f);
    EXPECT_FALSE (e.voiceCountBox->isEnabled());
    EditorTest::click (*e.keyboardModeButton);
    EXPECT_FLOAT_EQ (f.processor->value (ParamId::KEYMDE), 0.0f);
    EXPECT_TRUE (e.voiceCountBox->isEnabled());

    {
        // The edit button over the LFO wave box opens the box's menu.
        Gui::FakeDialogs dialogs;
        // The fake dialog answers the next popup menu with item 2, which selects "TRI". Scoping it
        // ends the fake before the later clicks.
        dialogs.menuAnswer = 2;
        EditorTest::click (*e.lfoEditButton[1]);
        EXPECT_EQ (dialogs.menusShown, 1);
        settle();
        EXPECT_EQ (e.lfoWaveBox[1]->getText(), "TRI");
    }

    EditorTest::click (*e.lfoRetrigButton[1]);
    EXPECT_FLOAT_EQ (f.processor->value (ParamId::LFO2RETRIG), 1.0f);

    // Sync and free form a pair: sync writes LFO2SYN = 1, sets `lfo2SyncOn` and turns free off,
    // and free writes 0 and clears it.
    EditorTest::click (*e.lfoSyncButton[1]);
    EXPECT_FLOAT_EQ (f.processor->value (ParamId::LFO2SYN), 1.0f);
    EXPECT_TRUE (f.processor->lfo2SyncOn);
    EXPECT_FALSE (e.lfoFreeButton[1]->getToggleState());
    EditorTest::click (*e.lfoFreeButton[1]);
    EXPECT_FLOAT_EQ (f.processor->value (ParamId::LFO2SYN), 0.0f);
    EXPECT_FALSE (f.processor->lfo2SyncOn);

    // Index-to-value maps: voice-count index 5 writes 64, LFO1 wave index 3 writes 3, and filter
    // index 7 writes 7, which also sets the filter view's type to 1.
    e.voiceCountBox->setSelectedIndex (5, true);
    e.lfoWaveBox[0]->setSelectedIndex (3, true);
    e.filterTypeBox->setSelectedItemIndex (7, juce::sendNotification);
    settle();
    EXPECT_FLOAT_EQ (f.processor->value (ParamId::VCECNT), 64.0f);
    EXPECT_FLOAT_EQ (f.processor->value (ParamId::LFO1WAVE), 3.0f);
    EXPECT_FLOAT_EQ (f.processor->value (ParamId::FILTYP), 7.0f);
    EXPECT_EQ (e.filterView->filterType, 1);

    // A box cleared of its selection leaves the filter type alone.
    e.filterTypeBox->setSelectedItemIndex (-1, juce::sendNotification);
    settle();
    // The earlier choice of 7 survives clearing the box.
    EXPECT_FLOAT_EQ (f.processor->value (ParamId::FILTYP), 7.0f);
}

// The processor is prepared for two outputs at 48 kHz in blocks of 256, with oscillator 0 on. An
// audio thread renders blocks and automates the cutoff while the main thread opens and closes
// fifty editors.
TEST (EditorLifetime, OpensAndClosesWhileAnotherThreadRendersAndAutomates)
{
    Fixture f;
    auto& p = *f.processor;
    f.set (ParamId::osc (0, ParamId::OscActive), 1.0f);
    p.loadState = 1; // as after a loaded state
    p.setPlayConfigDetails (0, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    auto* cutoff = static_cast<juce::AudioProcessorParameter*> (p.parameter (ParamId::FILCUT));
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> lastAutomated { -1.0f };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop; ++n)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            // The cutoff steps through 0.00 to 0.99 and repeats every hundred blocks.
            const auto value = (float) (n % 100) / 100.0f;
            cutoff->setValueNotifyingHost (value);
            lastAutomated = value;
            ++blocks;
        }
    });
    for (int i = 0; i < 50; ++i)
    {
        f.open();
        // Each editor lives through blocks and automation of the other thread.
        const int before = blocks.load();
        // Each editor stays open until at least two more blocks have rendered; the check fails if
        // pumping ends first.
        EXPECT_TRUE (Gui::pumpUntil ([&] { return blocks.load() >= before + 2; }));
        f.close();
    }
    stop = true;
    // `stop` must be set before `join`, or the loop never ends.
    audio.join();

    // No editor is left, the parameter holds the last automated value, MIDI still reaches the
    // synth, and a note plays at its pitch.
    EXPECT_EQ (p.getActiveEditor(), nullptr);
    // As the parameter holds it: its plain value keeps to the cutoff's steps.
    auto& range = p.parameter (ParamId::FILCUT)->getNormalisableRange();
    // Mapping out to the plain range and back snaps the last automated value onto the cutoff's
    // steps, which is where the parameter holds it.
    const float held = range.convertTo0to1 (range.convertFrom0to1 (lastAutomated.load()));
    EXPECT_NEAR (cutoff->getValue(), held, 1.0e-6f);
    // The open and close cycles must leave the load state where the test set it.
    EXPECT_EQ (p.loadState.load(), 1);
    // The cutoff is reset to its default before the note plays. MIDI note 69 should then sound at
    // 440 Hz within 2 Hz, with RMS above 0.05.
    cutoff->setValueNotifyingHost (cutoff->getDefaultValue());
    const auto audioAfter = NoteAudio::playNote (p, 69);
    EXPECT_NEAR (NoteAudio::frequency (audioAfter, 0.3, 0.9), 440.0, 2.0);
    EXPECT_GT (NoteAudio::rms (audioAfter, 0.3, 0.9), 0.05);
}

// Every case uses oscillator 2; `slot` picks the parameter through `osc (2, slot)`. Ids follow
// different rules per box: FM type id = value + 1 (5 gives 6), FM mode id = value (3 gives 3),
// unison mode 2 gives 3, and 7 voices gives id 4. FM mode 1.9995 rounds to 2.
TEST (EditorOscillators, InitialSelectionsFollowTheParameters)
{
    using namespace ParamId;
    struct Case { const char* what; int slot; float value; std::function<KesDropdown* (KestraneV2AudioProcessorEditor::Oscillator&)> box; const char* shown; int id; };
    const Case cases[] {
        { "FM type 5 is NOISE", OscFmType, 5.0f, [] (auto& o) { return o.fmTypeBox.get(); }, "NOISE", 6 },
        { "FM type 4 has no item", OscFmType, 4.0f, [] (auto& o) { return o.fmTypeBox.get(); }, "", 0 },
        { "FM mode 3", OscFmMode, 3.0f, [] (auto& o) { return o.fmModeBox.get(); }, "OCTAVE", 3 },
        { "FM mode 0 has no item", OscFmMode, 0.0f, [] (auto& o) { return o.fmModeBox.get(); }, "", 0 },
        { "FM mode just under 2", OscFmMode, 1.9995f, [] (auto& o) { return o.fmModeBox.get(); }, "SEMI", 2 },
        { "unison mode 2", UnisonMode, 2.0f, [] (auto& o) { return o.unisonModeBox.get(); }, "HYPER", 3 },
        { "7 unison voices", UnisonVoices, 7.0f, [] (auto& o) { return o.unisonVoicesBox.get(); }, "7", 4 },
        { "5 unison voices are not offered", UnisonVoices, 5.0f, [] (auto& o) { return o.unisonVoicesBox.get(); }, "", 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        auto* p = f.processor->parameter (osc (2, c.slot));
        f.processor->setParameterPlain (osc (2, c.slot), p->convertTo0to1 (c.value));
        f.open();
        settle();
        auto* box = c.box (f.editor->oscillators[2]);
        EXPECT_EQ (box->getText(), c.shown);
        EXPECT_EQ (box->getSelectedId(), c.id);
    }
}

TEST (EditorOscillators, PagesSoloAndSelectorsWrite)
{
    using namespace ParamId;
    Fixture f;
    // Slot 0 picks the oscillator page. Oscillator 1's sub-page is in slot 6 and oscillator 3's in
    // slot 8. Sub-page 2 is UNISON and 1 is the ext page.
    f.processor->pageSelection[0] = 2;
    f.processor->pageSelection[6] = 2; // oscillator 1 on UNISON
    auto& e = f.open();
    settle();
    EXPECT_TRUE (e.oscillators[2].page->isVisible());
    EXPECT_FALSE (e.oscillators[0].page->isVisible());
    EXPECT_TRUE (e.oscillators[1].unisonPage->isVisible());
    EXPECT_FALSE (e.oscillators[1].wavePage->isVisible());
    EXPECT_TRUE (e.oscillators[0].wavePage->isVisible());

    EditorTest::click (*e.oscillators[3].extButton);
    EXPECT_EQ (f.processor->pageSelection[8], 1);
    EXPECT_TRUE (e.oscillators[3].extPage->isVisible());
    EXPECT_FALSE (e.oscillators[3].wavePage->isVisible());

    // "SOLO" from oscillator 2's tab menu.
    {
        Gui::FakeDialogs dialogs;
        dialogs.menuAnswer = 1;
        // A right-click on the tab opens its menu, and answer 1 chooses SOLO. The pump lets the
        // menu result arrive before the dialogs fake goes out of scope.
        Gui::Mouse (*e.oscillators[2].tab).rightClick ({ 5.0f, 5.0f });
        Gui::pumpFor (50);
    }
    // Solo turns on only oscillator 2's button and writes OscActive = 1 for it and 0 for the other
    // three.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (e.oscillators[k].activeButton->getToggleState(), k == 2);
        EXPECT_FLOAT_EQ (f.processor->value (osc (k, OscActive)), k == 2 ? 1.0f : 0.0f);
    }

    // Index 5 writes FM type 5, unison-voices index 5 writes 12 voices, and FM-mode index 3 writes
    // mode 4.
    e.oscillators[1].fmTypeBox->setSelectedIndex (5, true); // NOISE
    e.oscillators[1].unisonVoicesBox->setSelectedIndex (5, true);
    e.oscillators[1].fmModeBox->setSelectedIndex (3, true);
    settle();
    EXPECT_FLOAT_EQ (f.processor->value (osc (1, OscFmType)), 5.0f);
    EXPECT_FLOAT_EQ (f.processor->value (osc (1, UnisonVoices)), 12.0f);
    EXPECT_FLOAT_EQ (f.processor->value (osc (1, OscFmMode)), 4.0f);

    // An EQ bar shows the value it wrote.
    e.oscillators[0].eqHighBar->setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (e.oscillators[0].eqHighValueLabel->getText(),
               juce::String ((int) (f.processor->value (osc (0, OscHiEq)) * 100.0f)) + "%");
    EXPECT_EQ (e.oscillators[0].eqLowValueLabel->getText(), "0%");
}

TEST (EditorModulation, MatrixSelectionsFollowTheParameters)
{
    using namespace ParamId;
    // `source` picks between the source box and the destination box. `shown` and `id` are what
    // that box should display.
    struct Case { const char* what; int parameter; float value; bool source; const char* shown; int id; };
    const Case cases[] {
        { "source 13 is MOD ENV 4", modSource (3), 13.0f, true, "MOD ENV 4", 13 },
        { "source 0 has no item", modSource (0), 0.0f, true, "", 0 },
        { "source 2 is LFO1", modSource (5), 2.0f, true, "LFO1", 2 },
        { "destination 141", modDest (2), 141.0f, false, "FILTER RES", 141 },
        { "destination between groups", modDest (2), 35.0f, false, "", 0 },
        { "destination 1", modDest (7), 1.0f, false, "---", 1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        f.processor->setParameterPlain (c.parameter, f.processor->parameter (c.parameter)->convertTo0to1 (c.value));
        f.open();
        settle();
        // Rows are three indices apart: a source sits at MODR0 + 1 + 3·row and a destination at
        // MODR0 + 2 + 3·row. A source at MODR0 + 10 gives (10 - 1) / 3 = row 3.
        const int row = c.source ? (c.parameter - MODR0 - 1) / 3 : (c.parameter - MODR0 - 2) / 3;
        auto* box = c.source ? f.editor->modSourceBox[row].get() : f.editor->modDestBox[row].get();
        EXPECT_EQ (box->getText(), c.shown);
        EXPECT_EQ (box->getSelectedId(), c.id);
    }
}

// The value 140.9996 goes through the host state and back. The restored box must round it to 141,
// FILTER RES, rather than cut it to 140.
TEST (EditorModulation, ADestinationRestoredFromHostStateShowsItsOwnItem)
{
    using namespace ParamId;
    Fixture source;
    // A stored normalised value that does not come back exactly whole.
    source.processor->setParameterPlain (modDest (4), source.processor->parameter (modDest (4))->convertTo0to1 (140.9996f));
    juce::MemoryBlock state;
    source.processor->getStateInformation (state);

    Fixture f;
    f.processor->setStateInformation (state.getData(), (int) state.getSize());
    auto& e = f.open();
    settle();
    EXPECT_EQ (e.modDestBox[4]->getText(), "FILTER RES");

    // Choosing from the boxes writes the ids.
    e.modSourceBox[1]->setSelectedIndex (11, true);
    e.modDestBox[1]->setSelectedIndex (159, true);
    settle();
    EXPECT_FLOAT_EQ (f.processor->value (modSource (1)), 12.0f);
    EXPECT_FLOAT_EQ (f.processor->value (modDest (1)), 160.0f);
}
