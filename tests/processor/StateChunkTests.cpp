/*
 * These tests cover the processor's state chunk. getStateInformation returns a scrambled form and
 * scrambleState undoes it, so readState, readStateChunk and the byte offsets computed here work on
 * the unscrambled layout. That layout is a 5-byte magic, a 98304-byte block, arpeggiator steps,
 * source names and notes, the parameter records, and an optional tail with the preset name and
 * display settings. Loads must restore every section; damaged or cut chunks must be refused whole
 * and leave loadState at 1. Other tests tie loadState and loadProgress to an open editor, load
 * from another thread while windows open, and check saving, source selection and voice rebuilds.
 */
#include "editor/KestraneV2AudioProcessorEditor.h"
#include "processor/ParameterTable.h"
#include "processor/StateChunk.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using ProcessorTest::normalised;

namespace
{
    // Collects every parameter's normalised value in index order, so two instances can be compared
    // as whole vectors.
    std::vector<float> allNormalised (const KestraneV2AudioProcessor& p)
    {
        std::vector<float> values;
        for (int i = 0; i < ParamId::numParameters; ++i)
            values.push_back (ProcessorTest::normalisedValue (p, i));
        return values;
    }

    juce::MemoryBlock stateOf (KestraneV2AudioProcessor& p)
    {
        juce::MemoryBlock state;
        // This is the host-facing, scrambled form. Tests that need the raw layout pass it through
        // scrambleState first.
        p.getStateInformation (state);
        return state;
    }

    void setState (KestraneV2AudioProcessor& p, const juce::MemoryBlock& state)
    {
        // Bytes go in as a host would send them, so the scrambled form is expected here.
        p.setStateInformation (state.getData(), (int) state.getSize());
    }

    // A sound that differs from the defaults in every section of the chunk.
    void changeEverything (KestraneV2AudioProcessor& p)
    {
        // The unison parameters mirror unisonSettings, which the chunk's tail carries.
        const auto isUnison = [] (int i) { return i < 68 && i % ParamId::numOscSlots >= ParamId::UnisonVoices; };

        // Every other parameter gets ((i * 37) % 101) / 100, spread over 0 to 1; for example i = 3
        // gives 111 % 101 = 10, so 0.10. FILTYP and the unison parameters are set below instead,
        // to values that must agree with other state.
        for (int i = 0; i < ParamId::numParameters; ++i)
            if (i != ParamId::FILTYP && ! isUnison (i))
                p.setParameterPlain (i, (float) ((i * 37) % 101) / 100.0f);

        // The load is later checked for destination 53, both in the parameter and in the matrix
        // route.
        p.setParameterPlain (ParamId::modDest (2), normalised (p, ParamId::modDest (2), 53.0f));
        p.setParameterPlain (ParamId::FILTYP, normalised (p, ParamId::FILTYP, 7.0f));
        p.presetName = "Glass Pad";
        p.oscillatorSources[0] = "SAW";
        p.oscillatorSources[2] = "custom wavetable";
        // Only three samples are given. After the round trip the wave is expected to have 2048
        // samples, with the rest zero.
        p.setCustomWave (10011, juce::Array<float> { 0.25f, -0.5f, 0.125f });
        p.setCustomWave (10015, juce::Array<float> { 0.75f });
        const int order[6] { 5, 4, 3, 2, 1, 0 };
        // The reversed order is checked element by element after the load.
        p.setEffectOrder (order);
        p.arpeggiator.editSteps ([] (auto& steps)
        {
            steps[3] = { 0, false, 0.5f, 2, -7, false, 0.25f };
            // Step 40 lies beyond the stored steps. A fresh instance sets its own value there, and
            // the load must leave that value alone.
            steps[40].semitone = 9;
        });
        // An on and an off for note 60, at velocity 100 out of 127.
        p.arpMidiNotes = { { 60, true, 100.0f / 127.0f, 0, 480 }, { 60, false, 0.0f, 240, 480 } };
        p.unisonSettings.mode[1] = 3;
        p.unisonSettings.voices[1] = 5;
        p.unisonSettings.width[1] = 0.5f;
        p.unisonSettings.mix[1] = 0.25f;
        // The four unison parameters of each oscillator are set to match unisonSettings, since the
        // load must restore both and keep them in step.
        for (int k = 0; k < 4; ++k)
        {
            p.setParameterPlain (ParamId::osc (k, ParamId::UnisonMode), normalised (p, ParamId::osc (k, ParamId::UnisonMode), (float) p.unisonSettings.mode[k]));
            p.setParameterPlain (ParamId::osc (k, ParamId::UnisonVoices), normalised (p, ParamId::osc (k, ParamId::UnisonVoices), (float) p.unisonSettings.voices[k]));
            p.setParameterPlain (ParamId::osc (k, ParamId::UnisonWidth), normalised (p, ParamId::osc (k, ParamId::UnisonWidth), p.unisonSettings.width[k]));
            p.setParameterPlain (ParamId::osc (k, ParamId::UnisonMix), normalised (p, ParamId::osc (k, ParamId::UnisonMix), p.unisonSettings.mix[k]));
        }
        for (int k = 0; k < 9; ++k)
            p.pageSelection[k] = k + 1;
        // romQuality and oscQuality are set away from their defaults so the tail's values show up
        // after the load.
        p.romQuality = 0;
        p.oscQuality = 2;
    }
}

