#include "engine/Ks2FileBytes.h"
#include "engine/LoadCancellation.h"
#include "engine/SampleInstrument.h"
#include "tests/engine/Sf2TestWriter.h"

#include <gtest/gtest.h>
#include <optional>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

namespace
{
using sf2test::Bank;
using sf2test::Sample;

std::vector<int16_t> ramp (int n, int step = 1000)
{
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back (static_cast<int16_t> ((i * step) % 30000));
    return v;
}

Sample mono (std::vector<int16_t> data, uint8_t key = 60)
{
    Sample s;
    s.data = std::move (data);
    s.key = key;
    return s;
}

bool load (SampleInstrument& instrument, const Bank& bank)
{
    const auto bytes = sf2test::write (bank);
    return instrument.loadFromMemory (bytes.data(), bytes.size(), "test.ks2");
}

// Plays n samples from the current positions and returns the left outputs.
std::vector<double> play (SampleInstrument& instrument, double (&pos)[2], int zone, double increment, int n,
                          std::vector<double>* rightOut = nullptr)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
    {
        double l = 0.0, r = 0.0;
        instrument.playZone (l, r, pos, zone, increment, 0.0f, true);
        out.push_back (l);
        if (rightOut != nullptr)
            rightOut->push_back (r);
    }
    return out;
}
} // namespace

TEST (SampleInstrument, MonoSampleFillsBothChannelsNormalisedByLargestMagnitude)
{
    // -0.25..0.5 is scaled by 2; -0.5..0.25 too (the peak is negative).
    struct Case { int16_t low, high; double peak; };
    for (const auto& c : { Case { -8192, 16384, 16384.0 }, Case { -16384, 8192, 16384.0 } })
    {
        SampleInstrument instrument;
        instrument.unisonGain = 1.0f;
        ASSERT_TRUE (load (instrument, Bank { { mono ({ c.low, 0, c.high, 0 }) } }));
        ASSERT_EQ (instrument.getNumZones(), 1);
        const auto left = instrument.copyZoneLeft (0);
        ASSERT_EQ (left.size(), 4);
        EXPECT_NEAR (left[0], c.low / c.peak, 1e-6);
        EXPECT_NEAR (left[2], c.high / c.peak, 1e-6);

        instrument.interpolation = 0;
        double pos[2] = { 2.0, 2.0 };
        std::vector<double> right;
        const auto l = play (instrument, pos, 0, 1.0, 1, &right);
        EXPECT_DOUBLE_EQ (l[0], right[0]);
    }
}

TEST (SampleInstrument, PeakLandsOnExactlyOne)
{
    // Small peaks whose single-precision reciprocal would leave the peak a step below 1.
    for (int16_t peak : { 3, 7, -3, 12345, -32768, 32767 })
    {
        SampleInstrument instrument;
        ASSERT_TRUE (load (instrument, Bank { { mono ({ 0, peak, static_cast<int16_t> (peak / 2) }) } }));
        EXPECT_EQ (std::abs (instrument.copyZoneLeft (0)[1]), 1.0) << peak;
    }
}

TEST (SampleInstrument, SilentSampleKeepsGainOneWithoutNaN)
{
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, Bank { { mono ({ 0, 0, 0, 0 }) } }));
    for (double v : instrument.copyZoneLeft (0))
        EXPECT_EQ (v, 0.0);
}

TEST (SampleInstrument, PrefixedFileLoadsLikeThePlainOne)
{
    Bank bank { { mono (ramp (64), 48), mono (ramp (32, 500), 72) } };
    SampleInstrument plain, prefixed;
    ASSERT_TRUE (load (plain, bank));
    bank.prefix = true;
    ASSERT_TRUE (load (prefixed, bank));
    ASSERT_EQ (plain.getNumZones(), 2);
    ASSERT_EQ (prefixed.getNumZones(), 2);
    for (int z = 0; z < 2; ++z)
    {
        EXPECT_EQ (plain.copyZoneLeft (z), prefixed.copyZoneLeft (z));
        EXPECT_EQ (plain.getZoneRootKey (z), prefixed.getZoneRootKey (z));
    }
}

