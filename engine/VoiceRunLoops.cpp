/*
 * Per-sample loops of a voice's render, each behind a public function that hands it to
 * simd::picked: adding a panned layer into the output, mixing unison into a layer, rounding to
 * single precision, spreading unison sums to stereo, running shelf biquads over channel pairs and
 * reading a wavetable with linear interpolation. The biquad and table loops keep their state in
 * locals through the run and write it back once at the end.
 */
#include "engine/VoiceRunLoops.h"

#include "engine/BasicWaves.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace VoiceRunLoops
{
namespace
{
// Two passes: the first checks that every panned product, rounded to single precision, is finite
// (a NaN fails the <= test, and a product past the float range counts too); only then does the
// second add anything, so a false return leaves left and right untouched.
ORV_SIMD_INLINE bool addPannedFiniteLoop (const double* layerLeft, const double* layerRight, double panLeft, double panRight,
                                          double* left, double* right, int from, int to) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();
    int notFinite = 0;
    for (int j = from; j < to; ++j)
        notFinite |= static_cast<int> (! (std::abs ((float) (layerLeft[j] * panLeft)) <= largest))
                   | static_cast<int> (! (std::abs ((float) (layerRight[j] * panRight)) <= largest));
    if (notFinite != 0)
        return false;

    for (int j = from; j < to; ++j)
    {
        // The product is rounded to float before it is added; adding 0.0 turns a -0.0 into +0.0.
        left[j] += (double) (float) (layerLeft[j] * panLeft) + 0.0;
        right[j] += (double) (float) (layerRight[j] * panRight) + 0.0;
    }
    return true;
}

ORV_SIMD_INLINE void mixUnisonLoop (const double* unisonLeft, const double* unisonRight, float presence, float dry,
                                    double* layerLeft, double* layerRight, int from, int to) noexcept
{
    for (int j = from; j < to; ++j)
    {
        // The unison sample is rounded to float and scaled by presence in single precision; the
        // layer's own sample is scaled by dry in double, and the sum is stored back into the
        // layer.
        layerLeft[j] = (float) unisonLeft[j] * presence + layerLeft[j] * dry;
        layerRight[j] = (float) unisonRight[j] * presence + layerRight[j] * dry;
    }
}

ORV_SIMD_INLINE void scaleToFloatLoop (double* left, double* right, double scale, int from, int to) noexcept
{
    for (int j = from; j < to; ++j)
    {
        // Each sample becomes its scaled value rounded to single precision, kept in the double
        // arrays.
        left[j] = (float) (left[j] * scale);
        right[j] = (float) (right[j] * scale);
    }
}

ORV_SIMD_INLINE void spreadUnisonLoop (const simd::Double2* sums, double scale, double secondScale, double width, double* left,
                                       double* right, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        // Lane 0 holds the even voices' sum, lane 1 the odd voices'; width pushes the even sum
        // left and the odd sum right. With width 0.5, even 1 and odd 0: left = 1.5 x 0.8 = 1.2,
        // right = 0.5 x 0.8 = 0.4.
        const double even = sums[j][0] * scale * secondScale, odd = sums[j][1] * scale * secondScale;
        const double widthEven = width * even, widthOdd = width * odd;
        left[j] = 0.0 + ((even + widthEven) * 0.8 + (odd - widthOdd) * 0.8);
        right[j] = 0.0 + ((even - widthEven) * 0.8 + (odd + widthOdd) * 0.8);
    }
}

// The coefficients and states of n groups of `width` sections, one lane per section.
template <typename Lanes, int width, std::size_t n>
struct SectionLanes
{
    // Group g, lane l holds section g x width + l, which filters the channel at x[g x width + l]
    // in step.
    std::array<Lanes, n> a0, a1, a2, b1, b2, z1, z2;

