#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The value bubble a pressed slider shows: it appears after a few paints and fades in and out.
class KesTooltip : public juce::Component,
                   private juce::Timer
{
public:
    KesTooltip();

    void setText (const juce::String& newText) { text = newText; }
    const juce::String& getText() const { return text; }

    void paint (juce::Graphics&) override;
    void drawBubble (juce::Graphics&, const juce::String& shown);

    // Written by the slider that shows the bubble.
    double number = 0.0;
    bool showing = false;
    float alpha = 0.0f;
    int delay = 0; // paints still to skip before drawing

private:
    void timerCallback() override;

    juce::String text;
};
