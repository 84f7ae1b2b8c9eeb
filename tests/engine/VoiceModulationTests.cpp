// Per-voice smoothing, note starts at their settings, block-size independence, unison start
// phases, glide after a landed glide and whole-number parameter reads in the voice.
#include "tests/engine/VoiceTestRig.h"
#include "engine/ModMatrix.h"
#include "processor/ParameterTable.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    // Sets a parameter in its own units through the reaction path, as an edit would.
    void setReacting (KestraneV2AudioProcessor& p, int index, float plainValue)
    {
        p.setParameter (index, p.parameter (index)->convertTo0to1 (plainValue));
    }

    // Renders the whole processor in blocks of blockSize, each note event at its own sample.
    juce::AudioBuffer<float> renderProcessor (KestraneV2AudioProcessor& p, int numSamples, int blockSize,
                                              const std::vector<RigNote>& events)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = juce::jmin (blockSize, numSamples - start);
            juce::AudioBuffer<float> block (2, n);
            block.clear();
            juce::MidiBuffer midi;
            addNoteEvents (midi, events, start, n);
            p.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }

        return out;
    }

    double energy (const juce::AudioBuffer<float>& b, int from = 0, int to = -1)
    {
        if (to < 0)
            to = b.getNumSamples();
        double e = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = from; i < to; ++i)
                e += (double) b.getSample (c, i) * b.getSample (c, i);
        return e;
    }

    // Energy of the difference between two renders relative to the first, in dB.
    double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double d = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const double x = (double) a.getSample (c, i) - b.getSample (c, i);
                d += x * x;
            }
        return d == 0.0 ? -400.0 : 10.0 * std::log10 (d / energy (a));
    }

    // Amplitude of the component at `hz` (a single-bin Fourier sum), blind to tones far from it.
    double toneLevel (const juce::AudioBuffer<float>& b, int channel, int from, int to, double hz, double rate)
    {
        double re = 0.0, im = 0.0;
        for (int i = from; i < to; ++i)
        {
            const double ph = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
            re += b.getSample (channel, i) * std::cos (ph);
            im += b.getSample (channel, i) * std::sin (ph);
        }
        return 2.0 * std::sqrt (re * re + im * im) / (to - from);
    }
}

//==============================================================================
// Renders at host blocks of 1, 64, 512 and 4096 samples agree: every smoother a voice uses is its
// own and notes start, end and read the matrix at their own samples, not at block boundaries.
TEST (VoiceSmoothing, RendersAgreeAtEveryBlockSize)
{
    struct Route { int source, destination; float amount; };
    struct Scenario
    {
        const char* name;
        std::vector<std::pair<int, float>> settings; // parameter index, plain value
        std::vector<Route> routes;
    };
    using namespace ParamId;
    const Scenario scenarios[] = {
        { "velocity to amp gain", { { osc (0, OscActive), 1.0f } }, { { ModSourceId::velocity, ModDestId::ampGain, 0.5f } } },
        { "opposite oscillator pans with all-pan routed",
          { { osc (0, OscActive), 1.0f }, { osc (1, OscActive), 1.0f }, { osc (1, OscSemi), 7.0f },
            { osc (0, OscPan), -1.0f }, { osc (1, OscPan), 1.0f } },
          { { ModSourceId::velocity, ModDestId::oscsAllPan, 0.3f } } },
        { "LFO to cutoff, velocity to EQ and FM rate, drive on",
          { { osc (0, OscActive), 1.0f }, { osc (0, OscFm), 0.15f }, { osc (0, OscFmMode), 1.0f },
            { LFO1VOL, 1.0f }, { LFO1SPD, 0.2f }, { FILCUT, 2000.0f }, { FILOD, 1.5f }, { FILTYP, 6.0f },
            { osc (0, OscLowEq), 0.05f } },
          { { ModSourceId::lfo1, ModDestId::filterCutoff, 0.4f }, { ModSourceId::velocity, ModDestId::oscEqHigh, -0.2f },
            { ModSourceId::velocity, ModDestId::oscFmRate, 0.6f } } },
    };
    // Notes start and end off any block boundary; the first one ends before the third reuses a voice.
    const std::vector<RigNote> events = { { 101, 57, 0.8f }, { 1999, 64, 0.5f }, { 5001, 57, 0.0f },
                                            { 9003, 60, 1.0f }, { 15007, 64, 0.0f } };
    const int length = 19200;

    for (const auto& s : scenarios)
    {
        std::vector<juce::AudioBuffer<float>> renders;
        for (int blockSize : { 1, 64, 512, 4096 })
        {
            VoiceTestRig rig (48000.0);
            auto& p = *rig.processor;
            setReacting (p, ADSRRelease, 20.0f);
            for (const auto& [index, value] : s.settings)
                setReacting (p, index, value);
            for (int r = 0; r < (int) s.routes.size(); ++r)
            {
                setReacting (p, modSource (r), (float) s.routes[(size_t) r].source + 1.0f);
                setReacting (p, modDest (r), (float) s.routes[(size_t) r].destination);
                setReacting (p, modRange (r), s.routes[(size_t) r].amount);
            }
            renders.push_back (renderProcessor (p, length, blockSize, events));
        }

        // Sounding at the first note's pitch, not silence: 220 Hz stands well above 250 Hz.
        const auto level = [&renders] (double hz)
        {
            return toneLevel (renders[0], 0, 2400, 4800, hz, 48000.0) + toneLevel (renders[0], 1, 2400, 4800, hz, 48000.0);
        };
        EXPECT_GT (peakOf (renders[0], 0, 2400, 4800) + peakOf (renders[0], 1, 2400, 4800), 0.05) << s.name;
        EXPECT_GT (level (220.0), 0.01) << s.name;
        EXPECT_GT (level (220.0), 4.0 * level (250.0)) << s.name;
        for (size_t i = 1; i < renders.size(); ++i)
            EXPECT_LT (differenceDb (renders[0], renders[i]), -70.0) << s.name << ", render " << i;
    }
}

