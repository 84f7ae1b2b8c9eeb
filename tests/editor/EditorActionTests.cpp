// The editor's action handler: the tokens and tagged messages it accepts, in its order and case
// rules, and wave choices that reach the engine and are heard.
#include "tests/editor/EditorTestFixture.h"

#include "processor/ParameterIds.h"
#include "tests/processor/HostAudioThread.h"
#include "tests/processor/LibraryFiles.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/NoteAudio.h"

#include <atomic>
#include <cmath>
#include <thread>

using EditorTest::Fixture;
using LibraryTest::ScopedHome;

namespace
{
    juce::String tagged (std::initializer_list<const char*> elements)
    {
        juce::Array<juce::var> parts;
        for (auto* e : elements)
            parts.add (juce::String (e));
        return juce::JSON::toString (juce::var (parts), false);
    }

    // The "Type:Menu" message of oscillator k's chooser for one id.
    juce::String choice (int k, int id)
    {
        return tagged ({ ("idC:oscMenu" + juce::String (k)).toRawUTF8(), "Type:Menu", ("id:" + juce::String (id)).toRawUTF8() });
    }

    bool waveJobsDone (KestraneV2AudioProcessorEditor& e)
    {
        return Gui::pumpUntil ([&e] { return e.workerPool == nullptr || e.workerPool->getNumJobs() == 0; });
    }

    // Amplitude of harmonic n of one cycle (any phase).
    double harmonic (const juce::Array<double>& cycle, int n)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < cycle.size(); ++i)
        {
            const double a = 2.0 * juce::MathConstants<double>::pi * n * i / cycle.size();
            re += cycle[i] * std::cos (a);
            im += cycle[i] * std::sin (a);
        }
        return 2.0 * std::sqrt (re * re + im * im) / cycle.size();
    }

    // The wave view's cycle once the layer has taken the choices made so far, as it does at the
    // next block.
    juce::Array<double> preview (KestraneV2AudioProcessor& p, int k)
    {
        p.takeSettingChanges();
        juce::Array<double> out;
        return p.renderOscillatorPreview (k, out);
    }

    // Oscillator 0 alone, and the host's MIDI let through.
    void readyToPlay (Fixture& f)
    {
        f.set (ParamId::osc (0, ParamId::OscActive), 1.0f);
        f.processor->loadState = 1;
    }

    // Harmonics 1..3 of note 57 (220 Hz), relative to the fundamental, with the fundamental's level
    // against its neighbours a semitone away.
    struct Spectrum { double fundamental, second, third, belowSemitone, aboveSemitone; };

    Spectrum spectrumOfA3 (KestraneV2AudioProcessor& p)
    {
        using namespace NoteAudio;
        const auto audio = playNote (p, 57);
        const double h1 = amplitudeAt (audio, 220.0, 0.3, 0.9);
        return { h1, amplitudeAt (audio, 440.0, 0.3, 0.9) / h1, amplitudeAt (audio, 660.0, 0.3, 0.9) / h1,
                 amplitudeAt (audio, 220.0 / 1.0594631, 0.3, 0.9) / h1, amplitudeAt (audio, 220.0 * 1.0594631, 0.3, 0.9) / h1 };
    }

    // Chooses `menuId` in oscillator 0's menu as the mouse does, and lets the message arrive.
    void chooseInMenu (KestraneV2AudioProcessorEditor& e, int menuId, std::function<bool()> arrived)
    {
        Gui::FakeDialogs dialogs;
        dialogs.menuAnswer = menuId;
        Gui::Mouse (*e.oscillators[0].menu).press ({ 10.0f, 10.0f });
        ASSERT_TRUE (Gui::pumpUntil (arrived));
        ASSERT_TRUE (waveJobsDone (e));
    }
}

//==================================================================================================
TEST (EditorActions, TokensFollowTheirCaseRules)
{
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;

    // The quality token in any case: the processor and its layers take the panel's two choices.
    e.optionsPanel->romQualityBox.setSelectedItemIndex (2, juce::dontSendNotification);
    e.optionsPanel->oscQualityBox.setSelectedItemIndex (0, juce::dontSendNotification);
    e.actionListenerCallback ("opt_quality_changed");
    EXPECT_EQ (p.romQuality.load(), 2);
    EXPECT_EQ (p.oscQuality.load(), 0);
    p.takeSettingChanges();
    for (auto& layer : p.oscillatorLayers)
    {
        EXPECT_EQ (layer.carrierSet.quality, 0);
        EXPECT_EQ (layer.wavetable.quality, 0);
        EXPECT_EQ (layer.sampleInstrument.interpolation, 2);
    }

    // Exact tokens spelled otherwise, and messages nobody sends, change nothing.
    p.presetName = "Kept";
    for (auto* message : { "load_preset", "LOAD_PRESET", "CHANGE_LIST", "", "[]", "{}", "42" })
    {
        SCOPED_TRACE (message);
        e.actionListenerCallback (message);
        EXPECT_EQ (p.presetName, "Kept");
        EXPECT_FALSE (p.synthSuspended.load());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (p.oscillatorSources[k], "Sine");
    }
}

