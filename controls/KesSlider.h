#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class KesTooltip;

// The main knob or slider, bound to one float parameter whose normalised value it shows. Every
// change of its value, and every press, writes the parameter as one host gesture; a 66 ms timer
// follows changes made elsewhere without writing back.
class KesSlider : public juce::Slider,
                  private juce::Timer
{
public:
    enum UnitMode { milliseconds = 0, percent = 2, decibels = 4, noUnit = -1 };

    KesSlider (juce::AudioParameterFloat& parameter, double interval);

    void setPopup (KesTooltip* tooltip) { popup = tooltip; popupEnabled = tooltip != nullptr; }
    void addValueLabel (double value, const juce::String& text) { valueLabels.push_back ({ text, value }); }
    void setDisplayRange (double min, double max);
    void setCustomTextEnabled (bool enabled) { customText = enabled; }
    void disableDisplayRange() { useDisplayRange = false; }
    void setUnitMode (int mode) { unitMode = mode; }

    juce::String getValueText() const;
    juce::AudioParameterFloat& getParameter() const { return parameter; }
    bool isPopupShown() const { return popupShown; }

    void paint (juce::Graphics&) override;
    void valueChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;
    using juce::Timer::getTimerInterval;

    // An owner with a timer of its own drives the following instead (one timer for a whole
    // window): the slider's timer stops and the owner calls refresh at its own ticks.
    void followFromOwner() { stopTimer(); }
    void refresh() { timerCallback(); }

    bool twoDecimals = true;

private:
    struct ValueLabel { juce::String text; double value; };

    void writeParameter();

    juce::AudioParameterFloat& parameter;
    bool useDisplayRange = true;
    double displayMin = 0.0, displayMax = 0.0;
    std::vector<ValueLabel> valueLabels;
    bool customText = false;
    int unitMode = noUnit;
    KesTooltip* popup = nullptr;
    bool popupEnabled = false, popupShown = false;
};

// Number texts: two decimals rounded half away from zero, or the framework's plain printing.
juce::String formatTwoDecimals (double value);
