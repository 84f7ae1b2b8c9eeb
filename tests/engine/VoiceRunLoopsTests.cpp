// The voice's run loops (built for the baseline and AVX2, picked at run time) against the same
// arithmetic written out sample by sample, bit for bit, over ranges that start and end off any
// vector width, with values at single precision's limits and past them.
#include "engine/VoiceRunLoops.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Compares bit patterns, so +0.0 and -0.0 count as different, while any two NaNs count as equal
// whatever their sign or payload.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b));
}

// Every buffer holds 64 doubles, and every range below lies within it.
constexpr int length = 64;

// Draws each value uniformly from [-scale, scale), because nextDouble returns [0, 1).
std::vector<double> randomValues (juce::Random& random, double scale)
{
    std::vector<double> v (length);
    for (auto& x : v)
        x = (random.nextDouble() * 2.0 - 1.0) * scale;
    return v;
}

struct Range { int from, to; };
// A full buffer, a range offset at both ends (58 samples), a single sample and an empty range; the
// empty one must leave every buffer untouched.
constexpr Range ranges[] = { { 0, 64 }, { 3, 61 }, { 5, 6 }, { 7, 7 } };
} // namespace

// A false result has to leave the whole range at its start values, not only the samples from 40
// on, because the expected values then skip the addition for every sample.
TEST (VoiceRunLoops, AddPannedFiniteAddsOrRefusesAsTheSampleLoopDoes)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // A value placed at sample 40: finite ones add, the rest (after the pan) refuse the range.
    struct Case { double value; bool finite; };
    // Single precision tops out near 3.4e38, so 3.0e38 survives the float rounding while 3.5e38
    // rounds to infinity and has to refuse, just as infinity and NaN do.
    const Case cases[] = { { 0.25, true }, { -0.0, true }, { 3.0e38, true }, { 3.5e38, false }, { inf, false }, { nan, false } };
    juce::Random random (5);
    for (const auto& c : cases)
        for (const auto& r : ranges)
            for (const double panLeft : { 1.0, 0.35 })
            {
                SCOPED_TRACE (testing::Message() << "value " << c.value << " range " << r.from << ".." << r.to << " pan " << panLeft);
                auto layerLeft = randomValues (random, 1.0), layerRight = randomValues (random, 1.0);
                layerRight[40] = c.value;
                auto startLeft = randomValues (random, 2.0), startRight = randomValues (random, 2.0);
                startRight[40] = -0.0; // -0 plus the pan's -0 stays -0 unless the + 0 is there
                auto left = startLeft, right = startRight;
                const double panRight = 1.0;
                const bool added = VoiceRunLoops::addPannedFinite (layerLeft.data(), layerRight.data(), panLeft, panRight,
                                                                   left.data(), right.data(), r.from, r.to);
                // A range that misses sample 40, such as 5..6 or the empty 7..7, never sees the
                // bad value, so it still adds even in the NaN case.
                const bool covers = r.from <= 40 && 40 < r.to;
                EXPECT_EQ (added, c.finite || ! covers);
                for (int j = 0; j < length; ++j)
                {
                    double expectedLeft = startLeft[(size_t) j], expectedRight = startRight[(size_t) j];
                    if (added && j >= r.from && j < r.to)
                    {
                        // Each panned product is rounded to float and widened back before it is
                        // added. For -0.0 at sample 40, (float) -0.0 + 0.0 gives +0.0, so the sum
                        // is +0.0 rather than -0.0, which sameBits can tell apart.
                        expectedLeft += (double) (float) (layerLeft[(size_t) j] * panLeft) + 0.0;
                        expectedRight += (double) (float) (layerRight[(size_t) j] * panRight) + 0.0;
                    }
                    ASSERT_TRUE (sameBits (left[(size_t) j], expectedLeft)) << "sample " << j;
                    ASSERT_TRUE (sameBits (right[(size_t) j], expectedRight)) << "sample " << j;
                }
            }
}

