// The arpeggiator's step editor: gates, octave rows, on/off and semitones by mouse, velocities.
#include "controls/PatternArp.h"
#include "tests/controls/GuiHarness.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // The editor as the ARP page places it.
    struct PatternFixture
    {
        PatternFixture() { pattern.setBounds (0, 0, 764, 214); pattern.setNumSteps (16); }
        PatternArp pattern;
        Pattern& step (int i) { return *pattern.steps[(size_t) i]; }
        double gateOf (int i) { return (double) (*pattern.getPatternVar()[i].getArray())[3]; }
    };
}

TEST (PatternArp, GateDivisorsGiveTheArpeggiatorsGates)
{
    PatternFixture f;
    const std::pair<float, double> table[] { { 1.0f, 1.0 }, { 4.0f, 0.25 }, { 2.0f, 0.75 } };
    for (auto [divisor, gate] : table)
    {
        f.step (0).gateDivisor = divisor;
        EXPECT_DOUBLE_EQ (f.gateOf (0), gate) << divisor;
    }

    // Gate 0.25 loads as 4 and comes back as 0.25; gate 1 loads as 1.
    std::array<ArpStep, 64> steps {};
    steps[0].gate = 0.25f;
    steps[1].gate = 1.0f;
    steps[2].velocity = 0.5f;
    f.pattern.loadSteps (steps);
    EXPECT_EQ (f.step (0).gateDivisor, 4.0f);
    EXPECT_DOUBLE_EQ (f.gateOf (0), 0.25);
    EXPECT_EQ (f.step (1).gateDivisor, 1.0f);
    EXPECT_DOUBLE_EQ (f.gateOf (1), 1.0);
    EXPECT_FLOAT_EQ (f.step (2).velocity, 63.0f / 127.0f);
    EXPECT_FLOAT_EQ (f.pattern.velocityEditor->velocities[2], 63.0f / 127.0f);
}

TEST (PatternArp, EveryGateAStateStoresComesBackAsItWasLoaded)
{
    // A state stores a gate as round(gate x 100) and reads it back as n / 100: loaded into the
    // pattern and handed on, each must store n again.
    PatternFixture f;
    for (int stored = 25; stored <= 100; ++stored)
    {
        std::array<ArpStep, 64> steps {};
        steps[0].gate = (float) stored / 100.0f;
        f.pattern.loadSteps (steps);
        EXPECT_EQ (std::lround ((float) f.gateOf (0) * 100.0f), stored);
    }
}

TEST (PatternArp, LeftClicksPickTheOctaveRow)
{
    PatternFixture f;
    auto& step = f.step (3);
    ASSERT_EQ (step.getHeight(), 214); // rows of 21 pixels from y 5
    Gui::ChangeCounter changes (f.pattern);

    const std::pair<float, int> rows[] { { 57.0f, 0 }, { 15.0f, 2 }, { 100.0f, -2 }, { 36.0f, 1 } };
    for (auto [y, octave] : rows)
    {
        Gui::Mouse mouse (step);
        mouse.press ({ 10.0f, y });
        mouse.release ({ 10.0f, y });
        EXPECT_EQ (step.octave, octave) << y;
    }
    Gui::pumpFor (0);
    EXPECT_GT (changes.count, 0);
}

TEST (PatternArp, RightClicksSwitchTheStepOrResetItsSemitone)
{
    PatternFixture f;
    auto& step = f.step (0);
    step.on = false;
    step.semitone = 5;

    Gui::Mouse mouse (step);
    mouse.rightClick ({ 10.0f, 150.0f }); // lower half
    mouse.release ({ 10.0f, 150.0f });
    EXPECT_EQ (step.semitone, 0);
    EXPECT_FALSE (step.on);

    mouse.rightClick ({ 10.0f, 30.0f }); // upper half
    mouse.release ({ 10.0f, 30.0f });
    EXPECT_TRUE (step.on);
    EXPECT_EQ (step.octave, 0);

    // A left click on a step that is off changes nothing.
    step.on = false;
    mouse.press ({ 10.0f, 15.0f });
    mouse.release ({ 10.0f, 15.0f });
    EXPECT_EQ (step.octave, 0);
}

TEST (PatternArp, DragsSetSemitoneAndGate)
{
    PatternFixture f;
    auto& step = f.step (1);
    const auto w = (float) step.getWidth();

    Gui::Mouse mouse (step);
    mouse.press ({ 10.0f, 150.0f });
    mouse.drag ({ 10.0f, 130.0f }); // 20 pixels up
    EXPECT_EQ (step.semitone, 2);
    mouse.drag ({ 10.0f, 500.0f });
    EXPECT_EQ (step.semitone, -12);
    mouse.release ({ 10.0f, 500.0f });

    // A gate drag starts from the current divisor: a quarter width to the left from 1 gives 1.75.
    mouse.press ({ 10.0f, 57.0f });
    mouse.drag ({ 10.0f - w / 4.0f, 57.0f });
    EXPECT_NEAR (step.gateDivisor, 1.75f, 0.1f);
    mouse.drag ({ -10.0f * w, 57.0f });
    EXPECT_EQ (step.gateDivisor, 4.0f);
    mouse.release ({ 0.0f, 57.0f });
    EXPECT_FALSE (step.gateDragActive);
}

