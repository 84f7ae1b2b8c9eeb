#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The velocity curve: with t the curve value, lo = int(t x 127), hi = int(t x 27 + 100), a note-on
// velocity v becomes min(127, lo + (hi - lo) x v / 127) with integer division. t = 0.5 maps 1..127
// onto 63..113; t = 0 can map a soft note to velocity 0, which then acts as a note-off.
int curvedVelocity (int velocity, float curve) noexcept;

// Copies the host's events with sample positions in [startSample, startSample + numSamples) into
// `out`, moved to start at 0: note-ons through the velocity curve, note-offs and note-ons of
// velocity 0 as note-offs of velocity 0, everything else unchanged.
void shapeHostMidi (const juce::MidiBuffer& in, int startSample, int numSamples,
                    juce::MidiBuffer& out, float curve);