// Oscillator 0 panned hard left and oscillator 1 hard right stay apart: each has its own pan ramps.
TEST (VoiceSmoothing, OppositeOscillatorPansStayApart)
{
    using namespace ParamId;
    VoiceTestRig rig (48000.0);
    rig.set (osc (0, OscActive), 1.0f);
    rig.set (osc (1, OscActive), 1.0f);
    rig.set (osc (1, OscSemi), 12.0f);
    rig.set (osc (0, OscPan), -1.0f);
    rig.set (osc (1, OscPan), 1.0f);

    const auto out = rig.playNote (69, 9600);
    EXPECT_NEAR (measuredFrequency (out, 0, 480, 48000.0), 440.0, 1.0);
    EXPECT_NEAR (measuredFrequency (out, 1, 480, 48000.0), 880.0, 1.0);
    // 4800 samples hold whole cycles of both tones, so neither leaks into the other's sum.
    EXPECT_GT (toneLevel (out, 0, 4800, 9600, 440.0, 48000.0), 0.1);
    EXPECT_LT (toneLevel (out, 0, 4800, 9600, 880.0, 48000.0), 1e-4);
    EXPECT_GT (toneLevel (out, 1, 4800, 9600, 880.0, 48000.0), 0.1);
    EXPECT_LT (toneLevel (out, 1, 4800, 9600, 440.0, 48000.0), 1e-4);
}

// The first note after preparing is at full level from its first milliseconds (a minimal attack),
// not ramped in from the smoothers' start values; the level follows the velocity routed to gain.
TEST (VoiceSmoothing, FirstNoteStartsAtItsSettings)
{
    struct Case { float amount; double gain; };
    double reference = 0.0;
    for (auto c : { Case { 0.0f, 1.0 }, Case { -0.5f, 0.5 } })
    {
        VoiceTestRig rig (48000.0);
        rig.oneSine();
        auto& p = *rig.processor;
        setReacting (p, ParamId::ADSRAttack, 0.1f);
        setReacting (p, ParamId::ADSRSustain, 1.0f);
        setReacting (p, ParamId::modSource (0), (float) ModSourceId::velocity + 1.0f);
        setReacting (p, ParamId::modDest (0), (float) ModDestId::ampGain);
        setReacting (p, ParamId::modRange (0), c.amount);

        rig.synth().noteOn (1, 69, 1.0f);
        const auto out = rig.renderSynth (9600);
        const double early = peakOf (out, 0, 24, 120); // 0.5 .. 2.5 ms
        const double settled = peakOf (out, 0, 4800, 9600);
        if (c.amount == 0.0f)
            reference = settled;
        EXPECT_GT (settled, 0.1) << c.amount;
        EXPECT_NEAR (settled, reference * c.gain, 0.01 * reference) << c.amount;
        EXPECT_NEAR (early, settled, 0.02 * settled) << c.amount;
        EXPECT_NEAR (measuredFrequency (out, 0, 0, 48000.0), 440.0, 1.0);
    }
}