TEST (EditorActions, DelaySyncTokensRetimeTheDelayAndTellTheHostOfChangesOnly)
{
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    f.set (ParamId::DELAYTIME, 750.0f);
    Gui::HostRecorder host (p);

    auto* time = p.parameter (ParamId::DELAYTIME);
    const auto division = p.getSyncDivisionName (time->convertTo0to1 (time->get()));
    const double syncedMs = (double) (float) p.syncDivisionToMs (division);
    ASSERT_NE (syncedMs, 750.0);

    e.actionListenerCallback ("update_delay_sync_1");
    p.takeSettingChanges(); // the audio thread's next block start
    EXPECT_FLOAT_EQ (p.value (ParamId::DELAYSYNC), 1.0f);
    EXPECT_NEAR (p.stereoDelay.timeMs, syncedMs, 1e-4);
    EXPECT_NEAR (p.stereoDelay.left.timeMs, syncedMs, 1e-4);
    EXPECT_EQ (host.changes[ParamId::DELAYSYNC], 1);

    e.actionListenerCallback ("UPDATE_DELAY_SYNC_1");
    EXPECT_EQ (host.changes[ParamId::DELAYSYNC], 1) << "an equal value is left alone";

    e.actionListenerCallback ("UPDATE_DELAY_SYNC_0");
    p.takeSettingChanges();
    EXPECT_FLOAT_EQ (p.value (ParamId::DELAYSYNC), 0.0f);
    EXPECT_DOUBLE_EQ (p.stereoDelay.timeMs, 750.0);
    EXPECT_DOUBLE_EQ (p.stereoDelay.right.timeMs, 750.0);
    EXPECT_EQ (host.changes[ParamId::DELAYSYNC], 2);
}

TEST (EditorActions, TagMessagesEditThePresetDatabase)
{
    ScopedHome home;
    ScopedHome::putAll (home.data(), { "Bass/One.kt2", "Bass/Two.kt2", "Leads/Three.kt2" });
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    auto tagsOf = [&p] (const char* preset) { return p.getPresetTags (preset); };
    ASSERT_TRUE (tagsOf ("One").isEmpty());

    // A marker in lower case still names the category list: every preset of the folder.
    e.actionListenerCallback (tagged ({ "Type:addTags", "Warm", "list:parent", "Bass" }));
    EXPECT_TRUE (tagsOf ("One").contains ("Warm"));
    EXPECT_TRUE (tagsOf ("Two").contains ("Warm"));
    EXPECT_FALSE (tagsOf ("Three").contains ("Warm"));

    // A kind in lower case, an unknown marker or text that is no JSON array: nothing.
    e.actionListenerCallback (tagged ({ "type:addTags", "Cold", "List:Parent", "Bass" }));
    e.actionListenerCallback (tagged ({ "Type:addTags", "Cold", "List:Sibling", "Bass" }));
    e.actionListenerCallback ("Type:addTags Cold List:Parent Bass");
    e.actionListenerCallback ("[\"Type:addTags\", \"Cold\", \"List:Parent\", \"Bass\"");
    for (auto* preset : { "One", "Two", "Three" })
        EXPECT_FALSE (tagsOf (preset).contains ("Cold")) << preset;

    // The child list names one preset.
    e.actionListenerCallback (tagged ({ "Type:addTags", "Solo", "List:Child", "Three" }));
    e.actionListenerCallback (tagged ({ "Type:removeTags", "Warm", "List:Child", "One" }));
    EXPECT_FALSE (tagsOf ("One").contains ("Warm"));
    EXPECT_TRUE (tagsOf ("Two").contains ("Warm"));
    EXPECT_TRUE (tagsOf ("Three").contains ("Solo"));
}

