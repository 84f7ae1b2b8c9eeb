#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

// All of the engine's vector code goes through here: lane types, loads and stores, selects, the
// conversions the loops use and the processor check that picks the wider routes.
//
// Lanes are GCC and Clang vector types, so + - * / and comparisons work lane by lane and round
// exactly as the same operation on each value alone: a loop over lanes gives the plain loop's
// results bit for bit. No fused multiply-add is ever enabled (AVX2 alone does not enable it), so
// the wider routes round as the plain ones do. Comparisons give a lane of all ones where true,
// all zeros where false: masks that pick values without a branch (the compiler will not turn a
// floating-point branch into a select on its own, since that could raise exceptions the branch
// would not).
//
// The builds target baseline x86-64 (SSE2). Functions marked ORV_SIMD_AVX2 (or ORV_SIMD_AVX) are
// compiled for those extensions and may only run where hasAvx2() (hasAvx()) says so. Not on
// Windows: there GCC cannot align the stack for 32-byte spills.
#if defined(__x86_64__) && ! defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
 #define ORV_SIMD_WIDE_ROUTES 1
 #define ORV_SIMD_AVX2 __attribute__ ((target ("avx2")))
 #define ORV_SIMD_AVX __attribute__ ((target ("avx")))
#else
 #define ORV_SIMD_WIDE_ROUTES 0
 #define ORV_SIMD_AVX2
 #define ORV_SIMD_AVX
#endif

#define ORV_SIMD_INLINE inline __attribute__ ((always_inline))

// Lanes never cross a real call (every operation on them is inlined), so GCC's note that 32-byte
// lanes take another calling convention outside AVX code applies to no file that uses them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace simd
{
using Double2 = double __attribute__ ((vector_size (16)));
using Double4 = double __attribute__ ((vector_size (32)));
using Float2 = float __attribute__ ((vector_size (8)));
using Float4 = float __attribute__ ((vector_size (16)));
using Float8 = float __attribute__ ((vector_size (32)));
using Int4 = int __attribute__ ((vector_size (16)));
// The masks that comparisons of Double2 and Double4 give.
using Mask2 = long long __attribute__ ((vector_size (16)));
using Mask4 = long long __attribute__ ((vector_size (32)));

template <typename V>
using Lane = std::remove_cv_t<std::remove_reference_t<decltype (V {}[0])>>;

template <typename V>
constexpr int width = (int) (sizeof (V) / sizeof (Lane<V>));

// The processor check, made once: true where this processor runs the AVX2 (AVX) routes and the
// environment variable ORV_PLAIN_ROUTES is not set to 1 (which forces the plain routes, for
// testing them on processors that would otherwise never take them).
struct Routes
{
    bool plainForced = false; // ORV_PLAIN_ROUTES asks for the plain routes
    bool avx = false, avx2 = false;
};

inline const Routes& routes() noexcept
{
    // Worked out away from the callers, which keep only the load and the test.
    static const Routes detected = [] () __attribute__ ((noinline))
    {
        Routes r;
        const char* plain = std::getenv ("ORV_PLAIN_ROUTES");
        r.plainForced = plain != nullptr && std::strcmp (plain, "1") == 0;
       #if ORV_SIMD_WIDE_ROUTES
        __builtin_cpu_init();
        r.avx = ! r.plainForced && __builtin_cpu_supports ("avx") != 0;
        r.avx2 = ! r.plainForced && __builtin_cpu_supports ("avx2") != 0;
       #endif
        return r;
    }();
    return detected;
}

inline bool hasAvx2() noexcept { return routes().avx2; }
inline bool hasAvx() noexcept { return routes().avx; }

// The AVX2 build of a function f: every call in it is inlined (flatten), so that generic lane code
// and the layer's AVX2 operations (below; only AVX2 functions may take them in) build into one
// function.
template <auto f, typename F = decltype (f)>
struct Build;

template <auto f, typename R, typename... Params>
struct Build<f, R (*) (Params...) noexcept>
{
    ORV_SIMD_AVX2 __attribute__ ((flatten)) static R avx2 (Params... args) noexcept { return f (args...); }
};

// A call of wide's AVX2 build where the processor has AVX2, else of plain (wide by default is plain).
template <auto plain, auto wide = plain, typename... Args>
ORV_SIMD_INLINE auto picked (Args&&... args) noexcept
{
   #if ORV_SIMD_WIDE_ROUTES
    if (hasAvx2())
        return Build<wide>::avx2 (std::forward<Args> (args)...);
   #endif
    return plain (std::forward<Args> (args)...);
}

//==============================================================================
template <typename V>
ORV_SIMD_INLINE V load (const Lane<V>* source) noexcept
{
    V v;
    std::memcpy (&v, source, sizeof v);
    return v;
}

template <typename V>
ORV_SIMD_INLINE void store (Lane<V>* destination, V v) noexcept
{
    std::memcpy (destination, &v, sizeof v);
}

// Every lane x.
template <typename V, std::size_t... lane>
ORV_SIMD_INLINE V broadcast (Lane<V> x, std::index_sequence<lane...>) noexcept
{
    return V { ((void) lane, x)... };
}

template <typename V>
ORV_SIMD_INLINE V broadcast (Lane<V> x) noexcept
{
    return broadcast<V> (x, std::make_index_sequence<width<V>>());
}

// Each lane of v converted to the lane type of To (as the instruction converts: nearest for
// floating-point results, truncation for integer results, which must then be in range).
template <typename To, typename V>
ORV_SIMD_INLINE To convert (V v) noexcept
{
    return __builtin_convertvector (v, To);
}

// The halves of four lanes, and the first two lanes of a then of b.
ORV_SIMD_INLINE Double2 lowHalf (Double4 v) noexcept { return __builtin_shufflevector (v, v, 0, 1); }
ORV_SIMD_INLINE Double2 highHalf (Double4 v) noexcept { return __builtin_shufflevector (v, v, 2, 3); }
ORV_SIMD_INLINE Float4 lowHalves (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 4, 5); }

