#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The shared timer callbacks of the views that only repaint themselves from their own timer.
inline void repaintTimerCallback (juce::Component& component) { component.repaint(); }
inline void dragRepaintTimerCallback (juce::Component& component) { component.repaint(); }
