/*
 * Tests CADSREnvL, which holds the rates, sustain level and release options, and EnvelopeState,
 * which holds one note's level, stage, velocity factor, output and release level. Each process
 * call moves a state on by one sample and returns its output. Set the sample rate before
 * applyStages (stagesAt (...)), as makeEnvelope does, since the stage times are turned into
 * per-sample rates. From these checks the stages run 1 attack, 2 decay, 3 sustain and 4 release,
 * and 0 is reached when a release ends.
 */
#include <gtest/gtest.h>
#include "engine/CADSREnvL.h"

#include <cmath>

namespace
{
    // Runs the state until its stage changes away from `stage`; returns the samples taken.
    int samplesInStage (const CADSREnvL& env, EnvelopeState& state, int stage, int limit = 1000000)
    {
        int n = 0;
        while (state.stage == stage && n < limit)
        {
            env.process (state);
            ++n;
        }
        return n;
    }

    CADSREnvL makeEnvelope (double sampleRate, double attackMs, double decayMs, double sustain,
                            double releaseMs, double curve = 0.0)
    {
        CADSREnvL env;
        env.setSampleRate (sampleRate);
        env.applyStages (CADSREnvL::stagesAt (sampleRate, attackMs, decayMs, sustain, releaseMs, curve));
        return env;
    }
}

TEST (Envelope, ConstructorDefaultsAndReset)
{
    const CADSREnvL env;
    EXPECT_DOUBLE_EQ (env.attackRate, 1.0 / 44.1);
    EXPECT_DOUBLE_EQ (env.decayRate, 1.0 / 4410.0);
    EXPECT_DOUBLE_EQ (env.releaseRate, 1.0 / 882.0);
    EXPECT_EQ (env.sustainLevel, 1.0);
    EXPECT_EQ (env.sampleRate, 44100.0);
    EXPECT_FALSE (env.releaseFromLevel);
    EXPECT_EQ (env.fastRelease, 0);

    // Level 0.5 and stage 3 come first, followed by the velocity factor and the two levels, so
    // reset must clear all five fields.
    EnvelopeState state { 0.5, 3, 1.0, 0.5, 0.5 };
    state.reset();
    EXPECT_EQ (state.level, 0.0);
    EXPECT_EQ (state.stage, 0);
    EXPECT_EQ (state.velocityFactor, 0.0);
    EXPECT_EQ (state.output, 0.0);
    EXPECT_EQ (state.releaseLevel, 0.0);
}