// x where the mask is set, else 0.
template <typename M, typename V>
ORV_SIMD_INLINE V masked (M mask, V x) noexcept
{
    return (V) (mask & (M) x);
}

// a where the mask is set, else b.
template <typename M, typename V>
ORV_SIMD_INLINE V select (M mask, V a, V b) noexcept
{
    return mask ? a : b;
}

ORV_SIMD_INLINE Double2 roundedToFloat (Double2 x) noexcept { return convert<Double2> (convert<Float2> (x)); }

//==============================================================================
// Two lanes in four: conversions between two doubles and the first two lanes of four floats (the
// other two 0), as single instructions (a pair of floats of its own would leave the compiler to
// convert lane by lane).
ORV_SIMD_INLINE Float4 lanes (float a, float b) noexcept { return Float4 { a, b, 0.0f, 0.0f }; }

#if defined(__SSE2__)
ORV_SIMD_INLINE Float4 toFloat4 (Double2 x) noexcept { return _mm_cvtpd_ps (x); }
ORV_SIMD_INLINE Double2 toDouble2 (Float4 x) noexcept { return _mm_cvtps_pd (x); }
// Two floats from memory in the first two lanes, and the first two lanes to memory.
ORV_SIMD_INLINE Float4 loadTwo (const float* source) noexcept
{
    return (Float4) _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (source));
}
ORV_SIMD_INLINE void storeTwo (float* destination, Float4 x) noexcept
{
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (destination), (__m128i) x);
}
// Each lane's whole part (truncated towards 0): lanes must hold values in int range.
ORV_SIMD_INLINE Double2 wholePart (Double2 x) noexcept { return _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x)); }
#else
ORV_SIMD_INLINE Float4 toFloat4 (Double2 x) noexcept { return Float4 { (float) x[0], (float) x[1], 0.0f, 0.0f }; }
ORV_SIMD_INLINE Double2 toDouble2 (Float4 x) noexcept { return Double2 { x[0], x[1] }; }
ORV_SIMD_INLINE Float4 loadTwo (const float* source) noexcept { return lanes (source[0], source[1]); }
ORV_SIMD_INLINE void storeTwo (float* destination, Float4 x) noexcept { destination[0] = x[0]; destination[1] = x[1]; }
ORV_SIMD_INLINE Double2 wholePart (Double2 x) noexcept { return Double2 { (double) (int) x[0], (double) (int) x[1] }; }
#endif

//==============================================================================
// Two table entries at the indices in lanes first and first + 1 (first 0 or 2) of index, by plain
// loads: as fast as a gather instruction here, and much faster than one on processors with the
// gather data sampling mitigation. The two indices leave the vector as one 64-bit word (fewer
// shuffles than one at a time).
ORV_SIMD_INLINE Double2 gatherTwo (const double* table, Int4 index, int first) noexcept
{
    const auto word = static_cast<unsigned long long> (((Mask2) index)[first / 2]);
    return Double2 { table[static_cast<unsigned> (word)], table[static_cast<unsigned> (word >> 32)] };
}

//==============================================================================
// Whether any lane is set (the sign bits in one instruction).
#if defined(__SSE2__)
ORV_SIMD_INLINE bool anyLane (Int4 mask) noexcept { return _mm_movemask_epi8 ((__m128i) mask) != 0; }
#else
ORV_SIMD_INLINE bool anyLane (Int4 mask) noexcept { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }
#endif

//==============================================================================
// Four doubles as two pairs: the plain routes' four lanes, so that code over four lanes builds for
// either route. (GCC's own four-lane type, built without AVX, compares and selects lane by lane.)
// Each operation is the pair operation on both halves, and rounds as Double4's does.
struct Double2x2
{
    Double2 low, high;

    double operator[] (int i) const noexcept { return i < 2 ? low[i] : high[i - 2]; }
};

struct Mask2x2
{
    Mask2 low, high;
};