TEST (SampleInstrument, StereoPairAndLonelyLeftSample)
{
    Sample left = mono ({ 1000, 2000, 3000, 4000 });
    left.type = 4;
    left.link = 1;
    Sample right = mono ({ -4000, -3000, -2000, -1000 });
    right.type = 2;
    right.link = 0;

    SampleInstrument instrument;
    instrument.interpolation = 0;
    instrument.unisonGain = 1.0f;
    ASSERT_TRUE (load (instrument, Bank { { left, right } }));
    ASSERT_EQ (instrument.getNumZones(), 1); // the right sample makes no zone of its own
    double pos[2] = { 1.0, 1.0 };
    std::vector<double> r;
    const auto l = play (instrument, pos, 0, 1.0, 1, &r);
    EXPECT_NEAR (l[0], 0.5, 1e-6);
    EXPECT_NEAR (r[0], -0.75, 1e-6);

    // A left sample whose link names no right sample plays on both channels.
    left.link = 7;
    SampleInstrument lonely;
    lonely.interpolation = 0;
    ASSERT_TRUE (load (lonely, Bank { { left } }));
    double pos2[2] = { 1.0, 1.0 };
    std::vector<double> r2;
    const auto l2 = play (lonely, pos2, 0, 1.0, 1, &r2);
    EXPECT_DOUBLE_EQ (l2[0], r2[0]);
}

TEST (SampleInstrument, FindZoneByKeyAndVelocity)
{
    using sf2test::range;
    Bank bank { { mono (ramp (8), 72), mono (ramp (8), 48) },
                { { 43, range (60, 96) }, { 53, 0 }, { 43, range (36, 59) }, { 53, 1 } } };
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, bank));

    struct Case { int key; float velocity; int zone; };
    for (const auto& c : { Case { 60, 0.5f, 0 }, Case { 40, 0.5f, 1 }, Case { 20, 0.5f, 1 }, Case { 100, 0.5f, 0 } })
        EXPECT_EQ (instrument.findZone (c.key, c.velocity), c.zone) << c.key;

    // Velocity 127 on zones that all stop at 100 matches nothing and plays zone 0.
    Bank velocities { { mono (ramp (8), 72), mono (ramp (8), 48) },
                      { { 43, range (60, 96) }, { 44, range (0, 100) }, { 53, 0 },
                        { 43, range (36, 59) }, { 44, range (0, 100) }, { 53, 1 } } };
    ASSERT_TRUE (load (instrument, velocities));
    EXPECT_EQ (instrument.findZone (40, 0.5f), 1);
    EXPECT_EQ (instrument.findZone (40, 1.0f), 0);
}

TEST (SampleInstrument, ZoneWithoutKeyRangeAndUnpitchedRootKey)
{
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, Bank { { mono (ramp (8), 40), mono (ramp (8), 255) } }));
    const auto z0 = instrument.getZone (0);
    EXPECT_EQ (z0.lowKey, 40);
    EXPECT_EQ (z0.highKey, 40);
    EXPECT_EQ (instrument.getZoneRootKey (1), 60); // SoundFont's "unpitched" 255 plays as key 60
    EXPECT_EQ (instrument.getZone (1).lowKey, 60);
}

TEST (SampleInstrument, LoopsWrapEvenWhenShorterThanOneStep)
{
    Sample s = mono (ramp (16));
    s.loopStart = 8;
    s.loopEnd = 10; // two samples long
    SampleInstrument instrument;
    instrument.interpolation = 0;
    ASSERT_TRUE (load (instrument, Bank { { s }, { { 54, 1 } } }));
    ASSERT_TRUE (instrument.isLoopEnabled());

    double pos[2] = { 7.0, 7.0 };
    play (instrument, pos, 0, 5.0, 200);
    EXPECT_GE (pos[0], 8.0);
    EXPECT_LT (pos[0], 10.0);
}

TEST (SampleInstrument, LoopOffOrInvalidFallsSilentAfterTheEnd)
{
    struct Case { int loopStart, loopEnd; uint16_t mode; };
    for (const auto& c : { Case { 2, 6, 0 }, Case { 6, 6, 1 }, Case { 6, 2, 1 } })
    {
        Sample s = mono ({ 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000 });
        s.loopStart = c.loopStart;
        s.loopEnd = c.loopEnd;
        SampleInstrument instrument;
        instrument.interpolation = 0;
        ASSERT_TRUE (load (instrument, Bank { { s }, { { 54, c.mode } } }));
        double pos[2] = { 6.0, 6.0 };
        const auto out = play (instrument, pos, 0, 1.0, 6);
        EXPECT_NE (out[0], 0.0);
        EXPECT_EQ (out[3], 0.0) << c.loopStart << " " << c.loopEnd;
        EXPECT_EQ (out[5], 0.0);
    }
}