//==================================================================================================
TEST (EditorWaveChoices, BuiltInShapesSetTheSourceAndTheCarrierTable)
{
    struct Case { int id; const char* source; int table; };
    const Case cases[] { { -5, "sine", 0 }, { -4, "triangle", 1 }, { -3, "saw", 2 }, { -2, "square", 3 }, { -1, "noise", 5 } };

    Fixture f;
    auto& e = f.open();
    auto& layer = f.processor->oscillatorLayers[1];
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        layer.setSourceKind (WaveSource::customWavetable);
        e.actionListenerCallback (choice (1, c.id));
        EXPECT_EQ (f.processor->oscillatorSources[1], c.source);
        EXPECT_EQ (layer.chosen().kind, WaveSource::basicWave);
        EXPECT_EQ (layer.chosen().wave, c.table);
        EXPECT_EQ (layer.chosen().table, c.table);
        EXPECT_EQ (f.processor->oscillatorSources[0], "Sine") << "only the named chooser's oscillator";
    }

    // Several choices in one message are applied in order.
    e.actionListenerCallback (tagged ({ "idC:oscMenu1", "Type:Menu", "id:-3", "id:-2" }));
    EXPECT_EQ (f.processor->oscillatorSources[1], "square");
    EXPECT_EQ (layer.chosen().table, 3);
}

TEST (EditorWaveChoices, ChoicesThatNameNothingChangeNothing)
{
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    p.oscillatorLayers[2].selectWave (3);
    const juce::String messages[] {
        choice (2, 555),     // no such entry
        choice (2, 0),       // the id of no entry
        choice (2, -6),      // left of SINE
        choice (2, -200),    // below "Browse..."
        choice (7, -3),      // no such oscillator
        tagged ({ "idC:oscMenu2", "type:menu", "id:-3" }),      // kind in lower case
        "[\"idC:oscMenu2\", \"Type:Menu\", \"id:-3\"",           // not JSON
        "{\"a\": \"Type:Menu\", \"b\": \"id:-3\"}",              // JSON, but no array
    };
    for (auto& m : messages)
    {
        SCOPED_TRACE (m);
        e.actionListenerCallback (m);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (p.oscillatorSources[k], "Sine");
            EXPECT_EQ (p.oscillatorLayers[k].chosen().kind, WaveSource::basicWave);
        }
        EXPECT_EQ (p.oscillatorLayers[2].chosen().table, 3);
        EXPECT_FALSE (e.waveEditTab()->getToggleState());
        EXPECT_TRUE (e.workerPool == nullptr || e.workerPool->getNumJobs() == 0);
    }

    // Keys match in any case, values lose every occurrence of their key.
    e.actionListenerCallback (tagged ({ "IDC:OSCMENU3", "Type:Menu", "ID:-2" }));
    EXPECT_EQ (p.oscillatorSources[3], "square");
}

TEST (EditorWaveChoices, CustomWavetableInOscillatorTwoOpensWaveEditAndLoadsItsBankEntry)
{
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    const auto drawn = LibraryFiles::cycle (2048, { { 1, 0.5f }, { 2, 0.4f } });
    p.setCustomWave (10012, juce::Array<float> (drawn.data(), (int) drawn.size()));
    EXPECT_FALSE (e.waveEditTab()->getToggleState());

    e.actionListenerCallback (choice (2, 10010));
    EXPECT_EQ (p.oscillatorSources[2], "CUSTOM WAVETABLE");
    EXPECT_EQ (p.oscillatorLayers[2].chosen().kind, WaveSource::customWavetable);
    EXPECT_TRUE (e.waveEditTab()->getToggleState());
    EXPECT_TRUE (e.mainPage[3]->isVisible());
    EXPECT_FALSE (e.mainPage[0]->isVisible());
    EXPECT_EQ (p.pageSelection[3], 3);

    ASSERT_TRUE (waveJobsDone (e));
    const auto cycle = preview (p, 2);
    ASSERT_EQ (cycle.size(), 2048);
    EXPECT_NEAR (harmonic (cycle, 2) / harmonic (cycle, 1), 0.8, 0.05) << "the drawn wave plays";
    EXPECT_LT (harmonic (cycle, 3) / harmonic (cycle, 1), 0.05);
}

