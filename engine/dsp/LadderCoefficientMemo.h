#pragma once

#include "engine/dsp/MoogFilter.h"

#include <array>

// The ladder coefficients last worked out at each sample position of the host's block. Voices
// whose cutoff follows a shared source (an LFO, a wheel) ask for the same settings at the same
// position, one voice after another: the first works them out, the others copy them instead of
// recomputing the tangent and its divisions. A copy is exactly what the update would give,
// since the coefficients depend only on the settings the entry is keyed on.
// One memo serves the voices of one synthesiser, which render on one thread.
class LadderCoefficientMemo
{
public:
    static constexpr int capacity = 1024;

    // The coefficients f.update() would give f, from the entry at position when that was made from
    // the same settings (positions outside the memo just update). f itself is updated only when
    // the memo does not hold them. The result stays valid until the next call for the same
    // position (or for any position outside the memo).
    const MoogFilter::Coefficients& coefficientsFor (MoogFilter& f, int position) noexcept;

private:
    struct Entry
    {
        // The key: everything update() reads.
        double cutoffControl = 0.0, qControl = 0.0, sampleRate = 0.0;
        int filterType = -1;
        MoogFilter::Coefficients coefficients;
    };
    std::array<Entry, capacity> entries {};
    MoogFilter::Coefficients outside {};
};
