/*
 * Measures the synth's voice rendering on its own: makeVoices sets up a processor, fills the LFO 1
 * values itself, forces eight voices and starts eight notes, and renderVoices then calls
 * synth.renderNextBlock on that held chord each iteration, with no MIDI, so nothing changes the
 * chord between blocks. The four benchmarks differ only in unison count and mode, so they show
 * what unison adds on top of the same eight voices, filter and modulation.
 */
#include <benchmark/benchmark.h>

#include "engine/KesVoice.h"
#include "engine/KestraneSynth.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <memory>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int numVoices = 8;

    void setPlain (KestraneV2AudioProcessor& p, int index, float value)
    {
        // setParameterPlain takes a normalised value, so the plain value is first mapped into the
        // parameter's own range; a semitone offset of 14, for example, is passed as its 0 to 1
        // position.
        p.setParameterPlain (index, p.parameter (index)->convertTo0to1 (value));
    }

    // Eight held notes on four sine oscillators, a 4-pole ladder whose cutoff LFO 1 sweeps through
    // the modulation matrix every sample; with unison, UNIVOICES `voices` in UNIMODE `mode` on
    // every oscillator (12 in "LINEAR" plays 12 voices, 12 in "HYPER" 14, 7 in "HYPER" 8).
    std::unique_ptr<KestraneV2AudioProcessor> makeVoices (bool unison, float voices = 12.0f, float mode = 0.0f)
    {
        auto p = std::make_unique<KestraneV2AudioProcessor>();
        p->prepareToPlay (sampleRate, blockSize);

        for (int k = 0; k < 4; ++k)
        {
            setPlain (*p, ParamId::osc (k, ParamId::OscActive), 1.0f);
            // Oscillators sit 0, 7, 14 and 21 semitones above the note.
            setPlain (*p, ParamId::osc (k, ParamId::OscSemi), (float) (7 * k));
            setPlain (*p, ParamId::osc (k, ParamId::OscDetune), unison ? 0.2f : 0.0f);
            setPlain (*p, ParamId::osc (k, ParamId::UnisonVoices), voices);
            setPlain (*p, ParamId::osc (k, ParamId::UnisonMode), mode);
            setPlain (*p, ParamId::osc (k, ParamId::UnisonWidth), 0.5f);
        }

        setPlain (*p, ParamId::FILTYP, 3.0f);
        setPlain (*p, ParamId::FILCUT, 2000.0f);
        setPlain (*p, ParamId::FILRES, 3.0f);
        // Route 0 is written into the matrix directly rather than through parameters.
        p->modMatrix.routes[0] = { 140, 1, 0.5 };

        // Rendering goes through synth.renderNextBlock and not processBlock, so these values are
        // set once and reused by every block: sample i holds sin(2πi/256), one full cycle per
        // block.
        p->lfo1Values.resize (blockSize);
        for (int i = 0; i < blockSize; ++i)
            p->lfo1Values.set (i, std::sin (2.0 * juce::MathConstants<double>::pi * i / blockSize));

        // Voices are rebuilt only when the count differs, so the chord below always lands on
        // exactly eight.
        if (p->synth.getNumVoices() != numVoices)
            p->rebuildVoices (0, numVoices);

        // Notes 48, 51 … 69 at full velocity, held for the whole run.
        for (int n = 0; n < numVoices; ++n)
            p->synth.noteOn (1, 48 + 3 * n, 1.0f);

        return p;
    }

    void renderVoices (benchmark::State& state, bool unison, float voices = 12.0f, float mode = 0.0f)
    {
        auto p = makeVoices (unison, voices, mode);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer none;
        juce::ScopedNoDenormals noDenormals; // as processBlock runs it

        for (auto _ : state)
        {
            buffer.clear();
            p->synth.renderNextBlock (buffer, none, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // 8 × 256 = 2048 voice-samples per iteration; as an inverted rate this gives seconds per
        // voice-sample.
        state.counters["per_voice_sample"] = benchmark::Counter ((double) numVoices * blockSize,
                                                                benchmark::Counter::kIsIterationInvariantRate
                                                                    | benchmark::Counter::kInvert);
        // Each iteration renders 256 / 48000 ≈ 5.33 ms of audio; the rate is audio time over
        // render time.
        state.counters["realtime_factor"] = benchmark::Counter (blockSize / sampleRate,
                                                               benchmark::Counter::kIsIterationInvariantRate);
        // Read after the loop, this shows whether all eight notes were still sounding at the end.
        state.counters["sounding"] = (double) p->synth.getNumActiveVoices();
    }

    void BM_EightVoicesFourOscillators (benchmark::State& state) { renderVoices (state, false); }
    void BM_EightVoicesFourOscillatorsUnison12 (benchmark::State& state) { renderVoices (state, true); }
    void BM_EightVoicesFourOscillatorsHyper12 (benchmark::State& state) { renderVoices (state, true, 12.0f, 2.0f); }
    void BM_EightVoicesFourOscillatorsHyper7 (benchmark::State& state) { renderVoices (state, true, 7.0f, 2.0f); }
}

BENCHMARK (BM_EightVoicesFourOscillators)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EightVoicesFourOscillatorsUnison12)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EightVoicesFourOscillatorsHyper12)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EightVoicesFourOscillatorsHyper7)->Unit (benchmark::kMicrosecond);
