#include "engine/UnisonKernel.h"

#include "engine/BasicWaves.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace UnisonKernel
{
namespace
{
using simd::Double2;
using simd::Double2x2;
using simd::Float4;
using simd::Int4;

int variantOf (const Voices& v) noexcept
{
    return variantIndex (v.clampedRead, v.steps != nullptr, v.fmOffset != 0.0);
}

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

// The samples of the voices at phases q (a pair, or four lanes): the phases read in single
// precision, plus the FM offset (rounded again).
template <bool clamped, bool fm, bool settled, typename V>
ORV_SIMD_INLINE V samplesOf (const double* table, V q, double fmOffset) noexcept
{
    Float4 p = simd::toFloat4 (q);
    if constexpr (fm)
        p = simd::toFloat4 (simd::toDoubles<V> (p) + simd::broadcast<V> (fmOffset));
    return simd::gather<V> (table, tableIndices<clamped, settled> (p));
}

// Whether phases advance by picking (see advancedPhases): in the AVX2 route.
template <typename Quad>
constexpr bool picking = ! std::is_same_v<Quad, Double2x2>;

// The first lane of a pair (a voice left over joins the first sum alone).
ORV_SIMD_INLINE Double2 firstLane (Double2 x) noexcept { return simd::masked (simd::Mask2 { -1, 0 }, x); }

// One sample of `count` voices, their phases from voice i as phasesAt (lanes, i) gives them in the
// lanes' type (Quad for a group of four, Double2 for a pair past the groups): read and summed in
// the order the header gives. A whole pair past the groups joins the first two sums, a voice left
// over the first.
template <bool clamped, bool fm, bool settled, typename Quad, typename PhasesAt>
ORV_SIMD_INLINE Double2 sumOf (const Voices& v, int count, PhasesAt phasesAt) noexcept
{
    Quad sums {};
    int i = 0;
    for (; i + 3 < count; i += 4)
        sums = sums + samplesOf<clamped, fm, settled> (v.table, phasesAt (Quad {}, i), v.fmOffset);

    Double2 first = simd::lowHalf (sums);
    if (const int left = count - i; left > 0)
    {
        const Double2 a = samplesOf<clamped, fm, settled> (v.table, phasesAt (Double2 {}, i), v.fmOffset);
        first += left >= 2 ? a : firstLane (a);
        if (left == 3)
            first += firstLane (samplesOf<clamped, fm, settled> (v.table, phasesAt (Double2 {}, i + 2), v.fmOffset));
    }
    return first + simd::highHalf (sums);
}

// One call: the phases advanced and stored group by group (up to the pair that holds the last
// voice) where steps are given.
template <typename Quad, bool clamped, bool stepped, bool fm>
ORV_SIMD_INLINE Double2 sumOnce (const Voices& voices) noexcept
{
    const Voices v = voices; // a copy the phases stored cannot alias
    return sumOf<clamped, fm, false, Quad> (v, v.count, [&v] (auto lanes, int i) __attribute__ ((always_inline))
    {
        using V = decltype (lanes);
        V q = simd::load<V> (v.phases + i);
        if constexpr (stepped)
        {
            q = advancedPhases<picking<Quad>> (q, simd::load<V> (v.steps + i));
            simd::store (v.phases + i, q);
        }
        return q;
    });
}

//==============================================================================
// Settled voices: every phase the run advances (the voices and the one completing their last
// pair) in (0, 1] and every step in [0, 1). Their phases stay in (0, 1]: p + s lies in (0, 2],
// where taking 1 off what is above 1 gives what both of advancedPhases's steps give (1 itself
// goes down to 0 and back up to 1 there). Their single-precision phases times 2048 then lie in
// 0..2048, where both reads' range checks pass.
template <int count>
bool settledVoices (const double* phases, const double* steps) noexcept
{
    constexpr int lanes = count / 4 * 4 + (count % 4 + 1) / 2 * 2; // the groups of four, then pairs
    bool settled = true;
    for (int i = 0; i < lanes; ++i)
        settled &= phases[i] > 0.0 && phases[i] <= 1.0 && steps[i] >= 0.0 && steps[i] < 1.0;
    return settled;
}

// The stepped kernel sample after sample for `count` voices, the phases and steps held in
// registers through the run and stored once at its end: the values the single calls would
// have stored last. The operations and their order are sumOnce's, but for settled voices'
// shorter equivalents.
template <typename Quad, bool clamped, int count, bool settled>
ORV_SIMD_INLINE void runOf (const Voices& v, Double2* sums, int n) noexcept
{
    constexpr int groups = count / 4, pairs = (count % 4 + 1) / 2;
    constexpr std::size_t slots = groups > 0 ? groups : 1;
    Quad q[slots], step[slots];
    Double2 tail[2] {}, tailStep[2] {};
    for (int g = 0; g < groups; ++g)
    {
        q[g] = simd::load<Quad> (v.phases + 4 * g);
        step[g] = simd::load<Quad> (v.steps + 4 * g);
    }
    for (int t = 0; t < pairs; ++t)
    {
        tail[t] = simd::load<Double2> (v.phases + 4 * groups + 2 * t);
        tailStep[t] = simd::load<Double2> (v.steps + 4 * groups + 2 * t);
    }

    const auto advancedAt = [&] (auto lanes, int i) __attribute__ ((always_inline))
    {
        if constexpr (std::is_same_v<decltype (lanes), Quad>)
            return q[i / 4] = advancedPhases<picking<Quad>, settled> (q[i / 4], step[i / 4]);
        else
        {
            const int t = i / 2 - 2 * groups;
            return tail[t] = advancedPhases<picking<Quad>, settled> (tail[t], tailStep[t]);
        }
    };
    for (int j = 0; j < n; ++j)
        sums[j] = sumOf<clamped, false, settled, Quad> (v, count, advancedAt);

    if (n <= 0)
        return;
    for (int g = 0; g < groups; ++g)
        simd::store (v.phases + 4 * g, q[g]);
    for (int t = 0; t < pairs; ++t)
        simd::store (v.phases + 4 * groups + 2 * t, tail[t]);
}

template <typename Quad, bool clamped, int count>
ORV_SIMD_INLINE void runOf (const Voices& v, Double2* sums, int n) noexcept
{
    if (settledVoices<count> (v.phases, v.steps))
        runOf<Quad, clamped, count, true> (v, sums, n);
    else
        runOf<Quad, clamped, count, false> (v, sums, n);
}

//==============================================================================
// The kernels built for the route of Quad, the type of four lanes: Double4 for AVX2, Double2x2 for
// the plain route.
template <typename Quad, auto f>
constexpr auto builtFor() noexcept
{
   #if ORV_SIMD_WIDE_ROUTES
    if constexpr (picking<Quad>)
        return &simd::Build<f>::avx2;
    else
   #endif
        return f;
}

template <typename Quad, int... variant>
constexpr std::array<Kernel, sizeof... (variant)> kernelsOf (std::integer_sequence<int, variant...>) noexcept
{
    return { builtFor<Quad, sumOnce<Quad, (variant & 4) != 0, (variant & 2) != 0, (variant & 1) != 0>>()... };
}

template <typename Quad>
constexpr auto kernels = kernelsOf<Quad> (std::make_integer_sequence<int, 8>());

template <typename Quad, bool clamped, int... counts>
constexpr std::array<RunKernel, sizeof... (counts)> runKernelsOf (std::integer_sequence<int, counts...>) noexcept
{
    return { builtFor<Quad, runOf<Quad, clamped, counts>>()... };
}

template <typename Quad, bool clamped>
void run (const Voices& v, Double2* sums, int n) noexcept
{
    static constexpr auto kernels = runKernelsOf<Quad, clamped> (std::make_integer_sequence<int, 17>());
    kernels[static_cast<std::size_t> (v.count >= 0 && v.count <= 16 ? v.count : 0)] (v, sums, n);
}

template <typename Quad>
RunKernel runKernelOf (bool clampedRead) noexcept
{
    return clampedRead ? run<Quad, true> : run<Quad, false>;
}
} // namespace

bool hasFourWide() noexcept
{
    return simd::hasAvx2();
}

const Kernel* chosenKernels() noexcept
{
   #if ORV_SIMD_WIDE_ROUTES
    if (hasFourWide())
        return kernels<simd::Double4>.data();
   #endif
    return kernels<Double2x2>.data();
}

RunKernel runKernelFor (bool clampedRead) noexcept
{
   #if ORV_SIMD_WIDE_ROUTES
    if (hasFourWide())
        return runKernelOf<simd::Double4> (clampedRead);
   #endif
    return runKernelOf<Double2x2> (clampedRead);
}

Double2 sumVoicesTwoWide (const Voices& voices) noexcept
{
    return kernels<Double2x2>[(std::size_t) variantOf (voices)] (voices);
}

Double2 sumVoicesFourWide (const Voices& voices) noexcept
{
    return chosenKernels()[variantOf (voices)] (voices);
}

void sumVoicesRunTwoWide (const Voices& voices, Double2* sums, int n) noexcept
{
    runKernelOf<Double2x2> (voices.clampedRead) (voices, sums, n);
}
} // namespace UnisonKernel
