#pragma once

#include <cstring>

// Two doubles worked on together: one SSE2 register on x86-64 (GCC and Clang vector types; a
// target without such registers gets plain scalar code). Every operation rounds exactly as the
// same operation on each double alone, so a loop over pairs gives the plain loop's results bit
// for bit. Comparisons give a lane of all ones where true, all zeros where false: masks that
// pick values without a branch (the compiler will not turn a floating-point branch into a
// select on its own, since that could raise exceptions the branch would not).
using DoublePair = double __attribute__ ((vector_size (16)));
using PairMask = long long __attribute__ ((vector_size (16)));
using FloatPair = float __attribute__ ((vector_size (8)));
using IntPair = int __attribute__ ((vector_size (8)));
// Four lanes of each, for loops that take four voices at a time.
using FloatQuad = float __attribute__ ((vector_size (16)));
using IntQuad = int __attribute__ ((vector_size (16)));
using DoubleQuad = double __attribute__ ((vector_size (32)));

inline DoublePair loadPair (const double* source) noexcept
{
    DoublePair v;
    std::memcpy (&v, source, sizeof v);
    return v;
}

inline void storePair (double* destination, DoublePair v) noexcept
{
    std::memcpy (destination, &v, sizeof v);
}

inline DoublePair pairOf (double x) noexcept { return DoublePair { x, x }; }

// x where the mask is set, else 0.
inline DoublePair maskedPair (PairMask mask, DoublePair x) noexcept { return (DoublePair) (mask & (PairMask) x); }

// a where the mask is set, else b.
inline DoublePair selectPair (PairMask mask, DoublePair a, DoublePair b) noexcept
{
    return (DoublePair) ((mask & (PairMask) a) | (~mask & (PairMask) b));
}

inline DoublePair absPair (DoublePair x) noexcept { return (DoublePair) ((PairMask) x & 0x7fffffffffffffffLL); }

// Each lane rounded to single precision and back.
inline DoublePair roundedToFloat (DoublePair x) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (x, FloatPair), DoublePair);
}

// Each lane truncated to int; lanes must hold values in int range.
inline IntPair truncatedToInt (DoublePair x) noexcept { return __builtin_convertvector (x, IntPair); }

// A unison phase advanced by up to a cycle, wrapped once into (0, 1] as wrapPhase does: down
// by 1 from 1 or more, then up by 1 from 0 or less. Subtracting or adding a masked 1 leaves
// the other lanes exactly as they are (x - 0 and x + 0 are x for every x that reaches them).
inline DoublePair wrappedPhasePair (DoublePair q) noexcept
{
    const DoublePair one { 1.0, 1.0 }, zero { 0.0, 0.0 };
    q -= maskedPair (q >= one, one);
    q += maskedPair (q <= zero, one);
    return q;
}
