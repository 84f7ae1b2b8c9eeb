// The editor's action-message handler: the messages of the wave choosers, the effect rack, the note
// view, the wave editor, the settings panel and the browser, tested in a fixed order.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "processor/KestraneV2AudioProcessor.h"
#include "processor/LibraryIndex.h"

namespace
{
    // Case-sensitive equality of a whole element: a kind spelled otherwise is no kind.
    bool hasKind (const juce::Array<juce::var>& elements, const char* kind)
    {
        for (const auto& element : elements)
            if (element.isString() && element.toString() == kind)
                return true;
        return false;
    }

    juce::String elementAt (const juce::Array<juce::var>& elements, int index)
    {
        return juce::isPositiveAndBelow (index, elements.size()) ? elements.getReference (index).toString() : juce::String();
    }

    bool containsKey (const juce::String& element, const char* key) { return element.containsIgnoreCase (key); }

    // A keyed element's value: the element with every occurrence of the key removed, ignoring case.
    juce::String withoutKey (const juce::String& element, const char* key) { return element.replace (key, "", true); }

    // The built-in shapes by id (-5..-1): their source names and carrier tables (4 is never chosen).
    const char* const builtInSources[] { "sine", "triangle", "saw", "square", "noise" };
    int builtInWaveIndex (int id) { return juce::jlimit (0, 5, ((id + 5) * 5) / 4); }

    // How long a sample-instrument or preset choice waits for the voices to let go before it goes on.
    constexpr int voiceReleaseTimeoutMs = 2000;

    void customWavetableKind (WaveSource& layer) { layer.setSourceKind (WaveSource::customWavetable); }

    // Runs `work` under `lock` once the lock is free, unless `wanted` turns false first: a wave job
    // never waits out a state load that has overtaken it. True when the work ran.
    template <typename Wanted, typename Work>
    bool underLockWhileWanted (const RankedLock& lock, Wanted&& wanted, Work&& work)
    {
        while (wanted())
        {
            const RankedLock::ScopedTryLockType tl (lock);
            if (tl.isLocked())
            {
                work();
                return true;
            }
            juce::Thread::sleep (1);
        }
        return false;
    }
}

void KestraneV2AudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    if (message.equalsIgnoreCase ("OPT_QUALITY_CHANGED"))
    {
        // The panel's choices (-1 when a box has none), then the layers take them.
        processor->romQuality = optionsPanel->romQualityBox.getSelectedItemIndex();
        processor->oscQuality = optionsPanel->oscQualityBox.getSelectedItemIndex();
        processor->applyQualitySettings();
        return;
    }

    // The settings panel has already written config.kt.
    if (message.equalsIgnoreCase ("CHANGE_UI_THEME_WHITE"))
        applyTheme (0);
    if (message.equalsIgnoreCase ("CHANGE_UI_THEME_DARK"))
        applyTheme (1);

    if (message.equalsIgnoreCase ("UPDATE_DELAY_SYNC_0"))
        updateDelaySync (false);
    if (message.equalsIgnoreCase ("UPDATE_DELAY_SYNC_1"))
        updateDelaySync (true);

    // Tagged messages are JSON arrays of strings; anything else skips them.
    const auto parsed = juce::JSON::parse (message);
    if (const auto* elements = parsed.getArray())
    {
        if (hasKind (*elements, "Type:addTags"))
            applyTagMessage (*elements, false);
        if (hasKind (*elements, "Type:removeTags"))
            applyTagMessage (*elements, true);

        if (hasKind (*elements, "Type:ArpMidiLoad"))
            for (const auto& value : *elements)
                if (containsKey (value.toString(), "filename:"))
                    loadMidiFileIntoArp (withoutKey (value.toString(), "filename:"));

        if (hasKind (*elements, "Type:Menu") && applyWaveChoices (*elements))
            return;
    }

    if (message == "WAVE_EDIT_ON_SOURCE_CHANGE")
        showWaveEditTarget();
    if (message == "WAVE_EDIT_ON_CHANGE")
        applyWaveEdit();

    // "PLAY_MIDI", "LOAD_WAVE", "LOAD_PRESET" and "LOAD_OSC" (the browser). Every other message
    // changes nothing.
    browserMessage (message);
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::updateDelaySync (bool on)
{
    const RankedLock::ScopedLockType sl (editorLock);
    // The lines' clear is only a request, taken up by the audio thread; so is the time.
    processor->stereoDelay.clear();

    if (on)
    {
        // The division that the rack's delay-time knob shows while sync is on (brought up to the
        // parameter first: the knob follows it only at the window's ticks).
        auto& time = effectRack->delayTimeSlider();
        time.refresh();
        processor->chooseDelayTime ((double) (float) processor->syncDivisionToMs (time.getValueText()));
    }
    else
    {
        processor->chooseDelayTime ((double) processor->value (ParamId::DELAYTIME));
    }

    assign (ParamId::DELAYSYNC, on ? 1.0f : 0.0f);
}

