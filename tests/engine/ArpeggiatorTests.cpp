#include "engine/Arpeggiator.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
    struct Event
    {
        long time;     // since the rig started
        int offset;    // inside its block
        int status, data1, data2;

        bool isNoteOn() const { return (status & 0xF0) == 0x90; }
        bool isNoteOff() const { return (status & 0xF0) == 0x80; }
        bool isAllNotesOff() const { return (status & 0xF0) == 0xB0 && data1 == 123; }
    };

    // Drives an arpeggiator block by block as the processor does and records what comes out.
    struct ArpRig
    {
        double rate = 48000.0, bpm = 120.0;
        int length = 8, sync = 14, octaves = 1;
        Arpeggiator arp;
        long elapsed = 0;
        std::vector<Event> out;

        explicit ArpRig (int mode = 3) { arp.setMode (mode); }

        std::vector<Event> block (int numSamples, const juce::MidiBuffer& in = {})
        {
            juce::MidiBuffer midi (in);
            arp.setTimeBase (rate, length, sync, octaves, bpm);
            arp.processBlock (numSamples, midi);

            std::vector<Event> events;
            for (const auto meta : midi)
            {
                const auto* d = meta.data;
                events.push_back ({ elapsed + meta.samplePosition, meta.samplePosition, d[0],
                                    meta.numBytes > 1 ? d[1] : 0, meta.numBytes > 2 ? d[2] : 0 });
            }
            out.insert (out.end(), events.begin(), events.end());
            elapsed += numSamples;
            return events;
        }

        // Runs up to `until` (rig time) in blocks of `blockSize`.
        void runTo (long until, int blockSize = 512)
        {
            while (elapsed < until)
                block ((int) std::min<long> (blockSize, until - elapsed));
        }

        void press (std::initializer_list<int> notes, int velocity = 100, int blockSize = 512)
        {
            juce::MidiBuffer in;
            for (auto n : notes)
                in.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) velocity), 0);
            block (blockSize, in);
        }

        template <typename Pred>
        std::vector<Event> select (Pred pred) const
        {
            std::vector<Event> r;
            std::copy_if (out.begin(), out.end(), std::back_inserter (r), pred);
            return r;
        }

        std::vector<Event> noteOns() const { return select ([] (const Event& e) { return e.isNoteOn(); }); }
        std::vector<Event> allNotesOffs() const { return select ([] (const Event& e) { return e.isAllNotesOff(); }); }
    };

    std::vector<int> notesOf (const std::vector<Event>& events, size_t count)
    {
        std::vector<int> notes;
        for (size_t i = 0; i < std::min (count, events.size()); ++i)
            notes.push_back (events[i].data1);
        return notes;
    }

    juce::Array<juce::var> pattern (int entries, int octave, int semitone, double velocity, double gate, bool on)
    {
        juce::Array<juce::var> value;
        for (int k = 0; k < entries; ++k)
            value.add (juce::Array<juce::var> { octave, semitone, velocity, gate, on });
        return value;
    }
}

TEST (Arpeggiator, RateChoicesGiveTheirIncrements)
{
    const struct { int choice; double increment; } cases[] = {
        { 14, 4.0 }, { 27, 0.375 }, { 0, 96.0 }, { 3, 96.0 }, { 2, 64.0 }, { 1, 64.0 * 2.0 / 3.0 },
        { 13, 4.0 * 2.0 / 3.0 }, { 26, 0.25 }, { 25, 0.25 * 2.0 / 3.0 },
    };

    for (const auto& c : cases)
    {
        Arpeggiator arp;
        arp.setRate (c.choice);
        EXPECT_DOUBLE_EQ (arp.getIncrement(), c.increment) << "choice " << c.choice;
    }

    // Choices outside 0..27 keep the previous rate.
    Arpeggiator arp;
    arp.setRate (27);
    for (auto outside : { 28, 32, -1 })
    {
        arp.setRate (outside);
        EXPECT_DOUBLE_EQ (arp.getIncrement(), 0.375) << "choice " << outside;
    }
}

