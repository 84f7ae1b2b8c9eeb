#pragma once

#include <juce_dsp/juce_dsp.h>

// MIDI note (0..127, clamped) to frequency ratio against A4 = note 69, 2048 points with linear
// interpolation. Built once by a static initialiser when the library is loaded.
extern const juce::dsp::LookupTableTransform<float> noteToRatioTable;

// Frequency in Hz of a (fractional) MIDI note: the table's ratio x 440, in single precision.
double noteToFrequency (double note) noexcept;

class SampleInstrument;

// An oscillator's phase increment at the engine rate: cycles per sample for the note base + semitones
// + fine (base: glideNote unless it is 0, else note), its frequency clamped to 10 Hz .. rate / 2.
// With an instrument that has zones, samples per sample of the zone (zone -1: the note's zone at
// velocity 1; clamped to the zones), against the zone's root key in noteFrequencies (128 entries).
float phaseIncrement (double rate, const double* noteFrequencies, const SampleInstrument* instrument, float fine,
                      float glideNote, int note, float semitones, int zone) noexcept;