ORV_SIMD_INLINE Double2x2 operator+ (Double2x2 a, Double2x2 b) noexcept { return { a.low + b.low, a.high + b.high }; }
ORV_SIMD_INLINE Double2x2 operator- (Double2x2 a, Double2x2 b) noexcept { return { a.low - b.low, a.high - b.high }; }
ORV_SIMD_INLINE Mask2x2 operator> (Double2x2 a, Double2x2 b) noexcept { return { (Mask2) (a.low > b.low), (Mask2) (a.high > b.high) }; }
ORV_SIMD_INLINE Mask2x2 operator>= (Double2x2 a, Double2x2 b) noexcept { return { (Mask2) (a.low >= b.low), (Mask2) (a.high >= b.high) }; }
ORV_SIMD_INLINE Mask2x2 operator<= (Double2x2 a, Double2x2 b) noexcept { return { (Mask2) (a.low <= b.low), (Mask2) (a.high <= b.high) }; }

ORV_SIMD_INLINE Double2x2 masked (Mask2x2 mask, Double2x2 x) noexcept { return { masked (mask.low, x.low), masked (mask.high, x.high) }; }

template <>
ORV_SIMD_INLINE Double2x2 load<Double2x2> (const double* source) noexcept { return { load<Double2> (source), load<Double2> (source + 2) }; }
ORV_SIMD_INLINE void store (double* destination, Double2x2 v) noexcept
{
    store (destination, v.low);
    store (destination + 2, v.high);
}

template <>
ORV_SIMD_INLINE Double2x2 broadcast<Double2x2> (double x) noexcept { return { broadcast<Double2> (x), broadcast<Double2> (x) }; }

ORV_SIMD_INLINE Double2 lowHalf (Double2x2 v) noexcept { return v.low; }
ORV_SIMD_INLINE Double2 highHalf (Double2x2 v) noexcept { return v.high; }

// Four lanes as floats.
ORV_SIMD_INLINE Float4 toFloat4 (Double2x2 x) noexcept { return lowHalves (toFloat4 (x.low), toFloat4 (x.high)); }
ORV_SIMD_INLINE Float4 toFloat4 (Double4 x) noexcept { return convert<Float4> (x); }

// V's lanes widened from the first lanes of x; table entries at the indices in the first lanes of
// index.
template <typename V>
V toDoubles (Float4 x) noexcept;
template <typename V>
V gather (const double* table, Int4 index) noexcept;

template <>
ORV_SIMD_INLINE Double2 toDoubles<Double2> (Float4 x) noexcept { return toDouble2 (x); }
template <>
ORV_SIMD_INLINE Double2x2 toDoubles<Double2x2> (Float4 x) noexcept
{
    return { toDouble2 (x), toDouble2 (__builtin_shufflevector (x, x, 2, 3, 2, 3)) };
}
template <>
ORV_SIMD_INLINE Double2 gather<Double2> (const double* table, Int4 index) noexcept { return gatherTwo (table, index, 0); }
template <>
ORV_SIMD_INLINE Double2x2 gather<Double2x2> (const double* table, Int4 index) noexcept
{
    return { gatherTwo (table, index, 0), gatherTwo (table, index, 2) };
}

#if ORV_SIMD_WIDE_ROUTES
//==============================================================================
// For the AVX2 routes. Built for AVX2 and not forced in line: only AVX2 functions may take them
// in, so generic code reaches them through a Build's avx2 (flattened).

// Whether every lane is set.
ORV_SIMD_AVX2 inline bool allLanes (Mask4 mask) noexcept { return _mm256_movemask_pd ((__m256d) mask) == 15; }

// Every lane x, as one instruction that the compiler can move out of a loop (its own way to
// spread a double over four lanes does neither in code compiled for AVX2 alone).
template <>
ORV_SIMD_AVX2 inline Double4 broadcast<Double4> (double x) noexcept { return _mm256_set1_pd (x); }

// Four lanes widened to doubles. (The compiler would convert them a half at a time.)
template <>
ORV_SIMD_AVX2 inline Double4 toDoubles<Double4> (Float4 x) noexcept { return _mm256_cvtps_pd (x); }
ORV_SIMD_AVX2 inline Double4 toDouble4 (Int4 x) noexcept { return _mm256_cvtepi32_pd ((__m128i) x); }

// The x86 minimum and maximum: b where either lane is not a number. (The compiler does not
// always find these instructions in the equivalent selects.)
ORV_SIMD_AVX2 inline Double4 min (Double4 a, Double4 b) noexcept { return _mm256_min_pd (a, b); }
ORV_SIMD_AVX2 inline Double4 max (Double4 a, Double4 b) noexcept { return _mm256_max_pd (a, b); }

// Four table entries at the four indices. (The halves joined as instructions: the compiler would
// clear the upper half of the first before filling it.)
template <>
ORV_SIMD_AVX2 inline Double4 gather<Double4> (const double* table, Int4 index) noexcept
{
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (gatherTwo (table, index, 0)), gatherTwo (table, index, 2), 1);
}
#endif

//==============================================================================
// True when arithmetic results below the smallest normal come out as zeros of their sign
// (flush-to-zero, as the audio thread runs) and rounding is to nearest.
ORV_SIMD_INLINE bool resultsFlushToZero() noexcept
{
   #if defined(__SSE2__)
    return (_mm_getcsr() & 0xe000u) == 0x8000u; // FTZ set, rounding-control bits clear
   #else
    return false;
   #endif
}
} // namespace simd
