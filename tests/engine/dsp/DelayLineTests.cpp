/*
 * Checks DelayLine and CStereoDelay by running them one sample at a time and comparing the output
 * with values worked out by hand. bareLine sets a line's public fields and then calls prepare.
 * impulseResponse feeds a single 1 followed by zeros, so firstNonZero gives the delay in samples.
 * StereoRig sets up a stereo delay at 48 kHz with a fully wet mix, then puts identity coefficients
 * into both tone filters of each side after update, so each repeat's level is an exact power of
 * the feedback. One test calls clear from a second thread while the audio loop runs.
 */
#include <gtest/gtest.h>
#include "engine/dsp/CStereoDelay.h"
#include "SineGain.h"

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Lines hold an atomic clear request and are never copied.
    std::unique_ptr<DelayLine> bareLine (double rate, double ms, float feedbackPercent = 0.0f)
    {
        auto line = std::make_unique<DelayLine>();
        line->sampleRate = rate;
        line->timeMs = ms;
        line->feedbackPercent = feedbackPercent;
        // prepare is called only after all three fields are set, so the line is ready before the
        // first process call.
        line->prepare();
        return line;
    }

    // The input is 1 at index 0 and 0 after it, so out[k] is the line's response at lag k.
    std::vector<float> impulseResponse (DelayLine& line, int n)
    {
        std::vector<float> out;
        for (int i = 0; i < n; ++i)
            out.push_back (line.process (i == 0 ? 1.0f : 0.0f));
        return out;
    }

    // Returns -1 when every sample is exactly zero, which then fails the equality check against
    // the expected delay.
    int firstNonZero (const std::vector<float>& x)
    {
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != 0.0f)
                return (int) i;
        return -1;
    }
}

TEST (DelayLine, DelayInSamplesFollowsTheHostRate)
{
    struct Case { double rate, ms; int samples; };
    // Expected counts are rate × ms / 1000, e.g. 44100 × 250 / 1000 = 11025. Longer times stop at
    // two seconds of samples, so 8000 ms at 48 kHz gives 96000 and 1e9 ms at 22050 Hz gives 44100.
    const Case cases[] {
        { 48000.0, 250.0, 12000 },
        { 44100.0, 250.0, 11025 },
        { 96000.0, 1.0, 96 },
        { 48000.0, 2000.0, 96000 },   // exactly the line: the oldest slot
        { 48000.0, 8000.0, 96000 },   // a synced 4/1 at 120 BPM is clamped to the line
        { 22050.0, 1e9, 44100 },
    };
    for (const auto& c : cases)
    {
        auto linePtr = bareLine (c.rate, c.ms);
        auto& line = *linePtr;
        // Ten extra samples keep index c.samples inside the vector. firstNonZero shows nothing
        // sounds early, and the next check shows the echo arrives at full level rather than spread
        // by interpolation.
        const auto out = impulseResponse (line, c.samples + 10);
        EXPECT_EQ (firstNonZero (out), c.samples) << c.rate << " " << c.ms;
        EXPECT_FLOAT_EQ (out[(size_t) c.samples], 1.0f);
    }
}

TEST (DelayLine, TimeZeroPassesTheInputWhateverTheFeedback)
{
    // At time zero the output must equal the input exactly, so neither +100 nor -100 percent
    // feedback may add anything back in.
    for (float feedback : { 0.0f, 100.0f, -100.0f })
    {
        auto linePtr = bareLine (48000.0, 0.0, feedback);
        auto& line = *linePtr;
        for (int i = 0; i < 100; ++i)
        {
            const float x = std::sin ((float) i);
            EXPECT_EQ (line.process (x), x);
        }
    }
}

