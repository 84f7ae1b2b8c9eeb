// Settings changed on other threads while the host's audio thread renders: LFO wave changes
// (the parameter's reaction and the background wave job) and host state loads over releasing
// voices. Built with ThreadSanitizer these show any unsynchronised hand-over; in every build
// they check that what was chosen last is what plays.
#include "processor/ParameterIds.h"
#include "tests/processor/HostAudioThread.h"
#include "tests/processor/NoteAudio.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <thread>

using ProcessorTest::normalised;

namespace
{
    constexpr int blockSize = 256;
    constexpr int waitMs = 10000;

    std::unique_ptr<KestraneV2AudioProcessor> preparedProcessor()
    {
        auto p = ProcessorTest::make();
        p->setRateAndBufferSizeDetails (NoteAudio::hostRate, blockSize);
        p->prepareToPlay (NoteAudio::hostRate, blockSize);
        p->loadState = 1;
        p->setParameterPlain (ParamId::osc (0, ParamId::OscActive), 1.0f);
        return p;
    }

    void setPlain (KestraneV2AudioProcessor& p, int index, float plainValue)
    {
        p.setParameter (index, normalised (p, index, plainValue));
    }

    juce::MemoryBlock stateOf (KestraneV2AudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }
}

//==================================================================================================
// LFO1WAVE moves between basic waves and the LFO's custom wave while blocks render and notes
// start: the reaction selects basic waves on this thread, the job loads the custom wave on its
// own, and the voices' note starts select the wave too. The last setting is what the LFO plays.
TEST (SettingHandOver, LfoWaveChangesWhileTheLfoRenders)
{
    // Shares of a block of LFO values: exactly 0.5 (the custom wave, a constant 0.5 at amount
    // 1), exactly +-1 (the raw square; its edges interpolate), and the largest step.
    struct Shape { double half = 0.0, full = 0.0, low = 1.0, high = -1.0, step = 0.0; };
    const auto shapeOf = [] (const juce::Array<double>& values, int n)
    {
        Shape s;
        for (int i = 0; i < n; ++i)
        {
            const double v = values[i];
            s.half += v == 0.5 ? 1.0 / n : 0.0;
            s.full += std::abs (v) == 1.0 ? 1.0 / n : 0.0;
            s.low = std::min (s.low, v);
            s.high = std::max (s.high, v);
            if (i > 0)
                s.step = std::max (s.step, std::abs (v - values[i - 1]));
        }
        return s;
    };

    struct Case { const char* name; float last; bool custom, square; };
    for (const auto& c : { Case { "custom", 4.0f, true, false }, Case { "square", 3.0f, false, true }, Case { "sine", 0.0f, false, false } })
    {
        SCOPED_TRACE (c.name);
        auto p = preparedProcessor();
        setPlain (*p, ParamId::LFO1VOL, 1.0f);
        setPlain (*p, ParamId::LFO1SPD, 1.0f); // 30 Hz
        juce::Array<float> flat;
        flat.insertMultiple (0, 0.5f, 2048);
        p->setCustomWave (10014, flat);

        {
            HostAudioThread audio (*p, blockSize, 4);
            for (int i = 0; i < 60; ++i)
            {
                setPlain (*p, ParamId::LFO1WAVE, (float) (i % 3 == 0 ? 4 : i % 4));
                if (i % 10 == 0)
                    ASSERT_TRUE (p->waitForPendingLfoWaves (waitMs));
                audio.waitForBlocks (1);
            }
            setPlain (*p, ParamId::LFO1WAVE, c.last);
            ASSERT_TRUE (p->waitForPendingLfoWaves (waitMs));
            audio.waitForBlocks (2);
        }

        // More than a cycle at 30 Hz.
        constexpr int n = 2048;
        p->updateGlobalLfos (n);
        const auto s = shapeOf (p->lfo1Values, n);
        EXPECT_EQ (s.half, c.custom ? 1.0 : 0.0);
        if (c.custom)
            continue;

        EXPECT_NEAR (s.high, 1.0, 1.0e-3);
        EXPECT_NEAR (s.low, -1.0, 1.0e-3);
        if (c.square)
        {
            EXPECT_GT (s.full, 0.98);
        }
        else
        {
            EXPECT_LT (s.step, 0.01); // a sine: no edge
        }
    }
}