TEST (PatternArp, SemitoneDragsMoveOneStepPerWholeTenPixels)
{
    // (dx, dy) from the press, and the change: sideways nothing, each whole ten pixels one step.
    struct Move { int dx, dy, change; };
    const Move moves[] { { 40, 0, 0 }, { -40, 0, 0 }, { 0, -10, 1 }, { 0, 10, -1 }, { 0, -9, 0 }, { 0, 9, 0 },
                         { 5, -25, 2 }, { 0, 31, -3 }, { 0, -19, 1 } };

    PatternFixture f;
    auto& step = f.step (1);
    for (int start = -12; start <= 12; ++start)
        for (auto m : moves)
        {
            step.semitone = start;
            Gui::Mouse mouse (step);
            mouse.press ({ 20.0f, 150.0f });
            mouse.drag ({ 20.0f + (float) m.dx, 150.0f + (float) m.dy });
            EXPECT_EQ (step.semitone, juce::jlimit (-12, 12, start + m.change)) << start << " by " << m.dx << ", " << m.dy;
            mouse.release ({ 20.0f + (float) m.dx, 150.0f + (float) m.dy });
        }
}

TEST (PatternArp, OnlyAStepWhoseLightChangesIsRepainted)
{
    PatternFixture f;
    f.pattern.setNumSteps (8);
    f.pattern.cycleLength = 8000;
    f.pattern.position = 1500; // step 1
    f.pattern.timerCallback();
    auto& log = Gui::logRepaints (f.pattern);

    // At rest nothing asks for a repaint, however long the editor stays open.
    Gui::pumpFor (300);
    for (int tick = 0; tick < 5; ++tick)
        f.pattern.timerCallback();
    EXPECT_TRUE (log.areas.empty()) << log.areas.size();

    // Within the same step: nothing; into the next one: the two steps whose light changed.
    f.pattern.position = 1900;
    f.pattern.timerCallback();
    EXPECT_TRUE (log.areas.empty());
    f.pattern.position = 2100;
    f.pattern.timerCallback();
    juce::Rectangle<int> repainted;
    for (auto& a : log.areas)
        repainted = repainted.isEmpty() ? a : repainted.getUnion (a);
    EXPECT_EQ (repainted, f.step (1).getBounds().getUnion (f.step (2).getBounds()));
}

TEST (PatternArp, VelocityDragsReachStepsBeyondTheVisibleOnes)
{
    PatternFixture f;
    auto& v = *f.pattern.velocityEditor;
    ASSERT_EQ (v.visibleSteps, 16);
    const auto w = (float) v.getWidth();
    ASSERT_EQ (v.getHeight(), 75);

    Gui::Mouse mouse (v);
    mouse.press ({ 1.0f, 1.0f });
    mouse.drag ({ 4.0f * w, 60.0f });
    EXPECT_NEAR (v.velocities[63], 0.2f, 1.0e-6f);
    mouse.drag ({ 9.0f * w, 15.0f });
    EXPECT_NEAR (v.velocities[63], 0.8f, 1.0e-6f);
    EXPECT_FLOAT_EQ (v.velocities[62], 1.0f);
    mouse.release ({ 9.0f * w, 15.0f });

    // Another button sets 0; the steps take the strip's values.
    Gui::Mouse right (v);
    right.rightClick ({ 1.0f, 1.0f });
    right.drag ({ w / 16.0f * 2.5f, 1.0f });
    EXPECT_EQ (v.velocities[2], 0.0f);
    f.pattern.changeListenerCallback (&v);
    EXPECT_EQ (f.step (2).velocity, 0.0f);
    EXPECT_NEAR (f.step (63).velocity, 0.8f, 1.0e-6f);
}

TEST (PatternArp, LengthAboveTheStripsColumnsAndRandomize)
{
    PatternFixture f;
    f.pattern.setNumSteps (40);
    EXPECT_EQ (f.pattern.visibleSteps, 40);
    EXPECT_EQ (f.pattern.velocityEditor->visibleSteps, 32);
    f.pattern.setNumSteps (-1);
    EXPECT_EQ (f.pattern.velocityEditor->visibleSteps, 0);
    f.pattern.setNumSteps (8);
    EXPECT_EQ (f.step (7).getX(), 7 * 764 / 8);
    EXPECT_GE (f.step (8).getX(), 764); // out of view

    for (int i = 0; i < 64; ++i)
        f.step (i).on = i % 3 != 0;
    f.step (40).semitone = 7;
    f.step (40).gateDivisor = 2.0f;
    const auto before = f.pattern.getPatternVar();
    f.pattern.randomize();
    const auto after = f.pattern.getPatternVar();

    int changed = 0;
    for (int i = 0; i < 64; ++i)
    {
        const auto& a = *before[i].getArray();
        const auto& b = *after[i].getArray();
        EXPECT_EQ ((bool) b[4], i % 3 != 0) << i;
        if (i >= 32)
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ (a[k], b[k]) << i;
        else
        {
            changed += a[1] != b[1] || a[3] != b[3];
            EXPECT_GE ((int) b[0], -2);
            EXPECT_LE ((int) b[0], 1);
            EXPECT_GE ((int) b[1], -12);
            EXPECT_LE ((int) b[1], 11);
            EXPECT_GE ((double) b[3], 0.39);
            EXPECT_LE ((double) b[3], 1.0);
        }
    }
    EXPECT_GT (changed, 0);
}

TEST (PatternArp, PlayPositionLightsOneStep)
{
    PatternFixture f;
    f.pattern.setNumSteps (8);
    f.pattern.cycleLength = 8000;

    const std::pair<int, int> table[] { { 0, -1 }, { 1, 0 }, { 2500, 2 }, { 7999, 7 } };
    for (auto [position, lit] : table)
    {
        f.pattern.position = position;
        f.pattern.timerCallback();
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (f.step (i).playing, i == lit) << position << " " << i;
    }

    f.pattern.cycleLength = 4; // shorter than one sample per step
    f.pattern.position = 100;
    f.pattern.timerCallback();
    for (int i = 0; i < 64; ++i)
        EXPECT_FALSE (f.step (i).playing);
}
