// The editor's poll of the processor: envelope displays, meters, oscillator previews, the load
// hand-shake and the keyboard mode, and the refresh of every unbound control after a load.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "controls/ParameterAccess.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterTable.h"

void KestraneV2AudioProcessorEditor::timerCallback()
{
    checkDataDirectory();
    showLibraryNotices();

    followEnvelopes();

    // The browser button follows the browser's visibility.
    if (browserButton->getToggleState() != browser->isVisible())
        browserButton->setToggleState (browser->isVisible(), juce::dontSendNotification);

    followMeters();
    repaintWhatChanged();

    followArpeggiator();

    if (processor->loadState.load() == 1)
    {
        // An oscillator playing a sample instrument keeps the picture it has. A hidden view is
        // brought up to date at the first tick that it shows.
        for (int k = 0; k < 4; ++k)
            if (! processor->oscillatorLayers[k].sampleInstrument.isLoaded() && isShownInWindow (*oscillators[k].waveViewer))
                showPreview (k);
    }

    const int state = processor->loadState.load();
    if (state == 2)
    {
        // A load that finished while this editor existed: refresh once, then let MIDI through again.
        // The refresh reads what a load writes, so it runs under presetLock; while a next load
        // holds it, the refresh waits for a later tick instead of holding up the window.
        const RankedLock::ScopedTryLockType loadScope (processor->presetLock);
        if (loadScope.isLocked() && processor->loadState.load() == 2)
        {
            refreshAllControls();
            processor->loadState = 1;
            processor->loadProgress = 0.0;
        }
    }
    else if (state == 0)
    {
        progressArea->progress = processor->loadProgress.load();
    }

    // The keyboard mode may come from the host; a change runs the button's handler.
    keyboardModeButton->setToggleState (processor->value (ParamId::KEYMDE) == 0.0f, juce::sendNotification);
}

void KestraneV2AudioProcessorEditor::followEnvelopes()
{
    auto follow = [this] (VisualADSR& display, int attack, int curve)
    {
        auto normalised = [this] (int index) { return normalisedValue (*processor->parameter (index)); };
        display.setValues (normalised (attack), normalised (attack + 1), normalised (attack + 2), normalised (attack + 3),
                           processor->value (curve));
    };

    follow (*ampEnvDisplay, ParamId::ADSRAttack, ParamId::ADSRCurve);
    follow (*filterEnvDisplay, ParamId::FADSRAttack, ParamId::FADSRCurve);
    for (int m = 0; m < 4; ++m)
        follow (*modEnvDisplay[m], ParamId::modEnv (m, 1), ParamId::modEnv (m, 5));
}

void KestraneV2AudioProcessorEditor::followMeters()
{
    // Fast moves 80 % of the way to the level per tick, slow 7 % of the way to the new fast.
    VUMeter* meters[] { leftMeter.get(), rightMeter.get() };
    for (int side = 0; side < 2; ++side)
    {
        auto& meter = *meters[side];
        meter.fastLevel = 0.2f * meter.fastLevel + 0.8f * processor->outputLevels[side].load();
        meter.slowLevel = 0.07f * meter.fastLevel + 0.93f * meter.slowLevel;
    }
}

void KestraneV2AudioProcessorEditor::repaintWhatChanged()
{
    for (auto* slider : sliders)
        slider->refresh();

    leftMeter->refresh();
    rightMeter->refresh();
    panDisplay->refresh();
    filterView->refresh();
    valueBubble->refresh();
    // The effect switches follow their parameters, which the host may automate.
    showRackSwitches();

    for (auto& o : oscillators)
        for (auto* field : { o.fmAmountDrag.get(), o.fmRateDrag.get(), o.panDrag.get(), o.phaseDrag.get(),
                             o.unisonWidthDrag.get(), o.unisonMixDrag.get() })
            if (isShownInWindow (*field))
                field->refresh();
}

bool KestraneV2AudioProcessorEditor::isShownInWindow (const juce::Component& c) const
{
    const juce::Component* p = &c;
    for (; p != nullptr && p != this; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return p == this;
}

bool KestraneV2AudioProcessorEditor::showPreview (int k)
{
    processor->renderOscillatorPreview (k, preview);

    auto& view = *oscillators[k].waveViewer;
    if (view.wave == preview)
        return false;

    // A long sample is drawn as its min/max envelope.
    view.wave = preview;
    if (view.wave.size() >= WaveViewer::envelopeModePoints)
        view.setEnvelope (view.wave);
    view.rebuildPath();
    view.repaint();
    return true;
}

void KestraneV2AudioProcessorEditor::refreshWaveViews()
{
    for (int k = 0; k < 4; ++k)
        showPreview (k);
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::refreshAllControls()
{
    using namespace ParamId;

    for (int k = 0; k < 4; ++k)
    {
        auto& o = oscillators[k];
        o.menu->setSelection (o.menu->findIdByName (processor->oscillatorSources[k]), false);
        o.fmTypeBox->setSelectedIndex (wholeValue (osc (k, OscFmType)), false);
        o.fmModeBox->setSelectedIndex (toWholeNumber (processor->value (osc (k, OscFmMode)) - 1.0f), false);
        o.activeButton->setToggleState (processor->value (osc (k, OscActive)) != 0.0f, juce::dontSendNotification);
        sliderValueChanged (o.eqHighBar.get());
        sliderValueChanged (o.eqLowBar.get());
    }

    refreshArpContent();

    effectRack->setOrder (processor->getEffectOrder());

    for (int i = 0; i < 8; ++i)
    {
        modDestBox[i]->setSelectedIndex (toWholeNumber (processor->value (modDest (i)) - 1.0f), true);
        modSourceBox[i]->setSelectedIndex (toWholeNumber (processor->value (modSource (i)) - 1.0f), true);
    }

    effectRack->setDelaySync (processor->value (DELAYSYNC) != 0.0f);
    showRackSwitchesAndTypes();

    // A type the box has no item for clears the box and leaves FILTYP as it is.
    filterTypeBox->setSelectedId (filterTypeBox->getItemId (wholeValue (FILTYP)), juce::sendNotification);

    for (int l = 0; l < 2; ++l)
    {
        lfoWaveBox[l]->setSelectedIndex (wholeValue (LFO1WAVE + l), true);

        if (processor->value (LFO1SYN + l) == 0.0f)
        {
            lfoFreeButton[l]->setToggleState (true, juce::sendNotification);
            lfoSyncButton[l]->setToggleState (false, juce::sendNotification);
        }
        else
        {
            lfoFreeButton[l]->setToggleState (false, juce::sendNotification);
            lfoSyncButton[l]->setToggleState (true, juce::sendNotification);
        }
    }
    for (int l = 0; l < 2; ++l)
        lfoRetrigButton[l]->setToggleState (processor->value (LFO1RETRIG + l) != 0.0f, juce::dontSendNotification);

    refreshArpSettings();

    waveEditor->selectTarget (wholeValue (WVSRC));
    refreshWaveViews();

    for (int k = 0; k < 4; ++k)
    {
        auto& o = oscillators[k];
        o.unisonModeBox->setSelectedIndex (wholeValue (osc (k, UnisonMode)), true);
        o.unisonVoicesBox->setSelectedIndex (unisonVoicesToMenuId (wholeValue (osc (k, UnisonVoices))), true);
    }

    voiceCountBox->setSelectedIndex (voiceCountToMenuId (wholeValue (VCECNT)) - 1, false);

    restorePageSelection();

    repaint();
    progressArea->setVisible (false);
}
