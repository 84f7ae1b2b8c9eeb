// The audio thread must never allocate: this executable replaces the global allocation functions
// with ones that count, on the calling thread only, while a block is being processed.
#include <gtest/gtest.h>
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterIds.h"
#include "engine/ModMatrix.h"

#include <iterator>

#include "tests/realtime/AllocationCounter.h"

namespace
{
// Writes a parameter as a host's automation arrives through the plug-in wrappers.
void automate (KestraneV2AudioProcessor& p, int index, float plainValue)
{
    auto* param = p.getParameters()[index];
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
    const float normalised = ranged->convertTo0to1 (plainValue);
    param->setValue (normalised);
    param->sendValueChangedMessageToListeners (normalised);
}

// Counts the allocations of one host callback: parameter changes delivered with it, then the block.
template <typename Changes>
int processCounted (KestraneV2AudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, Changes&& changes)
{
    return allocationCounter::countedCall ([&]
    {
        changes();
        p.processBlock (buffer, midi);
    });
}

// Ready to play at 48 kHz, taking the host's MIDI.
std::unique_ptr<KestraneV2AudioProcessor> preparedProcessor (int blockSize)
{
    auto p = std::make_unique<KestraneV2AudioProcessor>();
    p->waitForPendingVoiceRebuild (60000); // the rest of the voice pool is built
    p->loadState = 1;
    p->setRateAndBufferSizeDetails (48000.0, blockSize);
    p->prepareToPlay (48000.0, blockSize);
    return p;
}

// Holds an eight-note chord (its first block uncounted) and expects no allocation in the next
// blocks, which must sound.
void expectHeldChordNeverAllocates (KestraneV2AudioProcessor& p, int blockSize, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int n = 0; n < 8; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);
    midi.clear();

    for (int block = 0; block < blocks; ++block)
    {
        const int count = processCounted (p, buffer, midi, [] {});
        ASSERT_EQ (count, 0) << "block " << block;
    }
    EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), 1.0e-3f);
}
} // namespace

TEST (Realtime, ProcessBlockNeverAllocates)
{
    constexpr int blockSize = 512;
    auto processor = preparedProcessor (blockSize);
    auto& p = *processor;

    for (int osc = 0; osc < 4; ++osc)
        automate (p, ParamId::osc (osc, ParamId::OscActive), 1.0f);
    automate (p, ParamId::osc (1, ParamId::UnisonVoices), 12.0f);
    automate (p, ParamId::osc (1, ParamId::UnisonWidth), 0.5f);
    automate (p, ParamId::osc (1, ParamId::OscDetune), 0.4f); // unison on, in "HYPER"
    automate (p, ParamId::osc (1, ParamId::UnisonMode), 2.0f);
    automate (p, ParamId::FILTYP, 2.0f);
    automate (p, ParamId::modSource (0), 2.0f);
    automate (p, ParamId::modDest (0), 1.0f);
    automate (p, ParamId::modRange (0), 0.5f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Warm-up block: first-time work (denormal guards, smoothers) is not what we measure.
    p.processBlock (buffer, midi);

    for (int block = 0; block < 200; ++block)
    {
        midi.clear();
        if (block % 10 == 0)
            for (int n = 0; n < 10; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n * 3 + block % 7, (juce::uint8) 100), n * 7);
        if (block % 10 == 5)
            for (int n = 0; n < 10; ++n)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + n * 3 + (block - 5) % 7), n * 5);
        if (block % 3 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + block * 20), 100);

        // The message thread tells the host of the snapped filter type meanwhile.
        if (block % 50 == 1)
            p.filterTypeSnapNotifier.deliverPending();

        const int count = processCounted (p, buffer, midi, [&]
        {
            // Parameter changes as a host's automation delivers them with the audio callback,
            // voice-count, keyboard-mode and LFO custom wave changes included (they are handed
            // to a background job).
            automate (p, ParamId::FILCUT, 200.0f + 50.0f * (float) block);
            automate (p, ParamId::LFO1WAVE, (float) (block % 6));       // 0..5: across 4 and back
            automate (p, ParamId::LFO2WAVE, (float) ((block + 3) % 6));
            automate (p, ParamId::MAINAMP, 0.5f + 0.002f * (float) block);
            automate (p, ParamId::modRange (0), (float) (block % 20) / 20.0f);
            automate (p, ParamId::modDest (1), (float) (1 + block % 200));
            automate (p, ParamId::LFO1SYN, (float) (block % 2));
            automate (p, ParamId::GLIDE, block % 4 == 0 ? 0.0f : 0.2f);
            automate (p, ParamId::FILOD, 1.0f + (float) (block % 5) * 0.25f);
            automate (p, ParamId::FILTYP, block % 2 == 0 ? 3.7f : 2.0f);   // snapped, host told later
            if (block == 60 || block == 90)   // quiet voices in between
                for (int osc = 0; osc < 4; ++osc)
                    automate (p, ParamId::osc (osc, ParamId::OscActive), block == 60 ? 0.0f : 1.0f);
            if (block == 100)
                automate (p, ParamId::VCECNT, 12.0f);
            if (block == 150)
                automate (p, ParamId::KEYMDE, 1.0f);
        });
        ASSERT_EQ (count, 0) << "block " << block;
    }
}

