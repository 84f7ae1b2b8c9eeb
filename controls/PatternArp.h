#pragma once

#include "engine/ArpTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

// The strip of step velocities under the pattern: bars drawn across `visibleSteps` columns, edited
// by dragging (left button alone sets the height, anything else sets 0).
class VelocityEditor : public juce::Component,
                       public juce::ChangeBroadcaster
{
public:
    VelocityEditor();

    int visibleSteps = 16;
    std::array<float, 64> velocities;

    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;
};

// One step of the pattern: octave row and gate length in the upper half, semitone offset below.
// It repaints on its own edits and when the mouse comes or goes; the owner repaints it for the rest.
class Pattern : public juce::Component,
                public juce::ChangeBroadcaster
{
public:

    int octave = 0;               // -2..2
    int semitone = 0;             // -12..12
    int semitoneDragStart = 0;
    float velocity = 1.0f;        // 0..1
    float gateDivisor = 1.0f;     // 1..4: the gate bar is width / gateDivisor wide
    float gateDragOffset = 0.0f;
    bool on = true;
    bool gateDragActive = false;
    bool playing = false;

    // The arpeggiator's gate fraction: divisor 1 is the whole step, 4 a quarter of it.
    float gate() const { return 0.25f - (gateDivisor - 4.0f) * 0.75f / 3.0f; }
    // The divisor whose gate() is gate: a step read from the arpeggiator and handed back on the
    // next edit keeps its gate (0.25 gives 4, 1 gives 1), however often that happens.
    static float divisorOfGate (float gate) { return 4.0f - (gate - 0.25f) * 4.0f; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

private:
    int rowAt (int y) const;
    bool semitoneDragActive = false;
};

// The arpeggiator's step editor: 64 steps (the first `visibleSteps` shown) above the velocity strip.
// Every edit is broadcast; the owner hands getPatternVar to the arpeggiator.
class PatternArp : public juce::Component,
                   public juce::ChangeBroadcaster,
                   public juce::ChangeListener,
                   private juce::Timer
{
public:
    PatternArp();
    ~PatternArp() override;

    std::array<std::unique_ptr<Pattern>, 64> steps;
    std::unique_ptr<VelocityEditor> velocityEditor;
    int visibleSteps = 32;
    int cycleLength = 1;   // written by the owner's timer
    int position = 0;

    // 64 entries of [octave, semitone, velocity, gate, on].
    juce::Array<juce::var> getPatternVar() const;
    // Takes the arpeggiator's steps; no change message.
    void loadSteps (const std::array<ArpStep, 64>& arpSteps);
    // New octaves, semitones, gates and velocities for steps 0..31; `on` and later steps are kept.
    void randomize();
    void setNumSteps (int n);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resized() override;
    // Lights the step under the play position; only a step whose light changes is repainted.
    void timerCallback() override;
};
