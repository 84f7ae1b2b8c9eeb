// The stored form of the plug-in's pictures: what the generator writes reads back to the very
// pixels, in far fewer bytes where pictures are flat; damaged data is refused without a write
// outside the picture.
#include "resources/PixelRuns.h"

#include <gtest/gtest.h>
#include <functional>
#include <random>

namespace
{
    using Pixels = std::vector<std::uint32_t>;

    // Lays the pixels out row by row, top row first and x fastest; this is the order the tests
    // hand to PixelRuns::write.
    Pixels picture (int w, int h, const std::function<std::uint32_t (int x, int y)>& colourAt)
    {
        Pixels p;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.push_back (colourAt (x, y));
        return p;
    }

    // Reads into a buffer with a guard value on both sides.
    struct ReadBack
    {
        bool ok = false;
        Pixels pixels;
        bool guardsIntact = true;
    };

    // The buffer holds pixelCount plus two values, all set to the guard, and the reader gets the
    // slot after the first. A write before the picture or past its last pixel overwrites a guard
    // and clears guardsIntact.
    ReadBack readBack (const std::vector<std::uint8_t>& stored, size_t pixelCount)
    {
        constexpr std::uint32_t guard = 0xdeadbeefu;
        Pixels buffer (pixelCount + 2, guard);
        ReadBack r;
        r.ok = PixelRuns::read (stored.data(), stored.size(), buffer.data() + 1, pixelCount);
        r.guardsIntact = buffer.front() == guard && buffer.back() == guard;
        // Only the middle pixelCount values are kept, whether or not the read succeeded.
        r.pixels.assign (buffer.begin() + 1, buffer.end() - 1);
        return r;
    }
}

