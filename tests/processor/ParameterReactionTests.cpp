/*
 * Checks how each kind of parameter write leads to its reaction. Filter type is cut to a whole
 * number at once, and the host hears of it only when filterTypeSnapNotifier.deliverPending runs.
 * Effect selections are mapped to modes. Modulation routes, LFO sync and delay sync follow their
 * parameters. Voice rebuilds and LFO custom-wave loads run on a background job, so the tests wait
 * with waitForPendingVoiceRebuild or waitForPendingLfoWaves. Effect settings are held until
 * takeSettingChanges or the next processBlock. setParameterPlain and a bare setValue store the
 * value without reacting.
 */
#include "processor/ParameterTable.h"
#include "tests/processor/NoteAudio.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <functional>
#include <vector>

using ProcessorTest::normalised;

namespace
{
    // Time limit in milliseconds for each wait on a background job.
    constexpr int waitMs = 5000;
}

TEST (ParameterReaction, FilterTypeSnapsToItsWholeNumberAndTellsTheHost)
{
    auto p = ProcessorTest::make();
    ProcessorTest::HostSpy spy;
    p->addListener (&spy);

    p->setParameter (ParamId::FILTYP, normalised (*p, ParamId::FILTYP, 3.7f));

    // The whole number is stored at once; the host hears of it from the message thread, where the
    // wrappers pass notifications on.
    EXPECT_FLOAT_EQ (p->value (ParamId::FILTYP), 3.0f);
    // count is used rather than operator[] so that the check itself does not insert an entry. Zero
    // means the host has not been told yet.
    EXPECT_EQ (spy.changes.count (ParamId::FILTYP), 0u);
    // Delivers what the message thread would pass on to the host.
    p->filterTypeSnapNotifier.deliverPending();
    EXPECT_EQ (spy.changes[ParamId::FILTYP], 1);
    // The host is told the normalised form of 3, not the 3.7 it sent.
    EXPECT_FLOAT_EQ (spy.lastValues[ParamId::FILTYP], normalised (*p, ParamId::FILTYP, 3.0f));
    p->removeListener (&spy);
}

TEST (ParameterReaction, FilterTypeSnapFromHostAutomationIsToldOnceAfterwards)
{
    // As a wrapper delivers automation: store, tell the listeners; several values before the
    // message thread runs give one notification of the last snap.
    auto p = ProcessorTest::make();
    ProcessorTest::HostSpy spy;
    p->addListener (&spy);
    auto* param = p->getParameters()[ParamId::FILTYP];

    // Each value is cut down to a whole number, not rounded, so 4.5 becomes 4 and 9.99 becomes 9.
    // A value just below a whole number, such as 9.9995, is taken as that number: 10.
    const struct { float plain; float whole; } cases[] = { { 0.37f, 0.0f }, { 9.99f, 9.0f }, { 4.5f, 4.0f }, { 9.9995f, 10.0f }, { 2.2f, 2.0f } };
    for (auto c : cases)
    {
        const auto v = normalised (*p, ParamId::FILTYP, c.plain);
        param->setValue (v);
        param->sendValueChangedMessageToListeners (v);
        EXPECT_FLOAT_EQ (p->value (ParamId::FILTYP), c.whole) << c.plain;
    }
    // Clears the spy so that only what the deferred delivery sends is counted.
    spy.changes.clear();
    p->filterTypeSnapNotifier.deliverPending();
    // Five snaps before delivery give one notification, carrying the last one: 2.
    EXPECT_EQ (spy.changes[ParamId::FILTYP], 1);
    EXPECT_FLOAT_EQ (spy.lastValues[ParamId::FILTYP], normalised (*p, ParamId::FILTYP, 2.0f));
    p->removeListener (&spy);
}