TEST (StateChunk, ScrambleTwiceGivesTheInputBack)
{
    // Besides 0 and 1, the lengths 11, 12 and 13 cover neighbouring sizes, and 1000 covers a long
    // input.
    for (size_t length : { 0u, 1u, 11u, 12u, 13u, 1000u })
    {
        juce::MemoryBlock input (length);
        for (size_t i = 0; i < length; ++i)
            input[i] = (char) (i * 7);

        const auto once = scrambleState (input);
        const auto twice = scrambleState (once);
        // Scrambling keeps the size in both directions.
        ASSERT_EQ (once.getSize(), length);
        ASSERT_EQ (twice.getSize(), length);
        // Empty input has nothing to change, so only non-empty input must differ after one pass
        // and come back after two.
        if (length > 0)
        {
            EXPECT_NE (once, input);
            EXPECT_EQ (twice, input);
        }
    }
}

TEST (StateChunk, RoundTripIntoAFreshInstance)
{
    auto source = ProcessorTest::make();
    changeEverything (*source);
    const auto state = stateOf (*source);
    // The state must be larger than the fixed 98304-byte block alone.
    EXPECT_GT (state.getSize(), 98304u);

    auto restored = ProcessorTest::make();
    // Steps 32 to 63 are not stored, so this value, set before the load, must survive it.
    restored->arpeggiator.editSteps ([] (auto& steps) { steps[40].semitone = -3; });
    setState (*restored, state);

    EXPECT_EQ (allNormalised (*restored), allNormalised (*source));
    EXPECT_EQ (toWholeNumber (restored->value (ParamId::modDest (2))), 53);
    EXPECT_EQ (restored->modMatrix.routes[2].destination, 53);
    EXPECT_EQ (restored->presetName, "Glass Pad");
    EXPECT_EQ (restored->oscillatorSources[0], "SAW");
    EXPECT_EQ (restored->oscillatorSources[2], "custom wavetable");

    const auto wave = restored->getCustomWave (10011);
    // Three samples were set, but the restored wave has 2048, and sample 3, never set, reads as
    // zero.
    ASSERT_EQ (wave.size(), 2048);
    EXPECT_EQ (wave[0], 0.25);
    EXPECT_EQ (wave[1], -0.5);
    EXPECT_EQ (wave[3], 0.0);
    EXPECT_EQ (restored->getCustomWave (10015)[0], 0.75);

    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (restored->getEffectOrder()[k], 5 - k);

    const auto restoredSteps = restored->arpeggiator.getSteps();
    EXPECT_EQ (restoredSteps[3].octave, 2);
    EXPECT_EQ (restoredSteps[3].semitone, -7);
    EXPECT_FALSE (restoredSteps[3].on);
    // The tolerances allow velocity and gate to be stored less exactly than a float.
    EXPECT_NEAR (restoredSteps[3].velocity, 0.5f, 1.0f / 127.0f);
    EXPECT_NEAR (restoredSteps[3].gate, 0.25f, 0.01f);
    EXPECT_EQ (restoredSteps[40].semitone, -3); // steps 32..63 are not stored

    ASSERT_EQ (restored->arpMidiNotes.size(), 2u);
    EXPECT_TRUE (restored->arpMidiNotes[0].noteOn);
    EXPECT_EQ (restored->arpMidiNotes[0].note, 60);
    EXPECT_NEAR (restored->arpMidiNotes[0].velocity, 100.0f / 127.0f, 1.0e-6f);
    EXPECT_EQ (restored->arpMidiNotes[1].time, 240);
    EXPECT_EQ (restored->arpMidiNotes[1].timeFormat, 480);

    EXPECT_EQ (restored->unisonSettings.mode[1], 3);
    EXPECT_EQ (restored->unisonSettings.voices[1], 5);
    EXPECT_EQ (restored->unisonSettings.width[1], 0.5f);
    EXPECT_EQ (restored->unisonSettings.mix[1], 0.25f);
    EXPECT_FLOAT_EQ (restored->value (ParamId::osc (1, ParamId::UnisonVoices)), 5.0f);
    EXPECT_FLOAT_EQ (restored->value (ParamId::osc (1, ParamId::UnisonMode)), 3.0f);

    for (int k = 0; k < 9; ++k)
        EXPECT_EQ (restored->pageSelection[k], k + 1);
    EXPECT_EQ (restored->romQuality, 0);
    EXPECT_EQ (restored->oscQuality, 2);
    // After a load with no editor open, loadState is 1 and loadProgress 0.
    EXPECT_EQ (restored->loadState.load(), 1);
    EXPECT_EQ (restored->loadProgress.load(), 0.0);
}

