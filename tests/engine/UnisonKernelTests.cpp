#include "engine/BandLimitedWavetable.h"
#include "engine/BasicWaveTables.h"
#include "engine/UnisonKernel.h"
#include "engine/WavetableSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Both unison kernels (two and four voices at a time) and the one the processor picks against
// the plain per-voice loop, bit for bit: the phases they store and the even and odd sums, for
// every voice count, both reads, with and without steps and an FM offset, and phases that need
// the wrap, the clamp or the range check.
namespace
{
constexpr int maxVoices = 16;

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

struct KernelSetup
{
    bool clamped, stepped;
    double fmOffset;
};

// The plain loop: four running sums, voices 0, 4, 8, ... in the first, 1, 5, 9, ... in the
// second and so on, except that a third voice past the last whole group joins the first.
simd::Double2 plainSums (const UnisonKernel::Voices& v)
{
    double sums[4] = {};
    const int lastGroup = v.count / 4 * 4;
    const int stored = (v.count + 1) / 2 * 2;
    for (int i = 0; i < v.count; ++i)
    {
        double q = v.phases[i];
        if (v.steps != nullptr)
        {
            q += v.steps[i];
            if (q >= 1.0) q -= 1.0;
            if (q <= 0.0) q += 1.0;
        }
        double p = static_cast<float> (q);
        if (v.fmOffset != 0.0)
            p = static_cast<float> (p + v.fmOffset);
        if (v.clampedRead)
            p = std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0;
        sums[i >= lastGroup + 2 ? 0 : i % 4] += v.table[wrappedTableIndex (p * wavetableLength)];
        if (v.steps != nullptr)
            v.phases[i] = q;
    }
    // The pair that holds the last voice moves on together (its second voice's step is 0).
    if (v.steps != nullptr && stored > v.count)
    {
        double& q = v.phases[v.count];
        q += v.steps[v.count];
        if (q >= 1.0) q -= 1.0;
        if (q <= 0.0) q += 1.0;
    }
    return simd::Double2 { sums[0] + sums[2], sums[1] + sums[3] };
}
} // namespace

TEST (UnisonKernel, KernelsMatchThePlainLoopBitForBit)
{
    const auto& tables = BasicWaveTables::shared();
    const KernelSetup setups[] = {
        { false, true, 0.0 }, { false, true, 0.037 }, { false, false, 0.0 }, { false, false, -0.21 },
        { true, true, 0.0 },  { true, true, 0.11 },   { true, false, 0.0 },  { true, false, -0.4 },
    };
    // Awkward phases: the wrap's edges, out of range both ways, not finite, and positions either
    // side of the range check (4e5 x 2048 is below 1e9, 6e5 x 2048 above but still an int).
    const double awkward[] = { 0.0, 1.0, 0.9999999, 1.37, -0.25, 2.5, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               1.0e-7, 4.0e5, 6.0e5, -6.0e5, 0.5, 1.0e30 };

    juce::Random random (7);
    int checked = 0;
    for (const auto& setup : setups)
        for (int count = 0; count <= maxVoices; ++count)
            for (int round = 0; round < 40; ++round)
            {
                SCOPED_TRACE (testing::Message() << "clamped " << setup.clamped << " stepped " << setup.stepped
                                                 << " fm " << setup.fmOffset << " count " << count << " round " << round);
                double start[maxVoices], steps[maxVoices] {};
                for (int j = 0; j < maxVoices; ++j)
                {
                    // Mostly ordinary phases; every other round some awkward ones.
                    start[j] = (round % 2 == 1 && random.nextInt (4) == 0) ? awkward[random.nextInt ((int) std::size (awkward))]
                                                                          : random.nextDouble();
                    // The voice gives every voice past the count a step of 0.
                    if (j < count)
                        steps[j] = round % 5 == 4 ? 0.25 - 0.5 * random.nextDouble() : 0.02 * random.nextDouble();
                }
                // Phases past the count standing exactly at 0: the one that completes a pair wraps
                // to 1 as its pair moves on, any later one stays.
                if (round == 3)
                    for (int j = count; j < std::min (count + 2, maxVoices); ++j)
                        start[j] = 0.0;

                UnisonKernel::Voices voices;
                voices.table = setup.clamped ? tables.bandLimited[BasicWaveTables::sawRun + 40 + count] : tables.raw[0];
                voices.steps = setup.stepped ? steps : nullptr;
                voices.count = count;
                voices.fmOffset = setup.fmOffset;
                voices.clampedRead = setup.clamped;

                double expectedPhases[maxVoices];
                std::copy (std::begin (start), std::end (start), expectedPhases);
                voices.phases = expectedPhases;
                const auto expected = plainSums (voices);

                const auto check = [&] (const char* name, UnisonKernel::Kernel kernel)
                {
                    SCOPED_TRACE (name);
                    double phases[maxVoices];
                    std::copy (std::begin (start), std::end (start), phases);
                    voices.phases = phases;
                    const auto sums = kernel (voices);
                    ASSERT_TRUE (sameBits (sums[0], expected[0])) << sums[0] << " " << expected[0];
                    ASSERT_TRUE (sameBits (sums[1], expected[1])) << sums[1] << " " << expected[1];
                    for (int j = 0; j < maxVoices; ++j)
                        ASSERT_TRUE (sameBits (phases[j], expectedPhases[j]) || (std::isnan (phases[j]) && std::isnan (expectedPhases[j])))
                            << "phase " << j << ": " << phases[j] << " " << expectedPhases[j];
                };
                check ("two wide", UnisonKernel::sumVoicesTwoWide);
                check ("chosen", [] (const UnisonKernel::Voices& v) noexcept { return UnisonKernel::sumVoices (v); });
                if (UnisonKernel::hasFourWide())
                    check ("four wide", UnisonKernel::sumVoicesFourWide);
                ++checked;

                // Not a silent comparison: ordinary phases read the wave.
                if (round == 0 && count >= 4)
                    EXPECT_GT (std::abs (expected[0]) + std::abs (expected[1]), 1.0e-3);
            }
    EXPECT_EQ (checked, 8 * 17 * 40);
}