// Held notes whose controls stand still: the voices render their runs' steady stretches (main
// voices as runs, unison, flat and shaped shelves, the ladder pair), in blocks longer than a run.
TEST (Realtime, SteadyVoiceRunsNeverAllocate)
{
    constexpr int blockSize = 4096;
    auto processor = preparedProcessor (blockSize);
    auto& p = *processor;

    automate (p, ParamId::osc (0, ParamId::OscActive), 1.0f);
    automate (p, ParamId::osc (1, ParamId::OscActive), 1.0f);
    automate (p, ParamId::osc (1, ParamId::OscDetune), 0.3f);
    automate (p, ParamId::osc (1, ParamId::UnisonVoices), 7.0f);
    automate (p, ParamId::osc (1, ParamId::OscLowEq), 0.2f);
    automate (p, ParamId::FILTYP, 0.0f);
    automate (p, ParamId::FILOD, 1.5f);

    expectHeldChordNeverAllocates (p, blockSize, 10);
}

// The heavy patch's runs: unison on all four oscillators (their shelves side by side), LFO 1 on
// the cutoff while every envelope holds (only the live routes move per sample).
TEST (Realtime, UnisonOnEveryOscillatorWithALiveRouteNeverAllocates)
{
    constexpr int blockSize = 512;
    auto processor = preparedProcessor (blockSize);
    auto& p = *processor;

    for (int osc = 0; osc < 4; ++osc)
    {
        automate (p, ParamId::osc (osc, ParamId::OscActive), 1.0f);
        automate (p, ParamId::osc (osc, ParamId::OscDetune), 0.3f);
        automate (p, ParamId::osc (osc, ParamId::UnisonVoices), osc % 2 == 0 ? 12.0f : 7.0f);
        automate (p, ParamId::osc (osc, ParamId::UnisonMode), 2.0f);
    }
    automate (p, ParamId::FILTYP, 0.0f);
    automate (p, ParamId::LFO1VOL, 1.0f);
    automate (p, ParamId::modSource (0), (float) ModSourceId::lfo1 + 1.0f); // menu id = source + 1
    automate (p, ParamId::modDest (0), (float) ModDestId::filterCutoff);
    automate (p, ParamId::modRange (0), 0.5f);

    expectHeldChordNeverAllocates (p, blockSize, 20);
}

// Voice count and keyboard mode changes taken by the audio thread at the top of its block: the
// voices exist already, so the switch allocates and frees nothing.
TEST (Realtime, VoiceRebuildOnTheAudioThreadNeverAllocates)
{
    constexpr int blockSize = 256;
    auto processor = preparedProcessor (blockSize);
    auto& p = *processor;
    automate (p, ParamId::osc (0, ParamId::OscActive), 1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    p.processBlock (buffer, midi);

    // Holding presetLock keeps the background job out, so every change is the audio thread's.
    const RankedLock::ScopedLockType sl (p.presetLock);
    struct Change { int index; float value; int voices; };
    const Change changes[] { { ParamId::VCECNT, 100.0f, 100 }, { ParamId::VCECNT, 3.0f, 3 }, { ParamId::KEYMDE, 1.0f, 2 },
                             { ParamId::VCECNT, 0.0f, 0 }, { ParamId::VCECNT, 16.0f, 16 }, { ParamId::KEYMDE, 0.0f, 16 } };

    for (const auto& change : changes)
    {
        midi.clear();
        for (int n = 0; n < 8; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n * 4, (juce::uint8) 100), n);

        const int count = processCounted (p, buffer, midi, [&] { automate (p, change.index, change.value); });
        EXPECT_EQ (count, 0) << change.index << " = " << change.value;
        EXPECT_EQ (p.synth.getNumVoices(), change.voices) << change.index << " = " << change.value;
        if (change.voices > 0)
            EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.0f) << "notes sound on the new voices";
        else
            EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << "no voice, no sound";
    }
}