//==================================================================================================
// The host loads states on its own thread while voices sound long releases and the audio thread
// keeps starting notes between the loads. Each load writes the matrix, the qualities and the
// oscillator sources that those voices read; the last state loaded is what plays afterwards.
TEST (SettingHandOver, HostStateLoadsWhileVoicesRelease)
{
    // Two sounds: a sine at pitch with the default qualities, and a square an octave up with
    // the cubic wavetable quality and a routed destination.
    auto sine = preparedProcessor();
    setPlain (*sine, ParamId::ADSRRelease, 2500.0f);
    const auto sineState = stateOf (*sine);

    auto square = preparedProcessor();
    setPlain (*square, ParamId::ADSRRelease, 2500.0f);
    setPlain (*square, ParamId::osc (0, ParamId::OscSemi), 12.0f);
    setPlain (*square, ParamId::modSource (0), 5.0f); // the mod wheel, which stays at 0
    setPlain (*square, ParamId::modDest (0), 41.0f);  // oscillator 1's volume
    square->setOscillatorSource (0, "square");
    square->oscQuality = 2;
    square->romQuality = 0;
    const auto squareState = stateOf (*square);

    struct Case { const char* name; const juce::MemoryBlock* last; double hz; bool odd; int oscQuality; };
    const Case cases[] { { "square", &squareState, 440.0, true, 2 }, { "sine", &sineState, 220.0, false, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = preparedProcessor();
        setPlain (*p, ParamId::ADSRRelease, 2500.0f);

        {
            HostAudioThread audio (*p, blockSize, 3);
            audio.waitForBlocks (4);
            for (int i = 0; i < 12; ++i)
            {
                const auto& state = i % 2 == 0 ? squareState : sineState;
                p->setStateInformation (state.getData(), (int) state.getSize());
                audio.waitForBlocks (4);
            }
            p->setStateInformation (c.last->getData(), (int) c.last->getSize());
            audio.waitForBlocks (2);
        }

        EXPECT_EQ (p->loadState.load(), 1);
        EXPECT_EQ (p->oscQuality.load(), c.oscQuality);
        EXPECT_EQ (p->oscillatorLayers[0].chosen().oscQuality, c.oscQuality);

        // A new note plays the loaded sound: its pitch, and odd harmonics only for the square.
        // The releases still sounding are ended first, as the editor ends them.
        while (! p->allVoicesReleased())
            p->stopAllNotes();
        const auto audio = NoteAudio::playNote (*p, 57, 1.0);
        using NoteAudio::amplitudeAt;
        const double h1 = amplitudeAt (audio, c.hz, 0.3, 0.9);
        EXPECT_GT (h1, 0.05);
        EXPECT_NEAR (NoteAudio::frequency (audio, 0.3, 0.9), c.hz, 1.0);
        const double third = amplitudeAt (audio, 3.0 * c.hz, 0.3, 0.9) / h1;
        if (c.odd)
        {
            EXPECT_NEAR (third, 1.0 / 3.0, 0.05);
        }
        else
        {
            EXPECT_LT (third, 0.01);
        }
    }
}

//==================================================================================================
// The window (a rack drag, a chain load) switches the effect order back and forth while the
// audio thread renders: every block runs one of the two orders whole, and every reader of the
// order sees one of them, never a mixture that would run one effect twice and skip another.
TEST (SettingHandOver, EffectOrderReachesEachBlockWhole)
{
    auto p = preparedProcessor();
    const juce::Array<int> forward { 0, 1, 2, 3, 4, 5 }, backward { 5, 4, 3, 2, 1, 0 };
    const auto isOneOfThem = [&] (const juce::Array<int>& order) { return order == forward || order == backward; };

    std::atomic<bool> writing { true };
    std::atomic<int> writes { 0 };
    std::thread window ([&]
    {
        for (int i = 0; writing.load(); ++i, ++writes)
            p->setEffectOrder (i % 2 == 0 ? backward : forward);
    });

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    int blocks = 0, mixedRuns = 0, mixedReads = 0;
    // Enough blocks to overlap many writes; the cap only ends the loop if the writer never runs.
    for (; (blocks < 2000 || writes.load() < 20000) && blocks < 400000; ++blocks)
    {
        {
            const juce::ScopedLock sl (p->getCallbackLock());
            p->processBlock (buffer, midi);
        }
        const auto& ran = p->effects.runningOrder();
        mixedRuns += isOneOfThem (juce::Array<int> (ran.data(), (int) ran.size())) ? 0 : 1;
        mixedReads += isOneOfThem (p->getEffectOrder()) ? 0 : 1;
    }
    writing = false;
    window.join();

    EXPECT_EQ (mixedRuns, 0) << "of " << blocks << " blocks";
    EXPECT_EQ (mixedReads, 0) << "of " << blocks << " reads";
    EXPECT_GT (writes.load(), 0);

    // The last order chosen is the one the next block runs.
    p->setEffectOrder (backward);
    p->processBlock (buffer, midi);
    EXPECT_EQ (juce::Array<int> (p->effects.runningOrder().data(), 6), backward);
}
