#include "engine/UnisonKernel.h"

#include "engine/BasicWaves.h"
#include "engine/DoublePair.h"

#include <array>
#include <cstddef>
#include <limits>
#include <utility>

// Four voices at a time need AVX2, picked at run time (the builds target baseline x86-64). Not
// on Windows: there GCC cannot align the stack for 32-byte spills.
#if defined(__x86_64__) && ! defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
 #define ORV_UNISON_FOUR_WIDE 1
 #include <immintrin.h>
#else
 #define ORV_UNISON_FOUR_WIDE 0
#endif

namespace UnisonKernel
{
namespace
{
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
template <bool clamped>
inline IntQuad tableIndices (FloatQuad p) noexcept
{
    const FloatQuad scaled = p * static_cast<float> (wavetableLength);
    IntQuad inRange;
    if constexpr (! clamped)
        inRange = (FloatQuad) ((IntQuad) scaled & 0x7fffffff) < 1.0e9f;
    else
        inRange = (p > 0.0f) & (p <= 1.0f);
    return __builtin_convertvector ((FloatQuad) ((IntQuad) scaled & inRange), IntQuad) & wavetableMask;
}

// Four phases in single precision, plus the FM offset (rounded again).
template <bool fm>
inline FloatQuad readPhases (DoublePair q0, DoublePair q1, double fmOffset) noexcept
{
    FloatQuad p = __builtin_convertvector (__builtin_shufflevector (q0, q1, 0, 1, 2, 3), FloatQuad);
    if constexpr (fm)
        p = __builtin_convertvector (__builtin_convertvector (p, DoubleQuad) + fmOffset, FloatQuad);
    return p;
}

template <bool clamped, bool stepped, bool fm>
inline __attribute__ ((always_inline)) DoublePair twoWide (const Voices& v) noexcept
{
    const double* const table = v.table;
    double* const phases = v.phases;
    const double* const steps = v.steps;
    const double fmOffset = v.fmOffset;
    const int count = v.count;

    // Four voices: their phases advanced (stored up to the pair that holds the last voice) and
    // their samples as two pairs.
    const auto voiceQuad = [&] (int i, int stored, DoublePair& first, DoublePair& second)
    {
        DoublePair q0 = loadPair (phases + i), q1 = loadPair (phases + i + 2);
        if constexpr (stepped)
        {
            q0 = wrappedPhasePair (q0 + loadPair (steps + i));
            q1 = wrappedPhasePair (q1 + loadPair (steps + i + 2));
            storePair (phases + i, q0);
            if (stored > 2)
                storePair (phases + i + 2, q1);
        }
        const IntQuad index = tableIndices<clamped> (readPhases<fm> (q0, q1, fmOffset));
        first = DoublePair { table[static_cast<unsigned> (index[0])], table[static_cast<unsigned> (index[1])] };
        second = DoublePair { table[static_cast<unsigned> (index[2])], table[static_cast<unsigned> (index[3])] };
    };

    // The first and second running sums in one pair, the third and fourth in another.
    DoublePair firstPair { 0.0, 0.0 }, secondPair { 0.0, 0.0 };
    int i = 0;
    for (; i + 3 < count; i += 4)
    {
        DoublePair a, b;
        voiceQuad (i, 4, a, b);
        firstPair += a;
        secondPair += b;
    }

    if (const int left = count - i; left > 0)
    {
        DoublePair a, b;
        voiceQuad (i, left, a, b);
        // A whole pair, then a voice left over joins the first sum.
        if (left >= 2)
            firstPair += a;
        else
            firstPair += maskedPair (PairMask { -1, 0 }, a);
        if (left == 3)
            firstPair += maskedPair (PairMask { -1, 0 }, b);
    }

    return firstPair + secondPair;
}

// The stepped kernel sample after sample, the voices' setup read once.
template <bool clamped>
void twoWideRun (const Voices& v, DoublePair* sums, int n) noexcept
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
#if ORV_UNISON_FOUR_WIDE
#define ORV_AVX2 __attribute__ ((target ("avx2")))

// The constants of the four-wide kernel, set up once per call.
struct FourWideConstants
{
    __m256d one, zero, fmOffset;
    __m128 tableSize, magnitude, rangeLimit, oneFloat, zeroFloat;
    __m128i indexMask;
};

ORV_AVX2 inline FourWideConstants fourWideConstants (double fmOffset) noexcept
{
    return { _mm256_set1_pd (1.0), _mm256_setzero_pd(), _mm256_set1_pd (fmOffset),
             _mm_set1_ps (static_cast<float> (wavetableLength)), _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)),
             _mm_set1_ps (1.0e9f), _mm_set1_ps (1.0f), _mm_setzero_ps(), _mm_set1_epi32 (wavetableMask) };
}

