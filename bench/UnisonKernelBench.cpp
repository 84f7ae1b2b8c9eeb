// The unison kernel alone: one sample of the heavy chord's unison, 32 sets (8 notes x 4
// oscillators) of 14 or 8 voices (a 12- or 7-voice HYPER setting) each, with the raw sine's
// wrapped read and a band-limited table's clamped read, through the two-wide (SSE2) and the
// four-wide (AVX2) kernel. The sets are independent, as in a voice, so the loop measures
// throughput rather than one set's latency. Counter: ns per unison voice.
#include "engine/BasicWaveTables.h"
#include "engine/UnisonKernel.h"

#include <benchmark/benchmark.h>

namespace
{
enum class Width { two, four };

void BM_UnisonKernel (benchmark::State& state, Width width, bool clamped)
{
    if (width == Width::four && ! UnisonKernel::hasFourWide())
    {
        state.SkipWithError ("no AVX2 on this processor");
        return;
    }

    const int count = (int) state.range (0);
    const auto& tables = BasicWaveTables::shared();
    constexpr int sets = 32;
    alignas (32) double phases[sets][16], steps[sets][16] {};
    UnisonKernel::Voices voices[sets];
    for (int k = 0; k < sets; ++k)
    {
        for (int i = 0; i < 16; ++i)
            phases[k][i] = (i + 0.5) / 16.0;
        for (int i = 0; i < count; ++i)
            steps[k][i] = 0.005 * (1.0 + 0.01 * i + 0.1 * k);
        voices[k].table = clamped ? tables.bandLimited[BasicWaveTables::sawRun + 48 + k] : tables.raw[0];
        voices[k].phases = phases[k];
        voices[k].steps = steps[k];
        voices[k].count = count;
        voices[k].clampedRead = clamped;
    }

    const auto kernel = width == Width::four ? UnisonKernel::sumVoicesFourWide : UnisonKernel::sumVoicesTwoWide;
    double sink = 0.0;
    for (auto _ : state)
    {
        for (const auto& v : voices)
        {
            const auto sums = kernel (v);
            sink += sums[0] + sums[1];
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize (sink);
    state.counters["ns_per_voice"] = benchmark::Counter ((double) state.iterations() * sets * count,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (BM_UnisonKernel, sineTwoWide, Width::two, false)->Arg (14)->Arg (8);
BENCHMARK_CAPTURE (BM_UnisonKernel, sineFourWide, Width::four, false)->Arg (14)->Arg (8);
BENCHMARK_CAPTURE (BM_UnisonKernel, tableTwoWide, Width::two, true)->Arg (14)->Arg (8);
BENCHMARK_CAPTURE (BM_UnisonKernel, tableFourWide, Width::four, true)->Arg (14)->Arg (8);
