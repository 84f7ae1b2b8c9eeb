/*
 * Routes the editor's button, change, combo-box and slider callbacks to parameter writes and page
 * switches. In buttonClicked the tab, oscillator, arpeggiator, rack and preset-bar handlers each
 * report whether the button was theirs, and a true answer ends the call; changeListenerCallback
 * instead offers every source to every handler. Tab and sub-page choices are shown here and also
 * stored with processor->selectPage, so restorePageSelection can replay them from
 * processor->pageSelection when a new editor opens. The settings menu answers asynchronously and
 * reaches settingsMenuChosen only while the editor still exists.
 */
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "controls/UserDialogs.h"
#include "processor/KestraneV2AudioProcessor.h"

#include <cmath>

namespace
{
    // One row of a lookup table: a key and the value it maps to.
    struct IdMap { int from, to; };

    // Linear search of the first size rows: the first row whose key matches wins, so a duplicate
    // key resolves to the earliest row, and no match returns missing.
    int lookUp (const IdMap* table, int size, int key, int missing)
    {
        for (int i = 0; i < size; ++i)
            if (table[i].from == key)
                return table[i].to;
        return missing;
    }

    // Menu id to unison voice count: id 3 gives 6 voices, and ids outside 1 to 6 are not found.
    const IdMap unisonIdToVoices[] { { 1, 2 }, { 2, 4 }, { 3, 6 }, { 4, 7 }, { 5, 9 }, { 6, 12 } };
    // Voice count to a zero-based position rather than a menu id: 7 voices give 3, while 3 voices
    // are not in the table and give -1.
    const IdMap unisonVoicesToIndex[] { { 2, 0 }, { 4, 1 }, { 6, 2 }, { 7, 3 }, { 9, 4 }, { 12, 5 } };
    // Voice count to menu id: 8 gives 3, and any count that is not 2, 4, 8, 16, 32 or 64 gives 0.
    const IdMap voiceCountToId[] { { 2, 1 }, { 4, 2 }, { 8, 3 }, { 16, 4 }, { 32, 5 }, { 64, 6 } };
}

// Each wrapper passes the fixed row count 6, which has to match its table, and a not-found value:
// -1 here and below, 0 for the voice count, the id a combo box reports when nothing is selected.
int unisonMenuIdToVoices (int menuId) { return lookUp (unisonIdToVoices, 6, menuId, -1); }
int unisonVoicesToMenuId (int voices) { return lookUp (unisonVoicesToIndex, 6, voices, -1); }
int voiceCountToMenuId (int voiceCount) { return lookUp (voiceCountToId, 6, voiceCount, 0); }

//==================================================================================================
void KestraneV2AudioProcessorEditor::selectTab (TabGroup& group, int index)
{
    // Shows only the page at index and ticks only its tab; an index out of range hides every page.
    // pages is indexed by the tab count, so it must have at least as many entries.
    // dontSendNotification keeps these toggles from calling back into buttonClicked.
    for (int k = 0; k < (int) group.tabs.size(); ++k)
    {
        const bool on = k == index;
        group.pages[(size_t) k]->setVisible (on);
        group.tabs[(size_t) k]->setToggleState (on, juce::dontSendNotification);
    }
    // Stored per group slot so restorePageSelection can bring the same tab back.
    processor->selectPage (group.slot, index);
}

bool KestraneV2AudioProcessorEditor::selectTabOf (juce::Button* button)
{
    // The first group holding the button has that tab selected; false lets buttonClicked try its
    // next handler.
    for (auto& group : tabGroups)
        for (int k = 0; k < (int) group.tabs.size(); ++k)
            if (group.tabs[(size_t) k] == button)
            {
                selectTab (group, k);
                return true;
            }
    return false;
}

void KestraneV2AudioProcessorEditor::showOscillatorSubPage (int k, int n)
{
    // Each oscillator has three sub-pages and only n stays visible; the choice goes into page slot
    // 5 + k, so oscillators 0 to 3 use slots 5 to 8.
    for (int i = 0; i < 3; ++i)
        oscillators[k].subPage (i)->setVisible (i == n);
    processor->selectPage (5 + k, n);
}

