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

// The three EQ bands' settings: frequencies as fractions of the sample rate, gains in dB.
struct EqBandSettings
{
    double lowFrequency = 0.0, lowGainDb = 0.0;
    double midFrequency = 0.0, midGainDb = 0.0;
    double highFrequency = 0.0, highGainDb = 0.0;

    bool operator== (const EqBandSettings& o) const noexcept
    {
        return lowFrequency == o.lowFrequency && lowGainDb == o.lowGainDb
            && midFrequency == o.midFrequency && midGainDb == o.midGainDb
            && highFrequency == o.highFrequency && highGainDb == o.highGainDb;
    }
    bool operator!= (const EqBandSettings& o) const noexcept { return ! (*this == o); }
};

// Designs six EQ sections, low, mid and high of the left channel then of the right: low shelf,
// peak and high shelf, Q 2. The section states are left as they are.
void designEqBands (BiquadDesign* sixBands, const EqBandSettings& settings) noexcept;

// The preparation design: band frequencies in Hz (taken raw and divided by the sample rate)
// and gains in dB.
void prepareEqBands (BiquadDesign* sixBands, double sampleRate,
                     double lowHz, double lowGainDb,
                     double midHz, double midGainDb,
                     double highHz, double highGainDb) noexcept;
