#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A picture that lets presses on itself through to its parent while its children take their own:
// the effect rack's panels and their drag handles. The picture is drawn centred at its own size.
// (The framework's image component is already a tooltip client.)
class EffectHolder : public juce::ImageComponent
{
public:
    EffectHolder()
    {
        setInterceptsMouseClicks (false, true);
        setImagePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    }
};