// A custom wave's unison voices, four at a time, against the plain per-voice loop bit for bit:
// every count, ordinary and awkward phases (not finite voices add nothing).
TEST (UnisonKernel, CustomWaveUnisonMatchesThePlainLoopBitForBit)
{
    BandLimitedWavetable wavetable;
    juce::Array<double> wave;
    for (int i = 0; i < wavetableLength; ++i)
        wave.add (std::sin (2.0 * juce::MathConstants<double>::pi * i / wavetableLength) + 0.3 * std::sin (6.0 * juce::MathConstants<double>::pi * i / wavetableLength));
    wavetable.build (wave, true);
    wavetable.gain = 0.7;

    const double awkward[] = { 0.0, 1.0, -0.3, 1.7, 1.0e30, -1.0e30, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.99999 };
    juce::Random random (11);
    for (int count = 0; count <= maxVoices; ++count)
        for (int round = 0; round < 30; ++round)
        {
            SCOPED_TRACE (testing::Message() << "count " << count << " round " << round);
            double phases[maxVoices];
            for (auto& p : phases)
                p = static_cast<float> (round % 2 == 1 && random.nextInt (3) == 0 ? awkward[random.nextInt ((int) std::size (awkward))]
                                                                                 : random.nextDouble());
            const float width = round % 3 == 0 ? 0.0f : 0.9f * random.nextFloat();

            OscillatorState state;
            state.increment = state.fmIncrement = 220.0 / 44100.0;
            // The plain loop over the table readUnison picks for the state (a read finds its note).
            OscillatorState probe = state;
            wavetable.read (probe);
            const auto table = wavetable.copyNoteTable (probe.wavetableCacheNote);
            // A start of -0 stays -0 only if the voices that are not finite add nothing at all.
            const double start = round % 4 == 3 ? -0.0 : 0.25;
            double expectedLeft = start, expectedRight = start;
            for (int i = 0; i < count; ++i)
            {
                const auto p = static_cast<float> (phases[i]);
                if (! std::isfinite (p))
                    continue;
                const int index = juce::jlimit (0, wavetableMask, static_cast<int> (juce::jlimit (-1.0e6f, 1.0e6f, p * 2048.0f)));
                const float o = static_cast<float> (table[index] * wavetable.gain);
                const float t = o * ((i & 1) == 0 ? width : -width);
                expectedLeft += (o + t) * 0.8f;
                expectedRight += (o - t) * 0.8f;
            }

            double left = start, right = start;
            wavetable.readUnison (state, phases, count, width, left, right);
            ASSERT_TRUE (sameBits (left, expectedLeft)) << left << " " << expectedLeft;
            ASSERT_TRUE (sameBits (right, expectedRight)) << right << " " << expectedRight;
            if (round == 0 && count >= 4)
                EXPECT_GT (std::abs (left - start) + std::abs (right - start), 1.0e-3);
        }
}