TEST (Arpeggiator, SixteenthsAt120BpmStepEvery6000SamplesAndEnd25Early)
{
    // Blocks of 500 start a block on every step's first sample, blocks of 25 also on every
    // note's end: an event due on a block's first sample must not close the block before it.
    for (int blockSize : { 512, 500, 25 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        ArpRig rig;
        rig.press ({ 60 }, 100, blockSize);
        rig.runTo (60000, blockSize);

        EXPECT_DOUBLE_EQ (rig.arp.getCycleLength(), 192000.0);

        const auto ons = rig.noteOns();
        ASSERT_GE (ons.size(), 9u);
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_EQ (ons[(size_t) k].time, k * 6000) << "step " << k;
            EXPECT_EQ (ons[(size_t) k].data1, 60);
            EXPECT_EQ (ons[(size_t) k].status, 0x90); // channel 1
        }

        // Gate 1: each note ends 100 scaled samples (25 real ones) before its step ends; the end
        // test looks one increment ahead, so the cycle restarts at 47999 after its all-notes-off
        // at 47997.
        const auto offs = rig.allNotesOffs();
        std::vector<long> expected;
        for (int k = 0; k < 8; ++k)
            expected.push_back (k * 6000 + 5975);
        expected.push_back (47997);
        ASSERT_GE (offs.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ (offs[i].time, expected[i]) << "all-notes-off " << i;

        EXPECT_EQ (ons[8].time, 47999);
    }
}

TEST (Arpeggiator, AStepStartsOnItsOwnSampleWhateverTheBlockSize)
{
    // Triplet eighths at 120 BPM: some steps' start falls on the sample after a block's last
    // (18002 and 27002 with blocks of 9001 and 13501; several with blocks of 1 and 2). Each must
    // open the next block, never close the one before.
    const auto onsets = [] (int blockSize)
    {
        ArpRig rig;
        rig.sync = 13;
        rig.press ({ 60 }, 100, blockSize);
        rig.runTo (130000, blockSize);
        std::vector<long> times;
        for (const auto& e : rig.noteOns())
            times.push_back (e.time);
        return times;
    };

    const auto expected = onsets (512);
    ASSERT_GE (expected.size(), 14u);
    EXPECT_NE (std::find (expected.begin(), expected.end(), 18002L), expected.end());
    EXPECT_NE (std::find (expected.begin(), expected.end(), 27002L), expected.end());
    for (int blockSize : { 1, 2, 9001, 13501 })
        EXPECT_EQ (onsets (blockSize), expected) << "blocks of " << blockSize;
}

TEST (Arpeggiator, NoteEndDueOnABlocksFirstSampleIsSentOnce)
{
    // In blocks of 25 the first note's end (5975) opens a block. That block holds one
    // all-notes-off at sample 0 and nothing else: when it goes on playing, when it releases the
    // key, and when it starts a new mode (both end every note there anyway).
    enum class Next { playOn, release, newMode };
    for (auto next : { Next::playOn, Next::release, Next::newMode })
    {
        SCOPED_TRACE ((int) next);
        ArpRig rig;
        rig.press ({ 60 }, 100, 25);
        rig.runTo (5975, 25);
        ASSERT_EQ (rig.allNotesOffs().size(), 0u);

        juce::MidiBuffer in;
        if (next == Next::release)
            in.addEvent (juce::MidiMessage::noteOff (1, 60), 3);
        if (next == Next::newMode)
            rig.arp.setMode (1);
        const auto events = rig.block (25, in);

        ASSERT_EQ (events.size(), 1u);
        EXPECT_TRUE (events[0].isAllNotesOff());
        EXPECT_EQ (events[0].offset, 0);
    }
}

TEST (Arpeggiator, ModesOrderTheHeldKeys)
{
    const struct { int mode, octaves; std::vector<int> keys, expected; } cases[] = {
        { 1, 1, { 67, 60, 64 }, { 60, 64, 67, 60, 64, 67 } },
        { 2, 1, { 67, 60, 64 }, { 67, 64, 60, 67, 64, 60 } },
        { 3, 1, { 67, 60, 64 }, { 67, 60, 64, 67, 60, 64 } },
        { 0, 1, { 67, 60, 64 }, { 67, 60, 64, 67, 60, 64 } },
        { 2, 2, { 67, 60, 64 }, { 79, 64, 72, 67, 76, 60 } },
        { 1, 2, { 60 }, { 60, 72, 60, 72, 60, 72 } },
        { 1, 1, { 60 }, { 60, 60, 60, 60, 60, 60 } },
        { 3, 3, { 60, 62 }, { 60, 74, 84, 62, 72, 86 } },
    };

    for (const auto& c : cases)
    {
        ArpRig rig (c.mode);
        rig.octaves = c.octaves;
        juce::MidiBuffer in;
        for (size_t i = 0; i < c.keys.size(); ++i)
            in.addEvent (juce::MidiMessage::noteOn (1, c.keys[i], (juce::uint8) 100), (int) i);
        rig.block (512, in);
        rig.runTo (6 * 6000);
        EXPECT_EQ (notesOf (rig.noteOns(), 6), c.expected) << "mode " << c.mode << " octaves " << c.octaves;
    }
}

TEST (Arpeggiator, PolyPlaysEveryKeyAtEveryStep)
{
    ArpRig rig (5);
    rig.press ({ 67, 60, 64 });
    rig.runTo (2 * 6000);

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 6u);
    EXPECT_EQ (notesOf (ons, 6), (std::vector<int> { 67, 60, 64, 67, 60, 64 }));
    EXPECT_EQ (ons[2].time, 0);
    EXPECT_EQ (ons[3].time, 6000);
}