    ORV_SIMD_INLINE void load (BiquadDesign* const* sections) noexcept
    {
        for (std::size_t g = 0; g < n; ++g)
            for (int l = 0; l < width; ++l)
            {
                const BiquadDesign& s = *sections[(int) g * width + l];
                a0[g][l] = s.a0; a1[g][l] = s.a1; a2[g][l] = s.a2; b1[g][l] = s.b1; b2[g][l] = s.b2;
                z1[g][l] = s.z1; z2[g][l] = s.z2;
            }
    }

    ORV_SIMD_INLINE void step (double* const* x, int i) noexcept
    {
        for (std::size_t g = 0; g < n; ++g)
        {
            Lanes in;
            for (int l = 0; l < width; ++l)
                in[l] = x[(int) g * width + l][i];
            const Lanes y = BiquadDesign::step (in, z1[g], z2[g], a0[g], a1[g], a2[g], b1[g], b2[g]);
            for (int l = 0; l < width; ++l)
                x[(int) g * width + l][i] = y[l];
        }
    }

    // Only the states go back to the sections; the coefficients are read and never changed.
    ORV_SIMD_INLINE void store (BiquadDesign* const* sections) const noexcept
    {
        for (std::size_t g = 0; g < n; ++g)
            for (int l = 0; l < width; ++l)
            {
                BiquadDesign& s = *sections[(int) g * width + l];
                s.z1 = z1[g][l];
                s.z2 = z2[g][l];
            }
    }
};

// Two channel pairs to a group of four lanes, a pair left over on its own.
template <std::size_t quads, std::size_t pairs>
ORV_SIMD_INLINE void shelfPairsLoop (BiquadDesign* const* shelves, double* const* x, int from, int to) noexcept
{
    // The first 4 x quads sections and channels go to the four-lane groups, the rest to the pairs;
    // a size of 0 leaves that part empty.
    SectionLanes<simd::Double4, 4, quads> four;
    SectionLanes<simd::Double2, 2, pairs> two;
    four.load (shelves);
    two.load (shelves + 4 * quads);
    for (int i = from; i < to; ++i)
    {
        four.step (x, i);
        two.step (x + 4 * quads, i);
    }
    four.store (shelves);
    two.store (shelves + 4 * quads);
}

// With four lanes (AVX2) two channel pairs share a group; otherwise each pair has its own.
template <bool fourLanes = false>
ORV_SIMD_INLINE void processShelfPairsLoop (BiquadDesign* const* shelves, double* const* x, int count, int from, int to) noexcept
{
    // count is the number of channel pairs, 1..4; any other count filters nothing. For 3 with four
    // lanes: one group of four (the first two pairs) and one pair on its own; without, three
    // pairs.
    switch (count)
    {
        case 1: shelfPairsLoop<0, 1> (shelves, x, from, to); break;
        case 2: shelfPairsLoop<fourLanes ? 1 : 0, fourLanes ? 0 : 2> (shelves, x, from, to); break;
        case 3: shelfPairsLoop<fourLanes ? 1 : 0, fourLanes ? 1 : 3> (shelves, x, from, to); break;
        case 4: shelfPairsLoop<fourLanes ? 2 : 0, fourLanes ? 0 : 4> (shelves, x, from, to); break;
        default: break;
    }
}

ORV_SIMD_INLINE double limitedLinearSample (const double* table, double phase, double scale) noexcept
{
    return juce::jlimit (-1.0, 1.0, linearSample (table, phase) * scale);
}

// The phase is wrapped before each read and stepped after it, so on return it holds the last phase
// read plus one increment, unwrapped, and the next call wraps it first; n of 0 or less leaves it
// unchanged.
ORV_SIMD_INLINE void linearTableRunLoop (const double* table, double scale, double& phase, double increment, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        wrapPhase (phase);
        out[i] = limitedLinearSample (table, phase, scale);
        phase += increment;
    }
}