TEST (SampleInstrument, LoopPointsAreClampedInsideTheSample)
{
    Sample s = mono (ramp (8));
    s.loopStart = 4;
    s.loopEnd = 4000; // far past the sample
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, Bank { { s }, { { 54, 1 } } }));
    const auto z = instrument.getZone (0);
    EXPECT_EQ (z.loopStartLeft, 4);
    EXPECT_EQ (z.loopEndLeft, 8);
    double pos[2] = { 0.5, 0.5 };
    play (instrument, pos, 0, 3.0, 100);
    EXPECT_LT (pos[0], 8.0);
}

TEST (SampleInstrument, ReadsNearestLinearCubicAndNegativePositions)
{
    SampleInstrument instrument;
    instrument.unisonGain = 1.0f;
    ASSERT_TRUE (load (instrument, Bank { { mono ({ 0, 1000, 2000, 3000, 4000, 5000, 6000, 8000 }) } }));
    const double unit = 1000.0 / 8000.0; // normalised step

    struct Case { int interpolation; bool allowLinear; double position; double expected; };
    const Case cases[] = {
        { 0, true, 1.5, 1 * unit },
        { 1, true, 1.5, 1.5 * unit },
        { 2, true, 1.5, 2.5 * unit },  // cubic reads one sample further into the data
        { 1, false, 1.5, 2.5 * unit }, // linear is only used where allowed
        { 1, true, -3.0, 0.0 },        // negative positions read 0
        { 1, true, 100.0, 0.0 },       // past the end of a one-shot sample
    };
    for (const auto& c : cases)
    {
        instrument.interpolation = c.interpolation;
        double pos[2] = { c.position, c.position };
        double l = 0.0, r = 0.0;
        instrument.playZone (l, r, pos, 0, 1.0, 0.0f, c.allowLinear);
        EXPECT_NEAR (l, c.expected, 1e-6) << c.interpolation << " " << c.position;
    }
}

TEST (SampleInstrument, FreshStartBeginsAtTheStartFraction)
{
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, Bank { { mono (ramp (100)) } }));
    double pos[2] = { 0.0, 0.0 };
    double l = 0.0, r = 0.0;
    instrument.playZone (l, r, pos, 0, 1.0, 0.25f, true);
    EXPECT_DOUBLE_EQ (pos[0], 26.0);
}

TEST (SampleInstrument, HundredsOfZonesKeepTheirOwnRateAndRootKey)
{
    Bank bank;
    for (int i = 0; i < 300; ++i)
    {
        Sample s = mono (ramp (4), static_cast<uint8_t> (i % 128));
        s.rate = 8000 + static_cast<uint32_t> (i);
        bank.samples.push_back (s);
    }
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, bank));
    ASSERT_EQ (instrument.getNumZones(), 300);
    for (int z : { 0, 126, 127, 200, 299 })
    {
        EXPECT_EQ (instrument.getZoneSampleRate (z), 8000.0 + z);
        EXPECT_EQ (instrument.getZoneRootKey (z), z % 128);
    }
}

TEST (SampleInstrument, LyingHeadersAreSkipped)
{
    Bank bank { { mono (ramp (8), 40), mono (ramp (8), 50), mono (ramp (8), 60) } };
    bank.overrides = { { 0, 0, 100000 }, { 1, 60, 60 } }; // end past the pool; end not after start
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, bank));
    ASSERT_EQ (instrument.getNumZones(), 1);
    EXPECT_EQ (instrument.getZoneRootKey (0), 60);
}

TEST (SampleInstrument, TruncatedAndLyingFilesNeverReadOutside)
{
    Sample s = mono (ramp (64));
    s.loopStart = 4;
    s.loopEnd = 40;
    const auto bytes = sf2test::write (Bank { { s, mono (ramp (16), 70) }, { { 54, 1 } } });
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
    {
        // Each cut copy lives in its own exact-size buffer so a read past it is caught by ASan.
        std::vector<uint8_t> part (bytes.begin(), bytes.begin() + static_cast<long> (cut));
        SampleInstrument instrument;
        instrument.loadFromMemory (part.data(), part.size(), "cut");
        double pos[2] = { 0.0, 0.0 };
        for (double v : play (instrument, pos, 0, 1.3, 80))
            EXPECT_TRUE (std::isfinite (v));
    }

    // A RIFF size larger than the file, smaller than it, or 0: the chunks run to the end of the bytes.
    for (uint32_t riffSize : { 0xffffffffu, 0x00ffffffu, 0u, 4u, static_cast<uint32_t> (bytes.size() / 2) })
    {
        auto lying = bytes;
        for (int b = 0; b < 4; ++b)
            lying[(size_t) (4 + b)] = static_cast<uint8_t> (riffSize >> (8 * b));
        SampleInstrument instrument;
        EXPECT_TRUE (instrument.loadFromMemory (lying.data(), lying.size(), "lying")) << riffSize;
        EXPECT_EQ (instrument.getNumZones(), 2) << riffSize;
    }
}