TEST (Arpeggiator, RandomStaysWithinTheKeysAndOctaves)
{
    ArpRig rig (4);
    rig.press ({ 60, 64 });
    rig.runTo (40 * 6000);

    const auto ons = rig.noteOns();
    ASSERT_GE (ons.size(), 32u);
    for (const auto& e : ons)
    {
        const auto pitchClassOk = (e.data1 - 60 + 48) % 12 == 0 || (e.data1 - 64 + 48) % 12 == 0;
        EXPECT_TRUE (pitchClassOk) << e.data1;
        EXPECT_GE (e.data1, 60 - 24);
        EXPECT_LE (e.data1, 64 + 12);
    }
}

TEST (Arpeggiator, StepOffsetsShiftTheNote)
{
    ArpRig rig;
    rig.arp.setStepsFromVar (pattern (64, -1, 3, 1.0, 1.0, true));
    rig.press ({ 60 });
    EXPECT_EQ (notesOf (rig.noteOns(), 1), (std::vector<int> { 51 }));
}

TEST (Arpeggiator, OffStepsAreSilentAndShortGatesEndEarly)
{
    ArpRig rig;
    auto steps = pattern (64, 0, 0, 0.5, 0.25, true);
    steps.set (1, juce::Array<juce::var> { 0, 0, 0.5, 0.25, false });
    rig.arp.setStepsFromVar (steps);
    rig.press ({ 60 });
    rig.runTo (3 * 6000);

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].time, 0);
    EXPECT_EQ (ons[1].time, 12000); // step 1 is off

    // Gate 0.25: 0.25 x 24000 - 100 = 5900 scaled samples, 1475 real ones.
    const auto offs = rig.allNotesOffs();
    ASSERT_GE (offs.size(), 2u);
    EXPECT_EQ (offs[0].time, 1475);
    EXPECT_EQ (offs[1].time, 12000 + 1475);
}

TEST (Arpeggiator, NoteVelocityComesFromTheFirstKeyAndNeverZero)
{
    {
        ArpRig rig;
        juce::MidiBuffer in;
        in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        in.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 30), 1);
        rig.block (512, in);
        rig.runTo (12000);
        const auto ons = rig.noteOns();
        ASSERT_EQ (ons.size(), 2u);
        const auto expected = (int) (100.0f / 127.0f * 1.0f * 127.0f);
        EXPECT_EQ (ons[0].data2, expected);
        EXPECT_EQ (ons[1].data2, expected); // key 64 plays with key 60's velocity
    }

    // Velocities that would truncate to 0 play at 1: a note-on of velocity 0 is a note-off.
    const struct { int key; double step; int expected; } cases[] = {
        { 1, 0.5, 1 }, { 100, 0.0, 1 }, { 127, 1.0, 127 }, { 127, 0.5, 63 },
    };
    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.arp.setStepsFromVar (pattern (64, 0, 0, c.step, 1.0, true));
        rig.press ({ 60 }, c.key);
        const auto ons = rig.noteOns();
        ASSERT_EQ (ons.size(), 1u);
        EXPECT_EQ (ons[0].data2, c.expected) << "key " << c.key << " step " << c.step;
    }
}