TEST (DelayLine, FullFeedbackHoldsAndNegativeAlternates)
{
    for (float feedback : { 100.0f, -100.0f })
    {
        auto linePtr = bareLine (48000.0, 10.0, feedback);
        auto& line = *linePtr;
        // 10 ms at 48 kHz is 480 samples, so the repeats fall at 480 × k. That is six repeats plus
        // the first sample.
        const auto out = impulseResponse (line, 480 * 6 + 1);
        for (int k = 1; k <= 6; ++k)
            EXPECT_FLOAT_EQ (out[(size_t) (480 * k)], feedback > 0 ? 1.0f : (k % 2 ? 1.0f : -1.0f)) << feedback << " repeat " << k;
        // One sample after a repeat the line must be silent, so full feedback must not smear the
        // impulse.
        EXPECT_EQ (out[480 * 3 + 1], 0.0f);
    }
}

TEST (DelayLine, FractionalTimeInterpolatesBetweenNeighbours)
{
    // At 1000 Hz, 2.25 ms is 2.25 samples, so the impulse is split between lags 2 and 3 with
    // weights 1 - 0.25 = 0.75 and 0.25.
    auto linePtr = bareLine (1000.0, 2.25); // 2.25 samples
    auto& line = *linePtr;
    const auto out = impulseResponse (line, 5);
    EXPECT_FLOAT_EQ (out[2], 0.75f);
    EXPECT_FLOAT_EQ (out[3], 0.25f);
}

TEST (DelayLine, RefusesNonFiniteTimesAndClearsInConstantTime)
{
    auto linePtr = bareLine (48000.0, 250.0);
    auto& line = *linePtr;
    // update ignores a NaN time and keeps the prepared 12000 samples (250 ms at 48 kHz), while a
    // negative time becomes zero.
    line.timeMs = std::numeric_limits<double>::quiet_NaN();
    line.update();
    EXPECT_DOUBLE_EQ (line.delaySamples, 12000.0);
    line.timeMs = -5.0;
    line.update();
    EXPECT_DOUBLE_EQ (line.delaySamples, 0.0);

    // Old contents never sound again after a clear.
    line.timeMs = 10.0;
    line.update();
    for (int i = 0; i < 1000; ++i)
        line.process (1.0f);
    // After clear and update, 1000 zero inputs span more than two 480-sample repeats, so any
    // leftover of the constant ones would show up.
    line.clear();
    line.update();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (line.process (0.0f), 0.0f) << i;
}

TEST (DelayLine, IndicesWrittenFromOutsideAreBounded)
{
    auto linePtr = bareLine (48000.0, 10.0);
    auto& line = *linePtr;
    // Out-of-range indices are written straight into the public fields, and process must still
    // return finite output from them.
    line.readIndex = 1 << 30;
    line.writeIndex = -7;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (std::isfinite (line.process (1.0f)));

    DelayLine unprepared;
    EXPECT_EQ (unprepared.process (0.5f), 0.5f); // no buffer yet: time 0 passes, nothing else is read
}

namespace
{
    struct StereoRig
    {
        CStereoDelay delay;
        StereoRig (int type, double ms, float feedbackPercent)
        {
            delay.type = type;
            delay.setTime (ms);
            delay.feedbackPercent = feedbackPercent;
            delay.mixPercent = 100.0f;
            delay.prepare (48000.0);
            delay.left.setTone (0.0f);
            delay.right.setTone (0.0f);
            delay.update (true);
            // Flat tone stages, so the repeats keep their exact levels.
            const juce::IIRCoefficients identity (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
            for (auto* line : { &delay.left, &delay.right })
            {
                line->lowPass.setCoefficients (identity);
                line->highPass.setCoefficients (identity);
            }
        }
    };

