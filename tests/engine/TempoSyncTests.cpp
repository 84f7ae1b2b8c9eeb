/*
 * Checks the tempo-sync helpers: the 24 division names built from the bases, how a position picks
 * one of them, and how long each division lasts in milliseconds at a given tempo.
 */
#include <gtest/gtest.h>
#include "engine/TempoSync.h"

using namespace TempoSync;

TEST (TempoSync, DivisionNames)
{
    const auto names = buildSyncDivisionNames (syncDivisionBases());
    ASSERT_EQ (names.size(), 24);
    EXPECT_EQ (names[0], "1/16");
    EXPECT_EQ (names[1], "1/16t");
    EXPECT_EQ (names[2], "1/16d");
    EXPECT_EQ (names[3], "1/8");
    EXPECT_EQ (names[23], "4/1d");

    // Positions outside 0..1 give the end names: -1 gives the first and 2 the last. The cases fit
    // a floor of position × 23, e.g. 0.5 × 23 = 11.5 → index 11, "1/2d".
    struct Case { float position; const char* name; };
    const Case cases[] = {
        { 0.0f, "1/16" }, { 0.1f, "1/16d" }, { 0.5f, "1/2d" }, { 0.99f, "4/1t" },
        { 1.0f, "4/1d" }, { -1.0f, "1/16" }, { 2.0f, "4/1d" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (getSyncDivisionName (names, c.position), c.name) << c.position;

    // An empty name list gives an empty name.
    EXPECT_EQ (getSyncDivisionName ({}, 0.5f), "");
}

TEST (TempoSync, EveryDivisionAt120Bpm)
{
    struct Case { const char* name; double ms; };
    const Case cases[] = {
        { "1/16", 125.0 }, { "1/16t", 187.5 },  { "1/16d", 83.333333 },
        { "1/8", 250.0 },  { "1/8t", 375.0 },   { "1/8d", 166.666667 },
        { "1/4", 500.0 },  { "1/4t", 750.0 },   { "1/4d", 333.333333 },
        { "1/2", 1000.0 }, { "1/2t", 1500.0 },  { "1/2d", 666.666667 },
        { "1/1", 2000.0 }, { "1/1t", 3000.0 },  { "1/1d", 1333.333333 },
        { "2/1", 4000.0 }, { "2/1t", 6000.0 },  { "2/1d", 2666.666667 },
        { "3/1", 6000.0 }, { "3/1t", 9000.0 },  { "3/1d", 4000.0 },
        { "4/1", 8000.0 }, { "4/1t", 12000.0 }, { "4/1d", 5333.333333 },
    };
    // The names and cases line up one to one. At 120 bpm a quarter is 60000 / 120 = 500 ms; each
    // "t" entry is 1.5 times its plain value and each "d" entry two thirds of it.
    const auto names = buildSyncDivisionNames (syncDivisionBases());
    ASSERT_EQ (names.size(), (int) std::size (cases));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (names[(int) i], cases[i].name);
        EXPECT_NEAR (syncDivisionToMs (cases[i].name, 120.0), cases[i].ms, 1e-5) << cases[i].name;
    }
}

TEST (TempoSync, TempoScalesUnknownNamesGiveZeroAndNoTempoMeans130)
{
    struct Case { const char* name; double bpm, ms; };
    // A tempo of zero or below counts as 130, so a quarter is 60000 / 130 = 461.538462 ms. "4/1d"
    // is 16 × 2/3 × 461.538462 = 4923.076923 ms. Unknown names give 0.
    const Case cases[] = {
        { "1/4", 60.0, 1000.0 }, { "1/4", 130.0, 461.538462 }, { "1/16", 240.0, 62.5 },
        { "bar", 120.0, 0.0 }, { "", 120.0, 0.0 }, { "1/4", 0.0, 461.538462 }, { "1/4", -10.0, 461.538462 }, { "4/1d", 0.0, 4923.076923 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (syncDivisionToMs (c.name, c.bpm), c.ms, 1e-5) << c.name << " at " << c.bpm;
}