TEST (Arpeggiator, WithoutKeysEveryBlockEndsNotesAndPassesWheelAndController)
{
    ArpRig rig;
    for (int b = 0; b < 3; ++b)
    {
        juce::MidiBuffer in;
        in.addEvent (juce::MidiMessage::pitchWheel (1, 1000), 3);
        in.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 40);
        in.addEvent (juce::MidiMessage::controllerEvent (1, 1, 20), 10);
        in.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 50);
        in.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 5), 60);
        const auto events = rig.block (256, in);

        ASSERT_EQ (events.size(), 3u);
        for (const auto& e : events)
            EXPECT_EQ (e.offset, 0);
        EXPECT_EQ (events[0].status, 0xE0);
        EXPECT_EQ (events[0].data1 | (events[0].data2 << 7), 9000); // the last wheel of the block
        EXPECT_EQ (events[1].status, 0xB0);
        EXPECT_EQ (events[1].data1, 7);                             // the last controller
        EXPECT_TRUE (events[2].isAllNotesOff());
        EXPECT_EQ (rig.arp.getPosition(), 0.0);
    }
}

TEST (Arpeggiator, ReleasingTheLastKeyStopsAndRewinds)
{
    ArpRig rig;
    rig.press ({ 60 });
    rig.runTo (7000);
    EXPECT_GT (rig.arp.getPosition(), 0.0);

    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
    const auto events = rig.block (512, release);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].isAllNotesOff());
    EXPECT_EQ (events[0].offset, 0);
    EXPECT_EQ (rig.arp.getPosition(), 0.0);

    // A key pressed again starts at the first step, in the block it arrives in.
    rig.runTo (10000);
    const auto restart = rig.elapsed;
    rig.press ({ 62 });
    ASSERT_FALSE (rig.noteOns().empty());
    EXPECT_EQ (rig.noteOns().back().time, restart);
    EXPECT_EQ (rig.noteOns().back().data1, 62);
}

TEST (Arpeggiator, TempoChangeKeepsThePlaceInTheCycle)
{
    ArpRig rig;
    rig.press ({ 60 });
    rig.runTo (24000); // half the cycle: position 96000 of 192000
    EXPECT_DOUBLE_EQ (rig.arp.getPosition(), 96000.0);

    rig.bpm = 60.0;
    rig.block (0);
    EXPECT_DOUBLE_EQ (rig.arp.getCycleLength(), 384000.0);
    EXPECT_DOUBLE_EQ (rig.arp.getPosition(), 192000.0);
}