bool KestraneV2AudioProcessorEditor::selectOscillatorSubPage (juce::Button* button)
{
    for (int k = 0; k < 4; ++k)
        for (int n = 0; n < 3; ++n)
            if (oscillators[k].pageButton (n) == button)
            {
                showOscillatorSubPage (k, n);
                return true;
            }
    return false;
}

bool KestraneV2AudioProcessorEditor::oscillatorButtonClicked (juce::Button* button)
{
    // An oscillator's on switch writes OscActive as 1 or 0 from its toggle state; any other button
    // is tried as one of the twelve sub-page buttons.
    for (int k = 0; k < 4; ++k)
        if (button == oscillators[k].activeButton.get())
        {
            assign (ParamId::osc (k, ParamId::OscActive), button->getToggleState() ? 1.0f : 0.0f);
            return true;
        }
    return selectOscillatorSubPage (button);
}

bool KestraneV2AudioProcessorEditor::oscillatorChange (juce::ChangeBroadcaster* source)
{
    using namespace ParamId;
    bool handled = false;
    // Every oscillator is checked against the source with no early return; the result reports only
    // waveViewer and tab sources.
    for (int k = 0; k < 4; ++k)
    {
        auto& o = oscillators[k];
        // Only a wave of exactly 2048 values is taken: it is copied as floats into custom wave
        // slot 10010 + k, and the chooser is then set to its CUSTOM WAVETABLE item with
        // notification on.
        if (source == o.waveViewer.get() && o.waveViewer->wave.size() == 2048)
        {
            juce::Array<float> points;
            for (auto v : o.waveViewer->wave)
                points.add ((float) v);
            processor->setCustomWave (10010 + k, points);
            o.menu->setSelection (o.menu->findIdByName ("CUSTOM WAVETABLE"), true);
            handled = true;
        }
        // Id 0 means no selection and is skipped. FM type and unison mode store the id minus one
        // (id 1 gives 0), while FM mode stores the id itself.
        if (source == o.fmTypeBox.get() && o.fmTypeBox->getSelectedId() > 0)
            assign (osc (k, OscFmType), (float) (o.fmTypeBox->getSelectedId() - 1));
        if (source == o.fmModeBox.get() && o.fmModeBox->getSelectedId() > 0)
            assign (osc (k, OscFmMode), (float) o.fmModeBox->getSelectedId());
        if (source == o.unisonModeBox.get() && o.unisonModeBox->getSelectedId() > 0)
            assign (osc (k, UnisonMode), (float) (o.unisonModeBox->getSelectedId() - 1));
        if (source == o.unisonVoicesBox.get())
        {
            // Id 4 writes 7 voices; an id the table lacks maps to -1 and writes nothing.
            const int voices = unisonMenuIdToVoices (o.unisonVoicesBox->getSelectedId());
            if (voices > 0)
                assign (osc (k, UnisonVoices), (float) voices);
        }
        if (source == o.tab.get())
        {
            // Item 1 turns this oscillator on and the other three off, with notification so each
            // toggle is handled as a click would be; item 2 sets the chooser to Sine.
            if (o.tab->getSelectedId() == 1)
                for (int j = 0; j < 4; ++j)
                    oscillators[j].activeButton->setToggleState (j == k, juce::sendNotification);
            else if (o.tab->getSelectedId() == 2)
                o.menu->setSelection (o.menu->findIdByName ("Sine"), true);
        }
        handled = handled || source == o.tab.get();
    }
    return handled;
}