// A run of the stepped kernel against the same number of single calls, bit for bit: the sums of
// every sample and the phases left behind, for every voice count, both reads, run lengths either
// side of the set's internal block, and phases that need the wrap or are not finite.
TEST (UnisonKernel, RunMatchesSampleBySampleCallsBitForBit)
{
    const auto& tables = BasicWaveTables::shared();
    const double awkward[] = { 0.0, 1.0, 0.9999999, 1.37, -0.25, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), 6.0e5, 1.0e30 };
    const int lengths[] = { 0, 1, 7, 64 };
    // Round 6: phases in (0, 1] with steps in [0, 1) that land on 1 exactly, on 2 after
    // rounding, or stay tiny.
    const double edgeStarts[] = { 1.0, 0.75, 0.5, 0x1p-60, 1.0 - 0x1p-53 };
    const double edgeSteps[] = { 0.25, 0.5, 1.0 - 0x1p-53, 0.0, 0x1p-60 };
    juce::Random random (19);
    for (const bool clamped : { false, true })
        for (int count = 0; count <= maxVoices; ++count)
            for (int round = 0; round < 7; ++round)
            {
                const int n = lengths[round % 4];
                SCOPED_TRACE (testing::Message() << "clamped " << clamped << " count " << count << " round " << round << " n " << n);
                double start[maxVoices], steps[maxVoices] {};
                for (int j = 0; j < maxVoices; ++j)
                {
                    start[j] = round >= 4 && random.nextInt (3) == 0 ? awkward[random.nextInt ((int) std::size (awkward))] : random.nextDouble();
                    if (j < count)
                        steps[j] = round == 5 ? 0.25 - 0.5 * random.nextDouble() : 0.02 * random.nextDouble();
                    if (round == 6)
                    {
                        start[j] = edgeStarts[(j + count) % 5];
                        steps[j] = j < count ? edgeSteps[j % 5] : 0.0;
                    }
                }
                if (round == 2)
                    for (int j = count; j < std::min (count + 2, maxVoices); ++j)
                        start[j] = 0.0;

                UnisonKernel::Voices voices;
                voices.table = clamped ? tables.bandLimited[BasicWaveTables::squareRun + 50 + count] : tables.raw[0];
                voices.steps = steps;
                voices.count = count;
                voices.clampedRead = clamped;

                double expectedPhases[maxVoices];
                std::copy (std::begin (start), std::end (start), expectedPhases);
                voices.phases = expectedPhases;
                simd::Double2 expected[64];
                double level = 0.0;
                for (int j = 0; j < n; ++j)
                {
                    expected[j] = UnisonKernel::sumVoicesTwoWide (voices);
                    level += std::abs (expected[j][0]) + std::abs (expected[j][1]);
                }

                const auto check = [&] (const char* name, UnisonKernel::RunKernel kernel)
                {
                    SCOPED_TRACE (name);
                    double phases[maxVoices];
                    std::copy (std::begin (start), std::end (start), phases);
                    voices.phases = phases;
                    simd::Double2 sums[64];
                    kernel (voices, sums, n);
                    for (int j = 0; j < n; ++j)
                    {
                        ASSERT_TRUE (sameBits (sums[j][0], expected[j][0])) << "sample " << j;
                        ASSERT_TRUE (sameBits (sums[j][1], expected[j][1])) << "sample " << j;
                    }
                    for (int j = 0; j < maxVoices; ++j)
                        ASSERT_TRUE (sameBits (phases[j], expectedPhases[j]) || (std::isnan (phases[j]) && std::isnan (expectedPhases[j])))
                            << "phase " << j;
                };
                check ("two wide", UnisonKernel::sumVoicesRunTwoWide);
                check ("chosen", UnisonKernel::runKernelFor (clamped));

                // Ordinary phases over a whole run read the wave.
                if (round == 3 && count >= 4)
                    EXPECT_GT (level / n, 1.0e-3);
            }
}