TEST (Arpeggiator, TempoOutsideRangeKeepsTheLastGoodOne)
{
    ArpRig rig;
    rig.press ({ 60 });
    for (auto bad : { 0.0, -5.0, 1000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        rig.bpm = bad;
        rig.block (64);
        EXPECT_DOUBLE_EQ (rig.arp.getCycleLength(), 192000.0) << bad;
    }
}

TEST (Arpeggiator, CycleShorterThanOneSampleStaysFinite)
{
    ArpRig rig;
    rig.rate = 1.0;      // one sample per second
    rig.bpm = 999.0;
    rig.length = 4;      // cycle 0.24 samples
    rig.press ({ 60 }, 100, 64);
    for (int b = 0; b < 4; ++b)
        rig.block (64);

    EXPECT_TRUE (std::isfinite (rig.arp.getPosition()));
    for (const auto& e : rig.out)
        EXPECT_TRUE (e.offset >= 0 && e.offset < 64);

    // Back to a real cycle: the position starts afresh rather than dividing by a zero length.
    rig.rate = 48000.0;
    rig.bpm = 120.0;
    rig.block (64);
    EXPECT_TRUE (std::isfinite (rig.arp.getPosition()));
    EXPECT_LT (rig.arp.getPosition(), rig.arp.getCycleLength());
}

TEST (Arpeggiator, EveryEventLiesInsideItsBlock)
{
    // Blocks of 0 and 1 samples put the cycle-end all-notes-off at sample "n - 1" = -1.
    for (auto blockSize : { 0, 1, 7, 512 })
    {
        for (auto sync : { 0, 14, 26 })
        {
            ArpRig rig;
            rig.sync = sync;
            rig.press ({ 60, 64 }, 100, std::max (1, blockSize));
            long done = 0;
            for (int b = 0; b < 20000 && done < 60000; ++b)
            {
                const auto n = blockSize == 0 ? (b % 2 == 0 ? 0 : 3) : blockSize;
                for (const auto& e : rig.block (n))
                    EXPECT_TRUE (e.offset >= 0 && e.offset <= std::max (0, n - 1)) << "block " << n << " offset " << e.offset;
                done += n;
            }
        }
    }

    // With one-sample blocks no cycle-end all-notes-off is lost: the same events as with 512.
    ArpRig small, large;
    small.press ({ 60 }, 100, 1);
    large.press ({ 60 }, 100, 1);
    small.runTo (100000, 1);
    large.runTo (100000, 512);
    EXPECT_EQ (small.allNotesOffs().size(), large.allNotesOffs().size());
    EXPECT_EQ (small.noteOns().size(), large.noteOns().size());
    EXPECT_GE (small.allNotesOffs().size(), 17u);
}

TEST (Arpeggiator, MidiPlayerPlacesTicksOnSteps)
{
    ArpRig rig (6);
    rig.arp.setMidiNotes ({ { 72, true, 0.8f, 480, 480 }, { 72, false, 0.0f, 960, 480 },
                            { 48, true, 1.0f, 0, 0 },        // time format 0: never plays
                            { 50, true, 1.0f, 0, -480 },     // negative format: time 0 plays
                            { 52, true, 1.0f, 480, -480 } });
    rig.press ({ 60 }, 127);
    rig.runTo (20000);

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].data1, 50);
    EXPECT_EQ (ons[0].time, 0);
    EXPECT_EQ (ons[1].data1, 72);
    EXPECT_EQ (ons[1].time, 6000); // tick 480 of 480 per quarter: the second step's start
    EXPECT_EQ (ons[1].data2, (int) (0.8f * 0.8f * 1.0f * 127.0f));

    const auto offs = rig.select ([] (const Event& e) { return e.isNoteOff(); });
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].data1, 72);
    EXPECT_EQ (offs[0].time, 12000);

    for (int i = 0; i < rig.arp.getNumVelocityValues(); ++i)
        EXPECT_EQ (rig.arp.getVelocityValues()[i], 0.0);
}

TEST (Arpeggiator, VelocityModePassesKeysAndFollowsStepVelocities)
{
    ArpRig rig (7);
    juce::Array<juce::var> steps;
    for (int k = 0; k < 64; ++k)
        steps.add (juce::Array<juce::var> { 0, 0, (k + 1) / 10.0, 1.0, true });
    rig.arp.setStepsFromVar (steps);

    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90), 5);
    in.addEvent (juce::MidiMessage::noteOn (3, 67, (juce::uint8) 91), 9);
    auto events = rig.block (512, in);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].status, 0x92);
    EXPECT_EQ (events[0].offset, 5);
    EXPECT_EQ (events[1].data1, 67);
    EXPECT_EQ (events[1].offset, 9);
    EXPECT_NEAR (rig.arp.getVelocityValues()[0], 0.1, 1.0e-6);

    rig.runTo (6000);
    auto second = rig.block (512);
    EXPECT_TRUE (second.empty());
    EXPECT_NEAR (rig.arp.getVelocityValues()[0], 0.2, 1.0e-6); // sample 6000 lies in step 1

    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (3, 60), 20);
    events = rig.block (512, release);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].status, 0x82); // one key still held: passes unchanged

    release.clear();
    release.addEvent (juce::MidiMessage::noteOff (3, 67), 30);
    events = rig.block (512, release);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[0].isAllNotesOff());
    EXPECT_EQ (events[0].status, 0xB0);
    EXPECT_EQ (events[0].offset, 0);
    // The keys played on channel 3: their all-notes-off goes there too, or their notes would hang.
    EXPECT_TRUE (events[1].isAllNotesOff());
    EXPECT_EQ (events[1].status, 0xB2);
    EXPECT_EQ (events[1].offset, 0);

    // Once ended, later idle blocks carry only the usual one.
    events = rig.block (512);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].status, 0xB0);
}