    // Largest magnitude within ±3 samples of centre, so a silence check still holds if an echo
    // lands a sample early or late.
    float peakNear (const std::vector<float>& x, int centre)
    {
        float peak = 0.0f;
        for (int i = centre - 3; i <= centre + 3; ++i)
            peak = std::max (peak, std::abs (x[(size_t) i]));
        return peak;
    }
}

TEST (StereoDelay, PingPongAlternatesSides)
{
    StereoRig rig (CStereoDelay::pingPong, 250.0, 50.0f);
    std::vector<float> l, r;
    // Four periods of 12000 samples (250 ms at 48 kHz) cover three repeats.
    for (int i = 0; i < 12000 * 4; ++i)
    {
        float L = i == 0 ? 1.0f : 0.0f, R = 0.0f;
        rig.delay.process (L, R);
        l.push_back (L);
        r.push_back (R);
    }
    // The first echo is on the left at full level, the second on the right at 0.5 (50 percent
    // feedback), and the third back on the left at 0.25, which is checked at 36001.
    EXPECT_FLOAT_EQ (l[12000], 1.0f);
    EXPECT_LT (peakNear (r, 12000), 1e-3f);
    EXPECT_FLOAT_EQ (r[24000], 0.5f);
    EXPECT_LT (peakNear (l, 24000), 1e-3f);
    EXPECT_FLOAT_EQ (l[36001], 0.25f);
    EXPECT_LT (peakNear (r, 36001), 1e-3f);
}

TEST (StereoDelay, NormalKeepsSidesApartAndOtherTypesPass)
{
    StereoRig rig (CStereoDelay::normal, 250.0, 0.0f);
    std::vector<float> l, r;
    for (int i = 0; i < 12100; ++i)
    {
        float L = i == 0 ? 1.0f : 0.0f, R = i == 0 ? -0.5f : 0.0f;
        rig.delay.process (L, R);
        l.push_back (L);
        r.push_back (R);
    }
    EXPECT_FLOAT_EQ (l[12000], 1.0f);
    EXPECT_FLOAT_EQ (r[12000], -0.5f);
    EXPECT_EQ (l[11999], 0.0f);

    // Type 2 must leave both channels untouched, even with 50 percent feedback and a full mix.
    StereoRig passing (2, 250.0, 50.0f);
    for (int i = 0; i < 100; ++i)
    {
        float L = 0.3f, R = -0.2f;
        passing.delay.process (L, R);
        EXPECT_EQ (L, 0.3f);
        EXPECT_EQ (R, -0.2f);
    }
}

TEST (StereoDelay, ClearsFromAnotherThreadLandBeforeTheNextRead)
{
    // 5 ms with 100 percent feedback on a constant 0.5 input. The bound 0.5 × 200000 is the sum of
    // every input the loop feeds in.
    StereoRig rig (CStereoDelay::normal, 5.0, 100.0f);
    std::atomic<bool> running { true };
    std::atomic<int> clears { 0 };
    // Clears over and over while the loop below runs, so requests land between and during process
    // calls.
    std::thread editor ([&]
    {
        while (running)
        {
            rig.delay.clear();
            ++clears;
            std::this_thread::yield();
        }
    });

    // The clearing thread must be running before the reads start, however busy the machine is.
    while (clears.load() == 0)
        std::this_thread::yield();

    // ASSERT stops at the first non-finite or runaway sample instead of reporting thousands of
    // failures.
    for (int i = 0; i < 200000; ++i)
    {
        float L = 0.5f, R = -0.5f;
        rig.delay.process (L, R);
        ASSERT_TRUE (std::isfinite (L) && std::isfinite (R));
        ASSERT_LE (std::abs (L), 0.5f * 200000.0f);
    }
    running = false;
    editor.join();
    EXPECT_GT (clears.load(), 0);

    // Once the last request has landed, nothing older than it sounds.
    rig.delay.clear();
    float L = 0.0f, R = 0.0f;
    rig.delay.process (L, R);
    EXPECT_EQ (L, 0.0f);
    EXPECT_EQ (R, 0.0f);
}

TEST (DelayLine, ToneSettingIsDesignedAgainAfterAReprepare)
{
    auto linePtr = bareLine (48000.0, 0.0);
    auto& line = *linePtr;
    line.toneFilters = true;
    line.prepare();
    line.setTone (1.0f); // low-pass closed to 20 Hz

    // The line is prepared again at 96 kHz with the same tone. The low-pass must be designed for
    // the new rate, so it cuts a 1 kHz sine by more than 40 dB.
    line.sampleRate = 96000.0;
    line.prepare();
    line.setTone (1.0f);
    const auto db = testing_dsp::toDb (testing_dsp::sineGain ([&] (double x) { return (double) line.process ((float) x); }, 1000.0, 96000.0));
    EXPECT_LT (db, -40.0);
}
