// Cost of one wave-source layer per rendered sample: a basic wave, a custom wavetable and a
// sample instrument, each alone and with 12 unison voices; and one WavetableSet build.
#include "engine/WaveSource.h"
#include "tests/engine/Sf2TestWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int blockSize = 512;

// Builds one layer of the given kind: a basic saw, a 2048-point custom wavetable, or a SoundFont
// of one sample written in memory. takeChoices runs last, after every kind's setup.
std::unique_ptr<WaveSource> makeLayer (int kind)
{
    auto layer = std::make_unique<WaveSource>();
    layer->setSourceKind (kind);
    if (kind == WaveSource::basicWave)
        layer->selectWave (WavetableSet::saw);
    else if (kind == WaveSource::customWavetable)
    {
        juce::Array<double> wave;
        for (int i = 0; i < 2048; ++i)
            wave.add (std::sin (2.0 * juce::MathConstants<double>::pi * i / 2048.0) + 0.3 * std::sin (14.0 * juce::MathConstants<double>::pi * i / 2048.0));
        layer->loadWavetable (wave, true);
    }
    else
    {
        sf2test::Sample s;
        for (int i = 0; i < 44100; ++i)
            s.data.push_back (static_cast<int16_t> (20000.0 * std::sin (i * 0.0627)));
        // The loop lies within the 44100 written samples.
        s.loopStart = 1000;
        s.loopEnd = 44000;
        sf2test::Bank bank;
        bank.samples = { s };
        bank.generators = { { 54, 1 } };
        const auto bytes = sf2test::write (bank);
        layer->sampleInstrument.loadFromMemory (bytes.data(), bytes.size(), "bench");
    }
    layer->takeChoices();
    return layer;
}

void renderLayer (benchmark::State& bm, int kind, int unisonVoices)
{
    auto layer = makeLayer (kind);
    layer->sampleInstrument.interpolation = 2;
    OscillatorState state;
    // 440 / 44100 ≈ 0.00998 of a cycle per sample.
    state.increment = state.fmIncrement = 440.0 / 44100.0;
    state.pitchRatio = 1.01;
    state.unisonCount = unisonVoices;
    state.unisonWidth = 0.5f;
    for (int i = 0; i < unisonVoices; ++i)
        state.unisonPhases[i] = static_cast<float> (i) / 12.0f;

    double sink = 0.0;
    for (auto _ : bm)
    {
        for (int n = 0; n < blockSize; ++n)
        {
            double l = 0.0, r = 0.0;
            // The main voice renders each sample; unison then adds into the same l and r.
            layer->render (state, l, r, true);
            if (unisonVoices > 0)
            {
                // The copy carries the advanced phases plus sample positions made up here, so
                // state keeps only phases between samples.
                OscillatorState copy = state;
                for (int i = 0; i < unisonVoices; ++i)
                {
                    // Voice i steps 1% × i faster and wraps once; voice 3 from 0.25 moves to about
                    // 0.25 + 0.00998 × 1.03 ≈ 0.2603.
                    float q = state.unisonPhases[i] + static_cast<float> (state.increment * (1.0 + 0.01 * i));
                    state.unisonPhases[i] = q >= 1.0f ? q - 1.0f : q;
                    copy.unisonPhases[i] = state.unisonPhases[i];
                    // Voices read 97 samples apart and advance one per sample, restarting from n =
                    // 0 each block.
                    copy.unisonSamplePositions[i][0] = copy.unisonSamplePositions[i][1] = 1.0 + 97.0 * i + n;
                }
                layer->renderUnison (copy, l, r);
            }
            // Summing every output keeps the renders from being optimised away.
            sink += l + r;
        }
    }
    benchmark::DoNotOptimize (sink);
    // An inverted rate over 512 samples per iteration gives time per rendered sample.
    bm.counters["ns_per_sample"] = benchmark::Counter (static_cast<double> (bm.iterations()) * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WaveSourceBasic (benchmark::State& s) { renderLayer (s, WaveSource::basicWave, 0); }
void BM_WaveSourceBasicUnison12 (benchmark::State& s) { renderLayer (s, WaveSource::basicWave, 12); }
void BM_WaveSourceWavetable (benchmark::State& s) { renderLayer (s, WaveSource::customWavetable, 0); }
void BM_WaveSourceWavetableUnison12 (benchmark::State& s) { renderLayer (s, WaveSource::customWavetable, 12); }
void BM_WaveSourceSample (benchmark::State& s) { renderLayer (s, WaveSource::sampleInstrumentKind, 0); }
void BM_WaveSourceSampleUnison12 (benchmark::State& s) { renderLayer (s, WaveSource::sampleInstrumentKind, 12); }

void BM_WavetableSetBuild (benchmark::State& bm)
{
    for (auto _ : bm)
    {
        // Only build is timed; allocating and freeing the set are paused out.
        bm.PauseTiming();
        auto set = std::make_unique<WavetableSet>();
        bm.ResumeTiming();
        set->build (false);
        // Reading one built entry keeps the build from being discarded.
        benchmark::DoNotOptimize (set->bandLimitedTables[200][7]);
        bm.PauseTiming();
        set.reset();
        bm.ResumeTiming();
    }
}
} // namespace

BENCHMARK (BM_WaveSourceBasic);
BENCHMARK (BM_WaveSourceBasicUnison12);
BENCHMARK (BM_WaveSourceWavetable);
BENCHMARK (BM_WaveSourceWavetableUnison12);
BENCHMARK (BM_WaveSourceSample);
BENCHMARK (BM_WaveSourceSampleUnison12);
BENCHMARK (BM_WavetableSetBuild)->Unit (benchmark::kMillisecond);
