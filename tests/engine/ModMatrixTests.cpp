/*
 * Tests ModMatrix. Routes hold a destination, a source and an amount. process rebuilds the sum of
 * every destination that a route names from source value times amount. uni and bi apply a sum to a
 * plain value, and the per-destination smoothers ramp targets over 10 ms once prepare has set the
 * rate. Sources are indexed 0..12 and destinations 0..400, and indexes past the end read as no
 * modulation.
 */
#include <gtest/gtest.h>
#include "engine/ModMatrix.h"

TEST (ModMatrix, SourceChoiceMapping)
{
    struct Case { int choice, source; };
    // Choices 2 to 13 map to sources 1 to 12. Choices 0 and 1, negative choices and choices past
    // 13 all give source 0.
    const Case cases[] = { { -1, 0 }, { 0, 0 }, { 1, 0 }, { 2, 1 }, { 9, 8 }, { 13, 12 }, { 14, 0 }, { 400, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (ModMatrix::modSourceFromChoice (c.choice), c.source) << c.choice;
}

TEST (ModMatrix, ModulatedValueRule)
{
    struct Case { bool bipolar; float value; double sum; float expected; };
    // Unipolar: a positive sum moves the value toward 1 by sum x (1 - value), so 0.5 with 0.5
    // gives 0.75. A negative sum scales the value down, so 0.25 with -0.5 gives 0.125, and a sum
    // of -7 acts as -1 and gives 0. Bipolar mirrors this on -1..1, so 0.5 with -0.5 gives 0.5 -
    // 0.5 x 1.5 = -0.25.
    const Case cases[] = {
        { false, 0.25f, 2.0, 1.0f },      // a sum of 2 acts as 1
        { false, 0.25f, -0.5, 0.125f },
        { false, 0.25f, -7.0, 0.0f },
        { false, 0.25f, 0.0, 0.25f },
        { false, 0.5f, 0.5, 0.75f },
        { false, 1.9953f, 0.5, 1.49765f }, // MAINAMP beyond 1 is pulled back towards 1
        { true, 0.0f, -0.5, -0.5f },       // pan 0
        { true, 0.0f, 0.5, 0.5f },
        { true, 0.5f, -1.0, -1.0f },
        { true, -0.5f, 0.0, -0.5f },
        { true, 0.5f, -0.5, -0.25f },
    };
    for (const auto& c : cases)
    {
        const float result = c.bipolar ? ModMatrix::bi (c.value, c.sum) : ModMatrix::uni (c.value, c.sum);
        EXPECT_NEAR (result, c.expected, 1e-6f) << (c.bipolar ? "bi " : "uni ") << c.value << " with " << c.sum;
    }
}

TEST (ModMatrix, HighestSourceAndDestinationHaveSlots)
{
    ModMatrix matrix;
    matrix.routes[7] = { 400, 12, 0.5 };
    matrix.sourceValues[12] = 0.8;
    // The route adds source 12's 0.8 x 0.5 = 0.4 into destination 400. uniOf then gives 0.5 + 0.4
    // x (1 - 0.5) = 0.7.
    matrix.process();
    EXPECT_DOUBLE_EQ (matrix.sum (400), 0.4);
    EXPECT_DOUBLE_EQ (matrix.destinationSums[400], 0.4);
    EXPECT_FLOAT_EQ (matrix.uniOf (0.5f, 400), 0.7f);

    EXPECT_EQ (matrix.sourceValues.size(), 13u);
    EXPECT_EQ (matrix.destinationSums.size(), 401u);
    EXPECT_EQ (matrix.smoothers.size(), 401u);

    matrix.prepare (44100.0);
    // At 44.1 kHz the ramp is 441 steps, so the first step from 0 toward 1 is 1/441.
    EXPECT_FLOAT_EQ (matrix.smoothed (400, 1.0f), 1.0f / 441.0f);
    // Destination 401 is past the end: its sum reads 0 and smoothing passes the value through
    // unchanged.
    EXPECT_EQ (matrix.sum (401), 0.0);
    EXPECT_EQ (matrix.smoothed (401, 0.3f), 0.3f);
}

TEST (ModMatrix, RoutesSumIntoTheirDestinations)
{
    ModMatrix matrix;
    matrix.sourceValues[ModSourceId::lfo1] = -0.5;
    matrix.sourceValues[ModSourceId::modWheel] = 1.0;
    matrix.destinationSums[ModDestId::pan] = 0.9;
    matrix.destinationSums[ModDestId::glide] = 0.7;

    // -0.5 x 0.5 from lfo1 plus 1.0 x 0.25 from the mod wheel cancel to 0. Once lfo1 is 1.0 below,
    // the sum becomes 0.5 + 0.25 = 0.75.
    matrix.routes[0] = { ModDestId::filterCutoff, ModSourceId::lfo1, 0.5 };
    matrix.routes[1] = { ModDestId::filterCutoff, ModSourceId::modWheel, 0.25 }; // two routes add up
    matrix.routes[2] = { ModDestId::pan, ModSourceId::none, 1.0 };              // only clears its sum
    matrix.routes[3] = { ModDestId::none, ModSourceId::modWheel, 1.0 };          // does nothing

    for (int pass = 0; pass < 2; ++pass) // sums are rebuilt, not accumulated, each evaluation
    {
        matrix.process();
        EXPECT_DOUBLE_EQ (matrix.sum (ModDestId::filterCutoff), 0.0);
        EXPECT_DOUBLE_EQ (matrix.sum (ModDestId::pan), 0.0);
        EXPECT_DOUBLE_EQ (matrix.sum (ModDestId::glide), 0.7); // no route names it: kept
        EXPECT_DOUBLE_EQ (matrix.destinationSums[0], 0.0);
    }

    matrix.sourceValues[ModSourceId::lfo1] = 1.0;
    matrix.process();
    EXPECT_DOUBLE_EQ (matrix.sum (ModDestId::filterCutoff), 0.75);

    matrix.clearDestinationSums();
    // The loop includes numDestinations itself, so every slot up to the highest destination is
    // checked.
    for (int d = 0; d <= ModMatrix::numDestinations; ++d)
        ASSERT_EQ (matrix.destinationSums[(size_t) d], 0.0) << d;
}

TEST (ModMatrix, SmoothersRampOverTenMs)
{
    // The ramp is round(sampleRate x 0.01): 222.545 samples at 22254.545 Hz give 223, not 222.
    struct Case { double sampleRate; int steps; };
    for (const auto c : { Case { 44100.0, 441 }, Case { 48000.0, 480 }, Case { 22254.545, 223 } })
    {
        ModMatrix matrix;
        matrix.prepare (c.sampleRate);

        // Before any target the smoother sits at 0; a new target ramps there linearly.
        EXPECT_FLOAT_EQ (matrix.smoothed (ModDestId::filterCutoff, 1.0f), 1.0f / (float) c.steps);
        float value = 0.0f;
        for (int i = 1; i < c.steps; ++i)
            value = matrix.smoothed (ModDestId::filterCutoff, 1.0f);
        // After the full number of steps the value is exactly the target, not close to it.
        EXPECT_EQ (value, 1.0f) << c.sampleRate;
        EXPECT_NEAR (matrix.smoothers[ModDestId::filterCutoff].getCurrentValue(), 1.0f, 1e-6f);

        // Halfway through a new ramp, a changed target restarts the countdown from there.
        for (int i = 0; i < c.steps / 2; ++i)
            matrix.smoothed (ModDestId::filterCutoff, 0.0f);
        const float mid = matrix.smoothers[ModDestId::filterCutoff].getCurrentValue();
        EXPECT_NEAR (mid, 0.5f, 0.01f);
        // The new ramp starts again with the full step count from the midpoint, so the first step
        // covers 1/steps of the remaining distance.
        EXPECT_NEAR (matrix.smoothed (ModDestId::filterCutoff, 1.0f), mid + (1.0f - mid) / (float) c.steps, 1e-6f);

        // Preparing again jumps every smoother to its target.
        matrix.prepare (c.sampleRate);
        EXPECT_EQ (matrix.smoothers[ModDestId::filterCutoff].getCurrentValue(), 1.0f);
    }
}
