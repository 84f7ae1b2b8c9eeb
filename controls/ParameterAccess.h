#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The float parameter keeps its normalised accessors private; controls reach them through the base.
inline float normalisedValue (const juce::AudioProcessorParameter& p) { return p.getValue(); }
inline float normalisedDefault (const juce::AudioProcessorParameter& p) { return p.getDefaultValue(); }

// Stores a normalised value only: no listener runs and the host is not told.
inline void storePlain (juce::AudioProcessorParameter& p, float normalised) { p.setValue (normalised); }