TEST (PixelRuns, ReadsBackEveryPixelAndStoresFlatPicturesSmall)
{
    // A fixed seed makes the noise pictures the same on every run.
    std::mt19937 random (7);
    // All calls share one generator, so each call draws the next value. The "noise then flat" case
    // therefore gets different noise from the "noise" case, and its values depend on the order in
    // which picture visits pixels.
    const auto noise = [&random] (int, int) { return (std::uint32_t) random(); };
    const struct Case
    {
        const char* name;
        int w, h;
        std::function<std::uint32_t (int, int)> colourAt;
        // An upper bound on the stored byte count, checked only where set. For example, a 907 by
        // 591 picture of one colour must fit in 32 bytes.
        size_t mostBytes; // 0: no bound
    } cases[] {
        { "one flat colour", 907, 591, [] (int, int) { return 0xffdfe3e8u; }, 32 },
        { "transparent", 46, 2806, [] (int, int) { return 0u; }, 32 },
        { "one pixel", 1, 1, [] (int, int) { return 0x80402010u; }, 0 },
        { "one column", 1, 300, [] (int, int y) { return 0xff000000u | (std::uint32_t) (y / 7); }, 0 },
        { "one row", 300, 1, [] (int x, int) { return (std::uint32_t) (x % 3); }, 0 },
        // Rows that repeat the row above except in a few columns: copies broken by literals.
        { "vertical stripes", 394, 28, [] (int x, int y) { return x % 5 == 0 ? 0xff112233u : (y == 13 && x == 200 ? 1u : 0xff445566u); }, 2000 },
        { "runs across row ends", 10, 10, [] (int x, int y) { return (std::uint32_t) ((y * 10 + x) / 13); }, 0 },
        { "alternating pixels", 64, 64, [] (int x, int y) { return (std::uint32_t) ((x + y) & 1); }, 0 },
        { "noise", 37, 23, noise, 0 },
        { "noise then flat", 128, 96, [&] (int x, int y) { return y < 40 ? noise (x, y) : 0xff000000u + (std::uint32_t) (x / 32); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pixels = picture (c.w, c.h, c.colourAt);
        const auto stored = PixelRuns::write (pixels.data(), c.w, c.h);

        // sizeOf reads only the header, and its width and height must match what write was given,
        // even for 1 by 1 pictures and for a single row or column.
        const auto size = PixelRuns::sizeOf (stored.data(), stored.size());
        EXPECT_EQ (size.width, c.w);
        EXPECT_EQ (size.height, c.h);

        const auto r = readBack (stored, pixels.size());
        ASSERT_TRUE (r.ok);
        EXPECT_TRUE (r.guardsIntact);
        EXPECT_EQ (r.pixels, pixels);
        if (c.mostBytes > 0)
            EXPECT_LE (stored.size(), c.mostBytes);
    }
}

TEST (PixelRuns, RefusesDamagedDataAndWritesNothingOutsideThePicture)
{
    // Every third row, starting at row 0, counts 0 to 19 across, and the other rows are opaque
    // black, so the good data mixes varied rows with flat ones.
    const int w = 20, h = 12;
    const auto pixels = picture (w, h, [] (int x, int y) { return y % 3 == 0 ? (std::uint32_t) x : 0xff000000u; });
    const auto good = PixelRuns::write (pixels.data(), w, h);
    ASSERT_TRUE (readBack (good, pixels.size()).ok);

    // Each damaged variant is a copy of good, so good stays untouched for the later cases.
    const auto withByte = [&good] (size_t index, std::uint8_t value) { auto d = good; d[index] = value; return d; };
    const auto truncated = [&good] (size_t size) { return std::vector<std::uint8_t> (good.begin(), good.begin() + (long) size); };
    auto trailing = good;
    trailing.push_back (0);

    // A picture that is all one copy of the row above, and one that runs past its last pixel.
    std::vector<std::uint8_t> copyFirstRow { 'O', 'R', 'V', 'P', 2, 0, 0, 0, 2, 0, 0, 0, PixelRuns::above, 4 };
    // Hand-built data with the same magic as written data and a 2 by 2 header (pixelCount 4). A
    // run of 5 pixels overflows the 4 that the picture has.
    std::vector<std::uint8_t> runTooLong { 'O', 'R', 'V', 'P', 2, 0, 0, 0, 2, 0, 0, 0, PixelRuns::run, 5, 1, 2, 3, 4 };
    // The count bytes here are, per the case name, a value beyond 32 bits, and the reader must
    // refuse them.
    std::vector<std::uint8_t> endlessCount { 'O', 'R', 'V', 'P', 2, 0, 0, 0, 2, 0, 0, 0, PixelRuns::run, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01 };
    // The same layout with 7 in the operation byte, which the reader must refuse.
    std::vector<std::uint8_t> unknownKind { 'O', 'R', 'V', 'P', 2, 0, 0, 0, 2, 0, 0, 0, 7, 4, 1, 2, 3, 4 };

    // The "zero width" case passes pixelCount 0, so its refusal comes from the header and not from
    // a size mismatch. The "a size other than the caller's" case reads good data with one pixel
    // fewer than it holds.
    const struct { const char* name; std::vector<std::uint8_t> data; size_t pixelCount; } cases[] {
        { "other magic", withByte (0, 'X'), pixels.size() },
        { "zero width", withByte (4, 0), 0 },
        { "a size other than the caller's", good, pixels.size() - 1 },
        { "header only", truncated (PixelRuns::headerSize), pixels.size() },
        { "cut in the middle", truncated (good.size() / 2), pixels.size() },
        { "last byte missing", truncated (good.size() - 1), pixels.size() },
        { "bytes after the last pixel", trailing, pixels.size() },
        { "a copy of the row above in the first row", copyFirstRow, 4 },
        { "a run past the last pixel", runTooLong, 4 },
        { "a count over 32 bits", endlessCount, 4 },
        { "an unknown operation", unknownKind, 4 },
    };
    // Each case must fail and still leave both guards intact, so a refusal found partway through
    // has written nothing past the buffer's ends.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = readBack (c.data, c.pixelCount);
        EXPECT_FALSE (r.ok);
        EXPECT_TRUE (r.guardsIntact);
    }
    // A null pointer, or only 8 bytes (fewer than the 12 that come before the first operation in
    // the hand-built data), makes sizeOf answer width 0.
    EXPECT_EQ (PixelRuns::sizeOf (nullptr, 100).width, 0);
    EXPECT_EQ (PixelRuns::sizeOf (good.data(), 8).width, 0);
}
