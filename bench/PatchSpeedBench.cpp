// Whole-processor cost of fixed patches: 48 kHz, 512-sample blocks, an 8-note chord held (none
// for idle), driven through processBlock as a host would. Counters: realtime_factor (seconds of
// audio per second of render-thread CPU) and ns_per_voice_sample (CPU per held note and sample).
//
//   heavy14  4 oscillators, 12-voice HYPER unison (14 voices each), ladder filter, LFO1 on cutoff
//   heavy7   the same with 7 unison voices (the HYPER table renders 8)
//   plain    one oscillator, no unison
//   oscsOff  no oscillator on: envelopes, matrix, filters and mixing only
//   idle     no notes
//
// BM_PatchHeavyWorstBlock renders 10 s of heavy14 from a fresh processor and reports the slowest
// processBlock as a fraction of the block's duration (wall clock and thread CPU).
//
// BM_PatchTwoSeconds measures exactly 2 s (188 blocks after the chord's first) for instruction
// counts that do not depend on machine load, e.g. (one command line)
//   valgrind --tool=callgrind "--toggle-collect=*renderMeasuredBlock*"
//            build/bench/orvantine_bench --benchmark_filter='BM_PatchTwoSeconds/plain/'
// Instructions per voice-sample = total / (188 x 512 x 8).
// BM_PatchTwoSecondsInBlocks measures the same 2 s in 64- or 128-sample blocks (as hosts run live),
// so the cost of each block's own work shows against the 512-sample figure.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterIds.h"
#include "engine/ModMatrix.h"
#include "BenchAutomation.h"

#include <chrono>
#include <ctime>

