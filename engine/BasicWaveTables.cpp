#include "engine/BasicWaveTables.h"

#include "engine/Fft.h"

#include <memory>

namespace
{
std::unique_ptr<BasicWaveTables> buildBasicWaveTables()
{
    // Not value-initialised: every row is written below.
    std::unique_ptr<BasicWaveTables> t (new BasicWaveTables);

    enum { sine = 0, triangle = 1, saw = 2, square = 3 };
    const juce::Array<double> basics[4] = { makeSineTable (wavetableLength), makeTriangleTable (wavetableLength),
                                            makeSawTable (wavetableLength), makeSquareTable (wavetableLength) };
    for (int row = 0; row < 6; ++row)
        for (int i = 0; i < wavetableLength; ++i)
            t->raw[row][i] = row < 4 ? basics[row].getUnchecked (i) : 0.0;

    bandLimitForEveryNote (t->raw[saw], wavetableLength, t->bandLimited + BasicWaveTables::sawRun);
    bandLimitForEveryNote (t->raw[triangle], wavetableLength, t->bandLimited + BasicWaveTables::triangleRun);
    bandLimitForEveryNote (t->raw[square], wavetableLength, t->bandLimited + BasicWaveTables::squareRun);
    return t;
}

// Zero-initialised static storage: it costs address space, not memory, as long as nobody writes.
BasicWaveTables silentTables;
} // namespace

const BasicWaveTables& BasicWaveTables::shared()
{
    static const std::unique_ptr<const BasicWaveTables> tables = buildBasicWaveTables();
    return *tables;
}

const BasicWaveTables& BasicWaveTables::silent() noexcept
{
    return silentTables;
}