void KestraneV2AudioProcessorEditor::restorePageSelection()
{
    // A tab that is already on would not notify again, so its page is shown directly.
    auto turnOn = [this] (TabGroup& group)
    {
        // A stored index that is negative or past the last tab, such as -1, leaves the group as it
        // is.
        const int k = processor->pageSelection[group.slot];
        if (k < 0 || k >= (int) group.tabs.size())
            return;
        if (group.tabs[(size_t) k]->getToggleState())
            selectTab (group, k);
        else
            group.tabs[(size_t) k]->setToggleState (true, juce::sendNotification);
    };

    turnOn (tabGroups[oscillatorTabs]);
    for (int k = 0; k < 4; ++k)
    {
        // A sub-page stored outside 0 to 2 is skipped.
        const int n = processor->pageSelection[5 + k];
        if (n < 0 || n > 2)
            continue;
        auto* button = oscillators[k].pageButton (n);
        if (button->getToggleState())
            showOscillatorSubPage (k, n);
        else
            button->setToggleState (true, juce::sendNotification);
    }
    for (auto index : { envelopeTabs, lfoTabs, mainTabs, modEnvTabs })
        turnOn (tabGroups[index]);
}

//==================================================================================================
namespace
{
    namespace SettingsMenu
    {
        // Item ids of the settings menu; items 2 to 12 are the eleven velocity-curve steps. A
        // dismissed menu answers 0, which matches none of them.
        constexpr int firstCurveItem = 2, lastCurveItem = 12, settingsItem = 15, aboutItem = 13;
        constexpr int initializeItem = 1, helpItem = 16;

        // "100%" for the first curve item down to "0%" for the last.
        int curvePercent (int itemId) { return 100 - 10 * (itemId - firstCurveItem); }
    }
}

void KestraneV2AudioProcessorEditor::showSettingsMenu()
{
    using namespace SettingsMenu;

    // The item whose percentage is VELCURVE's, rounded half to even, is ticked.
    const auto ticked = (int) std::nearbyint ((double) processor->value (ParamId::VELCURVE) * 100.0);
    // For VELCURVE 0.8, ticked is 80 and item 4 gets the tick; a value between steps, such as
    // 0.85, ticks no item.
    juce::PopupMenu curve;
    for (int id = firstCurveItem; id <= lastCurveItem; ++id)
        curve.addItem (id, juce::String (curvePercent (id)) + "%", true, curvePercent (id) == ticked);

    juce::PopupMenu menu;
    menu.setLookAndFeel (mainLook.get());
    menu.addItem (initializeItem, "Initialize");
    menu.addSeparator();
    menu.addSubMenu ("Velocity Curve", curve);
    menu.addItem (settingsItem, "Settings");
    menu.addItem (helpItem, "Help");
    menu.addItem (aboutItem, "About");

    // Turns null if the editor is deleted before the menu answers, and the answer is then dropped.
    juce::Component::SafePointer<KestraneV2AudioProcessorEditor> safe (this);
    UserDialogs::current().showMenu (menu, juce::PopupMenu::Options().withTargetComponent (settingsButton.get()),
                                     [safe] (int result)
    {
        if (safe != nullptr)
            safe->settingsMenuChosen (result);
    });
}

void KestraneV2AudioProcessorEditor::settingsMenuChosen (int itemId)
{
    using namespace SettingsMenu;

    // Each id matches at most one branch, and the settings button is unticked after any answer, a
    // dismissal included.
    if (itemId == initializeItem)
        initializePreset();

    if (itemId >= firstCurveItem && itemId <= lastCurveItem)
        assign (ParamId::VELCURVE, 1.0f - (float) (itemId - firstCurveItem) / 10.0f);

    if (itemId == settingsItem)
    {
        // The panel takes the browser's place, so the browser is hidden, and it gets the
        // processor's current qualities before it appears.
        browser->setVisible (false);
        optionsPanel->setRomQuality (processor->romQuality);
        optionsPanel->setOscQuality (processor->oscQuality);
        optionsPanel->setVisible (true);
    }

    if (itemId == helpItem)
        openUserManual();

    if (itemId == aboutItem)
        aboutScreen->setVisible (true);

    settingsButton->setToggleState (false, juce::dontSendNotification);
    settingsButton->repaint();
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // The order decides which handler sees a button first.
    if (selectTabOf (button) || oscillatorButtonClicked (button) || arpButtonClicked (button) || rackSwitchClicked (button))
        return;

    for (int l = 0; l < 2; ++l)
    {
        if (button == lfoRetrigButton[l].get())
            assign (ParamId::LFO1RETRIG + l, button->getToggleState() ? 1.0f : 0.0f);

        // Free and Sync act when they come on; the one going off in the same radio group says nothing.
        const bool freeOn = button == lfoFreeButton[l].get() && button->getToggleState();
        const bool syncOn = button == lfoSyncButton[l].get() && button->getToggleState();
        if (freeOn || syncOn)
        {
            (l == 0 ? processor->lfo1SyncOn : processor->lfo2SyncOn) = syncOn;
            lfoSpeedKnob[l]->setCustomTextEnabled (syncOn);
            lfoSpeedKnob[l]->repaint();
            assign (ParamId::LFO1SYN + l, syncOn ? 1.0f : 0.0f);
        }

        if (button == lfoEditButton[l].get())
            lfoWaveBox[l]->showPopup();
    }

    if (presetBarButtonClicked (button))
        return;

    if (button == settingsButton.get())
        showSettingsMenu();

    if (button == keyboardModeButton.get())
    {
        const bool on = button->getToggleState();
        // Stores 0 when the button is on and 1 when it is off; the voice count box is only
        // editable while the button is on.
        assign (ParamId::KEYMDE, on ? 0.0f : 1.0f);
        voiceCountBox->setEnabled (on);
        voiceCountBox->repaint();
    }
}

