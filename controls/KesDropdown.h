#pragma once

#include "controls/DropdownItem.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// A text field that opens a menu of items, separators, sub-menus or picture rows, and broadcasts a
// change whenever the user picks something (or dismisses the menu).
class KesDropdown : public juce::Component,
                    public juce::ChangeBroadcaster,
                    public juce::SettableTooltipClient
{
public:
    KesDropdown() = default;

    void addItemList (const juce::StringArray& texts, int firstId);
    void addSubMenu (const juce::String& title, const juce::StringArray& texts, int firstId);
    void addSeparator();
    // Removes every item and the choice, for a list made anew.
    void clear();
    void setImageStrip (const juce::Image& image) { imageStrip = image; }

    // Selects the plain item or sub-menu item whose id is index + 1; without a match nothing changes.
    // A changed choice repaints.
    void setSelectedIndex (int index, bool notify);
    juce::String getText() const { return selectedText; }
    int getSelectedId() const { return selectedId; }

    void showPopup();
    // The picture row of item id k: the strip's rectangle (0, 25 (k - 1), 102, 25).
    juce::Image imageRow (int id) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    const std::vector<DropdownItem>& getItems() const { return items; }

    // True when the last menu shown was dismissed without a choice (listeners may ignore that change).
    bool lastMenuDismissed = false;

private:
    void selectIndex (int index, bool notify);

    std::vector<DropdownItem> items;
    juce::String selectedText;
    int selectedId = 0;
    juce::Image imageStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KesDropdown)
};