TEST (SampleInstrument, RefusesOtherFilesAndClearsPreviousState)
{
    Bank sf3 { { mono (ramp (8)) } };
    sf3.versionMajor = 3;
    const auto compressed = sf2test::write (sf3);
    const std::string riffWave = "RIFF\x10\0\0\0WAVEfmt ";
    const std::vector<uint8_t> garbage (300, 0xab);

    struct Case { const char* what; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        { "sf3", compressed },
        { "wave", std::vector<uint8_t> (riffWave.begin(), riffWave.end()) },
        { "garbage", garbage },
        { "empty", {} },
        { "prefix only", { 'K', 'S', '2', '-' } },
    };
    for (const auto& c : cases)
    {
        SampleInstrument instrument;
        ASSERT_TRUE (load (instrument, Bank { { mono (ramp (8)), mono (ramp (8)) } }));
        EXPECT_FALSE (instrument.loadFromMemory (c.bytes.data(), c.bytes.size(), c.what)) << c.what;
        EXPECT_FALSE (instrument.isLoaded()) << c.what;
        EXPECT_EQ (instrument.getNumZones(), 0);
        EXPECT_TRUE (instrument.getName().isEmpty());
        EXPECT_EQ (instrument.findZone (60, 1.0f), 0);
        double pos[2] = { 0.0, 0.0 }, l = 0.0, r = 0.0;
        instrument.playZone (l, r, pos, 0, 1.0, 0.0f, true);
        EXPECT_EQ (l, 0.0);
    }

    // A second bank replaces the first completely.
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, Bank { { mono (ramp (8), 40), mono (ramp (8), 50) }, { { 54, 1 } } }));
    ASSERT_TRUE (load (instrument, Bank { { mono (ramp (8), 70) } }));
    EXPECT_EQ (instrument.getNumZones(), 1);
    EXPECT_EQ (instrument.getZoneRootKey (0), 70);
    EXPECT_FALSE (instrument.isLoopEnabled());
}

TEST (SampleInstrument, BankWithoutSamplesIsNotLoaded)
{
    SampleInstrument instrument;
    EXPECT_TRUE (load (instrument, Bank {}));
    EXPECT_FALSE (instrument.isLoaded());
}

TEST (SampleInstrument, MissingFileChangesNothing)
{
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, Bank { { mono (ramp (8)) } }));
    EXPECT_FALSE (instrument.loadFile (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                           .getChildFile ("no-such-instrument.ks2").getFullPathName()));
    EXPECT_EQ (instrument.getNumZones(), 1);
}

TEST (SampleInstrument, LoadsFromFile)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("piano.ks2");
    Bank bank { { mono (ramp (32), 64) } };
    bank.prefix = true;
    const auto bytes = sf2test::write (bank);
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    SampleInstrument instrument;
    ASSERT_TRUE (instrument.loadFile (file.getFullPathName()));
    EXPECT_EQ (instrument.getNumZones(), 1);
    EXPECT_EQ (instrument.getName(), file.getFullPathName());
}

