#include "tests/engine/VoiceTestRig.h"

namespace
{
    struct MonoRig : VoiceTestRig
    {
        MonoRig()
        {
            oneSine();
            set (ParamId::ADSRRelease, 2500.0f);
            EXPECT_TRUE (processor->rebuildVoices (1, 1));
        }

        void on (int note)  { synth().noteOn (1, note, 1.0f); }
        void off (int note) { synth().noteOff (1, note, 0.0f, true); }
        bool active (int i) { return voice (i).isVoiceActive(); }
        bool released (int i) { return voice (i).ampState.stage == 4; }
    };
}

TEST (SynthMono, RebuildGivesTwoVoicesWithoutStealing)
{
    MonoRig rig;
    EXPECT_EQ (rig.synth().getNumVoices(), 2);
    EXPECT_FALSE (rig.synth().isNoteStealingEnabled());
    EXPECT_EQ (rig.synth().monoMode, 1);
}

TEST (SynthMono, PhrasesAlternateBetweenTheTwoVoices)
{
    MonoRig rig;
    rig.on (60);
    EXPECT_EQ (rig.voice (0).getCurrentlyPlayingNote(), 60);
    rig.off (60);
    rig.on (62);
    EXPECT_EQ (rig.voice (1).getCurrentlyPlayingNote(), 62);
    EXPECT_TRUE (rig.voice (0).isQuickReleasing());

    rig.renderSynth (480);
    rig.off (62);
    rig.on (64);
    EXPECT_EQ (rig.voice (0).getCurrentlyPlayingNote(), 64);
    EXPECT_TRUE (rig.voice (1).isQuickReleasing());
}

TEST (SynthMono, LegatoGlidesToTheNewKeyAndBack)
{
    MonoRig rig;
    rig.on (60);
    rig.on (64);
    EXPECT_EQ (rig.voice (0).getCurrentlyPlayingNote(), 60); // no new start
    EXPECT_EQ (rig.voice (0).voiceNote, 64);
    EXPECT_EQ (rig.voice (0).glideFromNote, 60.0f);
    EXPECT_EQ (rig.voice (0).glideToNote, 64.0f);
    EXPECT_FALSE (rig.active (1));

    rig.off (64);
    EXPECT_EQ (rig.voice (0).voiceNote, 60);
    EXPECT_FALSE (rig.released (0));

    rig.off (60);
    EXPECT_TRUE (rig.released (0));
    EXPECT_TRUE (rig.synth().heldNotes.isEmpty());
}

TEST (SynthMono, ReleasingAnOlderKeyOnlyLeavesTheStack)
{
    MonoRig rig;
    rig.on (60);
    rig.on (64);
    rig.off (60);
    EXPECT_EQ (rig.voice (0).voiceNote, 64);
    EXPECT_FALSE (rig.released (0));
    EXPECT_EQ (rig.synth().heldNotes, juce::Array<int> ({ 64 }));

    rig.off (64);
    EXPECT_TRUE (rig.released (0));
}

TEST (SynthMono, RepeatedNoteGlidesAndKeepsOneStackEntry)
{
    MonoRig rig;
    rig.on (60);
    rig.on (64);
    rig.on (60);
    EXPECT_EQ (rig.voice (0).voiceNote, 60);
    EXPECT_EQ (rig.synth().heldNotes.size(), 2);
}

TEST (SynthMono, BothSoundingNewPhraseGoesToTheLaterVoice)
{
    MonoRig rig;
    rig.on (60);
    rig.off (60);
    rig.on (62);   // voice 1; voice 0 still releasing, nothing rendered yet
    rig.off (62);
    rig.on (64);
    EXPECT_EQ (rig.voice (1).getCurrentlyPlayingNote(), 64);
    EXPECT_TRUE (rig.voice (0).isQuickReleasing());
}

// Legato follows the voice that holds the phrase, not the first active voice in the list, which
// may still be releasing the previous phrase.
TEST (SynthMono, GlidesFollowTheVoiceHoldingThePhrase)
{
    MonoRig rig;
    rig.on (60);
    rig.off (60);   // voice 0 releases (2.5 s)
    rig.on (62);    // new phrase on voice 1
    rig.on (64);    // legato
    EXPECT_EQ (rig.voice (1).voiceNote, 64);
    EXPECT_EQ (rig.voice (0).voiceNote, 60);

    rig.off (64);   // back to the newest held key, on the same voice
    EXPECT_EQ (rig.voice (1).voiceNote, 62);
    EXPECT_EQ (rig.voice (0).voiceNote, 60);

    rig.renderSynth (480);
    rig.on (65);
    rig.off (65);
    EXPECT_EQ (rig.voice (1).voiceNote, 62);   // never note 0
}

