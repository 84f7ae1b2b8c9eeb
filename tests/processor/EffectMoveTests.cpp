// Moving an effect setting never makes a burst: a loud chord through the processor, with a setting
// that filters jumping between two values as host automation at block starts, peaks at most 6 dB
// above the louder of the two renders that hold either value, at host rates from 22.05 to 192 kHz.
// A render that starts with a setting starts at that setting (no ramp from another value).
#include <gtest/gtest.h>
#include "processor/ProcessorTestUtils.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
    using namespace ParamId;

    struct Move
    {
        const char* name;
        int parameter;
        float from, to;
        std::vector<std::pair<int, float>> setup;
        const char* source = "triangle";
        std::vector<int> notes { 36, 48, 55, 60, 64 };
    };

    constexpr int block = 512;
    constexpr double seconds = 1.1;
    constexpr double jumpTimes[] { 0.3, 0.5, 0.7, 0.9 }; // to, from, to, from

    // The whole render's peak, its first 0.3 s and its last 0.4 s.
    struct Peaks { double whole = 0.0, start = 0.0, late = 0.0; };

    // A setting's value from a time on (seconds), as host automation at the first block start
    // there.
    using Settings = std::vector<std::pair<double, float>>;

    // The move's notes (by default a chord of five triangles) at full velocity through the
    // processor, in blocks of blockSize, with the setting at `first` and then at `settings`.
    Peaks renderSettings (double rate, const Move& move, float first, const Settings& settings, double length, int blockSize = block)
    {
        auto processor = ProcessorTest::make();
        auto& p = *processor;
        p.loadState = 1; // as after a load: the host's notes reach the synthesiser
        const auto set = [&p] (int index, float plain) { p.setParameter (index, ProcessorTest::normalised (p, index, plain)); };

        set (osc (0, OscActive), 1.0f);
        p.setOscillatorSource (0, move.source);
        set (MAINAMP, 1.0f);
        for (const auto& [index, plain] : move.setup)
            set (index, plain);
        set (move.parameter, first);

        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);

        Peaks peaks;
        const int total = (int) (length * rate), startEnd = (int) (0.3 * rate), lateStart = (int) (0.7 * rate);
        size_t next = 0;
        juce::AudioBuffer<float> audio (2, blockSize);
        for (int start = 0; start < total; start += blockSize)
        {
            juce::MidiBuffer midi;
            if (start == 0)
                for (int note : move.notes)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
            for (; next < settings.size() && start >= (int) (settings[next].first * rate); ++next)
                set (move.parameter, settings[next].second);

            audio.clear();
            p.processBlock (audio, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const double x = std::abs (audio.getSample (ch, i));
                    peaks.whole = std::max (peaks.whole, x);
                    if (start + i < startEnd)
                        peaks.start = std::max (peaks.start, x);
                    if (start + i >= lateStart)
                        peaks.late = std::max (peaks.late, x);
                }
        }
        return peaks;
    }

    // With jumps, the setting starts at `to` and jumps to `from` and back at times, else it holds
    // `held` throughout.
    Peaks render (double rate, const Move& move, float held, bool jumps, const std::vector<double>& times = { std::begin (jumpTimes), std::end (jumpTimes) },
                  double length = seconds)
    {
        Settings settings;
        for (size_t k = 0; jumps && k < times.size(); ++k)
            settings.push_back ({ times[k], k % 2 == 0 ? move.from : move.to });
        return renderSettings (rate, move, jumps ? move.to : held, settings, length);
    }

    std::vector<std::pair<int, float>> with (std::vector<std::pair<int, float>> a, const std::vector<std::pair<int, float>>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    const std::vector<std::pair<int, float>> distortion { { fxActive (0), 1.0f }, { DISTMIX, 1.0f }, { DISTAMT, 1.0f }, { DISTSEL, 0.0f } };
    const std::vector<std::pair<int, float>> punch { { fxActive (0), 1.0f }, { DISTMIX, 1.0f }, { DISTAMT, 1.0f }, { DISTSEL, 4.0f } };
    const std::vector<std::pair<int, float>> reverb { { fxActive (4), 1.0f }, { REVERBMIX, 100.0f } };
    const std::vector<std::pair<int, float>> delay { { fxActive (3), 1.0f }, { DELAYMIX, 100.0f }, { DELAYTIME, 100.0f }, { DELAYFB, 50.0f } };
    const std::vector<std::pair<int, float>> eq { { fxActive (5), 1.0f }, { EQMIX, 100.0f } };
    const std::vector<std::pair<int, float>> allSix { { fxActive (0), 1.0f }, { fxActive (1), 1.0f }, { fxActive (2), 1.0f },
                                                      { fxActive (3), 1.0f }, { fxActive (4), 1.0f }, { fxActive (5), 1.0f },
                                                      { DISTMIX, 1.0f }, { DISTAMT, 1.0f }, { DISTSEL, 0.0f } };

    const Move moves[] {
        { "distortion tone", DISTTONE, -1.0f, 1.0f, distortion },
        { "distortion tone, punch", DISTTONE, -1.0f, 1.0f, punch },
        { "punch drive", DISTDRIVE, 0.0f, 1.0f, with (punch, { { DISTTONE, 0.0f } }) },
        { "distortion tone, all six effects", DISTTONE, -1.0f, 1.0f, allSix },
        { "reverb damping", REVERBDAMP, -1.0f, 1.0f, reverb },
        { "delay filter", DELAYFILTER, -1.0f, 1.0f, delay },
        { "EQ low frequency", EQLFREQ, 20.0f, 20000.0f, with (eq, { { EQLGAIN, 12.0f } }) },
        { "EQ mid frequency", EQMFREQ, 20.0f, 20000.0f, with (eq, { { EQMGAIN, 12.0f } }) },
        { "EQ high frequency", EQHFREQ, 20.0f, 20000.0f, with (eq, { { EQHGAIN, 12.0f } }) },
        { "EQ mid gain", EQMGAIN, -12.0f, 12.0f, with (eq, { { EQMFREQ, 300.0f } }) },
    };

    // Gains between their ends at each band's own frequency (set as a host would, so not
    // exactly the default), frequencies between theirs with the band boosted fully: the jump's
    // moment within the chord's cycles decides what the filters hold when their design moves.
    const Move eqJumps[] {
        { "EQ low gain", EQLGAIN, -30.0f, 30.0f, with (eq, { { EQLFREQ, 80.0f } }) },
        { "EQ mid gain", EQMGAIN, -30.0f, 30.0f, with (eq, { { EQMFREQ, 2000.0f } }) },
        { "EQ high gain", EQHGAIN, -30.0f, 30.0f, with (eq, { { EQHFREQ, 10000.0f } }) },
        { "EQ low frequency, boosted", EQLFREQ, 20.0f, 20000.0f, with (eq, { { EQLGAIN, 30.0f } }) },
        { "EQ mid frequency, boosted", EQMFREQ, 20.0f, 20000.0f, with (eq, { { EQMGAIN, 30.0f } }) },
        { "EQ high frequency, boosted", EQHFREQ, 20.0f, 20000.0f, with (eq, { { EQHGAIN, 30.0f } }) },
        { "EQ mid frequency, cut", EQMFREQ, 20.0f, 20000.0f, with (eq, { { EQMGAIN, -30.0f } }) },
    };

    // The oscillator's shelves, effects off: flat at one end, a 60 dB cut at the other.
    const Move shelfMoves[] {
        { "oscillator high shelf", osc (0, OscHiEq), 0.0f, 1.0f, {} },
        { "oscillator high shelf, one sine", osc (0, OscHiEq), 0.0f, 1.0f, {}, "sine", { 60 } },
        { "oscillator low shelf, one sine", osc (0, OscLowEq), 0.0f, 1.0f, {}, "sine", { 60 } },
    };
}

