#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// The 212 host parameters as data. The creation order is the host's index and the order of the
// state chunk's records, so the rows below are part of the stored format.
struct ParameterDefinition
{
    juce::String name;  // addressed by the state chunk and the reactions
    juce::String id;
    float minimum, maximum, defaultValue, skew;
};

// Every definition in creation order (212 entries).
const std::vector<ParameterDefinition>& parameterDefinitions();

// 10^(dB x 0.05) in single precision, no floor.
float dbToGain (float decibels) noexcept;

// A parameter value as an integer: within 1e-3 of a whole number counts as that number (stored
// normalised values do not always come back exact), otherwise truncation toward zero.
int toWholeNumber (float value) noexcept;