#if ORV_SIMD_WIDE_ROUTES
// Four phases, each from the last, then their four reads side by side, which overlap the next
// phases' chain. linearSample's short way (positions 0 up to 1e9) as vector operations where all
// four take it; jlimit as a minimum and a maximum that let a value that is not a number through.
ORV_SIMD_INLINE void linearTableRunWide (const double* table, double scale, double& phaseRef, double increment, double* out, int n) noexcept
{
    using simd::Double4;
    using simd::Int4;
    // The phase chain runs on a local copy, written back to phaseRef only at the end.
    double phase = phaseRef;
    const Double4 length = simd::broadcast<Double4> (static_cast<double> (wavetableLength)), limit = simd::broadcast<Double4> (1.0e9),
                  one = simd::broadcast<Double4> (1.0), minusOne = simd::broadcast<Double4> (-1.0),
                  scales = simd::broadcast<Double4> (scale);

    int i = 0;
    for (; i + 3 < n; i += 4)
    {
        // Gathered in registers: four stores then a wide load would stall the load.
        double phases[4];
        for (double& p : phases)
        {
            wrapPhase (phase);
            p = phase;
            phase += increment;
        }

        const Double4 x = Double4 { phases[0], phases[1], phases[2], phases[3] } * length;
        // When any position is negative, 1e9 or more, or not a number, the group takes the scalar
        // read with the phases already worked out, so the phase chain is not repeated.
        if (! simd::allLanes ((x >= Double4 {}) & (x < limit)))
        {
            for (int l = 0; l < 4; ++l)
                out[i + l] = limitedLinearSample (table, phases[l], scale);
            continue;
        }
        const Int4 whole = simd::convert<Int4> (x);
        // The fraction is the part past the truncated index: phase 0.999755859375 gives x =
        // 2047.5, reading table[2047] and, masked, table[0], halfway between.
        const Double4 fraction = x - simd::toDouble4 (whole);
        const Int4 index = whole & wavetableMask;
        const Double4 a = simd::gather<Double4> (table, index), b = simd::gather<Double4> (table, (index + 1) & wavetableMask);
        simd::store (out + i, simd::max (minusOne, simd::min (one, (a + (b - a) * fraction) * scales)));
    }
    // The last 0..3 samples go through the scalar loop, continuing the same phase.
    linearTableRunLoop (table, scale, phase, increment, out + i, n - i);
    phaseRef = phase;
}
#endif
} // namespace

bool addPannedFinite (const double* layerLeft, const double* layerRight, double panLeft, double panRight,
                      double* left, double* right, int from, int to) noexcept
{
    return simd::picked<addPannedFiniteLoop> (layerLeft, layerRight, panLeft, panRight, left, right, from, to);
}

void mixUnison (const double* unisonLeft, const double* unisonRight, float presence, float dry,
                double* layerLeft, double* layerRight, int from, int to) noexcept
{
    simd::picked<mixUnisonLoop> (unisonLeft, unisonRight, presence, dry, layerLeft, layerRight, from, to);
}

void scaleToFloat (double* left, double* right, double scale, int from, int to) noexcept
{
    simd::picked<scaleToFloatLoop> (left, right, scale, from, to);
}
void spreadUnison (const simd::Double2* sums, double scale, double secondScale, double width, double* left, double* right,
                   int n) noexcept
{
    simd::picked<spreadUnisonLoop> (sums, scale, secondScale, width, left, right, n);
}
void processShelfPairs (BiquadDesign* const* shelves, double* const* x, int count, int from, int to) noexcept
{
    // Both builds go to simd::picked; the four-lane one puts two channel pairs in one group.
    simd::picked<processShelfPairsLoop<false>, processShelfPairsLoop<true>> (shelves, x, count, from, to);
}
void linearTableRun (const double* table, double scale, double& phase, double increment, double* out, int n) noexcept
{
   #if ORV_SIMD_WIDE_ROUTES
    simd::picked<linearTableRunLoop, linearTableRunWide> (table, scale, phase, increment, out, n);
   #else
    linearTableRunLoop (table, scale, phase, increment, out, n);
   #endif
}
} // namespace VoiceRunLoops