// Every real bank installed on the machine: the test command installs Debian's FluidR3 GS bank;
// the much larger GM bank (hundreds of zones) is checked too wherever it is installed.
TEST (SampleInstrument, GeneralMidiBanksPlayByKey)
{
    const auto banks = juce::File ("/usr/share/sounds/sf2").findChildFiles (juce::File::findFiles, false, "FluidR3_*.sf2");
    if (banks.isEmpty())
        GTEST_SKIP() << "no FluidR3 bank is installed";

    for (const auto& bank : banks)
    {
        SCOPED_TRACE (bank.getFileName().toStdString());
        SampleInstrument instrument;
        instrument.unisonGain = 1.0f;
        ASSERT_TRUE (instrument.loadFile (bank.getFullPathName()));
        // The GS bank holds 49 sample headers (44 mono or left samples); the GM bank hundreds.
        ASSERT_GE (instrument.getNumZones(), 40);

        for (int key : { 21, 48, 60, 72, 108 })
        {
            const int zone = instrument.findZone (key, 0.8f);
            ASSERT_GE (zone, 0);
            ASSERT_LT (zone, instrument.getNumZones());
            EXPECT_GE (instrument.getZoneRootKey (zone), 0);
            EXPECT_LE (instrument.getZoneRootKey (zone), 127);
            EXPECT_GT (instrument.getZoneSampleRate (zone), 0.0);

            double pos[2] = { 0.0, 0.0 }, peak = 0.0;
            for (int i = 0; i < 4000; ++i)
            {
                double l = 0.0, r = 0.0;
                instrument.playZone (l, r, pos, zone, 1.0, 0.0f, true);
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
                peak = std::max ({ peak, std::abs (l), std::abs (r) });
            }
            EXPECT_GT (peak, 0.01) << key;
            EXPECT_LE (peak, 1.01) << key;
        }
    }
}

TEST (SampleInstrument, PlaysWhileAnotherThreadLoadsAndUnloads)
{
    const auto small = sf2test::write (Bank { { mono (ramp (8), 40) } });
    const auto large = sf2test::write (Bank { { mono (ramp (4000), 50), mono (ramp (3000), 70) }, { { 54, 1 } } });
    SampleInstrument instrument;
    instrument.loadFromMemory (large.data(), large.size(), "large");

    std::atomic<bool> done { false };
    std::thread loader ([&] {
        for (int i = 0; i < 300; ++i)
        {
            if (i % 3 == 2)
                instrument.unload();
            else
                instrument.loadFromMemory ((i % 2 ? small : large).data(), (i % 2 ? small : large).size(), "x");
        }
        done = true;
    });

    int reads = 0;
    while (! done || reads < 100)
    {
        double pos[2] = { 0.0, 0.0 };
        const int zone = instrument.findZone (60, 1.0f);
        for (double v : play (instrument, pos, zone, 7.3, 50))
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0);
        ++reads;
    }
    loader.join();
}

TEST (SampleInstrument, SampleRateZeroDropsThatZone)
{
    Sample silentRate = mono (ramp (8), 40);
    silentRate.rate = 0;
    Sample left = mono ({ 1000, 2000, 3000, 4000 }, 50);
    left.type = 4;
    left.link = 2;
    Sample right = mono ({ -4000, -3000, -2000, -1000 }, 50);
    right.type = 2;

    struct Case { const char* what; uint32_t leftRate, rightRate; int zones; bool rightPlaysLeft; };
    const Case cases[] = {
        { "both rates", 22050, 22050, 1, false },
        { "left without a rate", 0, 22050, 0, false },
        { "right without a rate: left on both channels", 22050, 0, 1, true },
    };
    for (const auto& c : cases)
    {
        left.rate = c.leftRate;
        right.rate = c.rightRate;
        SampleInstrument instrument;
        instrument.interpolation = 0;
        instrument.unisonGain = 1.0f;
        ASSERT_TRUE (load (instrument, Bank { { silentRate, left, right } })) << c.what;
        ASSERT_EQ (instrument.getNumZones(), c.zones) << c.what;
        if (c.zones == 0)
            continue;
        EXPECT_EQ (instrument.getZoneRootKey (0), 50) << c.what; // the rate-0 mono sample made no zone
        EXPECT_EQ (instrument.getZoneSampleRate (0), 22050.0) << c.what;
        double pos[2] = { 1.0, 1.0 };
        std::vector<double> r;
        const auto l = play (instrument, pos, 0, 1.0, 1, &r);
        EXPECT_NEAR (l[0], 0.5, 1e-6) << c.what;
        EXPECT_NEAR (r[0], c.rightPlaysLeft ? 0.5 : -0.75, 1e-6) << c.what;
    }

    // A bank whose only sample has no rate has nothing to play.
    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, Bank { { silentRate } }));
    EXPECT_FALSE (instrument.isLoaded());
}

