#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The value bubble a pressed slider shows: it appears after a few paints and fades in and out. Its
// owner asks it to refresh at a steady rate; it repaints only while it is shown or fading.
class KesTooltip : public juce::Component
{
public:
    KesTooltip();

    void setText (const juce::String& newText) { text = newText; }
    const juce::String& getText() const { return text; }

    void paint (juce::Graphics&) override;
    void drawBubble (juce::Graphics&, const juce::String& shown);
    void refresh();

    // Written by the slider that shows the bubble.
    double number = 0.0;
    bool showing = false;
    float alpha = 0.0f;
    int delay = 0; // paints still to skip before drawing

private:
    juce::String text;
};