TEST (StateChunk, LoadRebuildsVoicesOnceFromTheLoadedValuesNotFromTheRecords)
{
    auto source = ProcessorTest::make();
    source->setParameterPlain (ParamId::VCECNT, normalised (*source, ParamId::VCECNT, 3.0f));
    const auto state = stateOf (*source);

    auto restored = ProcessorTest::make();
    setState (*restored, state);
    // Any pending rebuild is waited for before the count is taken, so a late rebuild cannot be
    // missed.
    ASSERT_TRUE (restored->waitForPendingVoiceRebuild (5000));

    // The load rebuilds in place; the VCECNT record itself posts nothing.
    EXPECT_EQ (restored->completedVoiceRebuilds(), 0);
    // The loaded count reaches the parameter without a rebuild being posted for it.
    EXPECT_FLOAT_EQ (restored->value (ParamId::VCECNT), 3.0f);
}

TEST (StateChunk, LoadAppliesTheLfoCustomWaveItself)
{
    auto source = ProcessorTest::make();
    // With wave 7 and a one-sample custom wave of 0.25, the restored LFO 2 is expected to use the
    // custom wavetable.
    source->setParameterPlain (ParamId::LFO2WAVE, normalised (*source, ParamId::LFO2WAVE, 7.0f));
    source->setCustomWave (10015, juce::Array<float> (0.25f));
    const auto state = stateOf (*source);

    // Held presetLock keeps the background job from running: the load itself must do it.
    auto restored = ProcessorTest::make();
    const RankedLock::ScopedLockType sl (restored->presetLock);
    setState (*restored, state);

    EXPECT_EQ (restored->lfoLayers[1].chosen().kind, WaveSource::customWavetable);
    // Note 60's table starts with the custom sample, so the wave was built during the load itself.
    EXPECT_DOUBLE_EQ (restored->lfoLayers[1].wavetable.copyNoteTable (60)[0], 0.25);
}

