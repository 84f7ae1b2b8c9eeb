#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// Names one wave choice of an oscillator: -5..-1 the built-in shapes, 0..10009 library entries,
// 10010 the oscillator's custom wavetable, -100 "Browse..." (never stored).
using WaveChoiceId = int;

namespace WaveChoice
{
    constexpr WaveChoiceId sine = -5, noise = -1, customWavetable = 10010, browse = -100;
}

// One library file offered by the wave chooser.
struct WaveEntry
{
    WaveChoiceId id = 0;
    juce::String name, path, group;
};

// An oscillator's wave chooser: the current choice's name, two arrows and a sectioned menu. Every
// choice is announced as a "Type:Menu" action message; the owner loads the source.
class cMenu : public juce::Component,
              public juce::ActionBroadcaster,
              private juce::Button::Listener
{
public:
    cMenu();

    void setEntries (const std::vector<WaveEntry>& waves, const std::vector<WaveEntry>& samples);
    void setSelection (WaveChoiceId id, bool notify);
    WaveChoiceId findIdByName (const juce::String& text) const;
    WaveEntry getEntry (WaveChoiceId id) const;
    int indexOfId (WaveChoiceId id) const;
    WaveChoiceId idAtIndex (int position) const;

    // Builds the menu and shows it through the dialog interface; `done` gets the chosen menu id
    // (0 when dismissed).
    void showMenu (std::function<void (int)> done);
    juce::PopupMenu buildMenu() const;

    // The message text announcing a choice.
    juce::String messageFor (WaveChoiceId id) const;
    static juce::String shownText (const juce::String& name, int width);

    const juce::String& getDisplayName() const { return displayName; }
    WaveChoiceId getSelectedId() const { return selectedId; }
    int getPosition() const { return position; }
    const std::vector<WaveEntry>& getEntries() const { return entries; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;

    juce::ImageButton nextButton, previousButton;

private:
    void announce (WaveChoiceId id);

    juce::String displayName { "SINE" };
    WaveChoiceId selectedId = WaveChoice::sine;
    int position = WaveChoice::sine;
    std::vector<WaveEntry> entries, waveList, sampleList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (cMenu)
};