TEST (Arpeggiator, VelocityValuesFollowTheStepsAndSurviveIdleBlocks)
{
    ArpRig rig;
    juce::Array<juce::var> steps;
    for (int k = 0; k < 64; ++k)
        steps.add (juce::Array<juce::var> { 0, 0, k == 0 ? 0.25 : 0.75, 1.0, true });
    rig.arp.setStepsFromVar (steps);
    rig.press ({ 60 }, 100, 256);
    ASSERT_EQ (rig.arp.getNumVelocityValues(), 256);
    EXPECT_DOUBLE_EQ (rig.arp.getVelocityValues()[255], 0.25);

    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    rig.block (128, release);
    EXPECT_DOUBLE_EQ (rig.arp.getVelocityValues()[0], 0.25);   // kept from the last block
    rig.block (300);
    EXPECT_DOUBLE_EQ (rig.arp.getVelocityValues()[127], 0.25);
    EXPECT_DOUBLE_EQ (rig.arp.getVelocityValues()[299], 0.0);  // added by the longer block
}

TEST (Arpeggiator, ResetRequestSilencesOneBlock)
{
    ArpRig rig;
    rig.press ({ 60 });
    rig.runTo (5000);
    rig.arp.requestReset();
    EXPECT_TRUE (rig.arp.isResetPending());

    const auto events = rig.block (2000); // would hold the step at 6000
    EXPECT_FALSE (rig.arp.isResetPending());
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].isAllNotesOff());
    EXPECT_EQ (events[0].offset, 0);
}

TEST (Arpeggiator, ClearPatternForgetsKeysAtTheNextBlock)
{
    ArpRig rig;
    rig.press ({ 60, 64 });
    rig.arp.clearPattern();
    const auto events = rig.block (512);
    EXPECT_EQ (rig.arp.getNumHeldKeys(), 0);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].isAllNotesOff());
    for (const auto& step : rig.arp.getSteps())
        EXPECT_FALSE (step.playing);
}

TEST (Arpeggiator, ModeChangeEndsTheNotesOfTheOldMode)
{
    ArpRig rig (7);
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (5, 60, (juce::uint8) 100), 0); // sounds as the key itself
    rig.block (512, in);
    rig.arp.setMode (3);
    const auto events = rig.block (512);
    ASSERT_GE (events.size(), 3u);
    EXPECT_TRUE (events[0].isAllNotesOff() && events[0].status == 0xB0 && events[0].offset == 0);
    EXPECT_TRUE (events[1].isAllNotesOff() && events[1].status == 0xB4 && events[1].offset == 0);
    EXPECT_TRUE (events[2].isNoteOn() && events[2].data1 == 60);
}

TEST (Arpeggiator, PatternValueAppliesAtMost64StepsAndKeepsPlayState)
{
    ArpRig rig;
    auto& arp = rig.arp;
    arp.getPlayedSteps()[5].note = 77;
    arp.getPlayedSteps()[5].playing = true;
    arp.setStepsFromVar (pattern (70, 2, -12, 0.5, 0.25, false));
    rig.block (0);   // takes the settings; with no samples it ends no note

    for (const auto& step : { arp.getSteps()[5], arp.getPlayedSteps()[5] })
    {
        EXPECT_EQ (step.octave, 2);
        EXPECT_EQ (step.semitone, -12);
        EXPECT_FLOAT_EQ (step.velocity, 0.5f);
        EXPECT_FLOAT_EQ (step.gate, 0.25f);
        EXPECT_FALSE (step.on);
    }
    EXPECT_EQ (arp.getPlayedSteps()[5].note, 77);
    EXPECT_TRUE (arp.getPlayedSteps()[5].playing);
    EXPECT_FALSE (arp.getSteps()[63].on);

    // Malformed entries are skipped.
    juce::Array<juce::var> bad { juce::var (3), juce::Array<juce::var> { 1, 2 } };
    arp.setStepsFromVar (bad);
    EXPECT_EQ (arp.getSteps()[0].octave, 2);
}

