#pragma once

#include "controls/CustomLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The load progress overlay: a dimmed window with a shadowed bar in its middle. The editor writes
// the progress (0..1) while a preset loads.
class ProgressArea : public juce::Component
{
public:
    ProgressArea();
    ~ProgressArea() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // The bar animates only while the overlay is shown.
    void visibilityChanged() override { bar.setVisible (isVisible()); }

    double progress = 0.0;
    juce::ProgressBar bar { progress };

private:
    CustomLook look;
};