TEST (StateChunk, LowerCaseMagicIsAccepted)
{
    auto source = ProcessorTest::make();
    source->presetName = "lower";
    // The state is unscrambled to reach the raw magic, and its first two bytes are set to lower
    // case.
    auto chunk = scrambleState (stateOf (*source));
    chunk[0] = 'k';
    chunk[1] = 't';

    auto restored = ProcessorTest::make();
    // readState takes the raw form, so no scrambling is applied here.
    restored->readState (chunk);
    EXPECT_EQ (restored->presetName, "lower");
}

TEST (StateChunk, DamagedChunksAreRefusedAndChangeNothing)
{
    auto source = ProcessorTest::make();
    changeEverything (*source);
    const auto chunk = scrambleState (stateOf (*source));

    // The size of everything before the parameter records, and of the records themselves.
    size_t head = 5 + 98304 + 24 + 32 * 20 + 4 + 2 * 20;
    // head adds up the magic (5), the 98304-byte block, 24 bytes, 32 steps of 20 bytes, the note
    // count (4) and two notes of 20 bytes, plus each source name with its terminator.
    for (const auto& name : source->oscillatorSources)
        head += (size_t) name.getNumBytesAsUTF8() + 1;
    size_t records = 0;
    // Each parameter record holds 4 bytes, the name (as getName (64) gives it, in UTF-8) with its
    // terminator, and two 4-byte values.
    for (int i = 0; i < ParamId::numParameters; ++i)
        records += 4 + (size_t) source->parameter (i)->getName (64).getNumBytesAsUTF8() + 1 + 4 + 4;

    juce::MemoryBlock wrongMagic (chunk);
    wrongMagic[0] = 'X';
    juce::MemoryBlock noteCountTooLarge (chunk);
    // The note count sits just before the two notes, at head minus 44. Writing 0x7fffffff there
    // claims far more notes than the chunk holds.
    const auto noteCountAt = head - 4 - 2 * 20;
    const uint32_t hugeCount = 0x7fffffff;
    noteCountTooLarge.copyFrom (&hugeCount, (int) noteCountAt, 4);

    // A fixed seed makes the garbage case the same bytes on every run.
    juce::Random random (42);
    juce::MemoryBlock garbage (5000);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    // "inside the notes" ends 3 bytes before head, inside the last note, and "last parameter value
    // cut" is one byte short of the final record.
    const struct { const char* what; juce::MemoryBlock bytes; } cases[] = {
        { "empty", juce::MemoryBlock() },
        { "magic only", juce::MemoryBlock (chunk.getData(), 5) },
        { "inside the waves", juce::MemoryBlock (chunk.getData(), 5000) },
        { "inside the notes", juce::MemoryBlock (chunk.getData(), head - 3) },
        { "inside the parameters", juce::MemoryBlock (chunk.getData(), head + records / 2) },
        { "last parameter value cut", juce::MemoryBlock (chunk.getData(), head + records - 1) },
        { "other magic", wrongMagic },
        { "note count beyond the data", noteCountTooLarge },
        { "garbage", garbage },
    };

    for (const auto& c : cases)
    {
        auto target = ProcessorTest::make();
        // The target is moved off its defaults first, so a refused load that reset anything would
        // show.
        target->setParameterPlain (ParamId::MAINPAN, 0.9f);
        target->presetName = "Keep";
        const auto before = allNormalised (*target);

        // The cases are raw layouts, so they are scrambled into the form setStateInformation
        // takes.
        auto scrambled = scrambleState (c.bytes);
        target->setStateInformation (scrambled.getData(), (int) scrambled.getSize());

        EXPECT_EQ (allNormalised (*target), before) << c.what;
        EXPECT_EQ (target->presetName, "Keep") << c.what;
        // The effect order and the custom waves are still at their defaults.
        EXPECT_EQ (target->getEffectOrder()[0], 0) << c.what;
        EXPECT_EQ (target->getCustomWave (10011)[0], 0.0) << c.what;
        EXPECT_EQ (target->loadState.load(), 1) << c.what; // never left muted
        // presetLock must be free after a refused load. tryEnter checks this, and exit releases it
        // again.
        EXPECT_TRUE (target->presetLock.tryEnter()) << c.what;
        target->presetLock.exit();
    }
}

