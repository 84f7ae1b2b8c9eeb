/*
 * Checks the shelf and EQ designs. It covers the kind, frequency (stored as a fraction of the
 * sample rate), gain and q that each design stores, and stability when an oscillator shelf asks
 * for more than half a low host rate. It also covers gains measured with sineGain, and that
 * updateOscillatorShelf redesigns exactly when one of its inputs changes. Designs are compared by
 * their stored fields, and updates are compared coefficient by coefficient against a fresh design
 * of the same inputs.
 */
#include <gtest/gtest.h>

#include "engine/dsp/ShelfDesigns.h"
#include "engine/dsp/EffectMath.h"
#include "tests/engine/dsp/SineGain.h"

#include <algorithm>

using testing_dsp::sineGain;
using testing_dsp::toDb;

TEST (ShelfDesigns, OscillatorShelves)
{
    struct Case { int isHigh; double value, rate; int kind; double frequency, gainDb; };
    // Oscillator shelves store Hz over the rate and leave q at 0. Value 0.5 on the low side gives
    // 9010 Hz at -30 dB, and value 0 gives 20 Hz at 0 dB. On the high side, 0.25 gives 4515 Hz at
    // -45 dB, and 1 gives 18 kHz flat.
    const Case cases[] = { { 0, 0.5, 44100.0, 5, 9010.0 / 44100.0, -30.0 },
                           { 0, 0.0, 48000.0, 5, 20.0 / 48000.0, 0.0 },
                           { 1, 0.25, 44100.0, 6, 4515.0 / 44100.0, -45.0 },
                           { 1, 1.0, 48000.0, 6, 18000.0 / 48000.0, 0.0 } };
    for (const auto& c : cases)
    {
        BiquadDesign b;
        designOscillatorShelf (b, c.isHigh, c.value, c.rate);
        EXPECT_EQ (b.kind, c.kind);
        EXPECT_DOUBLE_EQ (b.frequency, c.frequency);
        EXPECT_DOUBLE_EQ (b.gainDb, c.gainDb);
        EXPECT_EQ (b.q, 0.0);
    }
}

TEST (ShelfDesigns, OscillatorShelfStaysStableAtLowHostRates)
{
    // Value 1 asks for 18 kHz, above half of these rates.
    for (double rate : { 22050.0, 32000.0 })
        for (int isHigh : { 0, 1 })
        {
            BiquadDesign b;
            designOscillatorShelf (b, isHigh, 0.9, rate);
            double peak = 0.0;
            for (int i = 0; i < 20000; ++i)
                peak = std::max (peak, std::abs (b.process (i % 5 == 0 ? 1.0 : -0.25)));
            EXPECT_LT (peak, 10.0) << rate << " " << isHigh;
        }
}

TEST (ShelfDesigns, UnisonShelf)
{
    BiquadDesign b;
    designUnisonShelf (b, 48000.0);
    EXPECT_EQ (b.kind, BiquadDesign::lowShelf);
    EXPECT_DOUBLE_EQ (b.frequency, 10000.0 / 48000.0);
    EXPECT_EQ (b.gainDb, -10.0);
    // At 100 Hz, far below the 10 kHz corner, the measured gain should sit on the full -10 dB of
    // the low shelf.
    EXPECT_NEAR (toDb (sineGain ([&] (double x) { return b.process (x); }, 100.0, 48000.0)), -10.0, 0.05);
}

TEST (ShelfDesigns, EqBands)
{
    // Frequencies past the designs' limit stop at it; the state is left alone.
    struct Case { int band; double frequency, gainDb; int kind; double designed; };
    const Case cases[] = { { 0, 200.0 / 44100.0, 6.0, BiquadDesign::lowShelf, 200.0 / 44100.0 },
                           { 1, 1000.0 / 44100.0, -3.0, BiquadDesign::peak, 1000.0 / 44100.0 },
                           { 2, 4000.0 / 44100.0, 4.0, BiquadDesign::highShelf, 4000.0 / 44100.0 },
                           { 2, 0.6, -2.0, BiquadDesign::highShelf, EffectMath::maxDesignFraction } };
    for (const auto& c : cases)
    {
        BiquadDesign b;
        // A nonzero state value shows whether designing a band touches the section's state.
        b.z1 = 0.125;
        designEqBand (b, c.band, c.frequency, c.gainDb);
        EXPECT_EQ (b.kind, c.kind) << c.band;
        // EQ bands always store q 2.0, unlike the oscillator shelves' 0.
        EXPECT_EQ (b.q, 2.0);
        EXPECT_DOUBLE_EQ (b.frequency, c.designed);
        EXPECT_EQ (b.gainDb, c.gainDb);
        EXPECT_EQ (b.z1, 0.125);
    }

    struct Probe { int band; double hz, db; };
    const Probe probes[] = { { 0, 20.0, 6.0 }, { 1, 1000.0, -3.0 }, { 2, 20000.0, 4.0 } };
    for (const auto& p : probes)
    {
        BiquadDesign b;
        // Probes reuse each band's frequency from cases, whose first three entries are bands 0, 1
        // and 2 in order. The 2 s settle comes before the one-second measurement; 20 Hz and 20 kHz
        // sit deep in the low and high shelves' plateaus.
        designEqBand (b, p.band, cases[p.band].frequency, p.db);
        EXPECT_NEAR (toDb (sineGain ([&] (double x) { return b.process (x); }, p.hz, 44100.0, 2.0)), p.db, 0.1) << p.band;
    }
}

TEST (ShelfDesigns, OscillatorShelfUpdatesOnEveryChangeOnly)
{
    // Returning to an earlier value must redesign too: the coefficients always match a fresh
    // design of the latest value, and an unchanged value costs nothing.
    struct Step { int isHigh; double value, rate; bool redesigns; };
    // The fourth step goes back to 0.3 after 0.31 and must still redesign. A rate change or a side
    // change with the same value must redesign too, while a repeat of all three inputs returns
    // false.
    const Step steps[] = { { 0, 0.3, 44100.0, true }, { 0, 0.3, 44100.0, false }, { 0, 0.31, 44100.0, true },
                           { 0, 0.3, 44100.0, true }, { 0, 0.3, 48000.0, true }, { 1, 0.3, 48000.0, true },
                           { 1, 0.3, 48000.0, false }, { 1, 1.0, 22050.0, true } };
    BiquadDesign section;
    for (const auto& s : steps)
    {
        EXPECT_EQ (updateOscillatorShelf (section, s.isHigh, s.value, s.rate), s.redesigns) << s.value;
        BiquadDesign fresh;
        designOscillatorShelf (fresh, s.isHigh, s.value, s.rate);
        // Exact equality, not closeness: an update must give the same coefficients a fresh design
        // of the latest inputs gives.
        EXPECT_EQ (section.a0, fresh.a0) << s.value;
        EXPECT_EQ (section.a1, fresh.a1) << s.value;
        EXPECT_EQ (section.a2, fresh.a2) << s.value;
        EXPECT_EQ (section.b1, fresh.b1) << s.value;
        EXPECT_EQ (section.b2, fresh.b2) << s.value;
    }
}