TEST (SampleInstrument, ThousandsOfZonesTakeTheirFirstRanges)
{
    // Every sample's key and velocity range as its generators give it; a sample named twice keeps
    // the first range, and a key range ending at 0 is no range.
    using sf2test::range;
    constexpr int count = 3000;
    Bank bank;
    for (int s = 0; s < count; ++s)
    {
        bank.samples.push_back (mono (ramp (4 + s % 5), static_cast<uint8_t> (s % 100)));
        bank.generators.push_back ({ 43, range (s % 100, s % 100 + 20) });
        bank.generators.push_back ({ 44, range (s % 7, 100 + s % 20) });
        bank.generators.push_back ({ 53, static_cast<uint16_t> (s) });
    }
    bank.generators.push_back ({ 43, range (0, 127) });
    bank.generators.push_back ({ 53, 5 });  // sample 5 again: its first range stays
    bank.generators.push_back ({ 43, range (3, 0) });
    bank.generators.push_back ({ 53, 7 });

    SampleInstrument instrument;
    ASSERT_TRUE (load (instrument, bank));
    ASSERT_EQ (instrument.getNumZones(), count);
    for (int s : { 0, 5, 7, 1234, count - 1 })
    {
        const auto z = instrument.getZone (s);
        EXPECT_EQ (z.lowKey, s % 100) << s;
        EXPECT_EQ (z.highKey, s % 100 + 20) << s;
        EXPECT_EQ (z.lowVelocity, (float) (s % 7)) << s;
        EXPECT_EQ (z.highVelocity, (float) (100 + s % 20)) << s;
        EXPECT_EQ (z.lengthLeft, 4 + s % 5) << s;
    }
}

TEST (SampleInstrument, LargeBankFromFileLoadsEveryZoneNormalised)
{
    // Several megabytes of pool read through the file mapping, whose pages are given back as the
    // load goes: every zone still reads its own data.
    Bank bank;
    for (int s = 0; s < 40; ++s)
    {
        std::vector<int16_t> data (100000);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<int16_t> ((int) ((i * 7 + (size_t) s) % 1000) * (s % 30 + 1));
        bank.samples.push_back (mono (std::move (data), static_cast<uint8_t> (30 + s)));
    }
    const auto bytes = sf2test::write (bank);
    const juce::TemporaryFile temp (".ks2");
    ASSERT_TRUE (temp.getFile().replaceWithData (bytes.data(), bytes.size()));

    SampleInstrument fromFile, fromMemory;
    ASSERT_TRUE (fromFile.loadFile (temp.getFile().getFullPathName()));
    ASSERT_TRUE (fromMemory.loadFromMemory (bytes.data(), bytes.size(), "memory"));
    ASSERT_EQ (fromFile.getNumZones(), 40);
    for (int z : { 0, 13, 39 })
    {
        const auto a = fromFile.copyZoneLeft (z), b = fromMemory.copyZoneLeft (z);
        ASSERT_EQ (a.size(), 100000) << z;
        EXPECT_EQ (a, b) << z;
        EXPECT_NEAR (*std::max_element (a.begin(), a.end()), 1.0, 1e-6) << z;
        EXPECT_NEAR (a[1], (7.0 + z) / 999.0, 1e-6) << z;
    }
}

TEST (SampleInstrument, SizesNoBankCanHaveAreNotWalked)
{
    const auto bank = sf2test::write (Bank { { mono (ramp (64)) } });
    const juce::TemporaryFile temp (".ks2");
    const auto path = temp.getFile().getFullPathName();
    const auto resize = [&path] (std::uintmax_t size) { std::filesystem::resize_file (path.toStdString(), size); };

    // A bank followed by gigabytes of nothing (a hole: no disk space) loads and plays; the
    // empty tail reads as endless empty chunks, which are not walked to its end.
    ASSERT_TRUE (temp.getFile().replaceWithData (bank.data(), bank.size()));
    resize (3ull << 30);
    SampleInstrument instrument;
    ASSERT_TRUE (instrument.loadFile (path));
    ASSERT_EQ (instrument.getNumZones(), 1);
    const auto samples = instrument.copyZoneLeft (0);
    ASSERT_EQ (samples.size(), 64);
    EXPECT_NEAR (samples[29], 1.0, 1e-6);

    // A file longer than a RIFF form's 32-bit sizes allow is refused before it is read.
    resize ((4ull << 30) + 17);
    EXPECT_FALSE (instrument.loadFile (path));
    EXPECT_FALSE (instrument.isLoaded());

    // Lists behind a few empty chunks are found; behind more than any bank holds they are not.
    for (const auto& c : { std::pair<int, bool> { 100, true }, std::pair<int, bool> { 2000, false } })
    {
        auto padded = bank;
        padded.insert (padded.begin() + 12, (size_t) c.first * 8, uint8_t { 0 });
        EXPECT_EQ (instrument.loadFromMemory (padded.data(), padded.size(), "padded") && instrument.isLoaded(), c.second) << c.first;
    }
}