TEST (StateChunk, ChunkEndingAfterTheParametersKeepsTheTail)
{
    auto source = ProcessorTest::make();
    source->setParameterPlain (ParamId::MAINPAN, 0.2f);
    source->presetName = "New";
    const auto full = scrambleState (stateOf (*source));
    // The tail is 112 bytes: the three-letter name plus terminator (4), the unison settings as 16
    // four-byte values, 9 page selections of 4 bytes and 2 four-byte quality values. The sum holds
    // only for a three-letter name.
    const auto tailSize = (size_t) (4 + 4 * 16 + 9 * 4 + 2 * 4);
    juce::MemoryBlock cut (full.getData(), full.getSize() - tailSize);

    auto target = ProcessorTest::make();
    target->presetName = "Old";
    target->pageSelection[0] = 4;
    target->oscQuality = 0;
    // The chunk ends right after the parameter records. The parameters apply, and every tail value
    // keeps the target's own.
    target->readState (cut);

    EXPECT_FLOAT_EQ (ProcessorTest::normalisedValue (*target, ParamId::MAINPAN), 0.2f);
    EXPECT_EQ (target->presetName, "Old");
    EXPECT_EQ (target->pageSelection[0], 4);
    EXPECT_EQ (target->oscQuality, 0);
}

TEST (StateChunk, NotAStateChunkLeavesLoadStateReadyOrWaitingForTheEditor)
{
    auto p = ProcessorTest::make();
    EXPECT_EQ (p->loadState.load(), 2); // no "Init.kt2" in the library

    const char notAChunk[] = "RIFF....WAVEfmt ";
    // Bytes without the magic are refused, and with no editor open loadState ends at 1.
    p->setStateInformation (notAChunk, (int) sizeof (notAChunk));
    EXPECT_EQ (p->loadState.load(), 1);

    ProcessorTest::OpenEditor window (*p);
    auto& editor = window.editor;
    ASSERT_NE (p->getActiveEditor(), nullptr);
    // With an editor open, the same refused load leaves loadState at 2 until the editor refreshes.
    p->setStateInformation (notAChunk, (int) sizeof (notAChunk));
    EXPECT_EQ (p->loadState.load(), 2);

    // The editor's next tick refreshes and lets MIDI through again.
    dynamic_cast<KestraneV2AudioProcessorEditor&> (*editor).timerCallback();
    EXPECT_EQ (p->loadState.load(), 1);
    EXPECT_EQ (p->loadProgress.load(), 0.0);
}

TEST (StateChunk, LoadWithAnEditorOpenWaitsForTheEditorsRefresh)
{
    auto source = ProcessorTest::make();
    const auto state = stateOf (*source);

    auto p = ProcessorTest::make();
    ProcessorTest::OpenEditor window (*p);
    // With an editor open, a successful load leaves loadState at 2 and loadProgress at 1, waiting
    // for the editor.
    setState (*p, state);
    EXPECT_EQ (p->loadState.load(), 2);
    EXPECT_EQ (p->loadProgress.load(), 1.0);
}

// A host may restore a state off the message thread while the window opens. The framework builds
// the window under its editor lock, and the window fetches the oscillator previews, which take
// presetLock; a load holds presetLock throughout, so it never asks for the editor lock, or the two
// threads could wait for each other for ever.
TEST (StateChunk, LoadsOffTheMessageThreadWhileWindowsOpen)
{
    auto source = ProcessorTest::make();
    source->setParameterPlain (ParamId::MAINPAN, 0.2f);
    const auto state = stateOf (*source);
    auto p = ProcessorTest::make();

    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    // The loader repeats setState on a second thread until stopped, counting each load that
    // returns.
    std::thread loader ([&] {
        while (! stop)
        {
            setState (*p, state);
            ++loads;
        }
    });

    // Windows open until three loads have run beside them; the cap only ends a stuck loader's
    // test, far above what a slow machine needs.
    int windows = 0;
    while (windows < 2000 && (windows < 3 || loads.load() < 3))
    {
        // Each pass opens a window and closes it at the end of its scope, on this thread, while
        // the loader runs.
        ProcessorTest::OpenEditor window (*p);
        ++windows;
    }
    stop = true;
    loader.join();

    EXPECT_GE (loads.load(), 3);
    // The last load applied the source's pan.
    EXPECT_FLOAT_EQ (ProcessorTest::normalisedValue (*p, ParamId::MAINPAN), 0.2f);
    EXPECT_NE (p->loadState.load(), 0); // every load finished
}

