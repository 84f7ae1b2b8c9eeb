#pragma once

#include "engine/dsp/BiquadDesign.h"

// Designs of the fixed-shape sections the voices and the EQ use.

// An oscillator's tone shelf for an EQ position value in 0..1: isHigh 0 is a low shelf cutting
// by 60 dB x value, isHigh 1 a high shelf cutting by 60 dB x (1 - value); both at
// (value x 17980 + 20) Hz.
void designOscillatorShelf (BiquadDesign& section, int isHigh, double value, double sampleRate) noexcept;

// The same shelf, redesigned only when its kind, frequency or gain differs from the section's
// current design: a voice can call it every sample with its smoothed value, every change of the
// value redesigns and an unchanged value costs no tangent. Returns true when it redesigned.
bool updateOscillatorShelf (BiquadDesign& section, int isHigh, double value, double sampleRate) noexcept;

// Makes target the same design as source (kind, frequency, q, gain and coefficients), leaving
// target's state alone; does nothing when the two designs already match. For a pair of
// channels that always get the same settings: one tangent instead of two.
void copyShelfDesign (BiquadDesign& target, const BiquadDesign& source) noexcept;

// The -10 dB low shelf at 10 kHz that tames a voice's unison signal.
void designUnisonShelf (BiquadDesign& section, double sampleRate) noexcept;

// An EQ band's design, the state left as it is: band 0 a low shelf, 1 a peak, 2 a high shelf, all
// Q 2, at frequency (a fraction of the sample rate, kept below EffectMath::maxDesignFraction).
void designEqBand (BiquadDesign& section, int band, double frequency, double gainDb) noexcept;

// The form an EQ band carries its state through when it is redesigned (see StateVariableForm): a
// boost's own, a cut's as its boost's inverse. Either way the state is the boost's integrators,
// whose poles only the frequency moves, so a gain jump through 0 dB only changes how they mix.
StateVariableForm eqBandForm (const BiquadDesign& section) noexcept;