namespace
{
// A bank of poolSamples samples written sparse (a hole: no disk space, no memory in the test):
// one zone over the whole pool whose first samples are 16384 and -8192, then silence. Answers
// the offset of the "pdta" list, which lies behind the pool.
size_t writeSparseBank (const juce::File& file, uint32_t poolSamples)
{
    auto bank = Bank { { mono ({ 16384, -8192 }, 64) } };
    bank.overrides.push_back ({ 0, 0, poolSamples });
    const auto bytes = sf2test::write (bank);
    const auto find = [&bytes] (const char* id) {
        return (size_t) (std::search (bytes.begin(), bytes.end(), id, id + 4) - bytes.begin());
    };
    const size_t smpl = find ("smpl"), sdta = find ("sdta"), pdta = find ("pdta") - 8;
    const auto patch32 = [] (std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t) i] = static_cast<uint8_t> (v >> (8 * i));
    };
    const uint32_t poolBytes = poolSamples * 2;
    std::vector<uint8_t> head (bytes.begin(), bytes.begin() + (long) (smpl + 8 + 4));
    patch32 (head, smpl + 4, poolBytes);
    patch32 (head, sdta - 4, (uint32_t) (4 + 8 + poolBytes));
    const std::vector<uint8_t> tail (bytes.begin() + (long) pdta, bytes.end());

    const auto path = file.getFullPathName().toStdString();
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        out.write (head.data(), head.size());
    }
    std::filesystem::resize_file (path, smpl + 8 + poolBytes);
    {
        juce::FileOutputStream out (file); // appends
        out.write (tail.data(), tail.size());
    }
    return smpl + 8 + poolBytes;
}

// The file's bytes as loadFile reads them, with something done to the file just before the first
// read at or past a position (as another program would do it in the middle of the load).
struct InterruptedFileBytes : Ks2FileBytes
{
    InterruptedFileBytes (const juce::File& f, size_t at, std::function<void()> whatHappens)
        : Ks2FileBytes (f), position (at), happen (std::move (whatHappens)) {}

    bool read (size_t pos, size_t n, void* dest) override
    {
        if (pos >= position && ! happened)
        {
            happened = true;
            happen();
        }
        return Ks2FileBytes::read (pos, n, dest);
    }

    const size_t position;
    std::function<void()> happen;
    bool happened = false;
};

// What an instrument plays before the load that goes wrong: one short zone on key 70.
void expectSmallBankKept (const SampleInstrument& instrument, const char* what)
{
    EXPECT_EQ (instrument.getNumZones(), 1) << what;
    EXPECT_EQ (instrument.getZoneRootKey (0), 70) << what;
    EXPECT_EQ (instrument.getZone (0).lengthLeft, 8) << what;
    EXPECT_EQ (instrument.getName(), "small") << what;
}
} // namespace

TEST (SampleInstrument, FileChangedWhileItLoadsIsRefusedAndTheSoundStays)
{
    constexpr uint32_t poolSamples = 16u << 20; // 32 MB of pool, read in many pieces
    const juce::TemporaryFile temp (".ks2");
    const auto file = temp.getFile();
    const auto path = file.getFullPathName().toStdString();
    const size_t pdtaAt = writeSparseBank (file, poolSamples), poolStart = pdtaAt - poolSamples * 2;
    const size_t fileSize = (size_t) file.getSize();
    const auto cutTo = [&path] (size_t size) { return [&path, size] { std::filesystem::resize_file (path, size); }; };

    struct Case { const char* what; size_t at; std::function<void()> happen; bool loads; };
    const Case cases[] = {
        { "nothing happens", 0, [] {}, true },
        { "cut in half before the list behind the pool is read", pdtaAt, cutTo (fileSize / 2), false },
        { "cut while the pool is read", poolStart + (4u << 20), cutTo (poolStart + (8u << 20)), false },
        { "cut to nothing while the pool is read", poolStart + (30u << 20), cutTo (0), false },
        { "touched at the last piece of the pool", pdtaAt - 32768,
          [&file] { file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)); }, false },
    };
    for (const auto& c : cases)
    {
        writeSparseBank (file, poolSamples);
        SampleInstrument instrument;
        const auto small = sf2test::write (Bank { { mono (ramp (8), 70) } });
        ASSERT_TRUE (instrument.loadFromMemory (small.data(), small.size(), "small"));

        InterruptedFileBytes bytes (file, c.at, c.happen);
        EXPECT_EQ (instrument.loadBytes (bytes, file.getFullPathName()), c.loads) << c.what;
        EXPECT_TRUE (bytes.happened) << c.what;
        if (! c.loads)
        {
            expectSmallBankKept (instrument, c.what);
            continue;
        }
        ASSERT_EQ (instrument.getNumZones(), 1) << c.what;
        EXPECT_EQ (instrument.getZone (0).lengthLeft, (int) poolSamples) << c.what;
        instrument.interpolation = 0;
        instrument.unisonGain = 1.0f;
        double pos[2] = { 1.0, 1.0 };
        EXPECT_EQ (play (instrument, pos, 0, 1.0, 2), (std::vector<double> { -0.5, 0.0 })) << c.what;
    }
}

