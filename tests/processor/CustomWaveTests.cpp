/*
 * Tests the processor's bank of custom waves and readCustomWaveFile. The bank has six ids, 10010
 * to 10015, each always 2048 samples long and silent after construction. Writes are cut or
 * zero-padded to that length, and unknown ids or names are ignored. Files are built by writing
 * floats, scrambling them with scrambleCustomWaveBytes and saving to a temporary file, then read
 * back with trailing partial floats dropped.
 */
#include "processor/CustomWave.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>

namespace
{
    // A ".ktw" file of the given floats, scrambled as the format stores them, plus `extraBytes`.
    juce::File writeWaveFile (const std::vector<float>& samples, int extraBytes = 0)
    {
        // writeFloat stores each float as four bytes; the 0x55 padding then scrambles along with
        // the floats. The caller must delete the returned temporary file.
        juce::MemoryOutputStream out;
        for (auto s : samples)
            out.writeFloat (s);
        for (int i = 0; i < extraBytes; ++i)
            out.writeByte (0x55);

        auto block = out.getMemoryBlock();
        scrambleCustomWaveBytes (block.getData(), block.getSize());

        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("wave", ".ktw");
        file.replaceWithData (block.getData(), block.getSize());
        return file;
    }
}

TEST (CustomWaveBank, SixFixedEntriesOfSilenceAfterConstruction)
{
    auto p = ProcessorTest::make();
    for (int id = 10010; id <= 10015; ++id)
    {
        const auto wave = p->getCustomWave (id);
        ASSERT_EQ (wave.size(), 2048) << id;
        for (auto s : wave)
            ASSERT_EQ (s, 0.0);
    }

    EXPECT_TRUE (p->getCustomWave (10009).isEmpty());
    EXPECT_TRUE (p->getCustomWave (10016).isEmpty());
}

TEST (CustomWaveBank, WritingKeepsTheEntryLength)
{
    // The entry is first filled with 0.9. Giving 100 samples sets those and zeroes the other 1948
    // rather than keeping 0.9. 4096 samples are cut to 2048, and 0 samples clear the entry.
    const struct { int given; int expectedNonZero; } cases[] = { { 100, 100 }, { 4096, 2048 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        auto p = ProcessorTest::make();
        p->setCustomWave (10011, juce::Array<float> (std::vector<float> (2048, 0.9f).data(), 2048));

        juce::Array<float> samples;
        for (int i = 0; i < c.given; ++i)
            samples.add (0.5f + (float) (i % 7) * 0.01f);
        p->setCustomWave (10011, samples);

        const auto wave = p->getCustomWave (10011);
        ASSERT_EQ (wave.size(), 2048);
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (wave[i], i < c.expectedNonZero ? (double) samples[i] : 0.0) << "given " << c.given << " at " << i;
    }
}

TEST (CustomWaveBank, UnknownIdChangesNothing)
{
    auto p = ProcessorTest::make();
    p->setCustomWave (42, juce::Array<float> { 1.0f });
    EXPECT_TRUE (p->getCustomWave (42).isEmpty());
    EXPECT_TRUE (p->getCustomWaveByName ("missing.ktw").isEmpty());
}

TEST (CustomWaveFile, ReadsWholeSamplesAndIgnoresTheRest)
{
    std::vector<float> samples (2048);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin ((float) i * 0.01f);

    // Two stray bytes after 2048 floats are ignored. Three bytes with no floats, fewer than one
    // float's four, give an empty wave.
    const struct { size_t count; int extra; int expected; } cases[] = { { 2048, 2, 2048 }, { 3, 0, 3 }, { 0, 0, 0 }, { 0, 3, 0 } };

    for (const auto& c : cases)
    {
        const auto file = writeWaveFile ({ samples.begin(), samples.begin() + (long) c.count }, c.extra);
        const auto wave = readCustomWaveFile (file);
        ASSERT_EQ (wave.size(), c.expected) << c.count << " + " << c.extra;
        for (int i = 0; i < wave.size(); ++i)
            ASSERT_EQ (wave[i], (double) samples[(size_t) i]);
        file.deleteFile();
    }

    // A file that does not exist reads as an empty wave.
    EXPECT_TRUE (readCustomWaveFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such.ktw")).isEmpty());
}
