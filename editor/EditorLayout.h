#pragma once

#include <juce_graphics/juce_graphics.h>

// Fixed pixel positions of the window's children, (x, y, width, height) in the parent's coordinates.
namespace EditorLayout
{
    using R = juce::Rectangle<int>;

    // Painted images of the frame: slot and where its top-left corner goes.
    struct PaintedImage { int slot; int x, y; };

    inline R mainTab (int k) { return { 1 + 128 * k, 296, 128, 20 }; }
    inline const R mainPage { 1, 317, 777, 249 };
    inline const R mainTabFillerSource { 512, 0, 265, 20 };
    inline const juce::Point<int> mainTabFiller { 513, 296 };

    // Envelope section.
    inline const R ampEnvTab { 429, 57, 174, 22 }, filterEnvTab { 604, 57, 174, 22 };
    inline const R envPage { 428, 79, 348, 246 };
    inline const R envDisplay { 15, 10, 320, 130 };
    inline const R envKnobs[6] { { 10, 154, 40, 40 }, { 65, 154, 40, 40 }, { 118, 154, 40, 40 },
                                 { 170, 154, 40, 40 }, { 235, 154, 40, 40 }, { 300, 154, 40, 40 } }; // A D S R curve amount

    // LFO section (pages hold the rest).
    inline const R lfoTab[2] { { 780, 58, 63, 20 }, { 843, 58, 63, 20 } };
    inline const R lfoPage { 780, 79, 126, 215 };
    inline const R lfoView { 13, 65, 98, 52 }, lfoWaveBox { 16, 39, 94, 20 }, lfoEditButton { 34, 41, 64, 16 };
    inline const R lfoVolumeKnob { 73, 153, 46, 46 }, lfoSpeedKnob { 11, 153, 46, 46 };
    inline const R lfoFreeButton { 8, 5, 56, 23 }, lfoSyncButton { 63, 5, 56, 23 }, lfoRetrigButton { 35, 123, 55, 16 };

    // Filter section.
    inline const R filterTypeBox { 280, 84, 140, 20 }, filterView { 252, 113, 164, 107 };
    inline const R cutoffKnob { 250, 230, 40, 40 }, resonanceKnob { 312, 230, 40, 40 }, overdriveKnob { 369, 230, 40, 40 };

    // Master section.
    inline const R masterVolumeFader { 824, 372, 45, 142 }, panDisplay { 810, 348, 67, 18 };
    inline const R leftMeter { 784, 375, 24, 122 }, rightMeter { 878, 375, 24, 122 };
    inline const R voiceCountBox { 863, 320, 38, 23 }, glideKnob { 862, 523, 36, 36 };
    inline const R keyboardModeButton { 785, 525, 17, 38 };

    // Top-right button and the settings panel (the browser's place).
    inline const R settingsButton { 836, 31, 61, 16 };
    inline const R optionsPanel { 0, 57, 907, 240 };
}
