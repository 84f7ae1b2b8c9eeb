// Voice filters with the drive on (saturation above 1): bounded output for unit-level input at
// every type, cutoff and resonance, and the state-variable filter's linear response kept for
// small signals.
#include <gtest/gtest.h>

#include "engine/dsp/VoiceFilter.h"
#include "tests/engine/VoiceTestRig.h"

#include <algorithm>
#include <cmath>

namespace
{
    VoiceFilter makeFilter (int type)
    {
        VoiceFilter f;
        f.startNote();
        f.setType (type);
        return f;
    }

    enum class Input { square, sineAtCutoff, step };

    // Peak output over half a second of a unit-level input. The filters' coefficients are those
    // of 44100 Hz at every host rate, so the host rate only changes what the input holds: the
    // square's frequency covers low and high notes.
    double peakFor (int type, double cutoff, double resonance, double drive, Input input, double squareHz)
    {
        VoiceFilter vf = makeFilter (type);
        const VoiceFilterSettings s { cutoff, resonance, drive };
        double peak = 0.0;
        const int n = 22050;
        for (int i = 0; i < n; ++i)
        {
            double x = 1.0;
            if (input == Input::square)
            {
                const double phase = std::fmod (squareHz * i / 44100.0, 1.0);
                x = phase < 0.5 ? 1.0 : -1.0;
            }
            else if (input == Input::sineAtCutoff)
            {
                x = std::sin (2.0 * juce::MathConstants<double>::pi * cutoff * i / 44100.0);
            }
            else if (i >= n / 2)
            {
                x = 0.0;
            }
            peak = std::max (peak, std::abs (vf.process (x, s)));
        }
        return peak;
    }
}

TEST (FilterDrive, UnitInputStaysNearUnitAtEveryTypeCutoffResonanceAndDrive)
{
    for (int type = 0; type <= 8; ++type)
        for (double cutoff : { 20.0, 200.0, 1000.0, 5000.0, 18000.0 })
            for (double resonance : { 1.0, 5.5, 10.0 })
                for (double drive : { 1.001, 1.2, 2.0 })
                {
                    double peak = 0.0;
                    for (double hz : { 20.0, 4000.0 })
                        peak = std::max (peak, peakFor (type, cutoff, resonance, drive, Input::square, hz));
                    peak = std::max (peak, peakFor (type, cutoff, resonance, drive, Input::sineAtCutoff, 0.0));
                    peak = std::max (peak, peakFor (type, cutoff, resonance, drive, Input::step, 0.0));
                    ASSERT_LT (peak, 2.5) << "type " << type << " cutoff " << cutoff << " resonance " << resonance << " drive " << drive;
                }
}

// The low-pass at 20 Hz with drive 2 passes a DC step and settles on it instead of latching.
TEST (FilterDrive, LowPassSettlesOnAStepInsteadOfLatching)
{
    for (int type : { 6, 7 })
    {
        VoiceFilter vf = makeFilter (type);
        const VoiceFilterSettings s { 20.0, 1.0, 2.0 };
        double y = 0.0;
        for (int i = 0; i < 4 * 44100; ++i)
            y = vf.process (0.5, s);
        EXPECT_NEAR (y, type == 6 ? 0.5 : 0.0, 1e-3) << type;
        for (int i = 0; i < 4 * 44100; ++i)
            y = vf.process (0.0, s);
        EXPECT_NEAR (y, 0.0, 1e-3) << type;
    }
}

// Small signals see the linear filter: the saturation only acts near its clipping level. The band
// output keeps its gain of the drive (tanh (drive x band)).
TEST (FilterDrive, SmallSignalsKeepTheLinearResponse)
{
    for (int type : { 6, 7, 8 })
        for (double cutoff : { 200.0, 1000.0, 5000.0 })
        {
            VoiceFilter linear = makeFilter (type), driven = makeFilter (type);
            const VoiceFilterSettings a { cutoff, 3.0, 1.0 }, b { cutoff, 3.0, 1.5 };
            double maxDiff = 0.0, peak = 0.0;
            for (int i = 0; i < 44100; ++i)
            {
                const double x = 1.0e-3 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0);
                const double y = linear.process (x, a);
                const double z = driven.process (x, b) / (type == 8 ? 1.5 : 1.0);
                maxDiff = std::max (maxDiff, std::abs (y - z));
                peak = std::max (peak, std::abs (y));
            }
            EXPECT_GT (peak, 1.0e-5) << type << " " << cutoff;
            EXPECT_LT (maxDiff, 1.0e-3 * peak) << type << " " << cutoff;
        }
}

// Through the voice: a 110 Hz note through the SVF low-pass at 20 Hz with drive 2 stays as quiet
// as the linear filter lets it be (it reached 46 when the band stage latched), at any host rate.
TEST (FilterDrive, LowPassAt20HzWithDriveStaysQuietInTheVoice)
{
    using namespace ParamId;
    const auto render = [] (double rate, float cutoff, float drive)
    {
        VoiceTestRig rig (rate);
        rig.oneSine();
        rig.set (FILTYP, 6.0f);
        rig.set (FILCUT, cutoff);
        rig.set (FILOD, drive);
        rig.synth().noteOn (1, 45, 1.0f);
        return rig.renderSynth ((int) rate);
    };

    for (double rate : { 44100.0, 96000.0 })
    {
        const auto open = render (rate, 18000.0f, 2.0f);
        const double openPeak = peakOf (open, 0, 0, open.getNumSamples());
        EXPECT_GT (openPeak, 0.1) << rate;
        EXPECT_NEAR (measuredFrequency (open, 0, (int) rate / 10, rate), 110.0, 0.5) << rate;

        const auto linear = render (rate, 20.0f, 1.0f);
        const auto driven = render (rate, 20.0f, 2.0f);
        const double linearPeak = peakOf (linear, 0, 0, linear.getNumSamples());
        const double drivenPeak = peakOf (driven, 0, 0, driven.getNumSamples());
        EXPECT_LT (linearPeak, 0.5 * openPeak) << rate;
        EXPECT_LT (drivenPeak, linearPeak * 1.1 + 0.01) << rate;
    }
}