// The quick release of the previous phrase's voice is its own: the note-on of the next phrase
// does not undo it, and the new voice later releases at the normal rate.
TEST (SynthMono, QuickReleaseEndsTheOldVoiceWithinMilliseconds)
{
    MonoRig rig;
    rig.on (60);
    rig.renderSynth (480);
    rig.off (60);
    rig.on (62);

    rig.renderSynth (240); // 5 ms
    EXPECT_FALSE (rig.voice (0).sounding.load());
    EXPECT_TRUE (rig.voice (1).sounding.load());

    rig.off (62);
    rig.renderSynth (4800); // 100 ms of a 2.5 s release
    EXPECT_TRUE (rig.voice (1).sounding.load());
}

TEST (SynthPoly, AllNotesOffChannelZeroWithoutTailOffReleasesEveryChannel)
{
    VoiceTestRig rig;
    rig.synth().noteOn (1, 60, 1.0f);
    rig.synth().noteOn (5, 127, 1.0f);
    rig.synth().noteOn (16, 30, 1.0f);
    EXPECT_EQ (rig.synth().getNumActiveVoices(), 3);

    rig.synth().allNotesOff (0, false);
    for (int i = 0; i < rig.synth().getNumVoices(); ++i)
        EXPECT_EQ (rig.voice (i).getCurrentlyPlayingNote(), -1);
}

TEST (SynthPoly, AllNotesOffOnOneChannelReleasesOnlyThatChannel)
{
    VoiceTestRig rig;
    rig.synth().noteOn (1, 60, 1.0f);
    rig.synth().noteOn (5, 64, 1.0f);
    rig.synth().allNotesOff (5, true);

    EXPECT_NE (rig.voice (0).ampState.stage, 4);
    EXPECT_EQ (rig.voice (1).ampState.stage, 4);
    EXPECT_EQ (rig.voice (1).tailOff, 1.0);
    EXPECT_EQ (rig.voice (1).getCurrentlyPlayingNote(), 64); // tails off
}

TEST (SynthPoly, BlockedNotesAreIgnoredAndAllNotesOffOnlyClearsPedals)
{
    VoiceTestRig rig;
    rig.synth().noteOn (1, 60, 1.0f);
    rig.voice (0).setSustainPedalDown (true);
    rig.synth().blockNotes = true;

    rig.synth().noteOn (1, 62, 1.0f);
    rig.synth().noteOff (1, 60, 0.0f, true);
    rig.synth().allNotesOff (0, false);

    EXPECT_EQ (rig.synth().getNumActiveVoices(), 1);
    EXPECT_EQ (rig.voice (0).getCurrentlyPlayingNote(), 60);
    EXPECT_FALSE (rig.voice (0).isSustainPedalDown());
}

TEST (SynthPoly, NinthNoteStealsAVoice)
{
    VoiceTestRig rig;
    ASSERT_EQ (rig.synth().getNumVoices(), 8);
    for (int n = 0; n < 9; ++n)
        rig.synth().noteOn (1, 60 + n, 1.0f);

    int playing68 = 0;
    for (int i = 0; i < 8; ++i)
        playing68 += rig.voice (i).getCurrentlyPlayingNote() == 68 ? 1 : 0;

    EXPECT_EQ (playing68, 1);
    EXPECT_EQ (rig.synth().getNumActiveVoices(), 8);
}

TEST (SynthWheels, SourcesTakenAtNoteStart)
{
    struct Case { int wheel; float expected; };
    for (auto c : { Case { 8192, 0.0f }, Case { 8191, 0.0f }, Case { 0, -1.0f }, Case { 16383, 1.0f } })
    {
        VoiceTestRig rig;
        rig.synth().handlePitchWheel (1, c.wheel);
        rig.synth().noteOn (1, 60, 1.0f);
        EXPECT_FLOAT_EQ (rig.voice (0).pitchWheelSource, c.expected) << c.wheel;
    }

    VoiceTestRig rig;
    rig.synth().handleController (1, 1, 127);
    rig.synth().noteOn (1, 60, 1.0f);
    EXPECT_FLOAT_EQ (rig.voice (0).modWheelSource, 1.0f);
}

