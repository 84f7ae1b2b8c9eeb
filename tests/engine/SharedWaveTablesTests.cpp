/*
 * Checks that the basic wave tables from BasicWaveTables::shared() match fixed fingerprints bit
 * for bit. It also checks that wavetable sets, wave sources and whole processors point at that one
 * copy instead of holding their own. An FNV-1a fingerprint over the raw bits of doubles turns a
 * table into one number, chained row after row so that row order and every bit count. Other tests
 * compare bandLimitDistinct against bandLimitForEveryNote, and confirm that custom waves loaded
 * into one layer stay in that layer's BandLimitedWavetable while the shared tables keep their
 * fingerprint.
 */
#include "engine/BandLimitedWavetable.h"
#include "engine/BasicWaveTables.h"
#include "engine/Fft.h"
#include "engine/WaveSource.h"
#include "engine/WavetableSet.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "tests/processor/LibraryTestUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// FNV-1a over the bit patterns of doubles: any change of any bit of a table changes it.
uint64_t fingerprint (const double* values, size_t count, uint64_t hash = 1469598103934665603ull)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint64_t bits;
        // memcpy exposes the double's bit pattern, so 0.0 and -0.0 hash differently.
        std::memcpy (&bits, values + i, sizeof bits);
        for (int b = 0; b < 8; ++b)
        {
            // Bytes are taken from the integer value low byte first, so the hash does not depend
            // on the host's byte order.
            hash ^= (bits >> (8 * b)) & 0xff;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

uint64_t fingerprintOfBandLimited (const BasicWaveTables& t)
{
    uint64_t hash = 1469598103934665603ull;
    // Passing the running hash into each call chains the rows, so swapping two rows changes the
    // result.
    for (const double* row : t.bandLimited)
        hash = fingerprint (row, wavetableLength, hash);
    return hash;
}

// A wave with a corner, a jump and every harmonic: band-limiting changes it at every note.
juce::Array<double> testWave()
{
    juce::Array<double> wave;
    for (int i = 0; i < wavetableLength; ++i)
    {
        const double x = (double) i / wavetableLength;
        // The ramp rises as 2x to nearly 0.6 just below x = 0.3, drops to 0.3 at x = 0.3 and then
        // falls; sample 700 gets an extra 0.5 spike.
        wave.add ((x < 0.3 ? x * 2.0 : 0.6 - x) + 0.25 * std::sin (11.0 * x) + (i == 700 ? 0.5 : 0.0));
    }
    return wave;
}

uint64_t fingerprintOfEveryNote (const BandLimitedWavetable& table)
{
    uint64_t hash = 1469598103934665603ull;
    for (int note = 0; note < 128; ++note)
        hash = fingerprint (table.copyNoteTable (note).begin(), wavetableLength, hash);
    return hash;
}

} // namespace

// The tables are what the formulas gave before they were shared, to the last bit.
TEST (SharedWaveTables, BasicTablesKeepEveryBit)
{
    const auto& t = BasicWaveTables::shared();
    // Reads six raw rows as one contiguous block starting at raw[0][0]. The expected values are
    // fixed, so any changed bit fails.
    EXPECT_EQ (fingerprint (&t.raw[0][0], 6 * wavetableLength), 9768667839665539696ull);
    EXPECT_EQ (fingerprintOfBandLimited (t), 8609891282654445463ull);

    auto custom = std::make_unique<BandLimitedWavetable>();
    custom->build (testWave(), true);
    EXPECT_EQ (fingerprintOfEveryNote (*custom), 12716208515271920048ull);
}

TEST (SharedWaveTables, DistinctTablesEqualThePerNoteBandLimiting)
{
    const auto wave = testWave();
    std::vector<double> perNote ((size_t) 128 * wavetableLength);
    // Views the flat 128-row buffer as an array of rows, so that bandLimitForEveryNote can index
    // it per note.
    auto* perNoteTables = reinterpret_cast<double (*)[wavetableLength]> (perNote.data());
    bandLimitForEveryNote (wave.begin(), wave.size(), perNoteTables);

    const int count = distinctHarmonicLimits();
    EXPECT_GT (count, 30);
    EXPECT_LT (count, 64);
    std::vector<double> distinct ((size_t) count * wavetableLength);
    // Zero-initialised, so a note that bandLimitDistinct leaves unset fails the ASSERT below.
    const double* noteTables[128] {};
    bandLimitDistinct (wave.begin(), wave.size(), reinterpret_cast<double (*)[wavetableLength]> (distinct.data()), noteTables);

    for (int note = 0; note < 128; ++note)
    {
        ASSERT_NE (noteTables[note], nullptr) << note;
        EXPECT_EQ (std::memcmp (noteTables[note], perNoteTables[note], sizeof (double) * wavetableLength), 0) << note;
        // Adjacent notes share the same row pointer exactly when their harmonic limits match; at
        // note 0 both sides are false.
        EXPECT_EQ (note > 0 && harmonicLimit (note) == harmonicLimit (note - 1), note > 0 && noteTables[note] == noteTables[note - 1]) << note;
    }
}