// Four voices' phases, advanced and wrapped as wrappedPhasePair does. Each step works out the
// moved phase and the comparison side by side and picks one: the lanes it leaves had 0 taken
// off or added, which gives them back unchanged, so the values are the same while the chain
// from one sample's phase to the next is shorter.
ORV_AVX2 inline __m256d advancedFour (const FourWideConstants& c, __m256d phases, __m256d steps) noexcept
{
    __m256d q = _mm256_add_pd (phases, steps);
    q = _mm256_blendv_pd (q, _mm256_sub_pd (q, c.one), _mm256_cmp_pd (q, c.one, _CMP_GE_OQ));
    q = _mm256_blendv_pd (q, _mm256_add_pd (q, c.one), _mm256_cmp_pd (q, c.zero, _CMP_LE_OQ));
    return q;
}

ORV_AVX2 inline __m256d advancedFour (const FourWideConstants& c, const double* phases, const double* steps) noexcept
{
    return advancedFour (c, _mm256_loadu_pd (phases), _mm256_loadu_pd (steps));
}

// Two voices' phases, the same way.
ORV_AVX2 inline __m128d advancedTwo (const FourWideConstants& c, __m128d phases, __m128d steps) noexcept
{
    const __m128d one = _mm256_castpd256_pd128 (c.one);
    __m128d q = _mm_add_pd (phases, steps);
    q = _mm_blendv_pd (q, _mm_sub_pd (q, one), _mm_cmpge_pd (q, one));
    q = _mm_blendv_pd (q, _mm_add_pd (q, one), _mm_cmple_pd (q, _mm256_castpd256_pd128 (c.zero)));
    return q;
}

// The table indices of four voices from their single-precision phases (the FM offset already in),
// as tableIndices works them out.
template <bool clamped>
ORV_AVX2 inline __m128i indicesOfFour (const FourWideConstants& c, __m128 p) noexcept
{
    const __m128 scaled = _mm_mul_ps (p, c.tableSize);
    __m128 inRange;
    if constexpr (! clamped)
        inRange = _mm_cmplt_ps (_mm_and_ps (scaled, c.magnitude), c.rangeLimit);
    else
        inRange = _mm_and_ps (_mm_cmpgt_ps (p, c.zeroFloat), _mm_cmple_ps (p, c.oneFloat));
    return _mm_and_si128 (_mm_cvttps_epi32 (_mm_and_ps (inRange, scaled)), c.indexMask);
}

// Loads rather than a gather: as fast here, and much faster than a gather on processors with the
// gather data sampling mitigation.
// Two indices come out of the vector as one 64-bit word (fewer shuffles than one at a time).
ORV_AVX2 inline __m128d samplesAt (const double* table, __m128i index, int first) noexcept
{
    const auto word = static_cast<unsigned long long> (first == 0 ? _mm_cvtsi128_si64 (index) : _mm_extract_epi64 (index, 1));
    return _mm_loadh_pd (_mm_load_sd (table + static_cast<unsigned> (word)), table + static_cast<unsigned> (word >> 32));
}

// The samples of four voices at these phases.
template <bool clamped, bool fm>
ORV_AVX2 inline __m256d samplesOfFour (const FourWideConstants& c, const double* table, __m256d q) noexcept
{
    __m128 p = _mm256_cvtpd_ps (q);
    if constexpr (fm)
        p = _mm256_cvtpd_ps (_mm256_add_pd (_mm256_cvtps_pd (p), c.fmOffset));
    const __m128i index = indicesOfFour<clamped> (c, p);
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (samplesAt (table, index, 0)), samplesAt (table, index, 2), 1);
}

// Two voices past the last group of four: their phases advanced and stored (the second voice's
// step is 0 past the count) and their samples.
template <bool clamped, bool fm>
ORV_AVX2 inline __m128d samplesOfTwo (const FourWideConstants& c, const double* table, __m128d q) noexcept
{
    __m128 p = _mm_cvtpd_ps (q);
    if constexpr (fm)
        p = _mm_cvtpd_ps (_mm_add_pd (_mm_cvtps_pd (p), _mm256_castpd256_pd128 (c.fmOffset)));
    return samplesAt (table, indicesOfFour<clamped> (c, p), 0);
}

template <bool clamped, bool stepped, bool fm>
ORV_AVX2 inline __m128d pairOfVoices (const FourWideConstants& c, const double* table, double* phases, const double* steps) noexcept
{
    __m128d q = _mm_loadu_pd (phases);
    if constexpr (stepped)
    {
        q = advancedTwo (c, q, _mm_loadu_pd (steps));
        _mm_storeu_pd (phases, q);
    }
    return samplesOfTwo<clamped, fm> (c, table, q);
}