TEST (EditorWaveChoices, TheLastOfQuickWaveChoicesWinsAndClosingWaitsForTheJobs)
{
    ScopedHome home;
    LibraryFiles::writeWave (home.data().getChildFile ("Waves/A.ktw"), LibraryFiles::cycle (2048, { { 1, 0.8f } }));
    LibraryFiles::writeWave (home.data().getChildFile ("Waves/B.ktw"), LibraryFiles::cycle (2048, { { 1, 0.6f }, { 3, 0.3f } }));
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    ASSERT_EQ (e.wavetableEntries.size(), 2u);
    const int a = e.wavetableEntries[0].id, b = e.wavetableEntries[1].id;
    EXPECT_EQ (a, 100);
    EXPECT_EQ (b, 101);

    // A wave still waiting for the bank and its layer when SAW is chosen is not loaded any more.
    // (Held in their order: the choices take presetLock again for the source's name.)
    {
        const RankedLock::ScopedLockType loading (p.presetLock);
        const RankedLock::ScopedLockType busy (p.oscillatorLayers[0].lock);
        e.actionListenerCallback (choice (0, a));
        e.actionListenerCallback (choice (0, -3));
    }
    ASSERT_TRUE (waveJobsDone (e));
    EXPECT_EQ (p.oscillatorLayers[0].chosen().kind, WaveSource::basicWave);
    p.oscillatorLayers[0].setSourceKind (WaveSource::customWavetable);
    EXPECT_LT (harmonic (preview (p, 0), 1), 0.01) << "the layer's wavetable is still the empty one";

    for (int round = 0; round < 10; ++round)
        for (int k = 0; k < 4; ++k)
            e.actionListenerCallback (choice (k, round % 2 == 0 ? b : a));
    for (int k = 0; k < 4; ++k)
        e.actionListenerCallback (choice (k, b));
    ASSERT_TRUE (waveJobsDone (e));

    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (p.oscillatorSources[k], "B.ktw");
        const auto cycle = preview (p, k);
        EXPECT_NEAR (harmonic (cycle, 3) / harmonic (cycle, 1), 0.5, 0.05);
    }

    // Closing with jobs queued: the pool finishes or drops them before the editor goes, and none
    // of them holds a layer afterwards.
    for (int round = 0; round < 10; ++round)
        for (int k = 0; k < 4; ++k)
            e.actionListenerCallback (choice (k, round % 2 == 0 ? a : 10010));
    f.close();
    for (auto& layer : p.oscillatorLayers)
    {
        EXPECT_TRUE (layer.lock.tryEnter());
        layer.lock.exit();
    }
}

TEST (EditorWaveChoices, SampleInstrumentKeepsOnlyTheFileNameAndSoundsAfterTheLoad)
{
    ScopedHome home;
    LibraryFiles::writeInstrument (home.data().getChildFile ("Samples/Tone.ks2"), LibraryFiles::sineInstrument());
    LibraryFiles::writeInstrument (home.data().getChildFile ("Samples/Odd.Ks2"), LibraryFiles::sineInstrument());
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;

    // The extension is compared as written: "Odd.Ks2" is offered nowhere.
    ASSERT_EQ (e.sampleEntries.size(), 1u);
    const auto entry = e.sampleEntries[0];
    EXPECT_EQ (entry.name, "Tone");
    EXPECT_EQ (entry.group, "Samples");
    EXPECT_TRUE (e.wavetableEntries.empty());
    EXPECT_EQ (e.oscillators[0].menu->getEntry (entry.id).path, entry.path);

    // A voice holding a note while the choice arrives is released first.
    readyToPlay (f);
    NoteAudio::playNote (p, 60, 0.05);

    // A library file's choice ends the message: the SAW behind it is not applied.
    e.actionListenerCallback (tagged ({ "idC:oscMenu0", "Type:Menu", ("id:" + juce::String (entry.id)).toRawUTF8(), "id:-3" }));
    EXPECT_EQ (p.oscillatorSources[0], "Tone.ks2");
    EXPECT_EQ (p.oscillatorLayers[0].chosen().kind, WaveSource::sampleInstrumentKind);
    EXPECT_EQ (p.oscillatorLayers[0].sampleInstrument.getNumZones(), 1);
    EXPECT_FALSE (p.synthSuspended.load());
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_EQ (e.getTimerInterval(), 33);
    EXPECT_TRUE (p.allVoicesReleased());

    const auto audio = NoteAudio::playNote (p, 69);
    EXPECT_NEAR (NoteAudio::frequency (audio, 0.3, 0.9), 440.0, 2.0);
    EXPECT_GT (NoteAudio::rms (audio, 0.3, 0.9), 0.05);
}

