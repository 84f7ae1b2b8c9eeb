// A voice renders its block in runs: the controls of a run first, then each oscillator over the
// run, then the filters and the output, with stretches where the controls stand still rendered
// without their per-sample checks. The processor's output must be the same, bit for bit, as with
// the stages alternating sample by sample, through parameter changes, live routes, glide, FM,
// unison, sample sources, every filter kind and notes that start and end inside blocks.
#include "tests/engine/Sf2TestWriter.h"
#include "tests/engine/VoiceTestRig.h"
#include "engine/ModMatrix.h"

#include <cstring>
#include <vector>

namespace
{
    struct Change
    {
        int sample; // applied before the block holding this sample
        int parameter;
        float plainValue;
    };

    struct Scenario
    {
        const char* name;
        std::vector<std::pair<int, float>> settings;
        std::vector<Change> changes;
        bool sampleSource = false;
    };

    struct RunRender
    {
        juce::AudioBuffer<float> audio;
        int steadySamples = 0;
    };

    void loadSampleSource (WaveSource& layer)
    {
        sf2test::Sample s;
        for (int i = 0; i < 600; ++i)
            s.data.push_back ((int16_t) (11000.0 * std::sin (i * 0.19) + 4000.0 * std::sin (i * 0.047)));
        s.loopStart = 60;
        s.loopEnd = 560;
        s.rate = 48000;
        sf2test::Bank bank;
        bank.samples = { s };
        bank.generators = { { 54, 1 } }; // looped
        const auto bytes = sf2test::write (bank);
        ASSERT_TRUE (layer.sampleInstrument.loadFromMemory (bytes.data(), bytes.size(), "runs"));
        layer.sourceKind = WaveSource::sampleInstrumentKind;
    }

    RunRender render (bool runs, const Scenario& s, const std::vector<RigNote>& events, int numSamples, int blockSize)
    {
        const bool previous = KesVoice::allowRuns;
        KesVoice::allowRuns = runs;

        VoiceTestRig rig (48000.0);
        auto& p = *rig.processor;
        const auto setReacting = [&p] (int index, float plain) { p.setParameter (index, p.parameter (index)->convertTo0to1 (plain)); };
        for (const auto& [index, value] : s.settings)
            setReacting (index, value);
        if (s.sampleSource)
            loadSampleSource (p.oscillatorLayers[0]);

        RunRender result;
        result.audio = renderEventBlocks (rig, events, numSamples, blockSize,
            [&] (int start, int n)
            {
                for (const auto& c : s.changes)
                    if (c.sample >= start && c.sample < start + n)
                        setReacting (c.parameter, c.plainValue);
            },
            [&]
            {
                for (int v = 0; v < rig.synth().getNumVoices(); ++v)
                    result.steadySamples += rig.voice (v).lastBlockSteadySamples;
            });

        KesVoice::allowRuns = previous;
        return result;
    }
}

