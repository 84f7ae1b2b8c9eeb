#pragma once

#include "processor/SettingsFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The settings panel: playback quality of the two oscillator kinds and the colour theme. A theme
// choice is written to config.kt at once and announced as "CHANGE_UI_THEME_WHITE" or
// "CHANGE_UI_THEME_DARK"; a quality change as "OPT_QUALITY_CHANGED" (the listener reads the boxes).
class OptionsPanel : public juce::Component,
                     public juce::Button::Listener,
                     public juce::ActionBroadcaster,
                     public juce::ComboBox::Listener,
                     public juce::Slider::Listener
{
public:
    OptionsPanel();
    ~OptionsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override {}

    // Item index v (0 Low, 1 Medium, 2 High), or no selection for any other v; a change is
    // announced later, on the message thread.
    void setRomQuality (int v);
    void setOscQuality (int v);
    // Does not repaint.
    void setBackgroundImage (const juce::Image& image) { backgroundImage = image; }

    juce::TextButton closeButton { "X" };
    juce::Label qualityTitle, romQualityLabel, oscQualityLabel, themeLabel;
    juce::ComboBox romQualityBox, oscQualityBox, themeBox;
    juce::Image backgroundImage;

    // Replaces the plain write of config.kt (tests fail it half-way).
    FileWriter configWriter;

private:
    void selectThemeFromConfig();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsPanel)
};