TEST (ParameterReaction, FilterTypeSnapToldIsTheHostsLatestEvenIfAnOlderOneIsHandedBack)
{
    // The host is told 3 (from 3.7), then sends `next`; `then` arrives before the timer runs. A host
    // may hand the told 3 back after its newer automation (JUCE's VST3 hosting does): that must not
    // undo the newer value. A newer whole value the host sends itself wins and needs no notification.
    const struct { const char* name; float next, then, held; float told; } cases[] = {
        { "told value handed back while a newer snap is due", 6.7f, 3.0f, 6.0f, 6.0f },
        { "newer whole value while a snap is due", 6.7f, 8.0f, 8.0f, -1.0f },
        { "hand-back of the value that is due anyway", 3.4f, 3.0f, 3.0f, 3.0f },
        { "the told value sent again after a whole one", 6.0f, 3.0f, 3.0f, -1.0f },
        { "a second snap replaces the first", 6.7f, 9.2f, 9.0f, 9.0f },
    };

    // First case traced: 3.7 is told as 3, then 6.7 snaps to 6 and waits. The hand-back of 3 is
    // ignored, so 6 is held and then told. In the second case the whole value 8 that the host
    // sends replaces the pending snap, and nothing is told.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = ProcessorTest::make();
        ProcessorTest::HostSpy spy;
        p->addListener (&spy);
        auto* param = p->getParameters()[ParamId::FILTYP];
        const auto automate = [&] (float plain)
        {
            const auto v = normalised (*p, ParamId::FILTYP, plain);
            param->setValue (v);
            param->sendValueChangedMessageToListeners (v);
        };

        automate (3.7f);
        // Completes the first snap, so that 3 is the value the host has already been told.
        p->filterTypeSnapNotifier.deliverPending();
        automate (c.next);
        automate (c.then);
        EXPECT_FLOAT_EQ (p->value (ParamId::FILTYP), c.held);

        spy.changes.clear();
        p->filterTypeSnapNotifier.deliverPending();
        EXPECT_FLOAT_EQ (p->value (ParamId::FILTYP), c.held);
        // A negative told value marks the cases where the host must hear nothing.
        if (c.told < 0.0f)
        {
            EXPECT_EQ (spy.changes.count (ParamId::FILTYP), 0u);
        }
        else
        {
            EXPECT_EQ (spy.changes[ParamId::FILTYP], 1);
            EXPECT_FLOAT_EQ (spy.lastValues[ParamId::FILTYP], normalised (*p, ParamId::FILTYP, c.told));
        }
        p->removeListener (&spy);
    }
}

TEST (ParameterReaction, WholeFilterTypeIsLeftAloneAndHostNotTold)
{
    auto p = ProcessorTest::make();
    ProcessorTest::HostSpy spy;
    p->addListener (&spy);

    // A value that is already whole is stored as it is, and no notification is queued.
    p->setParameter (ParamId::FILTYP, normalised (*p, ParamId::FILTYP, 6.0f));

    EXPECT_FLOAT_EQ (p->value (ParamId::FILTYP), 6.0f);
    EXPECT_EQ (spy.changes.count (ParamId::FILTYP), 0u);
    p->removeListener (&spy);
}

TEST (ParameterReaction, EffectSelectionsMapToModes)
{
    // Chorus selections 0, 1 and 2 map to modes 2, 0 and 1. Phaser selections 0, 1 and 2 map to
    // modes 0, 3 and 1, and 57 yields 0. Distortion keeps the whole part, so 2.5 gives 2.
    const struct { int index; float value; int expected; } cases[] = {
        { ParamId::CHRSEL, 0.0f, 2 }, { ParamId::CHRSEL, 1.0f, 0 }, { ParamId::CHRSEL, 2.0f, 1 },
        { ParamId::CHRSEL, 3.0f, 2 }, // unchanged from the start value
        { ParamId::PHRSEL, 0.0f, 0 }, { ParamId::PHRSEL, 1.0f, 3 }, { ParamId::PHRSEL, 2.0f, 1 },
        { ParamId::PHRSEL, 57.0f, 0 },
        { ParamId::DISTSEL, 4.0f, 4 }, { ParamId::DISTSEL, 2.5f, 2 },
    };

    for (const auto& c : cases)
    {
        auto p = ProcessorTest::make();
        p->setParameter (c.index, normalised (*p, c.index, c.value));
        // Effect modes change only when the setting changes are taken at block start. Here the
        // test takes them itself.
        p->takeSettingChanges(); // the audio thread's next block start
        const auto mode = c.index == ParamId::CHRSEL ? p->chorusMode : c.index == ParamId::PHRSEL ? p->phaserMode : p->distortionType;
        EXPECT_EQ (mode, c.expected) << c.index << " at " << c.value;
    }
}

