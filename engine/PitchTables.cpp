#include "engine/PitchTables.h"

#include <cmath>

const juce::dsp::LookupTableTransform<float> noteToRatioTable {
    [] (float note) { return (float) std::pow (2.0, ((double) note - 69.0) / 12.0); },
    0.0f, 127.0f, 2048
};

double noteToFrequency (double note) noexcept
{
    return (double) (noteToRatioTable ((float) note) * 440.0f);
}