TEST (VoiceRunLoops, MixAndScaleAsTheSampleLoopDoes)
{
    juce::Random random (9);
    for (const auto& r : ranges)
        for (const double scale : { 1.0e-3, 1.0, 7.0e38 })
        {
            SCOPED_TRACE (testing::Message() << "range " << r.from << ".." << r.to << " scale " << scale);
            const auto unisonLeft = randomValues (random, scale), unisonRight = randomValues (random, scale);
            const auto startLeft = randomValues (random, 1.0), startRight = randomValues (random, 1.0);
            const float presence = 0.7f, dry = 0.45f;

            auto layerLeft = startLeft, layerRight = startRight;
            VoiceRunLoops::mixUnison (unisonLeft.data(), unisonRight.data(), presence, dry, layerLeft.data(), layerRight.data(), r.from, r.to);
            // The right channel is scaled from the unison values rather than from the start
            // values, so the two channels see different magnitudes.
            auto scaledLeft = startLeft, scaledRight = unisonRight;
            VoiceRunLoops::scaleToFloat (scaledLeft.data(), scaledRight.data(), scale, r.from, r.to);

            for (int j = 0; j < length; ++j)
            {
                const auto i = (size_t) j;
                const bool in = j >= r.from && j < r.to;
                // The unison sample is rounded to float and multiplied by the float presence,
                // while the start sample times dry is a double product. The two are summed in
                // double precision.
                const double mixedLeft = in ? (float) unisonLeft[i] * presence + startLeft[i] * dry : startLeft[i];
                const double mixedRight = in ? (float) unisonRight[i] * presence + startRight[i] * dry : startRight[i];
                ASSERT_TRUE (sameBits (layerLeft[i], mixedLeft)) << "sample " << j;
                ASSERT_TRUE (sameBits (layerRight[i], mixedRight)) << "sample " << j;
                // Samples outside the range keep their start values bit for bit.
                ASSERT_TRUE (sameBits (scaledLeft[i], in ? (double) (float) (startLeft[i] * scale) : startLeft[i])) << "sample " << j;
                ASSERT_TRUE (sameBits (scaledRight[i], in ? (double) (float) (unisonRight[i] * scale) : unisonRight[i])) << "sample " << j;
            }
        }
}

// Each pass runs 2 * count sections, each on its own signal. The expected copies run one section
// alone sample by sample, so the test covers both the outputs and each section's z1 and z2
// afterwards.
TEST (VoiceRunLoops, ShelfPairsRunAsEachSectionAlone)
{
    juce::Random random (13);
    for (int count = 1; count <= 4; ++count)
        for (const auto& r : ranges)
        {
            SCOPED_TRACE (testing::Message() << "pairs " << count << " range " << r.from << ".." << r.to);
            // Eight slots cover the largest case: 2 * 4 sections.
            BiquadDesign sections[8], expectedSections[8];
            std::vector<double> signals[8], expected[8];
            BiquadDesign* pointers[8];
            double* x[8];
            for (int s = 0; s < 2 * count; ++s)
            {
                auto& d = sections[s];
                // Section kinds cycle through low shelf, high shelf and peak.
                d.kind = s % 3 == 0 ? BiquadDesign::lowShelf : s % 3 == 1 ? BiquadDesign::highShelf : BiquadDesign::peak;
                d.frequency = 0.01 + 0.2 * random.nextDouble();
                d.q = 0.5 + random.nextDouble();
                d.gainDb = -10.0 + 20.0 * random.nextDouble();
                d.design();
                d.z1 = 0.1 * random.nextDouble(); // a state left from earlier samples
                d.z2 = -0.05 * random.nextDouble();
                ASSERT_FALSE (d.passesThrough);
                expectedSections[s] = d;
                signals[s] = randomValues (random, 1.0);
                if (s == 3)
                    signals[s][20] = std::numeric_limits<double>::quiet_NaN(); // stays in its own lane
                expected[s] = signals[s];
                for (int i = r.from; i < r.to; ++i)
                    expected[s][(size_t) i] = expectedSections[s].process (expected[s][(size_t) i]);
                pointers[s] = &sections[s];
                x[s] = signals[s].data();
            }

            // The call takes arrays of section and signal pointers that are paired by index.
            VoiceRunLoops::processShelfPairs (pointers, x, count, r.from, r.to);
            for (int s = 0; s < 2 * count; ++s)
            {
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (sameBits (signals[s][(size_t) i], expected[s][(size_t) i])) << "section " << s << " sample " << i;
                EXPECT_TRUE (sameBits (sections[s].z1, expectedSections[s].z1)) << "section " << s;
                EXPECT_TRUE (sameBits (sections[s].z2, expectedSections[s].z2)) << "section " << s;
            }
        }
}