TEST (ParameterReaction, ModeLeftUnchangedByUnknownSelection)
{
    auto p = ProcessorTest::make();
    // Selection 1 sets chorus mode 0. The unknown selection 3 then leaves mode 0 in place rather
    // than going back to the start mode 2.
    p->setParameter (ParamId::CHRSEL, normalised (*p, ParamId::CHRSEL, 1.0f));
    p->setParameter (ParamId::CHRSEL, normalised (*p, ParamId::CHRSEL, 3.0f));
    p->takeSettingChanges();
    EXPECT_EQ (p->chorusMode, 0);
}

TEST (ParameterReaction, HostWritesReactPlainStoresDoNot)
{
    auto p = ProcessorTest::make();
    ProcessorTest::HostSpy spy;
    p->addListener (&spy);

    // The wrappers and the controls' gestures write the parameter object with notification.
    p->parameter (ParamId::CHRSEL)->setValueNotifyingHost (normalised (*p, ParamId::CHRSEL, 1.0f));
    p->takeSettingChanges();
    EXPECT_EQ (p->chorusMode, 0);

    // The plain store neither reacts nor tells the host.
    p->setParameterPlain (ParamId::CHRSEL, normalised (*p, ParamId::CHRSEL, 2.0f));
    // A bare setValue through the base parameter interface also stores without reacting or telling
    // the host.
    static_cast<juce::AudioProcessorParameter*> (p->parameter (ParamId::CHRSEL))->setValue (normalised (*p, ParamId::CHRSEL, 2.0f));
    p->takeSettingChanges();
    EXPECT_EQ (p->chorusMode, 0);
    EXPECT_FLOAT_EQ (p->value (ParamId::CHRSEL), 2.0f);
    // The one host notification so far came from setValueNotifyingHost.
    EXPECT_EQ (spy.changes[ParamId::CHRSEL], 1);

    // The processor's own setParameter stores and reacts once, without telling the host.
    p->setParameter (ParamId::CHRSEL, normalised (*p, ParamId::CHRSEL, 2.0f));
    p->takeSettingChanges();
    // Selection 2 maps to chorus mode 1, as in the mapping test above.
    EXPECT_EQ (p->chorusMode, 1);
    // setParameter adds no host notification to the count.
    EXPECT_EQ (spy.changes[ParamId::CHRSEL], 1);
    p->removeListener (&spy);
}

TEST (ParameterReaction, ModulationRoutesFollowTheirParameters)
{
    auto p = ProcessorTest::make();
    // Seeds a sum on destination 140 so the test can see when the sums are cleared.
    p->modMatrix.destinationSums[140] = 0.7;

    // Range -0.5 becomes the route amount. Source choice 7 becomes source 6, and destination 140
    // is taken as it is.
    p->setParameter (ParamId::modRange (3), normalised (*p, ParamId::modRange (3), -0.5f));
    p->setParameter (ParamId::modSource (3), normalised (*p, ParamId::modSource (3), 7.0f));
    // Changing range or source leaves the sums as they are. Only the destination change below
    // clears them.
    EXPECT_DOUBLE_EQ (p->modMatrix.destinationSums[140], 0.7);
    p->setParameter (ParamId::modDest (3), normalised (*p, ParamId::modDest (3), 140.0f));

    const auto& route = p->modMatrix.routes[3];
    EXPECT_NEAR (route.amount, -0.5, 1.0e-6);
    EXPECT_EQ (route.source, 6);
    EXPECT_EQ (route.destination, 140);
    EXPECT_DOUBLE_EQ (p->modMatrix.destinationSums[140], 0.7) << "the audio thread's sums wait for its block";
    p->takeSettingChanges();
    EXPECT_DOUBLE_EQ (p->modMatrix.destinationSums[140], 0.0); // a destination change clears all sums
}