TEST (Envelope, TimeToRateClampsToTenthOfMsAndOneMinute)
{
    struct Case { double ms, sampleRate, rate; };
    // The rate is one over the time in samples, with the time held between 0.1 ms and 60000 ms.
    // For example 0.1 ms at 44.1 kHz is 4.41 samples, giving 0.2268, and 0, -50 ms and 0.1 ms all
    // get that rate. 60000 ms and 1e7 ms both give 2646000 samples.
    const Case cases[] = {
        { 0.1, 44100.0, 0.22675736961451248 },
        { 0.0, 44100.0, 0.22675736961451248 },
        { -50.0, 44100.0, 0.22675736961451248 },
        { 100.0, 44100.0, 1.0 / 4410.0 },
        { 100.0, 48000.0, 1.0 / 4800.0 },
        { 60000.0, 44100.0, 1.0 / 2646000.0 },
        { 1.0e7, 44100.0, 1.0 / 2646000.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (CADSREnvL::timeToRate (c.ms, c.sampleRate), c.rate, c.rate * 1e-9) << c.ms << " ms at " << c.sampleRate;
}

TEST (Envelope, TenthOfMsAttackReachesTopAtFifthSample)
{
    const auto env = makeEnvelope (44100.0, 0.1, 100.0, 0.5, 20.0);
    EnvelopeState state;
    state.start (1.0);

    // The rate is about 0.2268, so four steps reach about 0.907. The fifth step would pass 1, so
    // it is held at 1 and the state moves on to decay.
    const double rate = env.attackRate;
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_NEAR (env.process (state), i * rate, 1e-6) << "sample " << i;
        EXPECT_EQ (state.stage, 1);
    }
    EXPECT_EQ (env.process (state), 1.0);
    EXPECT_EQ (state.stage, 2);
    EXPECT_EQ (state.level, 1.0);
}

TEST (Envelope, HundredMsDecayReachesSustainAtEitherRate)
{
    struct Case { double sampleRate; int samples; };
    for (const auto c : { Case { 44100.0, 4410 }, Case { 48000.0, 4800 } })
    {
        // 100 ms is 4410 samples at 44.1 kHz and 4800 at 48 kHz. The ±2 tolerance covers rounding
        // of the final step.
        const auto env = makeEnvelope (c.sampleRate, 0.1, 100.0, 0.25, 20.0);
        EnvelopeState state;
        state.start (1.0);
        samplesInStage (env, state, 1);
        ASSERT_EQ (state.stage, 2);

        // Half-way down the output sits half-way between the top and the sustain level.
        for (int i = 0; i < c.samples / 2; ++i)
            env.process (state);
        // Halfway through the decay the output is 0.25 + 0.75 x 0.5 = 0.625.
        EXPECT_NEAR (state.output, 0.25 + 0.75 * 0.5, 0.002);

        const int rest = samplesInStage (env, state, 2);
        EXPECT_NEAR (c.samples / 2 + rest, c.samples, 2) << c.sampleRate;
        EXPECT_EQ (state.stage, 3);
        // In sustain the level goes back to 0 while the output holds the sustain level, which is
        // why the next process call returns 0.25.
        EXPECT_EQ (state.level, 0.0);
        EXPECT_EQ (env.process (state), 0.25);
    }
}

TEST (Envelope, ReleaseModes)
{
    // Amp: released from sustain 0.6 it runs 0.6 down to 0 at the release rate.
    {
        const auto env = makeEnvelope (44100.0, 0.1, 0.1, 0.6, 100.0);
        EnvelopeState state;
        state.start (1.0);
        samplesInStage (env, state, 1);
        samplesInStage (env, state, 2);
        ASSERT_FLOAT_EQ ((float) env.process (state), 0.6f); // returned in single precision

        state.release();
        EXPECT_EQ (state.releaseLevel, 0.6);
        EXPECT_NEAR (env.process (state), 0.6 - env.releaseRate, 1e-6);
        // The added 1 counts the process call just above. At 100 ms the rate is 1/4410 per sample,
        // so falling from 0.6 takes 0.6 x 4410 = 2646 samples.
        const int samples = 1 + samplesInStage (env, state, 4);
        EXPECT_NEAR (samples, 0.6 * 4410.0, 2.0);
        EXPECT_EQ (state.stage, 0);
        EXPECT_EQ (state.level, 0.0);
    }
    // Filter (release from level): released from sustain (level 0) it ends on the next sample.
    {
        auto env = makeEnvelope (44100.0, 0.1, 0.1, 0.6, 100.0);
        // With releaseFromLevel the release starts from state.level, and that is 0 in sustain, so
        // the state ends straight away.
        env.releaseFromLevel = true;
        EnvelopeState state;
        state.start (1.0);
        samplesInStage (env, state, 1);
        samplesInStage (env, state, 2);
        ASSERT_EQ (state.stage, 3);

        state.release();
        EXPECT_EQ (env.process (state), 0.0);
        EXPECT_EQ (state.stage, 0);
    }
}

TEST (Envelope, ReleaseStepPerModeAndCurve)
{
    // The default release follows the curve and rounds to single precision; the release from
    // level always uses e^(2 x level) and keeps double precision.
    const double rate = CADSREnvL::timeToRate (50.0, 44100.0);
    struct Case { bool fromLevel; double curve; double expected; };
    const Case cases[] = {
        { false, 0.0, (double) (float) (0.6 - rate) },
        { false, 1.0, (double) (float) (0.6 - std::exp (2.0 * 0.6) * 0.25 * rate) },
        { true, 0.0, 0.5 - std::exp (2.0 * 0.5) * 0.25 * rate },
        { true, 1.0, 0.5 - std::exp (2.0 * 0.5) * 0.25 * rate },
    };
    for (const auto& c : cases)
    {
        auto env = makeEnvelope (44100.0, 1.0, 100.0, 0.6, 50.0, c.curve);
        env.releaseFromLevel = c.fromLevel;
        // The state starts in release at level 0.5 with 0.6 in its last two fields. The default
        // release steps down from 0.6, while the release from level steps down from level 0.5, and
        // that is why the expected starting values differ.
        EnvelopeState state { 0.5, 4, 1.0, 0.6, 0.6 };
        env.process (state);
        // The comparison is exact, so it also checks where the single-precision rounding happens
        // in each mode.
        EXPECT_EQ (state.output, c.expected) << (c.fromLevel ? "from level" : "default") << ", curve " << c.curve;
        EXPECT_EQ (state.level, c.expected);
        EXPECT_EQ (state.stage, 4);
    }
}

TEST (Envelope, CurveSlowsTheStartOfTheAttack)
{
    struct Case { double curve; double firstStep; };
    const auto rate = CADSREnvL::timeToRate (10.0, 44100.0);
    // At level 0 the curved step is e^0 x 0.25 = 0.25 times the straight rate, so curves of 0.5
    // and 1 give the same first step.
    for (const auto c : { Case { 0.0, rate }, Case { 1.0, 0.25 * rate }, Case { 0.5, 0.25 * rate } })
    {
        const auto env = makeEnvelope (44100.0, 10.0, 100.0, 0.5, 20.0, c.curve);
        EnvelopeState state;
        state.start (1.0);
        EXPECT_NEAR (env.process (state), c.firstStep, 1e-7) << "curve " << c.curve;
    }

    // Near the top a curve of 1 (b = 2) moves e^2 x 0.25 times the straight rate.
    const auto env = makeEnvelope (44100.0, 10.0, 100.0, 0.5, 20.0, 1.0);
    EnvelopeState state;
    state.start (1.0);
    state.level = 0.9;
    // e^1.8 x 0.25 is about 1.51, so near the top the curved attack moves about half as fast again
    // as the straight one.
    EXPECT_NEAR (env.process (state) - 0.9, std::exp (1.8) * 0.25 * rate, 1e-6);
}

TEST (Envelope, VelocityScalesAndOutputIsClamped)
{
    const auto env = makeEnvelope (44100.0, 0.1, 100.0, 1.0, 20.0);
    EnvelopeState state;
    // The state is put straight into sustain at level 1, so the output is just the velocity factor
    // times the sustain level.
    state.stage = 3;
    state.velocityFactor = 0.5;
    EXPECT_EQ (env.process (state), 0.5);

    state.velocityFactor = 3.0;
    // 3 x 1.0 would be 3, but the output is held at 1.
    EXPECT_EQ (env.process (state), 1.0);
    EXPECT_EQ (state.output, 1.0);
}

TEST (Envelope, FastReleaseKeepsTheQuickReleaseRate)
{
    CADSREnvL env;
    env.releaseRate = 0.5;
    env.fastRelease = 1;
    // While fastRelease is set, applyStages keeps the existing release rate of 0.5 in place of the
    // 1000 ms rate, but it still updates the attack to 1 ms (1/44.1).
    env.applyStages (CADSREnvL::stagesAt (env.sampleRate, 1.0, 100.0, 0.5, 1000.0, 0.0));
    EXPECT_EQ (env.releaseRate, 0.5);
    EXPECT_NEAR (env.attackRate, 1.0 / 44.1, 1e-12);

    env.fastRelease = 0;
    env.applyStages (CADSREnvL::stagesAt (env.sampleRate, 1.0, 100.0, 0.5, 1000.0, 0.0));
    // Once fastRelease is cleared, the 1000 ms release takes effect: 44100 samples at the default
    // 44.1 kHz.
    EXPECT_NEAR (env.releaseRate, 1.0 / 44100.0, 1e-12);
}
