#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The wait overlay shown while the data directory is chosen and set up: a dimmed window with a
// spinner turning one cell per paint.
class WaitScreen : public juce::Component,
                   private juce::Timer
{
public:
    WaitScreen();

    void paint (juce::Graphics&) override;
    // The spinner turns only while it can be seen.
    void visibilityChanged() override;

    static constexpr int cellSize = 128, cellsShown = 30;

    juce::Image spinner; // a column of 128 x 128 cells
    int frame = 0;       // the cell to draw next

private:
    void timerCallback() override { repaint(); }
};