TEST (SharedWaveTables, UnbuiltSetReadsSilenceAndABuiltSetTheSharedTables)
{
    auto set = std::make_unique<WavetableSet>();
    set->selectedTable = WavetableSet::saw;
    OscillatorState state;
    state.phase = 0.3;
    state.increment = 0.001;
    // Before build the set has no tables and reads 0 whichever flags are passed.
    EXPECT_EQ (set->read (state, false, true), 0.0);
    EXPECT_EQ (set->read (state, false, false), 0.0);

    set->build (false);
    EXPECT_EQ (set->rawTables, BasicWaveTables::shared().raw);
    EXPECT_EQ (set->bandLimitedTables, BasicWaveTables::shared().bandLimited);
    EXPECT_NE (set->read (state, false, true), 0.0);
    // build (false) leaves no display tables, while build (true) below exposes the first four raw
    // rows.
    EXPECT_TRUE (set->displayTable (0).isEmpty());

    set->build (true);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (set->displayTable (t), juce::Array<double> (BasicWaveTables::shared().raw[t], wavetableLength)) << t;
    EXPECT_EQ (set->displayTable (2), makeSawTable (wavetableLength));
}

TEST (SharedWaveTables, LayersBuiltOnSeveralThreadsAtOnceShareOneCopy)
{
    std::vector<std::unique_ptr<WaveSource>> layers (6);
    std::vector<std::thread> threads;
    for (auto& layer : layers)
        threads.emplace_back ([&layer] { layer = std::make_unique<WaveSource>(); });
    for (auto& t : threads)
        t.join();

    for (auto& layer : layers)
    {
        EXPECT_EQ (layer->carrierSet.rawTables, BasicWaveTables::shared().raw);
        EXPECT_EQ (layer->modulatorSet.bandLimitedTables, BasicWaveTables::shared().bandLimited);
    }
}

TEST (SharedWaveTables, InstancesShareTheBasicTablesAndKeepTheirOwnCustomWaves)
{
    LibraryTest::ScopedHome home;
    auto a = std::make_unique<KestraneV2AudioProcessor>();
    auto b = std::make_unique<KestraneV2AudioProcessor>();

    const auto& shared = BasicWaveTables::shared();
    for (auto* p : { a.get(), b.get() })
    {
        for (auto& layer : p->oscillatorLayers)
            for (auto* set : { &layer.carrierSet, &layer.modulatorSet })
            {
                EXPECT_EQ (set->rawTables, shared.raw);
                EXPECT_EQ (set->bandLimitedTables, shared.bandLimited);
            }
        for (auto& layer : p->lfoLayers)
            EXPECT_EQ (layer.carrierSet.bandLimitedTables, shared.bandLimited);
    }
    // Taken before the loads, so the last check shows that loading a custom wave writes nothing
    // into the shared tables.
    const uint64_t before = fingerprintOfBandLimited (shared);

    // A custom wave loaded into one instance's oscillator and LFO layer stays there.
    a->oscillatorLayers[1].loadWavetable (testWave(), true);
    a->lfoLayers[0].loadWavetable (testWave(), false);

    const auto loaded = a->oscillatorLayers[1].wavetable.copyNoteTable (60);
    double peak = 0.0;
    for (double v : loaded)
        peak = std::max (peak, std::abs (v));
    EXPECT_NEAR (peak, 0.999, 1e-6);
    EXPECT_EQ (a->lfoLayers[0].wavetable.copyNoteTable (127), testWave());

    // Layers without a loaded custom wave hold row 0 of the silent tables at every note.
    const juce::Array<double> silence = juce::Array<double> (BasicWaveTables::silent().raw[0], wavetableLength);
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_EQ (b->oscillatorLayers[layer].wavetable.copyNoteTable (60), silence) << layer;
        if (layer != 1)
            EXPECT_EQ (a->oscillatorLayers[layer].wavetable.copyNoteTable (60), silence) << layer;
    }
    EXPECT_EQ (b->lfoLayers[0].wavetable.copyNoteTable (127), silence);
    EXPECT_EQ (fingerprintOfBandLimited (shared), before);

    // The other instance still plays its basic saw.
    auto& layer = b->oscillatorLayers[1];
    layer.setSourceKind (WaveSource::basicWave);
    layer.selectWave (WavetableSet::saw);
    layer.takeChoices();
    OscillatorState state;
    // 440 / 44100 is the increment of note 69, so the expected sample comes from saw row sawRun +
    // 69.
    state.increment = state.fmIncrement = 440.0 / 44100.0;
    state.phase = 0.25;
    double left = 0.0, right = 0.0;
    layer.render (state, left, right, true);
    // 0.8f is kept as a float widened to double because it differs from 0.8 by about 1.2e-8, which
    // the 1e-9 tolerance would not absorb.
    EXPECT_NEAR (left, shared.bandLimited[BasicWaveTables::sawRun + 69][512] * 0.8 * static_cast<double> (0.8f), 1e-9);
    EXPECT_GT (std::abs (left), 0.1);
}

TEST (SharedWaveTables, RepeatedLoadsReplaceTheCustomWave)
{
    auto table = std::make_unique<BandLimitedWavetable>();
    juce::Array<double> flat;
    flat.insertMultiple (0, 0.5, wavetableLength);
    const auto wave = testWave();

    // Three rounds alternate the two build modes, so state left by one build must not leak into
    // the next.
    for (int round = 0; round < 3; ++round)
    {
        table->build (wave, true);
        auto reference = std::make_unique<BandLimitedWavetable>();
        reference->build (wave, true);
        for (int note : { 0, 40, 69, 127 })
            EXPECT_EQ (table->copyNoteTable (note), reference->copyNoteTable (note)) << round << " " << note;

        // Must put the unfiltered wave at every note, replacing the band-limited tables just
        // built.
        table->build (flat, false);
        for (int note : { 0, 69, 127 })
            EXPECT_EQ (table->copyNoteTable (note), flat) << round << " " << note;
    }
}