namespace
{
constexpr double patchRate = 48000.0;
constexpr int patchBlock = 512;
constexpr int chordNotes = 8;

enum class Patch { heavy14, heavy7, plain, oscsOff, idle };

void setUpPatch (KestraneV2AudioProcessor& p, Patch patch, int blockSize = patchBlock)
{
    p.loadState = 1;
    p.setRateAndBufferSizeDetails (patchRate, blockSize);
    p.prepareToPlay (patchRate, blockSize);

    for (int osc = 0; osc < 4; ++osc)
        automate (p, ParamId::osc (osc, ParamId::OscActive), 0.0f);

    if (patch == Patch::plain)
        automate (p, ParamId::osc (0, ParamId::OscActive), 1.0f);

    if (patch == Patch::heavy14 || patch == Patch::heavy7)
    {
        for (int osc = 0; osc < 4; ++osc)
        {
            automate (p, ParamId::osc (osc, ParamId::OscActive), 1.0f);
            automate (p, ParamId::osc (osc, ParamId::OscDetune), 0.3f);
            automate (p, ParamId::osc (osc, ParamId::UnisonVoices), patch == Patch::heavy14 ? 12.0f : 7.0f);
            automate (p, ParamId::osc (osc, ParamId::UnisonMode), 2.0f); // HYPER
            automate (p, ParamId::osc (osc, ParamId::UnisonWidth), 0.6f);
            automate (p, ParamId::osc (osc, ParamId::UnisonMix), 1.0f);
        }
        automate (p, ParamId::FILTYP, 0.0f); // ladder
        automate (p, ParamId::FILCUT, 1200.0f);
        automate (p, ParamId::FILRES, 4.0f);
        automate (p, ParamId::LFO1VOL, 1.0f);
        automate (p, ParamId::modSource (0), (float) ModSourceId::lfo1 + 1.0f); // menu id = source + 1
        automate (p, ParamId::modDest (0), (float) ModDestId::filterCutoff);
        automate (p, ParamId::modRange (0), 0.5f);
    }
}

void startChord (KestraneV2AudioProcessor& p, Patch patch, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    if (patch != Patch::idle)
        for (int n = 0; n < chordNotes; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);
}

// The measured call, on its own so that callgrind can count only it (--toggle-collect).
__attribute__ ((noinline)) void renderMeasuredBlock (KestraneV2AudioProcessor& p, juce::AudioBuffer<float>& buffer,
                                                     juce::MidiBuffer& midi)
{
    p.processBlock (buffer, midi);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

void BM_Patch (benchmark::State& state, Patch patch, int blockSize = patchBlock)
{
    auto processor = std::make_unique<KestraneV2AudioProcessor>();
    auto& p = *processor;
    setUpPatch (p, patch, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    startChord (p, patch, buffer);

    // An idle plug-in has been idle for a while: past the two seconds after which the effect
    // chain rests.
    if (patch == Patch::idle)
        for (int b = 0; b < (int) (2.1 * patchRate / blockSize); ++b)
            p.processBlock (buffer, midi);

    for (auto _ : state)
        renderMeasuredBlock (p, buffer, midi);

    const auto blocks = (double) state.iterations();
    const int voices = patch == Patch::idle ? 1 : chordNotes;
    state.counters["realtime_factor"] = benchmark::Counter (blocks * blockSize / patchRate, benchmark::Counter::kIsRate);
    // rate of (voice-samples x 1e-9), inverted: CPU nanoseconds per voice-sample (per sample for idle)
    state.counters["ns_per_voice_sample"] = benchmark::Counter (blocks * blockSize * voices * 1e-9,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["blocks_measured"] = blocks;
    state.SetItemsProcessed (state.iterations() * blockSize);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

void BM_PatchHeavyWorstBlock (benchmark::State& state)
{
    const int numBlocks = (int) std::ceil (10.0 * patchRate / patchBlock);
    const double blockSeconds = patchBlock / patchRate;
    double worstWall = 0.0, worstCpu = 0.0, totalCpu = 0.0;

    for (auto _ : state)
    {
        auto processor = std::make_unique<KestraneV2AudioProcessor>();
        auto& p = *processor;
        setUpPatch (p, Patch::heavy14);

        juce::AudioBuffer<float> buffer (2, patchBlock);
        juce::MidiBuffer midi;
        for (int n = 0; n < chordNotes; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, (juce::uint8) 100), 0);

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto wall0 = std::chrono::steady_clock::now();
            const double cpu0 = threadCpuSeconds();
            p.processBlock (buffer, midi);
            const double cpu = threadCpuSeconds() - cpu0;
            const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            midi.clear();
            worstWall = std::max (worstWall, wall);
            worstCpu = std::max (worstCpu, cpu);
            totalCpu += cpu;
        }
    }

    state.counters["worst_block_fraction_wall"] = worstWall / blockSeconds;
    state.counters["worst_block_fraction_cpu"] = worstCpu / blockSeconds;
    state.counters["worst_block_ms_cpu"] = worstCpu * 1000.0;
    state.counters["realtime_factor"] = (double) state.iterations() * numBlocks * blockSeconds / totalCpu;
}
void BM_PatchTwoSeconds (benchmark::State& state, Patch patch) { BM_Patch (state, patch); }
void BM_PatchTwoSecondsInBlocks (benchmark::State& state, Patch patch, int blockSize) { BM_Patch (state, patch, blockSize); }
} // namespace

BENCHMARK_CAPTURE (BM_Patch, heavy14, Patch::heavy14)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_Patch, heavy7, Patch::heavy7)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_Patch, plain, Patch::plain)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_Patch, oscsOff, Patch::oscsOff)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_Patch, idle, Patch::idle)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PatchTwoSeconds, heavy14, Patch::heavy14)->Iterations (188)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PatchTwoSeconds, heavy7, Patch::heavy7)->Iterations (188)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PatchTwoSeconds, plain, Patch::plain)->Iterations (188)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PatchTwoSeconds, oscsOff, Patch::oscsOff)->Iterations (188)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PatchTwoSeconds, idle, Patch::idle)->Iterations (188)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PatchTwoSecondsInBlocks, plain_64, Patch::plain, 64)->Iterations (188 * 8)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PatchTwoSecondsInBlocks, plain_128, Patch::plain, 128)->Iterations (188 * 4)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PatchTwoSecondsInBlocks, heavy7_64, Patch::heavy7, 64)->Iterations (188 * 8)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PatchHeavyWorstBlock)->Iterations (1)->Unit (benchmark::kMillisecond);
