#pragma once

#include <juce_core/juce_core.h>

// One entry of a KesDropdown: a plain item, a separator or a sub-menu (whose k-th item has id + k).
struct DropdownItem
{
    juce::String text;
    int id = 0;
    bool isSeparator = false;
    bool isSubMenu = false;
    juce::StringArray subItems;
};