TEST (Arpeggiator, StepSettingsWrittenOnAnotherThreadArriveWholeAtTheNextBlock)
{
    // Two patterns that differ in every setting of every step; each block must play one of them
    // whole, never a mix of a half-written one.
    const auto first = pattern (64, -1, 3, 0.25, 0.5, true);
    const auto second = pattern (64, 2, -12, 1.0, 1.0, false);
    const auto isWhole = [] (const Arpeggiator::StepPattern& steps, int octave, int semitone, float velocity, float gate, bool on)
    {
        return std::all_of (steps.begin(), steps.end(), [&] (const ArpStep& s)
        {
            return s.octave == octave && s.semitone == semitone && s.velocity == velocity && s.gate == gate && s.on == on;
        });
    };

    ArpRig rig;
    rig.press ({ 60, 64 });
    rig.arp.setStepsFromVar (first);
    EXPECT_FALSE (isWhole (rig.arp.getPlayedSteps(), -1, 3, 0.25f, 0.5f, true)) << "taken before a block";
    rig.block (64);
    ASSERT_TRUE (isWhole (rig.arp.getPlayedSteps(), -1, 3, 0.25f, 0.5f, true));

    std::atomic<bool> writing { true };
    std::thread writer ([&]
    {
        for (int k = 0; writing.load(); ++k)
            rig.arp.setStepsFromVar (k % 2 == 0 ? second : first);
    });

    int blocks = 0, torn = 0;
    for (; blocks < 3000; ++blocks)
    {
        rig.block (64);
        const auto& played = rig.arp.getPlayedSteps();
        if (! isWhole (played, -1, 3, 0.25f, 0.5f, true) && ! isWhole (played, 2, -12, 1.0f, 1.0f, false))
            ++torn;
    }
    writing = false;
    writer.join();
    EXPECT_EQ (torn, 0) << "of " << blocks << " blocks";

    // The last write is the one the next block plays, and what other threads read.
    rig.arp.setStepsFromVar (second);
    rig.block (64);
    EXPECT_TRUE (isWhole (rig.arp.getPlayedSteps(), 2, -12, 1.0f, 1.0f, false));
    EXPECT_TRUE (isWhole (rig.arp.getSteps(), 2, -12, 1.0f, 1.0f, false));
}

TEST (Arpeggiator, NoteListHandOverIsSafeWhileBlocksRun)
{
    // Run under the address sanitizer, a list freed while the audio thread reads it is reported.
    ArpRig rig (6);
    rig.press ({ 60 });

    std::atomic<bool> stop { false };
    std::atomic<int> published { 0 };
    std::thread writer ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            std::vector<ArpMidiNote> notes;
            for (int k = 0; k < 1 + i % 40; ++k)
                notes.push_back ({ 60 + k % 12, k % 2 == 0, 0.9f, k * 12, 48 });
            rig.arp.setMidiNotes (std::move (notes));
            if (rig.arp.getMidiNotes().empty())
                ADD_FAILURE() << "a published list reads back empty";
            ++published;
        }
    });

    for (int b = 0; b < 3000 || published < 500; ++b)
        rig.block (128);
    stop = true;
    writer.join();
    // A list replaced at every block may never reach its first note; the last one left standing must.
    rig.runTo (rig.elapsed + 48000);
    EXPECT_FALSE (rig.noteOns().empty());

    rig.arp.setMidiNotes ({ { 61, true, 1.0f, 0, 96 } });
    const auto list = rig.arp.getMidiNotes();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].note, 61);

    rig.runTo (rig.elapsed + 48000);
    EXPECT_EQ (rig.noteOns().back().data1, 61);
}

TEST (Arpeggiator, EmptyBlocksLeaveRequestsForTheNextBlock)
{
    // The synthesiser handles no event of a block without samples: an all-notes-off there is lost.
    ArpRig rig (7);
    rig.press ({ 60 });
    rig.arp.setMode (3);
    rig.arp.requestReset();
    EXPECT_TRUE (rig.block (0).empty());
    EXPECT_TRUE (rig.arp.isResetPending());

    const auto events = rig.block (64);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].isAllNotesOff());
    EXPECT_FALSE (rig.arp.isResetPending());

    // Keys still follow: a key pressed in an empty block plays from the next one.
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    rig.block (0, in);
    EXPECT_EQ (rig.arp.getNumHeldKeys(), 2);
}