// Every operation rounds as its two-wide counterpart does (no fused multiply-add: AVX2 alone
// does not enable FMA), and the lanes accumulate in the same order, so the sums are the same.
template <bool clamped, bool stepped, bool fm>
ORV_AVX2 inline __attribute__ ((always_inline)) DoublePair fourWideSums (const FourWideConstants& c, const double* table,
                                                                        double* phases, const double* steps, int count) noexcept
{

    __m256d sums = c.zero;
    int i = 0;
    for (; i + 3 < count; i += 4)
    {
        __m256d q;
        if constexpr (stepped)
        {
            q = advancedFour (c, phases + i, steps + i);
            _mm256_storeu_pd (phases + i, q);
        }
        else
        {
            q = _mm256_loadu_pd (phases + i);
        }
        sums = _mm256_add_pd (sums, samplesOfFour<clamped, fm> (c, table, q));
    }

    // The first and second running sums, then the third and fourth.
    __m128d first = _mm256_castpd256_pd128 (sums);
    const __m128d second = _mm256_extractf128_pd (sums, 1);

    // A whole pair joins the first two sums, a voice left over the first.
    if (const int left = count - i; left > 0)
    {
        const __m128d a = pairOfVoices<clamped, stepped, fm> (c, table, phases + i, stepped ? steps + i : nullptr);
        first = _mm_add_pd (first, left >= 2 ? a : _mm_move_sd (_mm_setzero_pd(), a));
        if (left == 3)
            first = _mm_add_pd (first, _mm_move_sd (_mm_setzero_pd(), pairOfVoices<clamped, stepped, fm> (c, table, phases + i + 2,
                                                                                                           stepped ? steps + i + 2 : nullptr)));
    }

    return (DoublePair) _mm_add_pd (first, second);
}

template <bool clamped, bool stepped, bool fm>
ORV_AVX2 DoublePair fourWide (const Voices& v) noexcept
{
    return fourWideSums<clamped, stepped, fm> (fourWideConstants (v.fmOffset), v.table, v.phases, v.steps, v.count);
}

// Settled voices: every phase the run advances (the voices and the one completing their last
// pair) in (0, 1] and every step in [0, 1). Their phases stay in (0, 1]: p + s lies in (0, 2],
// where taking 1 off what is above 1 gives what both of wrappedPhasePair's steps give (1
// itself goes down to 0 and back up to 1 there). Their single-precision phases times 2048 then
// lie in 0..2048, where both reads' range checks pass, so the index is the truncation masked.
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

template <bool settled>
ORV_AVX2 inline __m256d runAdvancedFour (const FourWideConstants& c, __m256d phases, __m256d steps) noexcept
{
    if constexpr (! settled)
        return advancedFour (c, phases, steps);
    const __m256d q = _mm256_add_pd (phases, steps);
    return _mm256_blendv_pd (q, _mm256_sub_pd (q, c.one), _mm256_cmp_pd (q, c.one, _CMP_GT_OQ));
}

template <bool settled>
ORV_AVX2 inline __m128d runAdvancedTwo (const FourWideConstants& c, __m128d phases, __m128d steps) noexcept
{
    if constexpr (! settled)
        return advancedTwo (c, phases, steps);
    const __m128d one = _mm256_castpd256_pd128 (c.one);
    const __m128d q = _mm_add_pd (phases, steps);
    return _mm_blendv_pd (q, _mm_sub_pd (q, one), _mm_cmpgt_pd (q, one));
}

template <bool clamped, bool settled>
ORV_AVX2 inline __m128i runIndicesOfFour (const FourWideConstants& c, __m128 p) noexcept
{
    if constexpr (! settled)
        return indicesOfFour<clamped> (c, p);
    return _mm_and_si128 (_mm_cvttps_epi32 (_mm_mul_ps (p, c.tableSize)), c.indexMask);
}

template <bool clamped, bool settled>
ORV_AVX2 inline __m256d runSamplesOfFour (const FourWideConstants& c, const double* table, __m256d q) noexcept
{
    const __m128i index = runIndicesOfFour<clamped, settled> (c, _mm256_cvtpd_ps (q));
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (samplesAt (table, index, 0)), samplesAt (table, index, 2), 1);
}

template <bool clamped, bool settled>
ORV_AVX2 inline __m128d runSamplesOfTwo (const FourWideConstants& c, const double* table, __m128d q) noexcept
{
    return samplesAt (table, runIndicesOfFour<clamped, settled> (c, _mm_cvtpd_ps (q)), 0);
}