TEST (VoiceRuns, RenderBitForBitAsSampleBySample)
{
    using namespace ParamId;
    const auto route = [] (int m, int source, int destination, float range)
    {
        return std::vector<std::pair<int, float>> { { modSource (m), (float) source + 1.0f }, { modDest (m), (float) destination },
                                                    { modRange (m), range } };
    };
    const auto join = [] (std::vector<std::pair<int, float>> a, const std::vector<std::pair<int, float>>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };

    const Scenario scenarios[] = {
        // One oscillator whose knobs move while notes hold: volume, pan, both EQ shelves, fine
        // tune, main pan and gain, cutoff, resonance and drive (saturating) each ramp or jump.
        { "one oscillator, knobs moving",
          { { osc (0, OscActive), 1.0f }, { osc (0, OscWaveId), 2.0f }, { FILTYP, 0.0f }, { FILCUT, 2500.0f }, { FILRES, 3.0f } },
          { { 6000, osc (0, OscVolume), 0.4f }, { 9000, osc (0, OscPan), -0.6f }, { 12000, osc (0, OscLowEq), 0.3f },
            { 15000, osc (0, OscHiEq), 0.7f }, { 18000, osc (0, OscFine), 0.4f }, { 21000, MAINPAN, 0.5f },
            { 24000, MAINAMP, 0.6f }, { 27000, FILCUT, 700.0f }, { 30000, FILRES, 8.0f }, { 33000, FILOD, 1.7f } } },
        // Four oscillators with unison (all three modes), LFO 1 on the cutoff: the matrix and
        // the filter settings move every sample while the oscillators stand still.
        { "unison on four oscillators, LFO on cutoff, drive",
          join ({ { osc (0, OscActive), 1.0f }, { osc (1, OscActive), 1.0f }, { osc (2, OscActive), 1.0f }, { osc (3, OscActive), 1.0f },
                  { osc (1, OscSemi), 7.0f }, { osc (2, OscSemi), 12.0f }, { osc (0, OscDetune), 0.3f }, { osc (1, OscDetune), 0.5f },
                  { osc (2, OscDetune), 0.02f }, { osc (0, UnisonVoices), 12.0f }, { osc (1, UnisonVoices), 7.0f },
                  { osc (2, UnisonVoices), 4.0f }, { osc (1, UnisonMode), 1.0f }, { osc (2, UnisonMode), 2.0f },
                  { osc (0, UnisonWidth), 0.6f }, { osc (1, UnisonMix), 0.4f }, { FILTYP, 0.0f }, { FILCUT, 1200.0f },
                  { FILRES, 4.0f }, { FILOD, 1.4f }, { LFO1VOL, 1.0f }, { LFO1SPD, 0.7f } },
                route (0, ModSourceId::lfo1, ModDestId::filterCutoff, 0.5f)),
          { { 20000, osc (3, OscDetune), 0.4f } } },
        // Glide between notes with the glide note routed, LFO 2 on one oscillator's pitch and an
        // envelope on another's volume: those oscillators never stand still, the others do.
        { "glide, routed pitch and volume",
          join (join ({ { osc (0, OscActive), 1.0f }, { osc (1, OscActive), 1.0f }, { osc (2, OscActive), 1.0f }, { osc (1, OscSemi), 12.0f },
                        { GLIDE, 0.3f }, { LFO2VOL, 1.0f }, { LFO2SPD, 0.6f }, { modEnv (0, 0), 1.0f }, { modEnv (0, 1), 40.0f },
                        { modEnv (0, 2), 200.0f }, { modEnv (0, 3), 0.3f }, { FILTYP, 7.0f }, { FILCUT, 4000.0f } },
                      route (0, ModSourceId::lfo2, ModDestId::oscPitch + 3, 0.2f)),
                join (route (1, ModSourceId::modEnv1, ModDestId::oscVolume + 2, -0.5f), route (2, ModSourceId::lfo2, ModDestId::glide, 0.3f))),
          {} },
        // FM in its modes with rates changing, on a saw and a square.
        { "FM modes",
          { { osc (0, OscActive), 1.0f }, { osc (1, OscActive), 1.0f }, { osc (1, OscWaveId), 3.0f }, { osc (0, OscFm), 0.6f },
            { osc (0, OscFmMode), 1.0f }, { osc (0, OscFmRate), 0.3f }, { osc (1, OscFm), 0.4f }, { osc (1, OscFmMode), 4.0f },
            { osc (1, OscFmRate), 0.5f }, { FILTYP, 6.0f }, { FILCUT, 5000.0f } },
          { { 10000, osc (0, OscFmMode), 2.0f }, { 16000, osc (1, OscFmRate), 0.8f }, { 22000, osc (0, OscFm), 0.2f } } },
        // The filter envelope moves the cutoff, then holds; the type goes through the ladder's
        // modes, the state-variable filter and the silent types.
        { "filter envelope and types",
          { { osc (0, OscActive), 1.0f }, { osc (0, OscWaveId), 3.0f }, { FADSRAmt, 0.4f }, { FADSRAttack, 30.0f },
            { FADSRDecay, 150.0f }, { FADSRSustain, 0.3f }, { FILTYP, 3.0f }, { FILCUT, 900.0f }, { FILRES, 6.0f } },
          { { 9000, FILTYP, 8.0f }, { 15000, FILTYP, 9.0f }, { 20000, FILTYP, 5.0f }, { 26000, FADSRSustain, 0.8f } } },
        // Live routes while every envelope holds: LFO 1 and LFO 2 both on the cutoff (one sum
        // from two terms) and LFO 2 on an oscillator's pan, the sustain level moving mid-note.
        { "several live routes, envelopes holding",
          join (join ({ { osc (0, OscActive), 1.0f }, { osc (1, OscActive), 1.0f }, { osc (1, OscDetune), 0.3f },
                        { osc (1, UnisonVoices), 5.0f }, { FILTYP, 0.0f }, { FILCUT, 2000.0f }, { FILRES, 2.0f },
                        { LFO1VOL, 1.0f }, { LFO1SPD, 0.7f }, { LFO2VOL, 1.0f }, { LFO2SPD, 0.4f } },
                      route (0, ModSourceId::lfo1, ModDestId::filterCutoff, 0.4f)),
                join (route (1, ModSourceId::lfo2, ModDestId::filterCutoff, -0.3f), route (2, ModSourceId::lfo2, ModDestId::oscPan + 1, 0.5f))),
          { { 12000, ADSRSustain, 0.5f } } },
        // A looped sample source, plain and with unison.
        { "sample source",
          { { osc (0, OscActive), 1.0f }, { FILTYP, 0.0f }, { FILCUT, 6000.0f } },
          { { 14000, osc (0, OscDetune), 0.4f }, { 14000, osc (0, UnisonVoices), 4.0f }, { 24000, osc (0, OscDetune), 0.0f } },
          true },
    };

    // Notes start and end off the block boundaries; a released voice ends inside a block and
    // is taken again by a later note.
    const std::vector<RigNote> events = { { 101, 57, 0.8f }, { 1999, 64, 0.5f }, { 7001, 57, 0.0f }, { 9003, 60, 1.0f },
                                            { 17003, 67, 0.7f }, { 25007, 64, 0.0f }, { 30011, 52, 0.9f } };
    const int length = 36000;

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        // 4096 holds many runs; 97 ends runs off their length and blocks inside them. (The
        // changes land at block starts, so each block size has its own reference.)
        for (const int block : { 97, 512, 4096 })
        {
            SCOPED_TRACE (block);
            const auto bySample = render (false, s, events, length, block);
            EXPECT_EQ (bySample.steadySamples, 0);
            const auto inRuns = render (true, s, events, length, block);
            EXPECT_GT (inRuns.steadySamples, length / 4) << "the steady stretches were not taken";

            int differing = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    if (std::memcmp (bySample.audio.getReadPointer (c) + i, inRuns.audio.getReadPointer (c) + i, sizeof (float)) != 0)
                        ++differing;
            EXPECT_EQ (differing, 0);

            // It sounds, on both sides (the comparison would also pass on silence).
            EXPECT_GT (rms (inRuns.audio, 0, 2000, length), 1.0e-3);
            EXPECT_GT (rms (inRuns.audio, 1, 2000, length), 1.0e-3);
        }
    }
}
