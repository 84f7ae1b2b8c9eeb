#pragma once

#include "engine/BasicWaves.h"

// The basic waves' tables, which depend on nothing but their formulas: the raw sine, triangle,
// saw and square (rows 4 and 5 silent) and 128 band-limited copies of the saw, the triangle and
// the square, one per MIDI note. Built once per process on first use (any thread may ask; the
// build runs once) and never written afterwards, so every layer of every instance reads the
// same copy without a lock.
struct BasicWaveTables
{
    // Saw, then triangle, then square: 128 tables each, index = MIDI note.
    static constexpr int sawRun = 0, triangleRun = 128, squareRun = 256, bandLimitedCount = 384;

    double raw[6][wavetableLength];
    double bandLimited[bandLimitedCount][wavetableLength];

    // The built tables.
    static const BasicWaveTables& shared();

    // All zero: what a set reads before it is built. Never written, so its pages stay unbacked.
    static const BasicWaveTables& silent() noexcept;
};
