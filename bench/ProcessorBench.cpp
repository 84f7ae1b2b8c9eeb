// Cost of one processBlock of 512 samples at 48 kHz for fixed scenarios, driven as a host would.
// eventBurst holds four sines and adds 64 events to every block, a note-on or note-off of four
// more notes in turn every 8 samples: each is handled on its own sample, so the voices render
// 64 stretches a block. The ...Counted variants run 100 blocks through processMeasuredBlock, for
// callgrind: valgrind --tool=callgrind "--toggle-collect=*processMeasuredBlock*" ... then divide by 100.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterIds.h"
#include "BenchAutomation.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

enum class Scenario { idle, eightSines, eightFullVoices, eventBurst };

// The measured call, on its own so that callgrind can count only it (--toggle-collect).
__attribute__ ((noinline)) void processMeasuredBlock (KestraneV2AudioProcessor& p, juce::AudioBuffer<float>& buffer,
                                                      juce::MidiBuffer& midi)
{
    p.processBlock (buffer, midi);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

void runScenario (benchmark::State& state, Scenario scenario)
{
    auto processor = std::make_unique<KestraneV2AudioProcessor>();
    auto& p = *processor;
    p.loadState = 1;
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);

    if (scenario != Scenario::idle)
        automate (p, ParamId::osc (0, ParamId::OscActive), 1.0f);

    if (scenario == Scenario::eightFullVoices)
    {
        for (int osc = 0; osc < 4; ++osc)
        {
            automate (p, ParamId::osc (osc, ParamId::OscActive), 1.0f);
            automate (p, ParamId::osc (osc, ParamId::UnisonVoices), 12.0f);
            automate (p, ParamId::osc (osc, ParamId::UnisonWidth), 0.6f);
            automate (p, ParamId::osc (osc, ParamId::UnisonMix), 1.0f);
        }
        automate (p, ParamId::FILTYP, 2.0f);
        automate (p, ParamId::FILCUT, 1200.0f);
        automate (p, ParamId::FILRES, 4.0f);
        automate (p, ParamId::LFO1VOL, 1.0f);
        automate (p, ParamId::modSource (0), 2.0f);   // LFO1
        automate (p, ParamId::modDest (0), 140.0f);   // filter cutoff
        automate (p, ParamId::modRange (0), 0.5f);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    if (scenario != Scenario::idle)
        for (int n = 0; n < (scenario == Scenario::eventBurst ? 4 : 8); ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);

    juce::MidiBuffer burst;
    if (scenario == Scenario::eventBurst)
        for (int i = 0; i < blockSize / 8; ++i)
            burst.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 80 + (i / 2) % 4, (juce::uint8) 100)
                                       : juce::MidiMessage::noteOff (1, 80 + (i / 2) % 4), i * 8);

    for (auto _ : state)
    {
        midi.clear();
        if (scenario == Scenario::eventBurst)
            midi.addEvents (burst, 0, blockSize, 0);
        processMeasuredBlock (p, buffer, midi);
    }
    state.counters["realtime_factor"] = benchmark::Counter ((double) blockSize / sampleRate * (double) state.iterations(),
                                                           benchmark::Counter::kIsRate);
    state.SetItemsProcessed (state.iterations() * blockSize); // items = samples
}
} // namespace

static void BM_ProcessBlockIdle (benchmark::State& s)            { runScenario (s, Scenario::idle); }
static void BM_ProcessBlockEightSines (benchmark::State& s)      { runScenario (s, Scenario::eightSines); }
static void BM_ProcessBlockEightFullVoices (benchmark::State& s) { runScenario (s, Scenario::eightFullVoices); }
static void BM_ProcessBlockEventBurst (benchmark::State& s)      { runScenario (s, Scenario::eventBurst); }
BENCHMARK (BM_ProcessBlockIdle)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockEightSines)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockEightFullVoices)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockEventBurst)->Unit (benchmark::kMicrosecond);
static void BM_ProcessBlockEventBurstCounted (benchmark::State& s) { runScenario (s, Scenario::eventBurst); }
static void BM_ProcessBlockEightSinesCounted (benchmark::State& s) { runScenario (s, Scenario::eightSines); }
BENCHMARK (BM_ProcessBlockEventBurstCounted)->Iterations (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockEightSinesCounted)->Iterations (100)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
