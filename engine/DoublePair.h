#pragma once

#include "engine/Simd.h"

// The pair names the engine grew up with, for code not yet written on the lane layer.
using DoublePair = simd::Double2;
using PairMask = simd::Mask2;
using FloatQuad = simd::Float4;
using IntQuad = simd::Int4;
using DoubleQuad = simd::Double4;

inline DoublePair loadPair (const double* source) noexcept { return simd::load<DoublePair> (source); }
inline void storePair (double* destination, DoublePair v) noexcept { simd::store (destination, v); }
inline DoublePair pairOf (double x) noexcept { return simd::broadcast<DoublePair> (x); }
inline DoublePair maskedPair (PairMask mask, DoublePair x) noexcept { return simd::masked (mask, x); }
using simd::roundedToFloat;
