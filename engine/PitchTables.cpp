/*
 * Turns MIDI notes into frequencies and phase increments through one shared 2048-point ratio
 * table. phaseIncrement clamps the note and the frequency, then returns cycles per sample, or, for
 * an instrument with zones, scales by the zone's sample rate against its root key's frequency.
 */
#include "engine/PitchTables.h"
#include "engine/SampleInstrument.h"

#include <cmath>

const juce::dsp::LookupTableTransform<float> noteToRatioTable {
    [] (float note) { return (float) std::pow (2.0, ((double) note - 69.0) / 12.0); },
    0.0f, 127.0f, 2048
};

double noteToFrequency (double note) noexcept
{
    return (double) (noteToRatioTable ((float) note) * 440.0f);
}

float phaseIncrement (double rate, const double* noteFrequencies, const SampleInstrument* instrument, float fine,
                      float glideNote, int note, float semitones, int zone) noexcept
{
    const float base = glideNote != 0.0f ? glideNote : (float) note;
    const float a = base + semitones + fine;
    // Example: note 69 with no offsets gives ratio 1, so 440 Hz, or about 0.00998 cycles per
    // sample at 44100.
    const double hz = juce::jlimit (10.0, rate / 2.0, (double) noteToRatioTable (juce::jlimit (0.0f, 127.0f, a)) * 440.0);

    const int numZones = instrument != nullptr ? instrument->getNumZones() : 0;
    if (numZones <= 0)
        return (float) (hz / rate);

    if (zone == -1)
        zone = instrument->findZone (note, 1.0f);

    zone = juce::jlimit (0, numZones - 1, zone);
    const int rootKey = juce::jlimit (0, 127, instrument->getZoneRootKey (zone));
    // Example: a zone recorded at 22050 Hz, an engine rate of 44100 and hz 880 against a root
    // frequency of 440 give 0.5 x 2 = 1 sample per sample.
    return (float) ((instrument->getZoneSampleRate (zone) / rate) * (hz / noteFrequencies[rootKey]));
}