void KestraneV2AudioProcessorEditor::applyTagMessage (const juce::Array<juce::var>& elements, bool remove)
{
    const auto tag = elementAt (elements, 1), list = elementAt (elements, 2), title = elementAt (elements, 3);
    const bool parentList = list.equalsIgnoreCase ("List:Parent");

    if (! parentList && ! list.equalsIgnoreCase ("List:Child"))
        return;

    if (remove)
        processor->editPresetTags (title, {}, parentList, tag);
    else
        processor->editPresetTags (title, tag, parentList, {});
}

//==================================================================================================
bool KestraneV2AudioProcessorEditor::applyWaveChoices (const juce::Array<juce::var>& elements)
{
    juce::String chooserName;

    for (const auto& value : elements)
    {
        const auto element = value.toString();

        if (containsKey (element, "IDC:"))
            chooserName = withoutKey (element, "idc:");

        if (! containsKey (element, "ID:"))
            continue;

        const int id = withoutKey (element, "id:").getIntValue();
        const int k = withoutKey (chooserName, "oscMenu").getIntValue();

        // A chooser that is not one of the four oscillators' names no layer.
        if (! juce::isPositiveAndBelow (k, 4))
            continue;

        auto& menu = *oscillators[k].menu;
        const auto entry = menu.getEntry (id);

        if (id == WaveChoice::browse)
        {
            openBrowserOnOscillatorSources (k);
            continue;
        }

        // Each choice names the source and sets the layer's kind in one step against state
        // loads; a table to build follows on a job that drops it once a later change counts.
        if (id >= WaveChoice::sine && id <= WaveChoice::noise)
        {
            processor->changeOscillatorSource (k, builtInSources[id + 5], [id] (WaveSource& layer)
            {
                layer.setSourceKind (WaveSource::basicWave);
                layer.selectWave (builtInWaveIndex (id));
            });
            continue;
        }

        if (id == WaveChoice::customWavetable)
        {
            loadOscillatorWave (k, CustomWave::oscillatorId (k), processor->changeOscillatorSource (k, entry.name, customWavetableKind));
            waveEditTab()->setToggleState (true, juce::sendNotification);
            waveEditor->selectTarget (k);
            continue;
        }

        // A library file; an id the chooser does not hold (or an entry without a file) is ignored.
        if (entry.id != id || entry.path.isEmpty())
            continue;

        const auto extension = LibraryPath::extension (entry.path);
        const auto name = LibraryPath::fileName (entry.path);
        if (extension.equalsIgnoreCase (".ktw"))
            loadOscillatorWave (k, entry.id, processor->changeOscillatorSource (k, name, customWavetableKind));
        else if (extension.equalsIgnoreCase (".ks2"))
            loadSampleInstrument (k, entry.path);
        else
            processor->changeOscillatorSource (k, name, [] (WaveSource&) {});

        return true;
    }

    return false;
}

void KestraneV2AudioProcessorEditor::loadOscillatorWave (int k, int bankId, int change)
{
    if (workerPool == nullptr)
        workerPool = std::make_unique<WorkerPool> (4);

    // Building the band-limited tables takes too long for the message thread. The job reaches only
    // the processor (which outlives the editor), never the editor. It reads the bank under
    // presetLock and then builds into the layer under the layer's lock, the order a state load
    // takes them in, and only while its change is still the oscillator's latest. It never waits
    // out a state load that has overtaken it, so closing the editor never waits for a whole load.
    auto* p = processor;
    auto hook = waveJobHook;

    workerPool->addJob ([p, k, bankId, change, hook]
    {
        const auto stage = [&hook] (WaveJobStage s) { if (hook != nullptr) hook (s); };
        const auto latest = [p, k, change] { return p->isLatestSourceChange (k, change); };

        stage (WaveJobStage::started);
        juce::Array<double> wave;
        if (! underLockWhileWanted (p->presetLock, latest, [&] { wave = p->getCustomWave (bankId); }))
            return;

        stage (WaveJobStage::bankRead);
        auto& layer = p->oscillatorLayers[k];
        underLockWhileWanted (layer.lock, latest, [&]
        {
            if (latest())
                layer.loadWavetable (std::move (wave), true);
        });
    });
}

void KestraneV2AudioProcessorEditor::releaseVoicesBounded()
{
    // No block that started before the suspension is still rendering once this lock is free.
    {
        const auto barrier = processor->scopedCallbackLock();
    }

    // Each negative answer marks one sounding voice to stop; stopping the notes in between lets the
    // hand-shake end without audio blocks. Bounded, so a stuck voice cannot hang the window.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) voiceReleaseTimeoutMs;
    while (! processor->allVoicesReleased())
    {
        processor->stopAllNotes();
        if (juce::Time::getMillisecondCounter() >= end)
            break;
    }
}

void KestraneV2AudioProcessorEditor::loadSampleInstrument (int k, const juce::String& path)
{
    processor->synthSuspended = true;
    stopTimer();
    releaseVoicesBounded();

    processor->changeOscillatorSource (k, LibraryPath::fileName (path), [&path] (WaveSource& layer)
    {
        layer.setSourceKind (WaveSource::sampleInstrumentKind);
        layer.loadSampleInstrument (path);
    });

    processor->synthSuspended = false;
    refreshWaveViews();
    startTimer (33);
}