// The carrier set's run of unison samples against its per-sample read added to 0, bit for bit,
// for each wave and width; noise and silence are refused and leave the phases alone.
TEST (UnisonKernel, CarrierSetRunMatchesPerSampleReads)
{
    WavetableSet set;
    set.build (false);
    set.gain = 0.63;
    juce::Random random (23);
    for (const int wave : { (int) WavetableSet::sine, (int) WavetableSet::triangle, (int) WavetableSet::saw,
                            (int) WavetableSet::square, (int) WavetableSet::noise, (int) WavetableSet::silence })
        for (const int count : { 1, 7, 14, 16 })
        {
            SCOPED_TRACE (testing::Message() << "wave " << wave << " count " << count);
            set.selectedTable = wave;
            const float width = count == 7 ? 0.0f : 0.8f;
            double start[maxVoices], steps[maxVoices] {};
            for (int j = 0; j < maxVoices; ++j)
            {
                start[j] = random.nextDouble();
                if (j < count)
                    steps[j] = 0.01 + 0.001 * j;
            }
            OscillatorState state;
            state.increment = state.fmIncrement = 330.0 / 48000.0;

            constexpr int n = 100; // past one internal block of the run
            double expectedPhases[maxVoices], expectedLeft[n], expectedRight[n];
            std::copy (std::begin (start), std::end (start), expectedPhases);
            OscillatorState expectedState = state;
            double level = 0.0;
            for (int j = 0; j < n; ++j)
            {
                expectedLeft[j] = expectedRight[j] = 0.0;
                set.readUnison (expectedState, expectedPhases, steps, count, width, 0.0, expectedLeft[j], expectedRight[j]);
                level += std::abs (expectedLeft[j] - expectedRight[j]) + std::abs (expectedLeft[j]);
            }

            double phases[maxVoices], left[n], right[n];
            std::copy (std::begin (start), std::end (start), phases);
            const bool ran = set.readUnisonRun (state, phases, steps, count, width, left, right, n);
            if (wave == WavetableSet::noise || wave == WavetableSet::silence)
            {
                EXPECT_FALSE (ran);
                for (int j = 0; j < maxVoices; ++j)
                    EXPECT_TRUE (sameBits (phases[j], start[j]));
                continue;
            }
            ASSERT_TRUE (ran);
            for (int j = 0; j < n; ++j)
            {
                ASSERT_TRUE (sameBits (left[j], expectedLeft[j])) << "sample " << j;
                ASSERT_TRUE (sameBits (right[j], expectedRight[j])) << "sample " << j;
            }
            for (int j = 0; j < maxVoices; ++j)
                EXPECT_TRUE (sameBits (phases[j], expectedPhases[j])) << "phase " << j;
            EXPECT_GT (level / n, 1.0e-3);
        }
}

// The carrier set's run of main-voice samples against its per-sample read, bit for bit, with
// the phase it leaves: each wave, raw and band-limited, each quality, a gain that drives the
// samples past the -1..1 limit, and start phases that need the wrap or that the table position
// cannot take the short way (negative, huge, not a number).
TEST (UnisonKernel, CarrierSetMainRunMatchesPerSampleReads)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double starts[] = { 0.3, 1.0, 0.0, -0.25, 1.5, 6.0e5, 2.0e6, 1.0e30, nan };
    const double increments[] = { 330.0 / 48000.0, 0.49, -0.01 };
    const int lengths[] = { 0, 1, 7, 64, 131 }; // 131: past two internal blocks, an odd sample over
    WavetableSet set;
    set.build (false);

    for (const int wave : { (int) WavetableSet::sine, (int) WavetableSet::triangle, (int) WavetableSet::saw,
                            (int) WavetableSet::square, (int) WavetableSet::silence })
        for (const bool raw : { false, true })
            for (const int quality : { (int) WavetableSet::nearest, (int) WavetableSet::linear, (int) WavetableSet::cubic })
                for (const double gain : { 0.63, 3.0 })
                    for (const double start : starts)
                        for (const double increment : increments)
                            for (const int n : lengths)
                            {
                                SCOPED_TRACE (testing::Message() << "wave " << wave << " raw " << raw << " quality " << quality << " gain "
                                                                 << gain << " start " << start << " increment " << increment << " n " << n);
                                set.selectedTable = wave;
                                set.quality = quality;
                                set.gain = gain;
                                OscillatorState expectedState;
                                expectedState.phase = start;
                                expectedState.increment = expectedState.fmIncrement = increment;
                                OscillatorState state = expectedState;

                                std::vector<double> expected ((size_t) n), out ((size_t) n);
                                for (auto& e : expected)
                                    e = set.read (expectedState, false, raw);
                                ASSERT_TRUE (set.readRun (state, out.data(), n, raw));

                                const auto same = [] (double a, double b) { return sameBits (a, b) || (std::isnan (a) && std::isnan (b)); };
                                for (int j = 0; j < n; ++j)
                                    ASSERT_TRUE (same (out[(size_t) j], expected[(size_t) j])) << "sample " << j;
                                ASSERT_TRUE (same (state.phase, expectedState.phase));
                            }

    // It sounds: a sine run at its gain, limited where the gain drives it past 1.
    set.selectedTable = WavetableSet::sine;
    set.quality = WavetableSet::linear;
    for (const double gain : { 0.63, 3.0 })
    {
        set.gain = gain;
        OscillatorState state;
        state.phase = 0.1;
        state.increment = 1.0 / 64.0;
        double out[128];
        ASSERT_TRUE (set.readRun (state, out, 128, false));
        const auto [low, high] = std::minmax_element (std::begin (out), std::end (out));
        EXPECT_NEAR (*high, std::min (gain, 1.0), 1.0e-3);
        EXPECT_NEAR (*low, -std::min (gain, 1.0), 1.0e-3);
    }
}