TEST (ParameterReaction, ModSourceChoiceMapping)
{
    // Choices 0 and 1 both give source 0, and higher choices give the choice minus one. 2.5 is
    // first cut to 2, so it gives source 1.
    const struct { float choice; int source; } cases[] = { { 0.0f, 0 }, { 1.0f, 0 }, { 2.0f, 1 }, { 13.0f, 12 }, { 2.5f, 1 } };
    auto p = ProcessorTest::make();
    for (const auto& c : cases)
    {
        p->setParameter (ParamId::modSource (0), normalised (*p, ParamId::modSource (0), c.choice));
        EXPECT_EQ (p->modMatrix.routes[0].source, c.source) << c.choice;
    }
}

TEST (ParameterReaction, LfoSyncFlags)
{
    auto p = ProcessorTest::make();

    // Moving the speed while sync is off changes nothing.
    p->setParameter (ParamId::LFO2SPD, 0.3f);
    EXPECT_FALSE (p->lfo2SyncOn);

    // Writes the normalised value straight in: 1.0 turns LFO 2's sync on and leaves LFO 1's off.
    p->setParameter (ParamId::LFO2SYN, 1.0f);
    EXPECT_TRUE (p->lfo2SyncOn);
    EXPECT_FALSE (p->lfo1SyncOn);

    p->setParameter (ParamId::LFO2SPD, 0.6f);
    EXPECT_TRUE (p->lfo2SyncOn);

    p->setParameter (ParamId::LFO2SYN, 0.0f);
    EXPECT_FALSE (p->lfo2SyncOn);
}

TEST (ParameterReaction, DelaySyncIsOnOnlyAtWholeNumberOne)
{
    // 0.5 does not round up to on, but 0.9995 is close enough to 1 to count as it.
    const struct { float value; bool on; } cases[] = { { 0.0f, false }, { 0.5f, false }, { 0.9995f, true }, { 1.0f, true } };
    auto p = ProcessorTest::make();
    for (const auto& c : cases)
    {
        p->setParameter (ParamId::DELAYSYNC, c.value);
        EXPECT_EQ (p->isDelaySyncOn(), c.on) << c.value;
    }
}

TEST (ParameterReaction, VoiceRebuildRunsOnTheBackgroundJobNotTheCaller)
{
    auto p = ProcessorTest::make();
    p->setParameter (ParamId::VCECNT, normalised (*p, ParamId::VCECNT, 5.0f));

    // The last-rebuild fields record what the job built and on which thread. That thread must not
    // be the test's own.
    ASSERT_TRUE (p->waitForPendingVoiceRebuild (waitMs));
    EXPECT_EQ (p->lastRebuildKeyMode.load(), 0);
    EXPECT_EQ (p->lastRebuildVoiceCount.load(), 5);
    EXPECT_NE (p->lastRebuildThread.load(), juce::Thread::getCurrentThreadId());
}

