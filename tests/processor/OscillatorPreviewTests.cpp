// The oscillator preview renders from its own copy of a layer: it shows what the layer itself
// renders with the settings the voices last wrote, and it can run while the voices play the layer
// on the audio thread without touching anything they use (the ThreadSanitizer tree checks that).
#include "processor/CustomWave.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using ProcessorTest::normalised;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    std::unique_ptr<KestraneV2AudioProcessor> readyProcessor()
    {
        auto p = ProcessorTest::make();
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        p->loadState = 1;
        p->setParameter (ParamId::osc (0, ParamId::OscActive), 1.0f);
        return p;
    }

    // One host callback: under the callback lock, as the wrappers run it.
    void hostCallback (KestraneV2AudioProcessor& p, juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (block, midi);
        midi.clear();
    }

    void playNote (KestraneV2AudioProcessor& p, int blocks)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        for (int b = 0; b < blocks; ++b)
            hostCallback (p, midi);
    }

    juce::Array<double> preview (KestraneV2AudioProcessor& p, int k)
    {
        juce::Array<double> out;
        return p.renderOscillatorPreview (k, out);
    }

    // The layer's own one-cycle render, for a layer that no voice plays any more.
    juce::Array<double> layerCycle (KestraneV2AudioProcessor& p, int k)
    {
        juce::Array<double> out;
        return p.oscillatorLayers[k].renderPreview (out);
    }

    double peak (const juce::Array<double>& cycle)
    {
        double m = 0.0;
        for (auto v : cycle)
            m = std::max (m, std::abs (v));
        return m;
    }

    int zeroCrossings (const juce::Array<double>& cycle)
    {
        int n = 0;
        for (int i = 1; i < cycle.size(); ++i)
            n += (cycle[i - 1] < 0.0) != (cycle[i] < 0.0) ? 1 : 0;
        return n;
    }

    juce::Array<float> twoHarmonics()
    {
        juce::Array<float> wave;
        for (int i = 0; i < 2048; ++i)
        {
            const double x = 2.0 * juce::MathConstants<double>::pi * i / 2048.0;
            wave.add ((float) (0.4 * std::sin (x) + 0.6 * std::sin (3.0 * x)));
        }
        return wave;
    }

    struct Case
    {
        const char* what;
        std::function<void (KestraneV2AudioProcessor&)> setUp;
    };
}

// The preview equals the layer's own render with what the voices wrote while the note played (the
// volume as the layer's gain; the FM amount, wave, mode and rate) and the chosen wave and quality.
TEST (OscillatorPreview, ShowsTheLayerAsTheVoicesLastSetIt)
{
    const Case cases[] = {
        { "saw", [] (KestraneV2AudioProcessor& p) { p.setOscillatorSource (0, "saw"); } },
        { "sine with FM", [] (KestraneV2AudioProcessor& p) {
              p.setOscillatorSource (0, "sine");
              p.setParameter (ParamId::osc (0, ParamId::OscFm), normalised (p, ParamId::osc (0, ParamId::OscFm), 0.6f));
              p.setParameter (ParamId::osc (0, ParamId::OscFmMode), normalised (p, ParamId::osc (0, ParamId::OscFmMode), 3.0f));
              p.setParameter (ParamId::osc (0, ParamId::OscFmType), normalised (p, ParamId::osc (0, ParamId::OscFmType), 1.0f));
              p.setParameter (ParamId::osc (0, ParamId::OscFmRate), normalised (p, ParamId::osc (0, ParamId::OscFmRate), 0.4f));
          } },
        { "square at the lowest quality", [] (KestraneV2AudioProcessor& p) {
              p.setOscillatorSource (0, "square");
              p.oscQuality = 0;
              p.applyQualitySettings();
          } },
        { "custom wavetable", [] (KestraneV2AudioProcessor& p) {
              p.setCustomWave (CustomWave::oscillatorId (0), twoHarmonics());
              p.setOscillatorSource (0, "custom wavetable");
          } },
    };

    for (const auto& c : cases)
    {
        auto p = readyProcessor();
        c.setUp (*p);
        p->setParameter (ParamId::osc (0, ParamId::OscVolume), normalised (*p, ParamId::osc (0, ParamId::OscVolume), 0.5f));
        const auto before = preview (*p, 0);
        playNote (*p, 8);

        const auto shown = preview (*p, 0);
        const auto expected = layerCycle (*p, 0);
        ASSERT_EQ (shown.size(), 2048) << c.what;
        ASSERT_EQ (expected.size(), 2048) << c.what;
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (shown[i], expected[i]) << c.what << " at " << i;

        // Not vacuous: the cycle has sound, and the voices' settings changed it.
        EXPECT_GT (peak (shown), 0.1) << c.what;
        EXPECT_NE (shown, before) << c.what;
    }
}

// A new custom wave reaches the preview once it is loaded; the copy is not the old wave's.
TEST (OscillatorPreview, FollowsANewlyLoadedCustomWave)
{
    auto p = readyProcessor();
    p->setOscillatorSource (0, "custom wavetable");
    EXPECT_EQ (peak (preview (*p, 0)), 0.0); // the bank's wave is still silent

    p->setCustomWave (CustomWave::oscillatorId (0), twoHarmonics());
    p->setOscillatorSource (0, "custom wavetable");
    const auto shown = preview (*p, 0);
    EXPECT_GT (peak (shown), 0.3);
    EXPECT_NEAR (zeroCrossings (shown), 6, 1); // the third harmonic crosses the first
}

// Previews fetched while the audio thread plays the layer with changing settings: each is a whole
// cycle of the chosen wave at a level the voices wrote, and the render is never disturbed.
TEST (OscillatorPreview, RendersWhileTheVoicesPlayTheLayer)
{
    auto p = readyProcessor();
    p->setOscillatorSource (0, "saw");
    p->setParameter (ParamId::osc (0, ParamId::OscFm), normalised (*p, ParamId::osc (0, ParamId::OscFm), 0.3f));
    p->setParameter (ParamId::osc (0, ParamId::OscFmMode), normalised (*p, ParamId::osc (0, ParamId::OscFmMode), 2.0f));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        while (! stop)
        {
            hostCallback (*p, midi);
            ++blocks;
        }
    });

    // The volume moves while the voices play, so the layer's gain is rewritten at every sample.
    auto* volume = p->parameter (ParamId::osc (0, ParamId::OscVolume));
    int previews = 0;
    while (previews < 200 || blocks.load() < 20)
    {
        volume->setValueNotifyingHost ((float) (previews % 10) / 10.0f + 0.05f);
        const auto shown = preview (*p, 0);
        ASSERT_EQ (shown.size(), 2048);
        EXPECT_LE (peak (shown), 1.0);
        ++previews;
    }
    stop = true;
    audio.join();

    // Settled: the last block's settings are what the preview shows. The loop's last volume
    // depends on how long the audio thread took to its twentieth block, so one is set here.
    volume->setValueNotifyingHost (0.95f);
    playNote (*p, 2);
    EXPECT_EQ (preview (*p, 0), layerCycle (*p, 0));
    EXPECT_GT (peak (preview (*p, 0)), 0.05);
}
