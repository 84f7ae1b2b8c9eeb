#include <gtest/gtest.h>

#include "engine/dsp/ShelfDesigns.h"
#include "engine/dsp/VoiceFilter.h"

#include <cmath>

// The shortcuts that share or skip coefficient work must give the very same samples.

TEST (SharedCoefficients, FilterPairMatchesTwoSeparateFilters)
{
    for (int type : { 0, 3, 5, 6, 8, 9 })
    {
        VoiceFilter a[2], b[2];
        for (auto* f : { &a[0], &a[1], &b[0], &b[1] })
        {
            f->startNote();
            f->setType (type);
        }

        for (int i = 0; i < 2000; ++i)
        {
            // Cutoff moving every sample, held for a stretch, resonance and drive stepped.
            const VoiceFilterSettings s { i < 1000 ? 200.0 + 15.0 * i : 3000.0, 1.0 + (i / 400) * 2.0, i > 1500 ? 1.6 : 1.0 };
            const double inL = std::sin (0.05 * i), inR = std::cos (0.031 * i);

            double l = inL, r = inR;
            VoiceFilter::processPair (a[0], a[1], l, r, s);
            EXPECT_EQ (l, b[0].process (inL, s)) << "type " << type << " sample " << i;
            EXPECT_EQ (r, b[1].process (inR, s)) << "type " << type << " sample " << i;
        }
    }
}

TEST (SharedCoefficients, CopiedShelfEqualsItsOwnDesign)
{
    BiquadDesign designed, copied;
    for (double value : { 0.0, 0.3, 0.3, 1.0, 0.7 })
    {
        designOscillatorShelf (designed, 1, value, 48000.0);
        BiquadDesign source;
        designOscillatorShelf (source, 1, value, 48000.0);
        copyShelfDesign (copied, source);

        for (int i = 0; i < 64; ++i)
        {
            const double x = std::sin (0.3 * i + value);
            EXPECT_EQ (designed.process (x), copied.process (x));
        }
    }
}

TEST (SharedCoefficients, FlatShelfAtRestPassesInputUnchanged)
{
    BiquadDesign flat, reference;
    designOscillatorShelf (flat, 0, 0.0, 48000.0);
    ASSERT_TRUE (flat.passesThrough);

    reference = flat;
    reference.passesThrough = false; // forces the section arithmetic
    for (int i = 0; i < 256; ++i)
    {
        const double x = std::sin (0.1 * i) * 0.9;
        EXPECT_EQ (flat.process (x), reference.process (x));
    }
    EXPECT_EQ (flat.z1, reference.z1);
    EXPECT_EQ (flat.z2, reference.z2);

    // A non-finite input takes the full path and resets nothing on its own.
    EXPECT_TRUE (std::isnan (flat.process (std::nan (""))));
}
