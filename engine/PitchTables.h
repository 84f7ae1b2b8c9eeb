#pragma once

#include <juce_dsp/juce_dsp.h>

// MIDI note (0..127, clamped) to frequency ratio against A4 = note 69, 2048 points with linear
// interpolation. Built once by a static initialiser when the library is loaded.
extern const juce::dsp::LookupTableTransform<float> noteToRatioTable;

// Frequency in Hz of a (fractional) MIDI note: the table's ratio x 440, in single precision.
double noteToFrequency (double note) noexcept;