TEST (ParameterReaction, KeyboardModeUsesItsWholeNumber)
{
    // Key modes 0 and 0.5 give mode 0 with 8 voices. Any whole value of 1 or more, and 0.9995,
    // gives mode 1 with one voice.
    const struct { float keyMode; int expectedKeyMode, expectedVoices; } cases[] = {
        { 0.0f, 0, 8 }, { 0.5f, 0, 8 }, { 1.0f, 1, 1 }, { 57.0f, 1, 1 }, { 0.9995f, 1, 1 },
    };

    auto p = ProcessorTest::make();
    for (const auto& c : cases)
    {
        p->setParameter (ParamId::KEYMDE, normalised (*p, ParamId::KEYMDE, c.keyMode));
        ASSERT_TRUE (p->waitForPendingVoiceRebuild (waitMs));
        EXPECT_EQ (p->lastRebuildKeyMode.load(), c.expectedKeyMode) << c.keyMode;
        EXPECT_EQ (p->lastRebuildVoiceCount.load(), c.expectedVoices) << c.keyMode;
    }
}

TEST (ParameterReaction, VoiceCountWhileMonoRebuildsPoly)
{
    auto p = ProcessorTest::make();
    p->setParameter (ParamId::KEYMDE, normalised (*p, ParamId::KEYMDE, 1.0f));
    ASSERT_TRUE (p->waitForPendingVoiceRebuild (waitMs));
    p->setParameter (ParamId::VCECNT, normalised (*p, ParamId::VCECNT, 12.0f));
    ASSERT_TRUE (p->waitForPendingVoiceRebuild (waitMs));

    // A voice-count change while mono rebuilds with key mode 0 and 12 voices, though the key mode
    // parameter still reads 1.
    EXPECT_EQ (p->lastRebuildKeyMode.load(), 0);
    EXPECT_EQ (p->lastRebuildVoiceCount.load(), 12);
    EXPECT_FLOAT_EQ (p->value (ParamId::KEYMDE), 1.0f);
}

// Instances destroyed right after a voice-count request, beside one that lives on and makes
// requests of its own meanwhile: its last request lands and it plays at its pitch.
TEST (ParameterReaction, DestroyingRightAfterARequestIsSafe)
{
    auto survivor = ProcessorTest::make();
    // Each short-lived instance queues a rebuild and is destroyed at the end of its iteration.
    // Meanwhile the survivor asks for 2, 3 and then 4 voices, and 4 must be the one built.
    for (int i = 0; i < 3; ++i)
    {
        auto p = ProcessorTest::make();
        p->setParameter (ParamId::VCECNT, normalised (*p, ParamId::VCECNT, (float) i));
        survivor->setParameter (ParamId::VCECNT, normalised (*survivor, ParamId::VCECNT, (float) (i + 2)));
    }
    ASSERT_TRUE (survivor->waitForPendingVoiceRebuild (waitMs));
    EXPECT_EQ (survivor->lastRebuildVoiceCount.load(), 4);
    EXPECT_EQ (survivor->synth.getNumVoices(), 4);

    // Activates oscillator 0 with a plain store, and loadState is set, so that playNote produces
    // sound.
    survivor->setParameterPlain (ParamId::osc (0, ParamId::OscActive), 1.0f);
    survivor->loadState = 1; // as after a loaded state
    const auto audio = NoteAudio::playNote (*survivor, 69);
    // Note 69 should measure 440 Hz between 0.3 and 0.9 seconds, within 2 Hz.
    EXPECT_NEAR (NoteAudio::frequency (audio, 0.3, 0.9), 440.0, 2.0);
    EXPECT_GT (NoteAudio::rms (audio, 0.3, 0.9), 0.05);
}

