// A voice with no oscillator on and silent filters renders its block on a short path; the
// processor's output must be the same, bit for bit, as with every sample run in full, whatever
// the envelopes, smoothers, glide and filter do meanwhile and when an oscillator comes back.
#include "tests/engine/VoiceTestRig.h"
#include "engine/ModMatrix.h"

#include <functional>
#include <vector>

namespace
{
    struct Change
    {
        int block;
        int parameter;
        float plainValue;
    };

    struct QuietRender
    {
        juce::AudioBuffer<float> audio;
        int quietVoiceBlocks = 0;
    };

    QuietRender renderWithChanges (bool quietAllowed, const std::vector<std::pair<int, float>>& settings,
                                   const std::vector<Change>& changes, const std::vector<RigNote>& events,
                                   int numSamples, int blockSize)
    {
        const bool previous = KesVoice::allowQuietBlocks;
        KesVoice::allowQuietBlocks = quietAllowed;

        VoiceTestRig rig (48000.0);
        auto& p = *rig.processor;
        const auto setReacting = [&p] (int index, float plain) { p.setParameter (index, p.parameter (index)->convertTo0to1 (plain)); };
        for (const auto& [index, value] : settings)
            setReacting (index, value);

        QuietRender result;
        result.audio = renderEventBlocks (rig, events, numSamples, blockSize,
            [&] (int start, int)
            {
                for (const auto& c : changes)
                    if (c.block == start / blockSize)
                        setReacting (c.parameter, c.plainValue);
            },
            [&]
            {
                for (int v = 0; v < rig.synth().getNumVoices(); ++v)
                    if (rig.voice (v).sounding.load() && rig.voice (v).lastBlockQuiet)
                        ++result.quietVoiceBlocks;
            });

        KesVoice::allowQuietBlocks = previous;
        return result;
    }
}

TEST (QuietVoice, RendersBitForBitAsTheFullPath)
{
    using namespace ParamId;
    struct Scenario
    {
        const char* name;
        std::vector<std::pair<int, float>> settings;
        std::vector<Change> changes;
        int soundFrom; // first sample where an oscillator plays again (-1: never)
    };

    const int block = 256;
    const Scenario scenarios[] = {
        // Envelopes through attack, decay, sustain and release with every oscillator off, a
        // sustain change that ramps, then an oscillator on again for the held notes.
        { "envelopes and sustain ramp, then an oscillator on",
          { { ADSRAttack, 30.0f }, { ADSRDecay, 80.0f }, { ADSRSustain, 0.6f }, { ADSRRelease, 40.0f },
            { FADSRAmt, 0.5f }, { FADSRAttack, 20.0f }, { modEnv (0, 0), 1.0f }, { modEnv (0, 1), 50.0f } },
          { { 40, ADSRSustain, 0.3f }, { 60, osc (0, OscActive), 1.0f } }, 60 * block },
        // A playing oscillator switched off: the ladder rings down to zero before the short path
        // can start; switched on again later, with EQ and volume changed while it was off.
        { "oscillator off while the filter rings, EQ and volume ramps while off",
          { { osc (0, OscActive), 1.0f }, { FILTYP, 0.0f }, { FILCUT, 800.0f }, { FILRES, 1.0f }, { FILOD, 1.5f } },
          { { 10, osc (0, OscActive), 0.0f }, { 60, osc (0, OscLowEq), 0.4f }, { 61, osc (0, OscVolume), 0.3f },
            { 62, MAINPAN, -0.5f }, { 90, osc (0, OscActive), 1.0f } }, 90 * block },
        // Glide runs on through quiet blocks, so the oscillator comes back at the glided pitch.
        { "glide through quiet blocks",
          { { GLIDE, 0.4f }, { FILTYP, 6.0f } },
          { { 50, osc (1, OscActive), 1.0f } }, 50 * block },
        // Ladder type change while quiet, cutoff envelope moving, drive on.
        { "filter type and cutoff changes while quiet",
          { { FILTYP, 0.0f }, { FILCUT, 3000.0f }, { FADSRAmt, 0.7f }, { FADSRDecay, 300.0f }, { FADSRSustain, 0.2f }, { FILOD, 1.8f } },
          { { 20, FILTYP, 4.0f }, { 25, FILCUT, 500.0f }, { 45, osc (2, OscActive), 1.0f } }, 45 * block },
    };

    // Notes start and end off the block boundaries; one ends while its voice is quiet.
    const std::vector<RigNote> events = { { 101, 57, 0.8f }, { 1999, 64, 0.5f }, { 5001, 57, 0.0f },
                                            { 9003, 60, 1.0f }, { 21007, 64, 0.0f } };
    const int length = 110 * block;

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        const auto full = renderWithChanges (false, s.settings, s.changes, events, length, block);
        const auto quick = renderWithChanges (true, s.settings, s.changes, events, length, block);

        EXPECT_EQ (full.quietVoiceBlocks, 0);
        EXPECT_GT (quick.quietVoiceBlocks, 10) << "the short path was not taken";

        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                if (std::memcmp (full.audio.getReadPointer (c) + i, quick.audio.getReadPointer (c) + i, sizeof (float)) != 0)
                    ++differing;
        EXPECT_EQ (differing, 0);

        // The oscillator that comes back sounds (the comparison above would also pass on silence).
        EXPECT_GT (rms (quick.audio, 0, s.soundFrom + 2 * block, s.soundFrom + 12 * block), 2.0e-4);
    }
}

// With every oscillator off a held chord gives exact silence, and the voices end after their release.
TEST (QuietVoice, HeldChordWithOscillatorsOffIsSilentAndEnds)
{
    VoiceTestRig rig (48000.0);
    auto& p = *rig.processor;
    p.setParameter (ParamId::ADSRRelease, p.parameter (ParamId::ADSRRelease)->convertTo0to1 (20.0f));

    juce::MidiBuffer midi;
    for (int n = 0; n < 8; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, (juce::uint8) 100), 0);

    juce::AudioBuffer<float> buffer (2, 512);
    float peak = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        p.processBlock (buffer, midi);
        midi.clear();
        peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
    }
    EXPECT_EQ (peak, 0.0f);

    int quiet = 0, sounding = 0;
    for (int v = 0; v < rig.synth().getNumVoices(); ++v)
        if (rig.voice (v).sounding.load())
        {
            ++sounding;
            quiet += rig.voice (v).lastBlockQuiet ? 1 : 0;
        }
    EXPECT_EQ (sounding, 8);
    EXPECT_EQ (quiet, 8);

    for (int n = 0; n < 8; ++n)
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + 3 * n), 0);
    for (int b = 0; b < 10; ++b)
    {
        p.processBlock (buffer, midi);
        midi.clear();
    }
    for (int v = 0; v < rig.synth().getNumVoices(); ++v)
        EXPECT_FALSE (rig.voice (v).sounding.load());
}
