#pragma once

#include "engine/Simd.h"
#include "engine/dsp/BiquadDesign.h"

// Plain loops over a voice's run arrays, each built twice (baseline and, where the processor has
// it, AVX2, four doubles at a time) and picked at run time. Either build does the same
// operations on every element (no fused multiply-add), so the results are the same bit for bit.
namespace VoiceRunLoops
{
// sums[j] += (double) (float) (layer[j] x pan) + 0 on both sides for samples from..to-1, where every
// panned sample rounds to a finite single-precision value; otherwise false, having done nothing.
bool addPannedFinite (const double* layerLeft, const double* layerRight, double panLeft, double panRight,
                      double* left, double* right, int from, int to) noexcept;

// layer[j] = (float) unison[j] x presence + layer[j] x dry on both sides, for samples from..to-1.
void mixUnison (const double* unisonLeft, const double* unisonRight, float presence, float dry,
                double* layerLeft, double* layerRight, int from, int to) noexcept;

// x[j] = (float) (x[j] x scale) on both sides, for samples from..to-1.
void scaleToFloat (double* left, double* right, double scale, int from, int to) noexcept;
// The unison voices' even and odd sums of n samples, scaled (by scale, then secondScale) and
// spread by the width: left[j] = 0 + (a[0] + b[1]) and right[j] = 0 + (b[0] + a[1]) with
// a = (f + w f) 0.8 and b = (f - w f) 0.8.
void spreadUnison (const simd::Double2* sums, double scale, double secondScale, double width, double* left, double* right,
                   int n) noexcept;
// `count` (0..4) channel pairs of sections (shelves[2c] and shelves[2c + 1] on x[2c] and
// x[2c + 1]) over samples from..to-1 in place, side by side: each lane does
// BiquadDesign::process's arithmetic on its own coefficients and state (the flat shortcut
// aside: the caller keeps flat designs out), so every section gives process's results bit for
// bit, while the chains of dependent operations of the sections overlap.
void processShelfPairs (BiquadDesign* const* shelves, double* const* x, int count, int from, int to) noexcept;
// n samples of a table read as linearSample reads it at a phase that wraps (wrapPhase) and
// then moves on by the increment, times scale, limited to -1..1 as jlimit limits.
void linearTableRun (const double* table, double scale, double& phase, double increment, double* out, int n) noexcept;
} // namespace VoiceRunLoops
