#include "engine/VoiceRunLoops.h"

#include "engine/UnisonKernel.h"

#include <cmath>
#include <limits>

// The same condition as the unison kernels' AVX2 build.
#if defined(__x86_64__) && ! defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
 #define ORV_RUN_LOOPS_AVX2 1
#else
 #define ORV_RUN_LOOPS_AVX2 0
#endif

namespace VoiceRunLoops
{
namespace
{
#define ORV_INLINE_LOOP inline __attribute__ ((always_inline))

ORV_INLINE_LOOP bool addPannedFiniteLoop (const double* layerLeft, const double* layerRight, double panLeft, double panRight,
                                          double* left, double* right, int from, int to) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();
    int notFinite = 0;
    for (int j = from; j < to; ++j)
        notFinite |= ! (std::abs ((float) (layerLeft[j] * panLeft)) <= largest) | ! (std::abs ((float) (layerRight[j] * panRight)) <= largest);
    if (notFinite != 0)
        return false;

    for (int j = from; j < to; ++j)
    {
        left[j] += (double) (float) (layerLeft[j] * panLeft) + 0.0;
        right[j] += (double) (float) (layerRight[j] * panRight) + 0.0;
    }
    return true;
}

ORV_INLINE_LOOP void mixUnisonLoop (const double* unisonLeft, const double* unisonRight, float presence, float dry,
                                    double* layerLeft, double* layerRight, int from, int to) noexcept
{
    for (int j = from; j < to; ++j)
    {
        layerLeft[j] = (float) unisonLeft[j] * presence + layerLeft[j] * dry;
        layerRight[j] = (float) unisonRight[j] * presence + layerRight[j] * dry;
    }
}

ORV_INLINE_LOOP void scaleToFloatLoop (double* left, double* right, double scale, int from, int to) noexcept
{
    for (int j = from; j < to; ++j)
    {
        left[j] = (float) (left[j] * scale);
        right[j] = (float) (right[j] * scale);
    }
}

ORV_INLINE_LOOP void spreadUnisonLoop (const DoublePair* sums, double scale, double secondScale, double width, double* left,
                                       double* right, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const double even = sums[j][0] * scale * secondScale, odd = sums[j][1] * scale * secondScale;
        const double widthEven = width * even, widthOdd = width * odd;
        left[j] = 0.0 + ((even + widthEven) * 0.8 + (odd - widthOdd) * 0.8);
        right[j] = 0.0 + ((even - widthEven) * 0.8 + (odd + widthOdd) * 0.8);
    }
}

#if ORV_RUN_LOOPS_AVX2
#define ORV_AVX2_LOOP __attribute__ ((target ("avx2")))

ORV_AVX2_LOOP bool addPannedFiniteAvx2 (const double* layerLeft, const double* layerRight, double panLeft, double panRight,
                                        double* left, double* right, int from, int to) noexcept
{
    return addPannedFiniteLoop (layerLeft, layerRight, panLeft, panRight, left, right, from, to);
}

ORV_AVX2_LOOP void mixUnisonAvx2 (const double* unisonLeft, const double* unisonRight, float presence, float dry,
                                  double* layerLeft, double* layerRight, int from, int to) noexcept
{
    mixUnisonLoop (unisonLeft, unisonRight, presence, dry, layerLeft, layerRight, from, to);
}

ORV_AVX2_LOOP void scaleToFloatAvx2 (double* left, double* right, double scale, int from, int to) noexcept
{
    scaleToFloatLoop (left, right, scale, from, to);
}

ORV_AVX2_LOOP void spreadUnisonAvx2 (const DoublePair* sums, double scale, double secondScale, double width, double* left,
                                     double* right, int n) noexcept
{
    spreadUnisonLoop (sums, scale, secondScale, width, left, right, n);
}
#endif

bool useAvx2() noexcept
{
   #if ORV_RUN_LOOPS_AVX2
    return UnisonKernel::hasFourWide();
   #else
    return false;
   #endif
}
} // namespace

// The AVX2 build of a loop where the processor has it, else the baseline one.
#if ORV_RUN_LOOPS_AVX2
 #define ORV_PICKED_LOOP(name, ...) (useAvx2() ? name##Avx2 (__VA_ARGS__) : name##Loop (__VA_ARGS__))
#else
 #define ORV_PICKED_LOOP(name, ...) name##Loop (__VA_ARGS__)
#endif

bool addPannedFinite (const double* layerLeft, const double* layerRight, double panLeft, double panRight,
                      double* left, double* right, int from, int to) noexcept
{
    return ORV_PICKED_LOOP (addPannedFinite, layerLeft, layerRight, panLeft, panRight, left, right, from, to);
}

void mixUnison (const double* unisonLeft, const double* unisonRight, float presence, float dry,
                double* layerLeft, double* layerRight, int from, int to) noexcept
{
    ORV_PICKED_LOOP (mixUnison, unisonLeft, unisonRight, presence, dry, layerLeft, layerRight, from, to);
}

void scaleToFloat (double* left, double* right, double scale, int from, int to) noexcept
{
    ORV_PICKED_LOOP (scaleToFloat, left, right, scale, from, to);
}
void spreadUnison (const DoublePair* sums, double scale, double secondScale, double width, double* left, double* right,
                   int n) noexcept
{
    ORV_PICKED_LOOP (spreadUnison, sums, scale, secondScale, width, left, right, n);
}
} // namespace VoiceRunLoops
