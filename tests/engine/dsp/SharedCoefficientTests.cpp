#include <gtest/gtest.h>

#include "engine/dsp/ShelfDesigns.h"
#include "engine/dsp/VoiceFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

// Three voices' ladder pairs through one coefficient memo, in runs at the same block positions:
// two follow the same cutoff (the second copies the first's coefficients where the resonance
// matches too), one its own; a
// NaN cutoff, a pair whose right filter was last updated apart from its left, and positions past
// the memo's end. Every sample must equal a plain filter's.
TEST (SharedCoefficients, LadderRunsThroughTheMemoMatchSeparateFilters)
{
    for (int type : { 0, 4 })
    {
        LadderCoefficientMemo memo;
        VoiceFilter pairs[3][2], plain[3][2];
        for (auto& voice : pairs)
            for (auto& f : voice)
                f.startNote(), f.setType (type);
        for (auto& voice : plain)
            for (auto& f : voice)
                f.startNote(), f.setType (type);

        // Voice 2's right filter alone sees a first sample at other settings: out of step.
        double x = 0.5;
        const VoiceFilterSettings other { 900.0, 2.0, 1.3 };
        pairs[2][1].process (x, other);
        x = 0.5;
        plain[2][1].process (x, other);

        const auto settingsFor = [] (int voice, int block, int i) -> VoiceFilterSettings
        {
            const int t = block * 512 + i;
            const double lfo = std::sin (0.01 * t);
            const double cutoff = voice < 2 ? 1200.0 + 800.0 * lfo : 300.0 + 5.0 * (t % 700);
            const double nan = std::numeric_limits<double>::quiet_NaN();
            // Voice 1 sometimes takes voice 0's cutoff at another resonance.
            const double resonance = voice == 1 && t % 300 < 100 ? 5.0 : (t < 700 ? 4.0 : 7.0);
            return { t % 997 == 5 ? nan : cutoff, resonance, t > 900 ? 1.5 : 1.0 };
        };

        for (int block = 0; block < 3; ++block)
            for (int v = 0; v < 3; ++v)
            {
                // Runs of 64, shifted so that the last block reaches past the memo.
                const int first = block == 2 ? LadderCoefficientMemo::capacity - 100 : 0;
                for (int runStart = 0; runStart < 512; runStart += 64)
                {
                    double l[64], r[64], expectedL[64], expectedR[64];
                    VoiceFilterSettings s[64];
                    for (int i = 0; i < 64; ++i)
                    {
                        s[i] = settingsFor (v, block, runStart + i);
                        l[i] = std::sin (0.07 * (runStart + i) + v);
                        r[i] = std::cos (0.05 * (runStart + i) + v);
                        expectedL[i] = plain[v][0].process (l[i], s[i]);
                        expectedR[i] = plain[v][1].process (r[i], s[i]);
                    }
                    VoiceFilter::processLadderPairRun (pairs[v][0], pairs[v][1], l, r, 64, [&s] (int i) -> const VoiceFilterSettings& { return s[i]; },
                                                       memo, first + runStart);
                    for (int i = 0; i < 64; ++i)
                    {
                        ASSERT_EQ (std::memcmp (&l[i], &expectedL[i], sizeof (double)), 0) << "type " << type << " voice " << v << " block " << block << " sample " << runStart + i;
                        ASSERT_EQ (std::memcmp (&r[i], &expectedR[i], sizeof (double)), 0) << "type " << type << " voice " << v << " block " << block << " sample " << runStart + i;
                    }
                }
            }

        // Afterwards the filters carry on exactly as plain ones would, sample by sample.
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 50; ++i)
                {
                    const VoiceFilterSettings s { 2000.0 + i, 3.0, 1.2 };
                    ASSERT_EQ (pairs[v][c].process (0.3, s), plain[v][c].process (0.3, s));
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

// A ladder pair resets only the lane whose input or state stopped being finite, as a plain filter
// resets only itself: the other lane keeps sounding, sample for sample as its plain filter.
TEST (SharedCoefficients, LadderPairResetsOnlyTheLaneThatFailed)
{
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::max() };
    for (int type : { 0, 3, 5 })
        for (int badLane : { 0, 1 })
            for (double b : bad)
            {
                LadderCoefficientMemo memo;
                VoiceFilter pair[2], plain[2];
                for (auto* f : { &pair[0], &pair[1], &plain[0], &plain[1] })
                    f->startNote(), f->setType (type);

                const VoiceFilterSettings s { 4000.0, 6.0, 1.0 };
                double x[2][64], expected[2][64];
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i)
                    {
                        x[c][i] = c == badLane && i == 20 ? b : 0.5 * std::sin (0.2 * i + c);
                        expected[c][i] = plain[c].process (x[c][i], s);
                    }
                VoiceFilter::processLadderPairRun (pair[0], pair[1], x[0], x[1], 64, [&s] (int) -> const VoiceFilterSettings& { return s; },
                                                   memo, 0);

                double peak[2] {};
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i)
                    {
                        ASSERT_EQ (std::memcmp (&x[c][i], &expected[c][i], sizeof (double)), 0)
                            << "type " << type << " bad lane " << badLane << " value " << b << " channel " << c << " sample " << i;
                        if (i > 20)
                            peak[c] = std::max (peak[c], std::abs (x[c][i]));
                    }
                // The good lane sounds on at the sine's level; the failed lane ends finite.
                EXPECT_GT (peak[1 - badLane], 0.05) << type << " " << b;
                EXPECT_TRUE (std::isfinite (x[badLane][63])) << type << " " << b;
            }
}