TEST (StateChunk, SaveToFileWithoutEditorLeavesTheFileAlone)
{
    auto p = ProcessorTest::make();
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("preset", ".kt2");

    // Without an editor, saveStateToFile writes nothing and returns the file's current bytes: none
    // for a missing file, and the old text for an existing one.
    EXPECT_EQ (p->saveStateToFile (file).getSize(), 0u);
    EXPECT_FALSE (file.existsAsFile());

    file.replaceWithText ("old");
    EXPECT_EQ (p->saveStateToFile (file).toString(), "old");
    file.deleteFile();
}

TEST (StateChunk, SaveToFileWithEditorWritesTheChunk)
{
    auto p = ProcessorTest::make();
    p->presetName = "Saved";
    ProcessorTest::OpenEditor window (*p);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("preset", ".kt2");

    const auto bytes = p->saveStateToFile (file);
    // The saved bytes are writeState's output, which readState below takes only after
    // unscrambling.
    EXPECT_EQ (bytes, p->writeState());

    auto restored = ProcessorTest::make();
    restored->readState (scrambleState (bytes));
    EXPECT_EQ (restored->presetName, "Saved");
    file.deleteFile();
}

TEST (StateChunk, DamagedTextAtTheEndIsReadWithinTheData)
{
    auto source = ProcessorTest::make();
    source->presetName = "Old";
    const auto full = scrambleState (stateOf (*source));
    const auto tailSize = (size_t) (4 + 4 * 16 + 9 * 4 + 2 * 4);
    // "Old" is also three letters, so the same 112-byte tail size applies. The bad name is then
    // appended where the name would begin.
    juce::MemoryBlock chunk (full.getData(), full.getSize() - tailSize);
    const char badName[] { 'A', (char) 0xf0 }; // a lead byte with no continuation, no terminator
    chunk.append (badName, sizeof (badName));

    auto target = ProcessorTest::make();
    target->readState (chunk);
    // The name is read only up to the end of the data, and the unfinished lead byte comes out as
    // '?'.
    EXPECT_EQ (target->presetName, "A?");
}

TEST (StateChunk, ATextLongerThanAPresetFileCanBeRefusesTheChunk)
{
    auto source = ProcessorTest::make();
    source->presetName = "Old";
    const auto full = scrambleState (stateOf (*source));
    const auto tailSize = (size_t) (4 + 4 * 16 + 9 * 4 + 2 * 4);
    const juce::MemoryBlock head (full.getData(), full.getSize() - tailSize);

    // A preset name running to the end of the data, at the limit and one byte past it (past 2 GiB
    // its length would not fit an int).
    for (const auto textBytes : { (size_t) maxStateChunkBytes, (size_t) maxStateChunkBytes + 1 })
    {
        juce::MemoryBlock chunk (head);
        chunk.ensureSize (head.getSize() + textBytes);
        // fillWith overwrites the whole block, and copying head back leaves head followed by
        // textBytes of 'a', with no terminator.
        chunk.fillWith ('a');
        chunk.copyFrom (head.getData(), 0, head.getSize());

        // readStateChunk parses the raw layout without changing any processor.
        const auto parsed = readStateChunk (chunk, ParamId::numParameters);
        const bool withinLimit = textBytes <= (size_t) maxStateChunkBytes;
        ASSERT_EQ (parsed.has_value(), withinLimit) << textBytes;
        if (withinLimit)
            EXPECT_EQ ((size_t) parsed->presetName->getNumBytesAsUTF8(), textBytes);
    }
}

