#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The About overlay: its picture stretched over the whole component on a dimmed ground, with the
// version text.
class AboutScreen : public juce::ImageComponent
{
public:
    AboutScreen() = default;

    // Does not repaint.
    void setVersionText (const juce::String& text) { versionText = text; }
    const juce::String& getVersionText() const { return versionText; }

    void paint (juce::Graphics&) override;

private:
    juce::String versionText;
};
