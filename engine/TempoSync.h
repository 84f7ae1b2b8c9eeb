#pragma once

#include <juce_core/juce_core.h>

// Tempo-sync divisions shared by the LFOs and the delay. Names are bars/beats: "1/4" is a
// quarter note; a "t" suffix is the triplet row (1.5 x), "d" the dotted row (2/3 x), as the
// stored presets expect.

// Free functions so the processor's methods of the same names can delegate here.
namespace TempoSync
{

// The eight base divisions, shortest first: "1/16" .. "4/1".
juce::StringArray syncDivisionBases();

// For each base in order: the base, base + "t", base + "d" (24 names for the eight bases).
juce::StringArray buildSyncDivisionNames (const juce::StringArray& bases);

// The name at a normalised position 0..1: element trunc((n - 1) x position), clamped to the list.
juce::String getSyncDivisionName (const juce::StringArray& names, float position);

// The tempo used when the host gives none.
constexpr double defaultTempo = 130.0;

// Length of a division in milliseconds at the given tempo; 0 for a name that matches no
// division. A tempo of 0 or less counts as defaultTempo.
double syncDivisionToMs (const juce::String& name, double bpm);

} // namespace TempoSync
