#pragma once

#include "engine/Simd.h"

// The inner loop of a basic wave's unison voices: advance each phase by its step, wrap it once
// into (0, 1], read it in single precision (plus the FM offset, rounded again) and look the voice
// up in a 2048-sample table: the raw sine at its nearest sample by the wrapped index, a
// band-limited table at the phase clamped to 0..1. The even voices' samples and the odd voices'
// samples come back as two sums (even, odd) in a pair, for the caller to scale and spread once.
//
// One kernel, built for two routes that give the same bits: four voices at a time in one AVX2
// register (chosen at run time where the processor has AVX2), or in two SSE2 pairs (every x86-64).
// Both sum in the same order: four running sums, voices 0, 4, 8, ... in the first, 1, 5, 9, ... in
// the second and so on, a leftover voice past a whole pair joining the first; even = first + third,
// odd = second + fourth.
namespace UnisonKernel
{
struct Voices
{
    const double* table = nullptr; // 2048 samples
    // 16 entries each (the kernels read whole groups of four); phases past count are read but
    // never stored, except the one that completes a pair (its step is 0, so it stands still).
    double* phases = nullptr;
    const double* steps = nullptr; // nullptr: the phases are read as they are, and not stored
    int count = 0;                 // 0..16
    double fmOffset = 0.0;
    bool clampedRead = false;      // false: the wrapped nearest index; true: the phase clamped to 0..1
};

using Kernel = simd::Double2 (*) (const Voices&) noexcept;

// The index of a kernel variant: read kind, steps given, FM offset given.
constexpr int variantIndex (bool clampedRead, bool stepped, bool withFm) noexcept
{
    return (clampedRead ? 4 : 0) + (stepped ? 2 : 0) + (withFm ? 1 : 0);
}

// The eight variants (read kind, steps given, FM offset given) of the widest kernel this
// processor runs.
const Kernel* chosenKernels() noexcept;

// The kernel for these voices' variant; chosen before the voices are set up, so that a caller in
// line can fold what it knows of them.
inline Kernel kernelFor (bool clampedRead, bool stepped, bool withFm) noexcept
{
    static const Kernel* const kernels = chosenKernels();
    return kernels[variantIndex (clampedRead, stepped, withFm)];
}

inline simd::Double2 sumVoices (const Voices& voices) noexcept
{
    return kernelFor (voices.clampedRead, voices.steps != nullptr, voices.fmOffset != 0.0) (voices);
}

// The stepped kernel without FM over n samples of a run: the phases move on as n calls of it
// move them, and sums[j] holds what call j would return. One call keeps the kernel's setup
// for the whole run.
using RunKernel = void (*) (const Voices&, simd::Double2* sums, int n) noexcept;
RunKernel runKernelFor (bool clampedRead) noexcept;

// The kernel's two builds by name, for tests and benchmarks.
simd::Double2 sumVoicesTwoWide (const Voices& voices) noexcept;
bool hasFourWide() noexcept;
simd::Double2 sumVoicesFourWide (const Voices& voices) noexcept; // only where hasFourWide()
void sumVoicesRunTwoWide (const Voices& voices, simd::Double2* sums, int n) noexcept;
} // namespace UnisonKernel

// Unison phases advanced by up to a cycle, each wrapped once into (0, 1] as wrapPhase does: down
// by 1 from 1 or more, then up by 1 from 0 or less. The lanes a step leaves have 0 taken off or
// added, which gives them back unchanged (x - 0 and x + 0 are x for every x that reaches them).
// Picking (for AVX2) works out the moved phase and the comparison side by side and picks one,
// which shortens the chain from one sample's phase to the next; otherwise a masked 1 is taken off
// or added, which takes fewer SSE2 instructions. Settled voices (see UnisonKernel.cpp) take the
// one step that can move them.
template <bool picking, bool settled = false, typename V>
ORV_SIMD_INLINE V advancedPhases (V phases, V steps) noexcept
{
    const V one = simd::broadcast<V> (1.0);
    V q = phases + steps;
    if constexpr (picking)
    {
        if constexpr (settled)
            return simd::select (q > one, q - one, q);
        q = simd::select (q >= one, q - one, q);
        return simd::select (q <= V {}, q + one, q);
    }
    else
    {
        if constexpr (settled)
            return q - simd::masked (q > one, one);
        q = q - simd::masked (q >= one, one);
        return q + simd::masked (q <= V {}, one);
    }
}

// The phase pair at phases advanced by the steps at steps: stored, and returned.
inline simd::Double2 advancePhasePair (double* phases, const double* steps) noexcept
{
    const simd::Double2 q = advancedPhases<false> (simd::load<simd::Double2> (phases), simd::load<simd::Double2> (steps));
    simd::store (phases, q);
    return q;
}