TEST (StateChunk, EveryCutIsEitherRefusedWholeOrAppliedWithItsParameters)
{
    auto source = ProcessorTest::make();
    changeEverything (*source);
    const auto chunk = scrambleState (stateOf (*source));

    auto target = ProcessorTest::make();
    const auto defaults = allNormalised (*target);
    const auto wanted = allNormalised (*source);

    // A cut every 173 bytes lands in every section of the chunk.
    for (size_t cut = 0; cut < chunk.getSize(); cut += 173)
    {
        target->readState (juce::MemoryBlock (chunk.getData(), cut));
        const auto now = allNormalised (*target);
        // A partial apply would mix defaults with wanted values, and this check rejects that.
        ASSERT_TRUE (now == defaults || now == wanted) << "cut at " << cut;
        ASSERT_EQ (target->loadState.load(), 1);
    }
}

TEST (StateChunk, OscillatorSourcesSelectTheLayersSources)
{
    auto source = ProcessorTest::make();
    source->oscillatorSources[0] = "Sine";
    source->oscillatorSources[1] = "SAW";
    source->oscillatorSources[2] = "custom wavetable";
    source->oscillatorSources[3] = "Noise";
    source->setCustomWave (10012, juce::Array<float> { 0.5f, -0.5f });
    const auto state = stateOf (*source);

    auto restored = ProcessorTest::make();
    // Layer 0 is first moved to wave 3, so the load must select its wave again.
    restored->oscillatorLayers[0].selectWave (3);
    setState (*restored, state);

    // Sine maps to basic wave 0, SAW to 2 and Noise to 5, and the custom name to the custom
    // wavetable kind, whose wave index (-1) is not checked.
    const struct { int kind, wave; } expected[] = {
        { WaveSource::basicWave, 0 }, { WaveSource::basicWave, 2 }, { WaveSource::customWavetable, -1 }, { WaveSource::basicWave, 5 }
    };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (restored->oscillatorLayers[k].chosen().kind, expected[k].kind) << k;
        if (expected[k].wave >= 0)
        {
            EXPECT_EQ (restored->oscillatorLayers[k].chosen().wave, expected[k].wave) << k;
        }
    }
}

TEST (StateChunk, FileSourceOfAnotherKindLeavesTheLayersKind)
{
    auto source = ProcessorTest::make();
    source->oscillatorSources[1] = "kick.wav";
    const auto state = stateOf (*source);

    auto restored = ProcessorTest::make();
    // The kind set before the load is expected to stay, and no sample is loaded from the file
    // name.
    restored->oscillatorLayers[1].setSourceKind (WaveSource::customWavetable);
    setState (*restored, state);

    EXPECT_EQ (restored->oscillatorSources[1], "kick.wav");
    EXPECT_EQ (restored->oscillatorLayers[1].chosen().kind, WaveSource::customWavetable);
    EXPECT_FALSE (restored->oscillatorLayers[1].sampleInstrument.isLoaded());
}

TEST (StateChunk, LoadRebuildsTheVoicesForTheLoadedCountAndMode)
{
    auto source = ProcessorTest::make();
    source->setParameterPlain (ParamId::VCECNT, normalised (*source, ParamId::VCECNT, 3.0f));
    auto restored = ProcessorTest::make();
    setState (*restored, stateOf (*source));
    // A voice count of 3 in the state rebuilds the synth with three voices.
    EXPECT_EQ (restored->synth.getNumVoices(), 3);

    // Changing KEYMDE to 1 must rebuild the voices again, here giving two.
    source->setParameterPlain (ParamId::KEYMDE, normalised (*source, ParamId::KEYMDE, 1.0f));
    setState (*restored, stateOf (*source));
    EXPECT_EQ (restored->synth.getNumVoices(), 2);
}
