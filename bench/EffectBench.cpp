// Cost of the effects at 48 kHz in ns per stereo sample: each effect alone and the whole chain with
// all six on, steady and while every effect destination of the modulation matrix moves.
#include <benchmark/benchmark.h>
#include "engine/dsp/DelayLine.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterIds.h"
#include "BenchAutomation.h"

#include <array>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int samplesPerIteration = 480;

constexpr int effectDestinations[] { 180, 181, 182, 200, 201, 202, 220, 221, 222, 240, 241, 242,
                                     260, 261, 262, 263, 280, 281, 282, 283, 284, 285, 286 };

// effect: 0..5 for one effect alone, -1 for the whole chain.
void runEffects (benchmark::State& state, int effect, bool modulated)
{
    auto processor = std::make_unique<KestraneV2AudioProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (sampleRate, 512);
    p.prepareToPlay (sampleRate, 512);

    using namespace ParamId;
    // Audible settings for every effect.
    automate (p, REVERBMIX, 40.0f);
    automate (p, REVERBSIZE, 2500.0f);
    automate (p, DELAYTIME, 320.0f);
    automate (p, DELAYMIX, 30.0f);
    automate (p, DELAYFB, 60.0f);
    automate (p, DELAYFILTER, 0.3f);
    automate (p, CHORUSMIX, 50.0f);
    automate (p, PHASERMIX, 0.5f);
    automate (p, DISTSEL, 3.0f);
    automate (p, DISTDRIVE, 0.4f);
    automate (p, DISTMIX, 0.5f);
    automate (p, DISTAMT, 0.8f);
    automate (p, EQLGAIN, 4.0f);
    automate (p, EQMGAIN, -3.0f);
    automate (p, EQHGAIN, 2.0f);
    for (int id = 0; id < EffectChain::numEffects; ++id)
        automate (p, EffectChain::activeParameter (id), (effect < 0 || effect == id) ? 1.0f : 0.0f);

    // Modulated: a route to one destination of each effect, as a patch that modulates them has
    // (the benchmark writes the sums itself), so every effect derives its settings every sample.
    if (modulated)
        for (int k = 0; k < EffectChain::numEffects; ++k)
            p.modMatrix.routes[(size_t) k] = ModRoute { ModDestId::reverbSize + 20 * k, ModSourceId::lfo1, 0.0 };

    // As in processBlock: denormals flushed to zero.
    juce::ScopedNoDenormals noDenormals;
    auto& sums = p.modMatrix.destinationSums;
    double phase = 0.0;
    float x = 0.0f;

    std::array<float, samplesPerIteration> left {}, right {};

    // The smoothers settle on the settings above before the measurement starts.
    for (int block = 0; block < 10; ++block)
    {
        p.effects.beginBlock (samplesPerIteration);
        p.effects.processBlock (left.data(), right.data(), samplesPerIteration);
    }

    for (auto _ : state)
    {
        // One block per iteration, as the processor runs the chain: steady, effect by effect over
        // the block; modulated, sample by sample with the sums moving in between.
        p.effects.beginBlock (samplesPerIteration);
        if (! modulated)
        {
            for (int i = 0; i < samplesPerIteration; ++i)
            {
                x = x * 0.99f + 0.01f * (float) ((i * 7919) % 200 - 100) / 100.0f;
                left[(size_t) i] = x;
                right[(size_t) i] = -x;
            }
            p.effects.processBlock (left.data(), right.data(), samplesPerIteration);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
            benchmark::ClobberMemory();
            continue;
        }

        for (int i = 0; i < samplesPerIteration; ++i)
        {
            // A 3 Hz sweep of +-0.4 on every effect destination, changing every sample.
            phase += 3.0 / sampleRate;
            const double m = 0.4 * std::sin (2.0 * 3.141592653589793 * phase);
            for (int d : effectDestinations)
                sums[(size_t) d] = m;
            x = x * 0.99f + 0.01f * (float) ((i * 7919) % 200 - 100) / 100.0f;
            float l = x, r = -x;
            p.effects.process (l, r);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    }

    state.counters["ns_per_stereo_sample"] = benchmark::Counter ((double) samplesPerIteration * (double) state.iterations() * 1.0e-9,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EffectReverb (benchmark::State& s)            { runEffects (s, EffectChain::reverbId, false); }
void BM_EffectDelay (benchmark::State& s)             { runEffects (s, EffectChain::delayId, false); }
void BM_EffectChorus (benchmark::State& s)            { runEffects (s, EffectChain::chorusId, false); }
void BM_EffectPhaser (benchmark::State& s)            { runEffects (s, EffectChain::phaserId, false); }
void BM_EffectDistortion (benchmark::State& s)        { runEffects (s, EffectChain::distortionId, false); }
void BM_EffectEq (benchmark::State& s)                { runEffects (s, EffectChain::eqId, false); }
void BM_EffectChainAllSix (benchmark::State& s)       { runEffects (s, -1, false); }
void BM_EffectReverbModulated (benchmark::State& s)   { runEffects (s, EffectChain::reverbId, true); }
void BM_EffectDelayModulated (benchmark::State& s)    { runEffects (s, EffectChain::delayId, true); }
void BM_EffectChorusModulated (benchmark::State& s)   { runEffects (s, EffectChain::chorusId, true); }
void BM_EffectPhaserModulated (benchmark::State& s)   { runEffects (s, EffectChain::phaserId, true); }
void BM_EffectDistortionModulated (benchmark::State& s) { runEffects (s, EffectChain::distortionId, true); }
void BM_EffectEqModulated (benchmark::State& s)       { runEffects (s, EffectChain::eqId, true); }
void BM_EffectChainAllSixModulated (benchmark::State& s) { runEffects (s, -1, true); }

// One delay-line step, with its check for a clear handed over from another thread (the lines take
// no lock): the cost the chorus and the delay pay per line and sample.
void BM_DelayLineProcess (benchmark::State& state)
{
    auto line = std::make_unique<DelayLine>();
    line->sampleRate = sampleRate;
    line->timeMs = 250.0;
    line->feedbackPercent = 50.0f;
    line->prepare();
    juce::ScopedNoDenormals noDenormals;
    float x = 0.1f;
    for (auto _ : state)
    {
        for (int i = 0; i < samplesPerIteration; ++i)
        {
            x = line->process (x * 0.5f + 0.01f);
            benchmark::DoNotOptimize (x);
        }
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) samplesPerIteration * (double) state.iterations() * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_EffectReverb);
BENCHMARK (BM_EffectDelay);
BENCHMARK (BM_EffectChorus);
BENCHMARK (BM_EffectPhaser);
BENCHMARK (BM_EffectDistortion);
BENCHMARK (BM_EffectEq);
BENCHMARK (BM_EffectChainAllSix);
BENCHMARK (BM_EffectReverbModulated);
BENCHMARK (BM_EffectDelayModulated);
BENCHMARK (BM_EffectChorusModulated);
BENCHMARK (BM_EffectPhaserModulated);
BENCHMARK (BM_EffectDistortionModulated);
BENCHMARK (BM_EffectEqModulated);
BENCHMARK (BM_EffectChainAllSixModulated);
BENCHMARK (BM_DelayLineProcess);