// The stepped kernel sample after sample for `count` voices, the phases and steps held in
// registers through the run and stored once at its end: the values the single calls would
// have stored last. The operations and their order are fourWideSums', but for settled voices'
// shorter equivalents.
template <bool clamped, int count, bool settled>
ORV_AVX2 void fourWideRunOf (const Voices& v, DoublePair* sums, int n) noexcept
{
    constexpr int groups = count / 4, left = count % 4;
    const FourWideConstants c = fourWideConstants (0.0);
    const double* const table = v.table;
    double* const phases = v.phases;
    const double* const steps = v.steps;

    constexpr std::size_t slots = groups > 0 ? groups : 1;
    __m256d q[slots], step[slots];
    for (int g = 0; g < groups; ++g)
    {
        q[g] = _mm256_loadu_pd (phases + 4 * g);
        step[g] = _mm256_loadu_pd (steps + 4 * g);
    }
    // The voices past the last group of four, as one or two pairs.
    __m128d tail[2] {}, tailStep[2] {};
    for (int t = 0; t < (left == 0 ? 0 : left <= 2 ? 1 : 2); ++t)
    {
        tail[t] = _mm_loadu_pd (phases + 4 * groups + 2 * t);
        tailStep[t] = _mm_loadu_pd (steps + 4 * groups + 2 * t);
    }

    for (int j = 0; j < n; ++j)
    {
        __m256d s = c.zero;
        for (int g = 0; g < groups; ++g)
        {
            q[g] = runAdvancedFour<settled> (c, q[g], step[g]);
            s = _mm256_add_pd (s, runSamplesOfFour<clamped, settled> (c, table, q[g]));
        }
        __m128d first = _mm256_castpd256_pd128 (s);
        const __m128d second = _mm256_extractf128_pd (s, 1);
        if constexpr (left > 0)
        {
            tail[0] = runAdvancedTwo<settled> (c, tail[0], tailStep[0]);
            const __m128d a = runSamplesOfTwo<clamped, settled> (c, table, tail[0]);
            first = _mm_add_pd (first, left >= 2 ? a : _mm_move_sd (_mm_setzero_pd(), a));
        }
        if constexpr (left == 3)
        {
            tail[1] = runAdvancedTwo<settled> (c, tail[1], tailStep[1]);
            first = _mm_add_pd (first, _mm_move_sd (_mm_setzero_pd(), runSamplesOfTwo<clamped, settled> (c, table, tail[1])));
        }
        sums[j] = (DoublePair) _mm_add_pd (first, second);
    }

    if (n <= 0)
        return;
    for (int g = 0; g < groups; ++g)
        _mm256_storeu_pd (phases + 4 * g, q[g]);
    for (int t = 0; t < (left == 0 ? 0 : left <= 2 ? 1 : 2); ++t)
        _mm_storeu_pd (phases + 4 * groups + 2 * t, tail[t]);
}

template <bool clamped, int count>
ORV_AVX2 void fourWideRunOf (const Voices& v, DoublePair* sums, int n) noexcept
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
ORV_AVX2 void fourWideRun (const Voices& v, DoublePair* sums, int n) noexcept
{
    static constexpr auto kernels = fourWideRunKernels<clamped> (std::make_integer_sequence<int, 17>());
    kernels[static_cast<std::size_t> (v.count >= 0 && v.count <= 16 ? v.count : 0)] (v, sums, n);
}

constexpr Kernel fourWideKernels[] = {
    fourWide<false, false, false>, fourWide<false, false, true>, fourWide<false, true, false>, fourWide<false, true, true>,
    fourWide<true, false, false>,  fourWide<true, false, true>,  fourWide<true, true, false>,  fourWide<true, true, true>,
};

bool processorHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}
#endif

} // namespace

RunKernel runKernelFor (bool clampedRead) noexcept
{
   #if ORV_UNISON_FOUR_WIDE
    if (hasFourWide())
        return clampedRead ? fourWideRun<true> : fourWideRun<false>;
   #endif
    return clampedRead ? twoWideRun<true> : twoWideRun<false>;
}

void sumVoicesRunTwoWide (const Voices& voices, DoublePair* sums, int n) noexcept
{
    (voices.clampedRead ? twoWideRun<true> : twoWideRun<false>) (voices, sums, n);
}

bool hasFourWide() noexcept
{
   #if ORV_UNISON_FOUR_WIDE
    static const bool has = processorHasAvx2();
    return has;
   #else
    return false;
   #endif
}

const Kernel* chosenKernels() noexcept
{
   #if ORV_UNISON_FOUR_WIDE
    if (hasFourWide())
        return fourWideKernels;
   #endif
    return twoWideKernels;
}

DoublePair sumVoicesTwoWide (const Voices& voices) noexcept
{
    return twoWideKernels[variantOf (voices)] (voices);
}

DoublePair sumVoicesFourWide (const Voices& voices) noexcept
{
   #if ORV_UNISON_FOUR_WIDE
    if (hasFourWide())
        return fourWideKernels[variantOf (voices)] (voices);
   #endif
    return sumVoicesTwoWide (voices);
}
} // namespace UnisonKernel
