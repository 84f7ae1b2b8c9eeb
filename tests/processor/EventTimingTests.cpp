// Every MIDI event takes effect on its own sample, however close it follows another one in the
// same block: a host's notes, and the arpeggiator's all-notes-off and next step.
#include "tests/processor/ProcessorTestUtils.h"
#include "tests/processor/TimedRender.h"
#include "engine/ModMatrix.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    using namespace TimedRender;
    constexpr int blockSize = 512;

    void set (KestraneV2AudioProcessor& p, int index, float plainValue)
    {
        p.setParameter (index, ProcessorTest::normalised (p, index, plainValue));
    }

    // One square-wave oscillator, whose first sample is already at full level, with the quickest
    // attack and release.
    std::unique_ptr<KestraneV2AudioProcessor> squareProcessor (int keyMode = 0)
    {
        auto p = ProcessorTest::make();
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        p->loadState = 1;
        set (*p, ParamId::osc (0, ParamId::OscActive), 1.0f);
        p->setOscillatorSource (0, "square");
        set (*p, ParamId::ADSRAttack, 0.0f);
        set (*p, ParamId::ADSRRelease, 0.0f); // 0.1 ms
        if (keyMode != 0)
        {
            set (*p, ParamId::KEYMDE, (float) keyMode);
            EXPECT_TRUE (p->waitForPendingVoiceRebuild (10000));
        }
        return p;
    }

    long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i])
                return (long) i;
        return -1;
    }

    struct PlayHead120 : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { PositionInfo i; i.setBpm (120.0); return i; }
    };
}

// A host's note-on 1, 10 or 31 samples after another note-on, a note-off or an all-notes-off in
// the same block, anywhere in the block (up to its last sample), in poly and in mono-legato
// mode: the note starts on its own sample. The render with the note is compared with the same
// render without it; they part exactly at the note-on, and what the note adds sounds at its pitch.
TEST (EventTiming, HostNoteStartsOnItsOwnSample)
{
    enum class Before { noteOn, noteOff, allNotesOff };
    struct Case { Before before; int keyMode; };
    const Case kinds[] { { Before::noteOn, 0 }, { Before::noteOff, 0 }, { Before::allNotesOff, 0 },
                         { Before::noteOff, 1 }, { Before::allNotesOff, 1 } };

    constexpr int note = 64;
    constexpr long secondBlock = blockSize;

    for (const auto& kind : kinds)
        for (int gap : { 1, 10, 31 })
            for (long previousAt : { 0L, 100L, (long) blockSize - 1 - gap })
            {
                const auto previous = secondBlock + previousAt, at = previous + gap;
                SCOPED_TRACE (testing::Message() << "before " << (int) kind.before << ", key mode " << kind.keyMode
                                                 << ", gap " << gap << ", previous event at " << previousAt);

                // Note 57 sounds from the first block on; the event before the tested note-on
                // starts note 60 or ends note 57.
                std::vector<Timed> events { { 0, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) } };
                switch (kind.before)
                {
                    case Before::noteOn:      events.push_back ({ previous, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }); break;
                    case Before::noteOff:     events.push_back ({ previous, juce::MidiMessage::noteOff (1, 57) }); break;
                    case Before::allNotesOff: events.push_back ({ previous, juce::MidiMessage::allNotesOff (1) }); break;
                }

                constexpr long length = 4 * blockSize + 4800;
                auto without = squareProcessor (kind.keyMode);
                const auto reference = render (*without, length, events);

                events.push_back ({ at, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
                auto with = squareProcessor (kind.keyMode);
                const auto x = render (*with, length, events);

                EXPECT_EQ (firstDifference (reference, x), at);

                std::vector<float> added (x.size());
                for (size_t i = 0; i < x.size(); ++i)
                    added[i] = x[i] - reference[i];
                EXPECT_GT (std::abs (added[(size_t) at]), 1.0e-3f);
                EXPECT_GT (peak (added, at + 480, at + 4800), 0.1f);
                EXPECT_NEAR (frequency (added, at + 480, at + 4800), hz (note), hz (note) * 2.0e-3);
            }
}

// The arpeggiator at 120 BPM with the default gate ends each step with all-notes-off 25 samples
// before the next step starts. With the shortest release the render falls silent in that gap,
// and each step's note starts exactly on its step's sample, one every 6000 samples. In host
// blocks of 25 every step's start and end falls on a block's first sample: the render is the
// same.
TEST (EventTiming, ArpeggiatorStepsStartOnTheirSamplesWithSilenceBetween)
{
    constexpr int steps = 8;
    std::vector<float> first;

    for (int hostBlock : { blockSize, 25 })
    {
        SCOPED_TRACE (testing::Message() << "host blocks of " << hostBlock);
        auto p = squareProcessor();
        PlayHead120 head;
        p->setPlayHead (&head);
        set (*p, ParamId::ARPMODE, 1.0f);
        set (*p, ParamId::ARPACTIVE, 1.0f);
        set (*p, ParamId::ARPOCT, 2.0f);
        ASSERT_FLOAT_EQ (p->arpeggiator.getSteps()[0].gate, 1.0f);

        const auto x = render (*p, steps * 6000, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } }, hostBlock);
        p->setPlayHead (nullptr);

        for (int k = 0; k < steps; ++k)
        {
            SCOPED_TRACE (testing::Message() << "step " << k);
            const long start = k * 6000L;
            // The 0.1 ms release is over 10 samples after the all-notes-off at start - 25.
            if (k > 0)
            {
                EXPECT_EQ (peak (x, start - 15, start), 0.0f);
            }
            EXPECT_GT (std::abs (x[(size_t) start]), 0.01f);

            const auto expected = k % 2 == 0 ? 60 : 72;
            EXPECT_NEAR (frequency (x, start + 100, start + 5900), hz (expected), hz (expected) * 2.0e-3);
            EXPECT_GT (peak (x, start + 100, start + 5900), 0.1f);
        }

        if (first.empty())
            first = x;
        else
            EXPECT_EQ (firstDifference (first, x), -1);
    }
}

