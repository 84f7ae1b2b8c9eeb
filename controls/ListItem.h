#pragma once

#include <juce_core/juce_core.h>

// One row of a cList: the file path (empty for categories), the shown text and the item's category.
struct ListItem
{
    juce::String key, title, extra;
};
