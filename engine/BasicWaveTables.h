#pragma once

#include "engine/BasicWaves.h"

// The basic waves' tables, which depend on nothing but their formulas: the raw sine, triangle,
// saw and square (rows 4 and 5 silent) and a band-limited saw, triangle and square for every MIDI
// note. Built once per process on first use (any thread may ask; the build runs once) and never
// written afterwards, so every layer of every instance reads the same copy without a lock. They
// are never freed: an instance that a host destroys during the process's exit still reads them.
struct BasicWaveTables
{
    // Saw, then triangle, then square: 128 tables each, index = MIDI note.
    static constexpr int sawRun = 0, triangleRun = 128, squareRun = 256, bandLimitedCount = 384;

    BasicWaveTables() noexcept; // raw as it is, every band-limited table silent

    double raw[6][wavetableLength];
    // Notes with the same harmonic limit have equal tables, so they point at one copy.
    const double* bandLimited[bandLimitedCount];

    // The built tables.
    static const BasicWaveTables& shared();

    // All zero: what a set reads before it is built.
    static const BasicWaveTables& silent() noexcept;

    // One silent table of wavetableLength samples.
    static const double* silentTable() noexcept;
};
