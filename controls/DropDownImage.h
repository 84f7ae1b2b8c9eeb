#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A pop-up menu row showing a picture cut from a drop-down's image strip.
class DropDownImage : public juce::PopupMenu::CustomComponent,
                      private juce::Timer
{
public:
    explicit DropDownImage (juce::Image rowImage);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics&) override;

    juce::Image image;

private:
    void timerCallback() override { repaint(); }
};