TEST (Realtime, EffectChainNeverAllocates)
{
    constexpr int blockSize = 256;
    auto processor = preparedProcessor (blockSize);
    auto& p = *processor;

    automate (p, ParamId::osc (0, ParamId::OscActive), 1.0f);
    for (int k = 0; k < 6; ++k)
        automate (p, ParamId::fxActive (k), 1.0f);
    // Routes onto effect destinations, so the chain's smoothers and redesigns run.
    automate (p, ParamId::modSource (0), 2.0f);
    automate (p, ParamId::modDest (0), 180.0f);
    automate (p, ParamId::modRange (0), 0.7f);
    automate (p, ParamId::modSource (1), 3.0f);
    automate (p, ParamId::modDest (1), 282.0f);
    automate (p, ParamId::modRange (1), -0.8f);
    automate (p, ParamId::LFO1VOL, 1.0f);
    automate (p, ParamId::LFO2VOL, 1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    p.processBlock (buffer, midi);

    const int effectParameters[] { ParamId::DISTDRIVE, ParamId::DISTMIX, ParamId::DISTTONE, ParamId::DISTAMT,
                                   ParamId::CHORUSDEPTH, ParamId::CHORUSRATE, ParamId::CHORUSHP, ParamId::CHORUSMIX,
                                   ParamId::PHASERDEPTH, ParamId::PHASERRATE, ParamId::PHASERFB, ParamId::PHASERMIX,
                                   ParamId::EQLFREQ, ParamId::EQLGAIN, ParamId::EQMFREQ, ParamId::EQMGAIN, ParamId::EQHFREQ,
                                   ParamId::EQHGAIN, ParamId::EQMIX, ParamId::DELAYTIME, ParamId::DELAYFB, ParamId::DELAYFILTER,
                                   ParamId::DELAYMIX, ParamId::REVERBDELAY, ParamId::REVERBSIZE, ParamId::REVERBDAMP, ParamId::REVERBMIX };

    for (int block = 0; block < 200; ++block)
    {
        midi.clear();
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 50 + block % 12, (juce::uint8) 100), 3);
        if (block % 20 == 15)
            midi.addEvent (juce::MidiMessage::noteOff (1, 50 + (block - 15) % 12), 3);

        const int count = processCounted (p, buffer, midi, [&]
        {
            // Every effect parameter and mode moves, as extreme automation would move them.
            for (size_t k = 0; k < std::size (effectParameters); ++k)
            {
                juce::AudioProcessorParameter* param = p.parameter (effectParameters[k]);
                const float position = (float) ((block * 37 + (int) k * 11) % 101) / 100.0f;
                param->setValue (position);
                param->sendValueChangedMessageToListeners (position);
            }
            automate (p, ParamId::DISTSEL, (float) (block % 6));
            automate (p, ParamId::CHRSEL, (float) (block % 3));
            automate (p, ParamId::PHRSEL, (float) (block % 3));
            automate (p, ParamId::DELAYSEL, (float) (block % 3));
            automate (p, ParamId::REVSEL, (float) (block % 3));
            automate (p, ParamId::DELAYSYNC, (float) ((block / 7) % 2));
            automate (p, ParamId::fxActive (block % 6), (float) ((block / 6) % 2));
            const int order[6] { block % 6, (block + 1) % 6, (block + 2) % 6, 5, 4, block % 7 };
            p.setEffectOrder (order);
        });
        ASSERT_EQ (count, 0) << "block " << block;
    }

    // Unrouted and settled, every effect on: the chain runs effect by effect over whole blocks.
    for (int m = 0; m < 2; ++m)
        automate (p, ParamId::modDest (m), 0.0f);
    const int order[6] { 0, 1, 2, 3, 4, 5 };
    p.setEffectOrder (order);
    for (int k = 0; k < 6; ++k)
        automate (p, ParamId::fxActive (k), 1.0f);
    automate (p, ParamId::DELAYSYNC, 0.0f);
    const int before = p.effects.wholeBlocksRun;
    for (int block = 0; block < 40; ++block)
    {
        midi.clear();
        if (block % 10 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 55 + block / 10, (juce::uint8) 100), 3);
        ASSERT_EQ (processCounted (p, buffer, midi, [] {}), 0) << "whole block " << block;
    }
    EXPECT_GT (p.effects.wholeBlocksRun, before + 20);
}

TEST (Realtime, ArpeggiatorNeverAllocates)
{
    constexpr int blockSize = 512;
    auto processor = preparedProcessor (blockSize);
    auto& p = *processor;
    automate (p, ParamId::osc (0, ParamId::OscActive), 1.0f);
    automate (p, ParamId::ARPSYNC, 5.0f);   // fast steps: many notes per block
    automate (p, ParamId::ARPOCT, 3.0f);

    std::vector<ArpMidiNote> notes;
    for (int k = 0; k < 64; ++k)
        notes.push_back ({ 48 + k % 24, k % 2 == 0, 0.8f, k * 60, 480 });
    p.arpMidiNotes = notes;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    p.processBlock (buffer, midi);

    for (int block = 0; block < 240; ++block)
    {
        midi.clear();
        if (block % 12 == 1)
            for (int n = 0; n < 10; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 50 + n * 2, (juce::uint8) (60 + n)), n * 9);
        if (block % 12 == 9)
            for (int n = 0; n < 10; ++n)
                midi.addEvent (juce::MidiMessage::noteOff (1, 50 + n * 2), n * 3);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + block), 17);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 30);

        const int count = processCounted (p, buffer, midi, [&]
        {
            // Every mode in turn, and the arpeggiator started and stopped by automation.
            automate (p, ParamId::ARPMODE, (float) ((block / 3) % 8));
            automate (p, ParamId::ARPACTIVE, block % 50 == 49 ? 0.0f : 1.0f);
            automate (p, ParamId::ARPLEN, (float) (4 + block % 29));
        });
        ASSERT_EQ (count, 0) << "block " << block;

        if (block == 120)
            p.arpMidiNotes = notes; // a new list handed over between blocks
    }
}