void KestraneV2AudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int i = 0; i < 8; ++i)
    {
        // Across all eight modulation slots a chosen source or destination stores its id as is,
        // and id 0 is skipped.
        if (source == modSourceBox[i].get() && modSourceBox[i]->getSelectedId() > 0)
            assign (ParamId::modSource (i), (float) modSourceBox[i]->getSelectedId());
        if (source == modDestBox[i].get() && modDestBox[i]->getSelectedId() > 0)
            assign (ParamId::modDest (i), (float) modDestBox[i]->getSelectedId());
    }

    mainMenuChosen (source);

    oscillatorChange (source);

    for (int l = 0; l < 2; ++l)
        if (source == lfoWaveBox[l].get())
        {
            const int id = lfoWaveBox[l]->getSelectedId();
            // Ids 1 to 4 show a basic table, so id 2 shows table 1; id 5 shows custom wave 10014 +
            // l and opens the wave editor on target 4 + l. The stored parameter is the id minus
            // one, from 0 to 4.
            if (id < 1 || id > 5)
                continue;
            if (id == 5)
            {
                lfoView[l]->setWave (processor->getCustomWave (10014 + l));
                waveEditTab()->setToggleState (true, juce::sendNotification);
                waveEditor->selectTarget (4 + l);
            }
            else
            {
                lfoView[l]->setWave (processor->lfoLayers[l].copyBasicTable (id - 1));
            }
            assign (ParamId::LFO1WAVE + l, (float) (id - 1));
        }

    if (source == voiceCountBox.get() && voiceCountBox->getSelectedId() > 0)
        assign (ParamId::VCECNT, (float) voiceCountBox->getText().getIntValue());

    if (source == effectRack.get())
        effectRackChanged();

    arpChange (source);
}

void KestraneV2AudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != filterTypeBox.get())
        return;

    // No selection (a stored type the box has no item for) leaves the filter as it is.
    const int index = box->getSelectedItemIndex();
    if (index < 0)
        return;

    assign (ParamId::FILTYP, (float) index);
    // The view draws three shapes, so index 4 shows shape 1.
    filterView->filterType = index % 3;
    filterView->rebuildPath();
    filterView->repaint();
}

void KestraneV2AudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // The bound controls write their own parameters; the EQ bars also show the value they wrote.
    auto percent = [this] (int index) { return juce::String ((int) (processor->value (index) * 100.0f)) + "%"; };
    for (int k = 0; k < 4; ++k)
    {
        auto& o = oscillators[k];
        if (slider == o.eqHighBar.get())
            o.eqHighValueLabel->setText (percent (ParamId::osc (k, ParamId::OscHiEq)), juce::dontSendNotification);
        if (slider == o.eqLowBar.get())
            o.eqLowValueLabel->setText (percent (ParamId::osc (k, ParamId::OscLowEq)), juce::dontSendNotification);
    }
}
