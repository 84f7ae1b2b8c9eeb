#include "engine/UnisonKernel.h"

#include "engine/BasicWaves.h"

#include <array>
#include <cstddef>
#include <limits>
#include <utility>

namespace UnisonKernel
{
namespace
{
int variantOf (const Voices& v) noexcept
{
    return variantIndex (v.clampedRead, v.steps != nullptr, v.fmOffset != 0.0);
}

using simd::Double2;
using simd::Double4;
using simd::Float4;
using simd::Int4;

//==============================================================================
// The table indices of four voices from their single-precision phases (the FM offset already in).
// Scaling by 2048 is exact in either precision and the comparisons see the same values, so these
// are the indices of the phases read in double precision: wrappedTableIndex's (0 unless the
// position's magnitude is below 1e9, which single precision holds exactly), or the phase's clamped
// to 0..1, where everything not finite, 0 and below, and above 1 reads index 0 (1 reads 2048 & 2047).
// For settled voices (below) both checks pass: the index is the truncation masked.
template <bool clamped, bool settled = false>
ORV_SIMD_INLINE Int4 tableIndices (Float4 p) noexcept
{
    const Float4 scaled = p * static_cast<float> (wavetableLength);
    if constexpr (settled)
        return simd::convert<Int4> (scaled) & wavetableMask;
    Int4 inRange;
    if constexpr (! clamped)
        inRange = (Float4) ((Int4) scaled & 0x7fffffff) < 1.0e9f;
    else
        inRange = (p > 0.0f) & (p <= 1.0f);
    return simd::convert<Int4> (simd::masked (inRange, scaled)) & wavetableMask;
}

// Two phases in single precision in the first two lanes, plus the FM offset (rounded again).
template <bool fm>
ORV_SIMD_INLINE Float4 readPhases (Double2 q, double fmOffset) noexcept
{
    Float4 p = simd::toFloat4 (q);
    if constexpr (fm)
        p = simd::toFloat4 (simd::toDouble2 (p) + fmOffset);
    return p;
}

// Four phases, the same way.
template <bool fm>
ORV_SIMD_INLINE Float4 readPhases (Double2 q0, Double2 q1, double fmOffset) noexcept
{
    return simd::lowHalves (readPhases<fm> (q0, fmOffset), readPhases<fm> (q1, fmOffset));
}

// The first lane of a pair (a voice left over joins the first sum alone).
ORV_SIMD_INLINE Double2 firstLane (Double2 x) noexcept { return simd::masked (simd::Mask2 { -1, 0 }, x); }

template <bool clamped, bool stepped, bool fm>
ORV_SIMD_INLINE Double2 twoWide (const Voices& v) noexcept
{
    const double* const table = v.table;
    double* const phases = v.phases;
    const double* const steps = v.steps;
    const double fmOffset = v.fmOffset;
    const int count = v.count;

    // Four voices: their phases advanced (stored up to the pair that holds the last voice) and
    // their samples as two pairs.
    const auto voiceQuad = [&] (int i, int stored, Double2& first, Double2& second)
    {
        Double2 q0 = simd::load<Double2> (phases + i), q1 = simd::load<Double2> (phases + i + 2);
        if constexpr (stepped)
        {
            q0 = wrappedPhasePair (q0 + simd::load<Double2> (steps + i));
            q1 = wrappedPhasePair (q1 + simd::load<Double2> (steps + i + 2));
            simd::store (phases + i, q0);
            if (stored > 2)
                simd::store (phases + i + 2, q1);
        }
        const Int4 index = tableIndices<clamped> (readPhases<fm> (q0, q1, fmOffset));
        first = simd::gatherTwo (table, index, 0);
        second = simd::gatherTwo (table, index, 2);
    };

    // The first and second running sums in one pair, the third and fourth in another.
    Double2 firstPair { 0.0, 0.0 }, secondPair { 0.0, 0.0 };
    int i = 0;
    for (; i + 3 < count; i += 4)
    {
        Double2 a, b;
        voiceQuad (i, 4, a, b);
        firstPair += a;
        secondPair += b;
    }

    if (const int left = count - i; left > 0)
    {
        Double2 a, b;
        voiceQuad (i, left, a, b);
        // A whole pair, then a voice left over joins the first sum.
        if (left >= 2)
            firstPair += a;
        else
            firstPair += firstLane (a);
        if (left == 3)
            firstPair += firstLane (b);
    }

    return firstPair + secondPair;
}

// The stepped kernel sample after sample, the voices' setup read once.
template <bool clamped>
void twoWideRun (const Voices& v, Double2* sums, int n) noexcept
{
    const Voices voices = v;
    for (int j = 0; j < n; ++j)
        sums[j] = twoWide<clamped, true, false> (voices);
}

constexpr Kernel twoWideKernels[] = {
    twoWide<false, false, false>, twoWide<false, false, true>, twoWide<false, true, false>, twoWide<false, true, true>,
    twoWide<true, false, false>,  twoWide<true, false, true>,  twoWide<true, true, false>,  twoWide<true, true, true>,
};

//==============================================================================
#if ORV_SIMD_WIDE_ROUTES
// Voices' phases (four or two), advanced and wrapped as wrappedPhasePair does. Each step works
// out the moved phase and the comparison side by side and picks one: the lanes it leaves had 0
// taken off or added, which gives them back unchanged, so the values are the same while the
// chain from one sample's phase to the next is shorter. Settled voices (below) take the one step
// that can move them.
template <bool settled = false, typename V>
ORV_SIMD_AVX2 ORV_SIMD_INLINE V advanced (V phases, V steps) noexcept
{
    const V one = simd::broadcast<V> (1.0);
    V q = phases + steps;
    if constexpr (settled)
        return simd::select (q > one, q - one, q);
    q = simd::select (q >= one, q - one, q);
    return simd::select (q <= V {}, q + one, q);
}

// The samples of four voices at these phases.
template <bool clamped, bool fm, bool settled = false>
ORV_SIMD_AVX2 ORV_SIMD_INLINE Double4 samplesOf (const double* table, Double4 q, double fmOffset) noexcept
{
    Float4 p = simd::convert<Float4> (q);
    if constexpr (fm)
        p = simd::convert<Float4> (simd::toDouble4 (p) + simd::broadcast<Double4> (fmOffset));
    return simd::gatherFour (table, tableIndices<clamped, settled> (p));
}

// The samples of two voices (past the last group of four).
template <bool clamped, bool fm, bool settled = false>
ORV_SIMD_AVX2 ORV_SIMD_INLINE Double2 samplesOf (const double* table, Double2 q, double fmOffset) noexcept
{
    return simd::gatherTwo (table, tableIndices<clamped, settled> (readPhases<fm> (q, fmOffset)), 0);
}

// Two voices past the last group of four: their phases advanced and stored (the second voice's
// step is 0 past the count) and their samples.
template <bool clamped, bool stepped, bool fm>
ORV_SIMD_AVX2 ORV_SIMD_INLINE Double2 pairOfVoices (const double* table, double* phases, const double* steps, double fmOffset) noexcept
{
    Double2 q = simd::load<Double2> (phases);
    if constexpr (stepped)
    {
        q = advanced (q, simd::load<Double2> (steps));
        simd::store (phases, q);
    }
    return samplesOf<clamped, fm> (table, q, fmOffset);
}

// Every operation rounds as its two-wide counterpart does, and the lanes accumulate in the same
// order, so the sums are the same.
template <bool clamped, bool stepped, bool fm>
ORV_SIMD_AVX2 Double2 fourWide (const Voices& v) noexcept
{
    const double* const table = v.table;
    double* const phases = v.phases;
    const double* const steps = v.steps;
    const int count = v.count;

    Double4 sums {};
    int i = 0;
    for (; i + 3 < count; i += 4)
    {
        Double4 q = simd::load<Double4> (phases + i);
        if constexpr (stepped)
        {
            q = advanced (q, simd::load<Double4> (steps + i));
            simd::store (phases + i, q);
        }
        sums += samplesOf<clamped, fm> (table, q, v.fmOffset);
    }

    // The first and second running sums, then the third and fourth. A whole pair joins the first
    // two sums, a voice left over the first.
    Double2 first = simd::lowHalf (sums);
    if (const int left = count - i; left > 0)
    {
        const Double2 a = pairOfVoices<clamped, stepped, fm> (table, phases + i, stepped ? steps + i : nullptr, v.fmOffset);
        first += left >= 2 ? a : firstLane (a);
        if (left == 3)
            first += firstLane (pairOfVoices<clamped, stepped, fm> (table, phases + i + 2, stepped ? steps + i + 2 : nullptr, v.fmOffset));
    }
    return first + simd::highHalf (sums);
}

// Settled voices: every phase the run advances (the voices and the one completing their last
// pair) in (0, 1] and every step in [0, 1). Their phases stay in (0, 1]: p + s lies in (0, 2],
// where taking 1 off what is above 1 gives what both of wrappedPhasePair's steps give (1
// itself goes down to 0 and back up to 1 there). Their single-precision phases times 2048 then
// lie in 0..2048, where both reads' range checks pass.
constexpr int runLanes (int count) noexcept
{
    return count / 4 * 4 + (count % 4 == 0 ? 0 : count % 4 <= 2 ? 2 : 4);
}

template <int count>
bool settledVoices (const double* phases, const double* steps) noexcept
{
    bool settled = true;
    for (int i = 0; i < runLanes (count); ++i)
        settled &= phases[i] > 0.0 && phases[i] <= 1.0 && steps[i] >= 0.0 && steps[i] < 1.0;
    return settled;
}

// The stepped kernel sample after sample for `count` voices, the phases and steps held in
// registers through the run and stored once at its end: the values the single calls would
// have stored last. The operations and their order are fourWide's, but for settled voices'
// shorter equivalents.
template <bool clamped, int count, bool settled>
ORV_SIMD_AVX2 void fourWideRunOf (const Voices& v, Double2* sums, int n) noexcept
{
    constexpr int groups = count / 4, left = count % 4, tails = left == 0 ? 0 : left <= 2 ? 1 : 2;
    const double* const table = v.table;
    double* const phases = v.phases;
    const double* const steps = v.steps;

    // The voices past the last group of four as one or two pairs.
    constexpr std::size_t slots = groups > 0 ? groups : 1;
    Double4 q[slots], step[slots];
    Double2 tail[2] {}, tailStep[2] {};
    for (int g = 0; g < groups; ++g)
    {
        q[g] = simd::load<Double4> (phases + 4 * g);
        step[g] = simd::load<Double4> (steps + 4 * g);
    }
    for (int t = 0; t < tails; ++t)
    {
        tail[t] = simd::load<Double2> (phases + 4 * groups + 2 * t);
        tailStep[t] = simd::load<Double2> (steps + 4 * groups + 2 * t);
    }

    for (int j = 0; j < n; ++j)
    {
        Double4 s {};
        for (int g = 0; g < groups; ++g)
        {
            q[g] = advanced<settled> (q[g], step[g]);
            s += samplesOf<clamped, false, settled> (table, q[g], 0.0);
        }
        Double2 first = simd::lowHalf (s);
        if constexpr (left > 0)
        {
            tail[0] = advanced<settled> (tail[0], tailStep[0]);
            const Double2 a = samplesOf<clamped, false, settled> (table, tail[0], 0.0);
            first += left >= 2 ? a : firstLane (a);
        }
        if constexpr (left == 3)
        {
            tail[1] = advanced<settled> (tail[1], tailStep[1]);
            first += firstLane (samplesOf<clamped, false, settled> (table, tail[1], 0.0));
        }
        sums[j] = first + simd::highHalf (s);
    }

    if (n <= 0)
        return;
    for (int g = 0; g < groups; ++g)
        simd::store (phases + 4 * g, q[g]);
    for (int t = 0; t < tails; ++t)
        simd::store (phases + 4 * groups + 2 * t, tail[t]);
}

template <bool clamped, int count>
ORV_SIMD_AVX2 void fourWideRunOf (const Voices& v, Double2* sums, int n) noexcept
{
    if (settledVoices<count> (v.phases, v.steps))
        fourWideRunOf<clamped, count, true> (v, sums, n);
    else
        fourWideRunOf<clamped, count, false> (v, sums, n);
}

template <bool clamped, int... counts>
constexpr std::array<RunKernel, sizeof... (counts)> fourWideRunKernels (std::integer_sequence<int, counts...>) noexcept
{
    return { fourWideRunOf<clamped, counts>... };
}

template <bool clamped>
ORV_SIMD_AVX2 void fourWideRun (const Voices& v, Double2* sums, int n) noexcept
{
    static constexpr auto kernels = fourWideRunKernels<clamped> (std::make_integer_sequence<int, 17>());
    kernels[static_cast<std::size_t> (v.count >= 0 && v.count <= 16 ? v.count : 0)] (v, sums, n);
}

constexpr Kernel fourWideKernels[] = {
    fourWide<false, false, false>, fourWide<false, false, true>, fourWide<false, true, false>, fourWide<false, true, true>,
    fourWide<true, false, false>,  fourWide<true, false, true>,  fourWide<true, true, false>,  fourWide<true, true, true>,
};
#endif

} // namespace

RunKernel runKernelFor (bool clampedRead) noexcept
{
   #if ORV_SIMD_WIDE_ROUTES
    if (hasFourWide())
        return clampedRead ? fourWideRun<true> : fourWideRun<false>;
   #endif
    return clampedRead ? twoWideRun<true> : twoWideRun<false>;
}

void sumVoicesRunTwoWide (const Voices& voices, Double2* sums, int n) noexcept
{
    (voices.clampedRead ? twoWideRun<true> : twoWideRun<false>) (voices, sums, n);
}

bool hasFourWide() noexcept
{
    return simd::hasAvx2();
}

const Kernel* chosenKernels() noexcept
{
   #if ORV_SIMD_WIDE_ROUTES
    if (hasFourWide())
        return fourWideKernels;
   #endif
    return twoWideKernels;
}

Double2 sumVoicesTwoWide (const Voices& voices) noexcept
{
    return twoWideKernels[variantOf (voices)] (voices);
}

Double2 sumVoicesFourWide (const Voices& voices) noexcept
{
   #if ORV_SIMD_WIDE_ROUTES
    if (hasFourWide())
        return fourWideKernels[variantOf (voices)] (voices);
   #endif
    return sumVoicesTwoWide (voices);
}
} // namespace UnisonKernel
