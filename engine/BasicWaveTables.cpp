#include "engine/BasicWaveTables.h"

#include "engine/Fft.h"

#include <algorithm>

namespace
{
const double silentRow[wavetableLength] {};

enum BasicWave { sine = 0, triangle = 1, saw = 2, square = 3 };
} // namespace

BasicWaveTables::BasicWaveTables() noexcept
{
    std::fill (std::begin (bandLimited), std::end (bandLimited), silentRow);
}

const BasicWaveTables& BasicWaveTables::shared()
{
    static const BasicWaveTables* const tables = []
    {
        auto* t = new BasicWaveTables();

        const juce::Array<double> basics[4] = { makeSineTable (wavetableLength), makeTriangleTable (wavetableLength),
                                                makeSawTable (wavetableLength), makeSquareTable (wavetableLength) };
        for (int row = 0; row < 6; ++row)
            for (int i = 0; i < wavetableLength; ++i)
                t->raw[row][i] = row < 4 ? basics[row].getUnchecked (i) : 0.0;

        // Not value-initialised: every table is written by the band-limiting.
        const int perWave = distinctHarmonicLimits();
        auto* storage = new double[(size_t) (3 * perWave)][wavetableLength];
        bandLimitDistinct (t->raw[saw], wavetableLength, storage, t->bandLimited + sawRun);
        bandLimitDistinct (t->raw[triangle], wavetableLength, storage + perWave, t->bandLimited + triangleRun);
        bandLimitDistinct (t->raw[square], wavetableLength, storage + 2 * perWave, t->bandLimited + squareRun);
        return t;
    }();
    return *tables;
}

const BasicWaveTables& BasicWaveTables::silent() noexcept
{
    // Static storage starts zeroed and the constructor leaves raw alone, so the raw rows stay
    // unbacked zero pages. Trivially destructible: it stays valid through the process's exit.
    static const BasicWaveTables tables;
    return tables;
}

const double* BasicWaveTables::silentTable() noexcept
{
    return silentRow;
}
