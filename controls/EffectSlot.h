#pragma once

#include <juce_graphics/juce_graphics.h>

// Where one effect's panel stands in the rack: its place in the row and, while it is dragged,
// where it is drawn.
struct EffectSlot
{
    juce::Rectangle<float> bounds;     // where the panel is drawn
    juce::Rectangle<float> homeBounds; // its place at its position
    int position = 0;                  // 0..5, its place in the row
    bool dragging = false;
    int dragStartX = 0;                // home x of the place the drag started from
    int dragX = -1;                    // the last x a move gave, -1 before the first move
};