// A burst of events on neighbouring samples in one host block sounds, bit for bit, as the same
// events do when each arrives in a host block of its own: every voice renders the stretches
// between them, down to single samples, as it renders one long stretch. A full patch (unison,
// LFO on the cutoff, ladder filter with drive, glide), in poly and in mono-legato mode.
TEST (EventTiming, CloseEventsSoundAsWithABlockPerEvent)
{
    using namespace ParamId;
    const std::vector<Timed> events {
        { 700, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
        { 701, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90) },
        { 702, juce::MidiMessage::noteOff (1, 60) },
        { 712, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 110) },
        { 740, juce::MidiMessage::pitchWheel (1, 12000) },
        { 741, juce::MidiMessage::controllerEvent (1, 1, 100) },
        { 1023, juce::MidiMessage::allNotesOff (1) },
        { 1024, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 80) },
        { 1030, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 120) },
        { 1061, juce::MidiMessage::noteOff (1, 62) },
        { 1062, juce::MidiMessage::noteOff (1, 69) },
        { 1063, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) },
        { 2500, juce::MidiMessage::noteOff (1, 57) },
    };
    constexpr long length = 4000;

    for (int keyMode : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << "key mode " << keyMode);
        const auto renderAt = [&] (int hostBlock)
        {
            auto p = squareProcessor (keyMode);
            for (const auto& [index, plain] : std::vector<std::pair<int, float>> {
                     { osc (1, OscActive), 1.0f }, { osc (1, OscSemi), 7.0f }, { osc (1, OscDetune), 0.3f },
                     { osc (1, UnisonVoices), 7.0f }, { FILTYP, 0.0f }, { FILCUT, 1500.0f }, { FILRES, 4.0f },
                     { FILOD, 1.5f }, { LFO1VOL, 1.0f }, { LFO1SPD, 0.5f }, { modSource (0), ModSourceId::lfo1 + 1.0f },
                     { modDest (0), (float) ModDestId::filterCutoff }, { modRange (0), 0.4f }, { GLIDE, 0.05f },
                     { ADSRAttack, 3.0f }, { ADSRRelease, 20.0f } })
                set (*p, index, plain);

            juce::AudioBuffer<float> out (2, (int) length), buffer (2, hostBlock);
            for (long done = 0; done < length; done += hostBlock)
            {
                juce::MidiBuffer midi;
                for (const auto& e : events)
                    if (e.time >= done && e.time < done + hostBlock)
                        midi.addEvent (e.message, (int) (e.time - done));
                p->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, (int) done, buffer, c, 0, hostBlock);
            }
            return out;
        };

        const auto perEvent = renderAt (1);
        const auto together = renderAt (500);

        int differing = 0, firstDiffering = -1;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < (int) length; ++i)
                if (perEvent.getSample (c, i) != together.getSample (c, i))
                {
                    ++differing;
                    firstDiffering = firstDiffering < 0 ? i : std::min (firstDiffering, i);
                }
        EXPECT_EQ (differing, 0) << "first at sample " << firstDiffering;
        EXPECT_GT (perEvent.getRMSLevel (0, 700, 2000), 0.02f);
        EXPECT_GT (perEvent.getRMSLevel (1, 700, 2000), 0.02f);
    }
}
