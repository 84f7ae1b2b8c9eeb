#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button drawn from a two-state picture (off above, on below) or as a flat box with its text.
class KesButton : public juce::Button
{
public:
    explicit KesButton (const juce::String& name);

    juce::Image stateImage;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