TEST (SampleInstrument, ALoadWhoseJobIsEndingGivesUpAndTheSoundStays)
{
    // A job told to end while it reads a bank: the read stops at its next piece, the bank is
    // refused and the sound stays. Outside a job's scope the same load is never cut.
    constexpr uint32_t poolSamples = 16u << 20;
    const juce::TemporaryFile temp (".ks2");
    const auto file = temp.getFile();
    const size_t pdtaAt = writeSparseBank (file, poolSamples), poolStart = pdtaAt - poolSamples * 2;

    for (const bool inJob : { true, false })
    {
        SampleInstrument instrument;
        const auto small = sf2test::write (Bank { { mono (ramp (8), 70) } });
        ASSERT_TRUE (instrument.loadFromMemory (small.data(), small.size(), "small"));

        std::atomic<bool> ending { false };
        std::optional<LoadCancellation::Scope> scope;
        if (inJob)
            scope.emplace (ending);
        InterruptedFileBytes bytes (file, poolStart + (4u << 20), [&ending] { ending = true; });
        EXPECT_EQ (instrument.loadBytes (bytes, file.getFullPathName()), ! inJob);
        EXPECT_TRUE (bytes.happened);
        if (inJob)
            expectSmallBankKept (instrument, "ended");
        else if (instrument.getNumZones() == 1)
            EXPECT_EQ (instrument.getZone (0).lengthLeft, (int) poolSamples);
        else
            ADD_FAILURE() << "the whole bank was not loaded";
    }
}

TEST (SampleInstrument, BankTruncatedByAnotherThreadWhileItLoads)
{
    // As a sync tool cuts a file that the loader reads: at a range of moments after the load
    // began. Each load either read the whole bank before the cut (or the cut file whole, before
    // it opened it) or refuses it and keeps the sound; none raises a signal.
    constexpr uint32_t poolSamples = 32u << 20;
    const juce::TemporaryFile temp (".ks2");
    const auto file = temp.getFile();
    const auto path = file.getFullPathName().toStdString();
    int refused = 0;
    for (int delayMs : { 0, 1, 4, 16, 64, 256, 1024 })
    {
        writeSparseBank (file, poolSamples);
        SampleInstrument instrument;
        const auto small = sf2test::write (Bank { { mono (ramp (8), 70) } });
        ASSERT_TRUE (instrument.loadFromMemory (small.data(), small.size(), "small"));

        std::atomic<bool> started { false };
        std::thread cutter ([&] {
            while (! started.load())
                std::this_thread::yield();
            std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
            std::filesystem::resize_file (path, poolSamples / 2);
        });
        started = true;
        const bool loaded = instrument.loadFile (file.getFullPathName());
        cutter.join();

        if (loaded && instrument.isLoaded())
        {
            ASSERT_EQ (instrument.getNumZones(), 1) << delayMs;
            EXPECT_EQ (instrument.getZone (0).lengthLeft, (int) poolSamples) << delayMs;
        }
        else if (loaded)
        {
            // Cut before the load opened it: a bank without its sample headers, which plays nothing.
            EXPECT_EQ (instrument.getNumZones(), 0) << delayMs;
        }
        else
        {
            ++refused;
            expectSmallBankKept (instrument, "refused");
        }
    }
    // The moments are not chosen by the test; only that the loads ended without a signal is.
    RecordProperty ("refused", refused);
}
