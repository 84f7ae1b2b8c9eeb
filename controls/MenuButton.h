#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An image button (a tab) whose plain right-click opens a small menu and broadcasts the choice.
class MenuButton : public juce::ImageButton,
                   public juce::ChangeBroadcaster
{
public:
    MenuButton() : juce::ImageButton (juce::String()) {}

    void setItems (const juce::StringArray& texts) { menuItems = texts; }
    // -1 before any menu, 0 after a dismissed one, else the chosen item (1, 2, ...).
    int getSelectedId() const { return chosenId; }

    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::StringArray menuItems;
    int chosenId = -1;
};