TEST (EffectMoves, AJumpingSettingStaysWithinSixDecibelsOfItsHeldEnds)
{
    for (double rate : { 22050.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& move : moves)
        {
            const auto heldFrom = render (rate, move, move.from, false);
            const auto heldTo = render (rate, move, move.to, false);
            const auto jumping = render (rate, move, 0.0f, true);
            const double louder = std::max (heldFrom.whole, heldTo.whole);
            ASSERT_GT (louder, 0.0) << move.name << " at " << rate;
            EXPECT_LE (jumping.whole, 2.0 * louder)
                << move.name << " at " << rate << " Hz: held " << heldFrom.whole << " and " << heldTo.whole;
        }
}

TEST (EffectMoves, AHeldSettingStartsAtItsOwnValue)
{
    // A low-pass tone with the punch curve: a start-up ramp from tone 0 would sweep the filters
    // from open to closed under the chord's attack, far above the held sound.
    for (double rate : { 22050.0, 48000.0 })
    {
        const Move move { "distortion tone, punch", DISTTONE, -1.0f, -1.0f, punch };
        const auto held = render (rate, move, -1.0f, false);
        ASSERT_GT (held.late, 0.0);
        EXPECT_LE (held.start, 2.0 * held.late) << rate << " Hz: " << held.start << " in the first 0.3 s, " << held.late << " later";
    }
}

TEST (EffectMoves, EveryEqAndOscillatorShelfJumpStaysWithinSixDecibelsAtAnyJumpTime)
{
    std::vector<Move> all (std::begin (eqJumps), std::end (eqJumps));
    all.insert (all.end(), std::begin (shelfMoves), std::end (shelfMoves));
    for (double rate : { 22050.0, 48000.0, 192000.0 })
        for (const auto& move : all)
        {
            const double louder = std::max (render (rate, move, move.from, false).whole, render (rate, move, move.to, false).whole);
            ASSERT_GT (louder, 0.0) << move.name << " at " << rate;
            for (int k = 0; k < 6; ++k)
            {
                // There (at `from`) and back (to `to`), 0.1 s apart.
                const double at = 0.3 + 0.0379 * k;
                const auto jumping = render (rate, move, 0.0f, true, { at, at + 0.1 }, at + 0.25);
                EXPECT_LE (jumping.whole, 2.0 * louder) << move.name << " at " << rate << " Hz, jumping at " << at << " s";
            }
        }
}

TEST (EffectMoves, AnOscillatorShelfMovedAtAnySpeedStaysWithinSixDecibelsOfItsHeldEnds)
{
    // Host automation from one end to the other and back, a step at every block of 64 samples,
    // over 5 ms to 250 ms each way.
    constexpr int smallBlock = 64;
    for (double rate : { 22050.0, 48000.0, 192000.0 })
        for (const auto& move : shelfMoves)
        {
            const double louder = std::max (render (rate, move, move.from, false).whole, render (rate, move, move.to, false).whole);
            ASSERT_GT (louder, 0.0) << move.name << " at " << rate;
            for (double ramp : { 0.005, 0.05, 0.25 })
            {
                Settings settings;
                const int steps = std::max (1, (int) (ramp * rate / smallBlock));
                for (int k = 1; k <= steps; ++k)
                {
                    const float w = (float) k / (float) steps;
                    settings.push_back ({ 0.3 + ramp * (k - 1) / steps, move.to + w * (move.from - move.to) });
                }
                for (int k = 1; k <= steps; ++k)
                {
                    const float w = (float) k / (float) steps;
                    settings.push_back ({ 0.6 + ramp * (k - 1) / steps, move.from + w * (move.to - move.from) });
                }
                const auto moving = renderSettings (rate, move, move.to, settings, 0.6 + ramp + 0.15, smallBlock);
                EXPECT_LE (moving.whole, 2.0 * louder) << move.name << " at " << rate << " Hz over " << ramp << " s";
            }
        }
}