TEST (SynthRebuild, VoiceCountsFollowTheKeyMode)
{
    struct Case { int keyMode, voiceCount, expectedVoices; bool stealing; };
    for (auto c : { Case { 0, 0, 0, true }, Case { 1, 5, 2, false }, Case { 0, 12, 12, true }, Case { 0, 100, 100, true } })
    {
        VoiceTestRig rig;
        EXPECT_TRUE (rig.processor->rebuildVoices (c.keyMode, c.voiceCount));
        EXPECT_EQ (rig.synth().getNumVoices(), c.expectedVoices);
        EXPECT_EQ (rig.synth().isNoteStealingEnabled(), c.stealing);
        EXPECT_FALSE (rig.synth().blockNotes.load());
    }
}

// Voices built after the host's rate is known keep that rate in the shared envelope blocks.
TEST (SynthRebuild, KeepsTheHostRateInTheEnvelopeBlocks)
{
    VoiceTestRig rig (48000.0);
    ASSERT_TRUE (rig.processor->rebuildVoices (0, 8));
    EXPECT_EQ (rig.processor->ampEnvelope.sampleRate, 48000.0);
    EXPECT_EQ (rig.processor->filterEnvelope.sampleRate, 48000.0);
    for (auto& env : rig.processor->modEnvelopes)
        EXPECT_EQ (env.sampleRate, 48000.0);
    EXPECT_EQ (rig.voice (0).getSampleRate(), 48000.0);
}

TEST (SynthRelease, HandShakeReachesVoicesBeyondTheEighth)
{
    VoiceTestRig rig;
    ASSERT_TRUE (rig.processor->rebuildVoices (0, 12));
    for (int n = 0; n < 12; ++n)
        rig.synth().noteOn (1, 48 + n, 1.0f);

    int refusals = 0;
    while (! rig.processor->allVoicesReleased())
        ++refusals;

    EXPECT_EQ (refusals, 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE (rig.voice (i).stopRequest.load());

    rig.renderSynth (64);
    EXPECT_EQ (rig.synth().getNumActiveVoices(), 0);
}

// A voice stopped without tail-off gives its note back but still renders its release; until it
// has ended it counts as active, so nothing frees what it reads.
TEST (SynthRelease, VoiceStoppedWithoutTailOffCountsUntilItEnds)
{
    VoiceTestRig rig;
    rig.oneSine();
    rig.set (ParamId::ADSRRelease, 50.0f);
    rig.synth().noteOn (1, 60, 1.0f);
    rig.renderSynth (480);
    rig.synth().allNotesOff (0, false);

    EXPECT_EQ (rig.voice (0).getCurrentlyPlayingNote(), -1);
    EXPECT_EQ (rig.synth().getNumActiveVoices(), 1);

    auto tail = rig.renderSynth (480);
    EXPECT_GT (peakOf (tail, 0, 0, 480), 0.0);
    EXPECT_EQ (rig.synth().getNumActiveVoices(), 1);

    rig.renderSynth (4800);
    EXPECT_EQ (rig.synth().getNumActiveVoices(), 0);
}

// Nothing renders here, so no voice could acknowledge a stop request: the rebuild does not wait
// for one (it would never return, or give up and fail), it silences the voices and switches the
// count at once.
TEST (SynthRelease, RebuildWhileAVoiceHoldsANoteDoesNotWait)
{
    VoiceTestRig rig;
    rig.oneSine();
    rig.synth().noteOn (1, 60, 1.0f);
    rig.renderSynth (480);

    EXPECT_TRUE (rig.processor->rebuildVoices (0, 4));
    EXPECT_EQ (rig.synth().getNumVoices(), 4);
    EXPECT_EQ (rig.synth().getNumActiveVoices(), 0);
    EXPECT_FALSE (rig.synth().blockNotes.load());

    auto after = rig.renderSynth (480);
    EXPECT_EQ (peakOf (after, 0, 0, 480), 0.0) << "the old note is silenced";
}

TEST (SynthPoly, StopAllNotesReleasesEveryVoiceWithoutTailOff)
{
    VoiceTestRig rig;
    rig.synth().noteOn (1, 60, 1.0f);
    rig.synth().noteOn (7, 72, 1.0f);
    rig.processor->stopAllNotes();
    for (int i = 0; i < rig.synth().getNumVoices(); ++i)
        EXPECT_EQ (rig.voice (i).getCurrentlyPlayingNote(), -1);
}