TEST (ParameterReaction, LfoWaveSelectsBasicWaveBelowFourAndItsCustomWaveFromFour)
{
    // Each LFO's custom wave gets its own ramp, so the loaded table tells which wave it came from.
    auto p = ProcessorTest::make();
    juce::Array<float> ramps[2];
    for (int lfo = 0; lfo < 2; ++lfo)
    {
        for (int i = 0; i < 2048; ++i)
            ramps[lfo].add ((float) i / 2048.0f * (lfo == 0 ? 1.0f : -0.5f));
        // The two ramps rise with slopes 1 and -0.5, so each one's samples show which LFO's wave
        // was loaded.
        p->setCustomWave (10014 + lfo, ramps[lfo]);
    }

    // Settings applied one after another; `kind` and `wave` are what the LFO plays afterwards.
    const struct { int index; std::vector<float> settings; int kind; int wave; } cases[] = {
        { ParamId::LFO1WAVE, { 4.0f }, WaveSource::customWavetable, -1 },
        { ParamId::LFO1WAVE, { 3.9f }, WaveSource::basicWave, 3 },
        { ParamId::LFO1WAVE, { 4.0f, 2.0f }, WaveSource::basicWave, 2 },
        { ParamId::LFO1WAVE, { 1.0f, 100.0f }, WaveSource::customWavetable, -1 },
        { ParamId::LFO2WAVE, { 2.0f }, WaveSource::basicWave, 2 },
        { ParamId::LFO2WAVE, { 60.0f }, WaveSource::customWavetable, -1 },
        { ParamId::LFO2WAVE, { 60.0f, 0.0f }, WaveSource::basicWave, 0 },
    };

    for (const auto& c : cases)
    {
        const auto lfo = c.index == ParamId::LFO1WAVE ? 0 : 1;
        auto& layer = p->lfoLayers[lfo];
        // Clears the table to a single zero sample, so a ramp found later can only have come from
        // this case.
        layer.loadWavetable (juce::Array<double> (0.0), false); // forget any earlier load

        for (auto setting : c.settings)
            p->setParameter (c.index, normalised (*p, c.index, setting));

        ASSERT_TRUE (p->waitForPendingLfoWaves (waitMs));
        EXPECT_EQ (layer.chosen().kind, c.kind) << c.index << " last " << c.settings.back();

        if (c.kind == WaveSource::basicWave)
        {
            EXPECT_EQ (layer.chosen().wave, c.wave) << c.index << " last " << c.settings.back();
            continue;
        }

        // Checks every 256th sample of the table for note 60 against this LFO's ramp.
        const auto table = layer.wavetable.copyNoteTable (60);
        for (int i = 0; i < 2048; i += 256)
            EXPECT_DOUBLE_EQ (table[i], (double) ramps[lfo][i]) << c.index << " sample " << i;
    }
}

TEST (ParameterReaction, LfoCustomWaveIsLoadedOnTheBackgroundJob)
{
    // Held presetLock keeps the job from running: the caller must not have loaded it itself.
    auto p = ProcessorTest::make();
    {
        // While the lock is held the job cannot run, so the kind must still be basic here.
        const RankedLock::ScopedLockType sl (p->presetLock);
        p->setParameter (ParamId::LFO1WAVE, normalised (*p, ParamId::LFO1WAVE, 4.0f));
        EXPECT_EQ (p->lfoLayers[0].chosen().kind, WaveSource::basicWave);
    }

    ASSERT_TRUE (p->waitForPendingLfoWaves (waitMs));
    EXPECT_EQ (p->lfoLayers[0].chosen().kind, WaveSource::customWavetable);
}

TEST (ParameterReaction, LfoSyncAppliesTheSpeedsDivision)
{
    auto p = ProcessorTest::make();
    const auto before = p->lfoLayers[1].chosen().rateHz;

    p->setParameter (ParamId::LFO2SPD, 0.5f); // sync off: no reaction
    EXPECT_EQ (p->lfoLayers[1].chosen().rateHz, before);

    // At 130 BPM, position 0.5 is "1/2d": two beats x 2/3.
    p->setParameter (ParamId::LFO2SYN, 1.0f);
    EXPECT_EQ (p->getSyncDivisionName (0.5f), "1/2d");
    // 60000 / 130 is about 461.54 ms per beat. Two beats times 2/3 is about 615.38 ms, so the rate
    // is about 1.625 Hz.
    EXPECT_NEAR (p->lfoLayers[1].chosen().rateHz, 1000.0 / (60000.0 / 130.0 * 2.0 * 2.0 / 3.0), 1.0e-4);
}

