#include "engine/dsp/ShelfDesigns.h"

namespace
{
    void designSection (BiquadDesign& s, int kind, double frequency, double q, double gainDb) noexcept
    {
        s.kind = kind;
        s.frequency = frequency;
        s.q = q;
        s.gainDb = gainDb;
        s.design();
    }
}

void designOscillatorShelf (BiquadDesign& section, int isHigh, double value, double sampleRate) noexcept
{
    const double frequency = (value * 17980.0 + 20.0) / sampleRate;
    if (isHigh == 0)
        designSection (section, BiquadDesign::lowShelf, frequency, 0.0, -60.0 * value);
    else
        designSection (section, BiquadDesign::highShelf, frequency, 0.0, 60.0 * value - 60.0);
}

void designUnisonShelf (BiquadDesign& section, double sampleRate) noexcept
{
    designSection (section, BiquadDesign::lowShelf, 10000.0 / sampleRate, 0.0, -10.0);
}

void designEqBands (BiquadDesign* bands, const EqBandSettings& s) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        BiquadDesign* b = bands + 3 * channel;
        designSection (b[0], BiquadDesign::lowShelf, s.lowFrequency, 2.0, s.lowGainDb);
        designSection (b[1], BiquadDesign::peak, s.midFrequency, 2.0, s.midGainDb);
        designSection (b[2], BiquadDesign::highShelf, s.highFrequency, 2.0, s.highGainDb);
    }
}

void prepareEqBands (BiquadDesign* bands, double sampleRate,
                     double lowHz, double lowGainDb,
                     double midHz, double midGainDb,
                     double highHz, double highGainDb) noexcept
{
    designEqBands (bands, { lowHz / sampleRate, lowGainDb,
                            midHz / sampleRate, midGainDb,
                            highHz / sampleRate, highGainDb });
}