//==============================================================================
// The unison voices start at the random phases the note start draws, so twelve voices do not
// begin in phase (which made the first 50 ms some 11 dB louder than the rest).
TEST (VoiceUnisonPhases, RenderStartsFromTheDrawnPhases)
{
    using namespace ParamId;
    VoiceTestRig rig (48000.0);
    rig.oneSine();
    rig.set (osc (0, OscDetune), 0.6f);
    rig.set (osc (0, UnisonVoices), 12.0f);
    rig.set (osc (0, UnisonMix), 1.0f);

    rig.synth().noteOn (1, 57, 1.0f);
    auto& v = rig.voice (0);
    int distinct = 0;
    for (int j = 0; j < KesVoice::maxUnison; ++j)
    {
        EXPECT_EQ (v.unisonPhases[0][j], (double) v.oscillatorStates[0].unisonPhases[j]) << j;
        distinct += j > 0 && v.unisonPhases[0][j] != v.unisonPhases[0][0] ? 1 : 0;
    }
    EXPECT_GE (distinct, KesVoice::maxUnison - 2);

    const auto out = rig.renderSynth (48000);
    const double start = rms (out, 0, 240, 2400);   // 5 .. 50 ms
    const double later = rms (out, 0, 9600, 48000); // 0.2 .. 1 s
    EXPECT_GT (later, 0.02);
    EXPECT_LT (std::abs (20.0 * std::log10 (start / later)), 6.0);
}

// A voice's second note draws new phases.
TEST (VoiceUnisonPhases, EachNoteDrawsNewPhases)
{
    VoiceTestRig rig (48000.0);
    rig.oneSine();
    rig.synth().noteOn (1, 57, 1.0f);
    const double first = rig.voice (0).unisonPhases[0][0];
    rig.synth().noteOff (1, 57, 0.0f, false);
    rig.synth().noteOn (1, 57, 1.0f);
    EXPECT_NE (rig.voice (0).unisonPhases[0][0], first);
}

//==============================================================================
// Switching GLIDE off and on while a note holds keeps that note's pitch: a landed glide plays its
// current note, and a glide cut short by GLIDE 0 does not resume. Only a new note glides.
TEST (VoiceGlide, GlideSwitchedBackOnKeepsTheHeldPitch)
{
    struct Case { const char* name; float glideForSecondNote; };
    for (auto c : { Case { "second note started with glide off", 0.0f }, Case { "glide cut short", 0.5f } })
    {
        VoiceTestRig rig (48000.0);
        rig.oneSine();
        rig.set (ParamId::ADSRRelease, 5.0f);
        auto& p = *rig.processor;
        const int block = 480;

        // Note 60 glides (from note 0) and lands, then is released.
        rig.set (ParamId::GLIDE, 0.05f);
        auto out = renderProcessor (p, 48000, block, { { 0, 60, 1.0f }, { 24000, 60, 0.0f } });
        EXPECT_NEAR (measuredFrequency (out, 0, 14400, 48000.0), 261.6, 1.0) << c.name;

        // Note 72 starts; glide off now or after 0.1 s of its glide.
        rig.set (ParamId::GLIDE, c.glideForSecondNote);
        renderProcessor (p, 4800, block, { { 0, 72, 1.0f } });
        rig.set (ParamId::GLIDE, 0.0f);
        out = renderProcessor (p, 9600, block, {});
        EXPECT_NEAR (measuredFrequency (out, 0, 2400, 48000.0), 523.3, 1.0) << c.name;

        // Glide on again: the held note stays where it is.
        rig.set (ParamId::GLIDE, 0.5f);
        out = renderProcessor (p, 9600, block, {});
        EXPECT_NEAR (measuredFrequency (out, 0, 0, 48000.0), 523.3, 1.0) << c.name;

        // A new note glides again, from the released note 72 upwards towards 84.
        out = renderProcessor (p, 9600, block, { { 0, 72, 0.0f }, { 0, 84, 1.0f } });
        const double hz = measuredFrequency (out, 0, 4800, 48000.0);
        EXPECT_GT (hz, 530.0) << c.name;
        EXPECT_LT (hz, 1000.0) << c.name;
    }
}