//==================================================================================================
TEST (EditorWaveChoices, MenuChoicesAreHeardAtTheNotesPitch)
{
    ScopedHome home;
    // Harmonics 1 and 3 only: neither a sine nor a saw.
    LibraryFiles::writeWave (home.data().getChildFile ("Waves/Hollow.ktw"), LibraryFiles::cycle (2048, { { 1, 0.6f }, { 3, 0.3f } }));
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    readyToPlay (f);

    const auto sine = spectrumOfA3 (p);
    ASSERT_GT (sine.fundamental, 0.02);
    EXPECT_LT (sine.second, 0.03);
    EXPECT_LT (sine.third, 0.03);

    // SAW is the menu's third built-in item.
    chooseInMenu (e, 3, [&p] { return p.oscillatorSources[0] == "saw"; });
    EXPECT_EQ (e.oscillators[0].menu->getDisplayName(), "SAW");
    const auto saw = spectrumOfA3 (p);
    EXPECT_GT (saw.fundamental, 0.02);
    EXPECT_LT (saw.belowSemitone, 0.02);
    EXPECT_LT (saw.aboveSemitone, 0.02);
    EXPECT_NEAR (saw.second, 1.0 / 2.0, 0.03);
    EXPECT_NEAR (saw.third, 1.0 / 3.0, 0.03);

    ASSERT_EQ (e.wavetableEntries.size(), 1u);
    const int hollowId = e.wavetableEntries[0].id;
    chooseInMenu (e, hollowId, [&p] { return p.oscillatorSources[0] == "Hollow.ktw"; });
    EXPECT_EQ (e.oscillators[0].menu->getDisplayName(), "Hollow");
    EXPECT_EQ (p.oscillatorLayers[0].chosen().kind, WaveSource::customWavetable);
    const auto hollow = spectrumOfA3 (p);
    EXPECT_GT (hollow.fundamental, 0.02);
    EXPECT_LT (hollow.belowSemitone, 0.02);
    EXPECT_LT (hollow.aboveSemitone, 0.02);
    EXPECT_LT (hollow.second, 0.02);
    EXPECT_NEAR (hollow.third, 0.5, 0.03);
}

// Wave choices made on the message thread while the host's audio thread renders voices that play
// the layer: the voices take them at a block's start, and the last choice is what plays.
TEST (EditorWaveChoices, ChoicesWhileVoicesPlayReachThemBetweenBlocks)
{
    Fixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    readyToPlay (f);
    p.setRateAndBufferSizeDetails (NoteAudio::hostRate, 256);
    p.prepareToPlay (NoteAudio::hostRate, 256);
    const auto drawn = LibraryFiles::cycle (2048, { { 1, 0.5f }, { 2, 0.4f } });
    p.setCustomWave (10010, juce::Array<float> (drawn.data(), (int) drawn.size()));

    // Harmonics 2 and 3 against the fundamental.
    struct Case { const char* name; int id; double second, third; };
    const Case cases[] { { "saw", -3, 1.0 / 2.0, 1.0 / 3.0 }, { "square", -2, 0.0, 1.0 / 3.0 },
                         { "custom wavetable", 10010, 0.8, 0.0 }, { "sine", -5, 0.0, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            HostAudioThread audio (p, 256, 4);
            for (int i = 0; i < 40; ++i)
            {
                e.actionListenerCallback (choice (0, cases[(size_t) i % std::size (cases)].id));
                audio.waitForBlocks (1);
            }
            e.actionListenerCallback (choice (0, c.id));
            ASSERT_TRUE (waveJobsDone (e));
            audio.waitForBlocks (2);
        }

        while (! p.allVoicesReleased())
            p.stopAllNotes();
        const auto heard = spectrumOfA3 (p);
        EXPECT_GT (heard.fundamental, 0.02);
        EXPECT_LT (heard.belowSemitone, 0.02);
        EXPECT_LT (heard.aboveSemitone, 0.02);
        EXPECT_NEAR (heard.second, c.second, 0.03);
        EXPECT_NEAR (heard.third, c.third, 0.03);
    }
}

TEST (EditorWaveChoices, EditorsClosedWithWaveJobsQueuedWhileANoteRenders)
{
    ScopedHome home;
    LibraryFiles::writeWave (home.data().getChildFile ("Waves/A.ktw"), LibraryFiles::cycle (2048, { { 1, 0.8f }, { 2, 0.2f } }));
    Fixture f;
    auto& p = *f.processor;
    f.set (ParamId::osc (0, ParamId::OscActive), 1.0f);
    p.loadState = 1;
    p.setPlayConfigDetails (0, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        while (! stop)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            midi.clear();
            ++blocks;
        }
    });

    for (int i = 0; i < 10; ++i)
    {
        auto& e = f.open();
        for (int k = 0; k < 4; ++k)
            e.actionListenerCallback (choice (k, k % 2 == 0 ? 10010 : 100));
        f.close();
    }
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (p.oscillatorLayers[k].chosen().kind, WaveSource::customWavetable);
}