TEST (ParameterReaction, VoiceCountAndKeyboardModeRebuildTheSynthesiser)
{
    auto p = ProcessorTest::make();
    // A fresh processor starts with 8 voices.
    EXPECT_EQ (p->synth.getNumVoices(), 8);

    // Mono mode gives 2 voices without note stealing. Returning to poly restores the 5 voices set
    // earlier, and a voice count of 0 leaves no voices.
    const struct { int index; float value; int voices; bool stealing; } steps[] = {
        { ParamId::VCECNT, 5.0f, 5, true },
        { ParamId::KEYMDE, 1.0f, 2, false },
        { ParamId::KEYMDE, 0.0f, 5, true },
        { ParamId::VCECNT, 0.0f, 0, true },
    };

    for (const auto& step : steps)
    {
        p->setParameter (step.index, normalised (*p, step.index, step.value));
        ASSERT_TRUE (p->waitForPendingVoiceRebuild (waitMs));
        EXPECT_EQ (p->synth.getNumVoices(), step.voices) << step.index << " = " << step.value;
        EXPECT_EQ (p->synth.isNoteStealingEnabled(), step.stealing) << step.index << " = " << step.value;
    }
}

// A reaction on a thread other than the audio thread leaves the effects alone while a block may
// run them: what it chose reaches them at the audio thread's next block start, each setting as
// the reaction computed it.
TEST (ParameterReaction, EffectSettingsReachTheEffectsAtTheNextBlockStart)
{
    struct Case
    {
        const char* name;
        int index;
        float value;
        std::function<double (KestraneV2AudioProcessor&)> effectState;
        double expected;
    };
    // The expected delay in samples is the time in ms times 48, for 48 kHz: 375 ms gives 18000
    // samples.
    const Case cases[] {
        { "delay time", ParamId::DELAYTIME, 375.0f, [] (auto& p) { return p.stereoDelay.left.delaySamples; }, 375.0 * 48.0 },
        { "delay time, right line", ParamId::DELAYTIME, 250.0f, [] (auto& p) { return p.stereoDelay.right.timeMs; }, 250.0 },
        { "delay feedback", ParamId::DELAYFB, -45.0f, [] (auto& p) { return (double) p.stereoDelay.left.feedback; }, (double) -0.45f },
        { "delay mix", ParamId::DELAYMIX, 40.0f, [] (auto& p) { return (double) p.stereoDelay.mix; }, (double) 0.4f },
        { "delay type", ParamId::DELAYSEL, 1.0f, [] (auto& p) { return (double) p.stereoDelay.type; }, 1.0 },
        { "distortion type", ParamId::DISTSEL, 3.0f, [] (auto& p) { return (double) p.distortionType; }, 3.0 },
        { "chorus mode", ParamId::CHRSEL, 1.0f, [] (auto& p) { return (double) p.chorusMode; }, 0.0 },
        { "phaser mode", ParamId::PHRSEL, 1.0f, [] (auto& p) { return (double) p.phaserMode; }, 3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = ProcessorTest::make();
        // Prepares at 48 kHz with 64-sample blocks and runs one block, so the effects hold their
        // starting settings before the change.
        p->setRateAndBufferSizeDetails (48000.0, 64);
        p->prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        const auto before = c.effectState (*p);
        // Each expected value must differ from the starting state, otherwise the test could not
        // see the change arrive.
        ASSERT_NE (before, c.expected);

        p->setParameter (c.index, normalised (*p, c.index, c.value));
        EXPECT_EQ (c.effectState (*p), before) << "written outside the audio thread's block";

        // The next block start takes the pending settings and passes them on to the effects.
        p->processBlock (buffer, midi);
        EXPECT_DOUBLE_EQ (c.effectState (*p), c.expected);
    }
}