//==============================================================================
// Values within 1e-3 of a whole number count as that number in the voice too, as in the
// parameter reactions (a host's normalised value does not always come back exact).
TEST (VoiceWholeNumbers, NearlyWholeValuesCountAsWhole)
{
    using namespace ParamId;
    VoiceTestRig rig (48000.0);
    auto& p = *rig.processor;

    // Stores a normalised value that lands just below the whole number, as a host's can.
    const auto setJustBelow = [&p] (int index, float whole)
    {
        p.setParameterPlain (index, p.parameter (index)->range.convertTo0to1 (whole - 4.0e-4f));
        EXPECT_LT (p.value (index), whole) << index;
        EXPECT_GT (p.value (index), whole - 1.0e-3f) << index;
    };

    rig.oneSine();
    setJustBelow (osc (0, OscSemi), 7.0f);
    setJustBelow (osc (0, UnisonVoices), 12.0f);
    setJustBelow (osc (0, UnisonMode), 2.0f);
    setJustBelow (osc (0, OscFmMode), 3.0f);
    setJustBelow (osc (0, OscFmType), 2.0f);
    setJustBelow (FILTYP, 7.0f);
    setJustBelow (LFO1WAVE, 3.0f);

    rig.synth().noteOn (1, 69, 1.0f);
    const auto out = rig.renderSynth (24000);
    auto& v = rig.voice (0);

    EXPECT_EQ (v.unisonRatioCounts[0], 14);   // 12 voices in "HYPER"
    EXPECT_EQ (p.oscillatorLayers[0].fmMode, 3);
    EXPECT_EQ (p.oscillatorLayers[0].modulatorSet.selectedTable, 2);
    EXPECT_EQ (v.filters[0].type, 7);
    EXPECT_EQ (p.lfoLayers[0].chosen().wave, 3);
    (void) out;

    // OSCSEMI just below 7 plays a fifth up.
    VoiceTestRig pitch (48000.0);
    pitch.oneSine();
    auto& q = *pitch.processor;
    q.setParameterPlain (osc (0, OscSemi), q.parameter (osc (0, OscSemi))->range.convertTo0to1 (7.0f - 4.0e-4f));
    ASSERT_GT (q.value (osc (0, OscSemi)), 6.999f);
    ASSERT_LT (q.value (osc (0, OscSemi)), 7.0f);
    const auto tone = pitch.playNote (69, 24000);
    EXPECT_NEAR (measuredFrequency (tone, 0, 4800, 48000.0), 659.26, 1.0);
    EXPECT_GT (peakOf (tone, 0, 4800, 24000), 0.1);
}

//==============================================================================
// Route edits on another thread while voices evaluate the matrix: every evaluation sees whole
// route fields, so rendering stays finite and never indexes outside the destinations.
TEST (ModMatrixRoutes, EditedWhileVoicesRender)
{
    static_assert (std::atomic<double>::is_always_lock_free, "route amounts must be lock-free atomics");

    VoiceTestRig rig (48000.0);
    rig.oneSine();
    auto& p = *rig.processor;
    std::atomic<bool> stop { false };

    std::thread editor ([&p, &stop]
    {
        const int destinations[] = { ModDestId::ampGain, ModDestId::filterCutoff, ModDestId::oscPan, 400, 0, ModDestId::oscEqLow };
        for (int i = 0; ! stop.load(); ++i)
        {
            const int r = i % ModMatrix::numRoutes;
            p.modMatrix.routes[(size_t) r] = { destinations[i % 6], 1 + i % ModMatrix::numSources, (i % 3 - 1) * 0.7 };
        }
    });

    rig.synth().noteOn (1, 69, 1.0f);
    rig.synth().noteOn (1, 76, 1.0f);
    const auto out = rig.renderSynth (48000);
    stop = true;
    editor.join();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << i;
    EXPECT_GT (peakOf (out, 0, 0, 48000), 0.01);
}
