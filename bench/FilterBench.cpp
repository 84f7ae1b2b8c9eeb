/*
 * Times filters per sample on one fixed 512-sample input: the voice filter with its cutoff swept
 * or held, a float biquad, a double biquad design run as a section, and an oscillator shelf pair
 * redesigned each sample. Every benchmark runs the whole block per iteration, then calls
 * setPerSample, which turns the measured time into a cost per sample.
 */
#include <benchmark/benchmark.h>

#include "engine/dsp/BiquadDesign.h"
#include "engine/dsp/CBiQuad.h"
#include "engine/dsp/ShelfDesigns.h"
#include "engine/dsp/VoiceFilter.h"

#include <cmath>
#include <vector>

namespace
{
    constexpr int blockSize = 512;

    std::vector<double> makeInput()
    {
        std::vector<double> in (blockSize);
        // Two sines with periods of about 126 and 20 samples, peaking below 1.3, so the filters
        // see a changing signal.
        for (int i = 0; i < blockSize; ++i)
            in[(size_t) i] = std::sin (0.05 * i) + 0.3 * std::sin (0.31 * i);
        return in;
    }

    void setPerSample (benchmark::State& state)
    {
        // The rate flag multiplies 512 by the iterations and divides by the time; kInvert turns
        // that into seconds per sample, so 1 µs per block reads as about 1.95 ns.
        state.counters["per_sample"] = benchmark::Counter ((double) blockSize,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }

    // One voice channel with the cutoff swept every sample, as a filter envelope does.
    void BM_VoiceFilterModulated (benchmark::State& state)
    {
        const auto input = makeInput();
        VoiceFilter vf;
        vf.startNote();
        vf.setType ((int) state.range (0));
        // The second argument chooses 1.5 or 1.0 as the third setting.
        VoiceFilterSettings s { 1000.0, 4.0, state.range (1) != 0 ? 1.5 : 1.0 };
        double phase = 0.0;
        for (auto _ : state)
        {
            for (double x : input)
            {
                // Phase wraps every 2000 samples, about four blocks, so the cutoff ramps from 200
                // to 8200 Hz in a sawtooth.
                phase += 0.0005;
                if (phase > 1.0) phase -= 1.0;
                s.cutoff = 200.0 + 8000.0 * phase;
                benchmark::DoNotOptimize (vf.process (x, s));
            }
        }
        setPerSample (state);
    }
    // Types 0 to 9, each with both second-argument values: 20 runs.
    BENCHMARK (BM_VoiceFilterModulated)->ArgsProduct ({ benchmark::CreateDenseRange (0, 9, 1), { 0, 1 } });

    // The same with steady settings: the coefficient update is skipped.
    void BM_VoiceFilterSteady (benchmark::State& state)
    {
        const auto input = makeInput();
        VoiceFilter vf;
        vf.startNote();
        vf.setType ((int) state.range (0));
        const VoiceFilterSettings s { 1000.0, 4.0, 1.0 };
        for (auto _ : state)
            for (double x : input)
                benchmark::DoNotOptimize (vf.process (x, s));
        setPerSample (state);
    }
    // Runs types 0, 3 and 6 only.
    BENCHMARK (BM_VoiceFilterSteady)->DenseRange (0, 8, 3);

    void BM_CBiQuad (benchmark::State& state)
    {
        const auto input = makeInput();
        BiquadDesign d;
        d.kind = BiquadDesign::highPass;
        d.frequency = 0.02;
        d.design();
        CBiQuad b;
        // The design's double coefficients are narrowed to float for CBiQuad.
        b.a0 = (float) d.a0; b.a1 = (float) d.a1; b.a2 = (float) d.a2;
        b.b1 = (float) d.b1; b.b2 = (float) d.b2;
        for (auto _ : state)
            for (double x : input)
                benchmark::DoNotOptimize (b.process ((float) x));
        setPerSample (state);
    }
    BENCHMARK (BM_CBiQuad);

    void BM_BiquadDesignSection (benchmark::State& state)
    {
        const auto input = makeInput();
        BiquadDesign d;
        d.kind = BiquadDesign::peak;
        d.frequency = 0.02;
        d.q = 2.0;
        d.gainDb = 6.0;
        d.design();
        for (auto _ : state)
            for (double x : input)
                benchmark::DoNotOptimize (d.process (x));
        setPerSample (state);
    }
    BENCHMARK (BM_BiquadDesignSection);

    // An oscillator shelf pair updated every sample: held (arg 0) or swept (arg 1) value.
    void BM_OscillatorShelfUpdate (benchmark::State& state)
    {
        const auto input = makeInput();
        BiquadDesign low, high;
        const bool swept = state.range (0) != 0;
        double value = 0.3;
        for (auto _ : state)
            for (double x : input)
            {
                if (swept)
                    value = value > 0.9 ? 0.1 : value + 0.0001;
                // Both updates run every sample in either case; held, the value passed never
                // changes.
                updateOscillatorShelf (low, 0, value, 48000.0);
                updateOscillatorShelf (high, 1, value, 48000.0);
                benchmark::DoNotOptimize (low.process (high.process (x)));
            }
        setPerSample (state);
    }
    BENCHMARK (BM_OscillatorShelfUpdate)->Arg (0)->Arg (1);
}
