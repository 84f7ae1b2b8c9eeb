/*
 * Fills BiquadDesign sections for oscillator tone shelves, the unison shelf and EQ bands by
 * setting kind, frequency as a fraction of the sample rate, q and gain, then calling design(); the
 * update and copy paths do nothing when the section already matches.
 */
#include "engine/dsp/ShelfDesigns.h"
#include "engine/dsp/EffectMath.h"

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

    struct ShelfShape { int kind; double frequency, gainDb; };

    ShelfShape oscillatorShelfShape (int isHigh, double value, double sampleRate) noexcept
    {
        // Normalised to the sample rate: value 0.5 at 48 kHz gives 9010 / 48000, about 0.188.
        const double frequency = (value * 17980.0 + 20.0) / sampleRate;
        // Value 0.5 cuts by 30 dB on either shelf; value 1 gives -60 dB low and 0 dB high.
        if (isHigh == 0)
            return { BiquadDesign::lowShelf, frequency, -60.0 * value };
        return { BiquadDesign::highShelf, frequency, 60.0 * value - 60.0 };
    }
}

void designOscillatorShelf (BiquadDesign& section, int isHigh, double value, double sampleRate) noexcept
{
    const auto shape = oscillatorShelfShape (isHigh, value, sampleRate);
    designSection (section, shape.kind, shape.frequency, 0.0, shape.gainDb);
}

bool updateOscillatorShelf (BiquadDesign& section, int isHigh, double value, double sampleRate) noexcept
{
    const auto shape = oscillatorShelfShape (isHigh, value, sampleRate);
    // Exact comparison, so any change in the smoothed value redesigns; q is checked against 0, the
    // q every shelf here is designed with.
    if (section.kind == shape.kind && section.frequency == shape.frequency
        && section.gainDb == shape.gainDb && section.q == 0.0)
        return false;

    designSection (section, shape.kind, shape.frequency, 0.0, shape.gainDb);
    return true;
}

void copyShelfDesign (BiquadDesign& target, const BiquadDesign& source) noexcept
{
    // q is compared too; on a mismatch the coefficients and passesThrough are copied, and z1 and
    // z2 are left alone.
    if (target.kind == source.kind && target.frequency == source.frequency
        && target.gainDb == source.gainDb && target.q == source.q)
        return;

    target.kind = source.kind;
    target.frequency = source.frequency;
    target.q = source.q;
    target.gainDb = source.gainDb;
    target.a0 = source.a0;
    target.a1 = source.a1;
    target.a2 = source.a2;
    target.b1 = source.b1;
    target.b2 = source.b2;
    target.passesThrough = source.passesThrough;
}

void designUnisonShelf (BiquadDesign& section, double sampleRate) noexcept
{
    // At 44.1 kHz the fraction is about 0.227.
    designSection (section, BiquadDesign::lowShelf, 10000.0 / sampleRate, 0.0, -10.0);
}

void designEqBand (BiquadDesign& section, int band, double frequency, double gainDb) noexcept
{
    static constexpr int kinds[3] { BiquadDesign::lowShelf, BiquadDesign::peak, BiquadDesign::highShelf };
    // band must be 0, 1 or 2 to index kinds; the frequency is clamped to the largest fraction a
    // design accepts.
    designSection (section, kinds[band], juce::jmin (frequency, EffectMath::maxDesignFraction), 2.0, gainDb);
}

StateVariableForm eqBandForm (const BiquadDesign& section) noexcept
{
    const auto& s = section;
    return s.gainDb < 0.0 ? StateVariableForm::inverseOf (s.a0, s.a1, s.a2, s.b1, s.b2)
                          : StateVariableForm::of (s.a0, s.a1, s.a2, s.b1, s.b2);
}
