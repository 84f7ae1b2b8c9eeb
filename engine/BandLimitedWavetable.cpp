/*
 * Keeps a custom wave as two banks of per-note table pointers. A load (build or copyTableFor)
 * fills the spare bank from beginWrite, then publishWrittenBank makes it live and empties the bank
 * it retires. The readers (read and readUnison) take a ReadScope on the live bank, pick a note's
 * table from the frequency through the oscillator state's note cache, and sample it. Several notes
 * can point at one row of a bank's storage, or at the shared silent table, so only rows that
 * differ are allocated and freed.
 */
#include "engine/BandLimitedWavetable.h"

#include "engine/BasicWaveTables.h"
#include "engine/Simd.h"
#include "engine/Fft.h"

#include <algorithm>
#include <cmath>
#include <limits>

BandLimitedWavetable::Bank::Bank() noexcept
{
    // A bank that no load has filled reads zeros rather than a null pointer.
    std::fill (std::begin (noteTables), std::end (noteTables), BasicWaveTables::silentTable());
}

void BandLimitedWavetable::build (juce::Array<double> wave, bool bandLimit)
{
    const int length = juce::jmin (wave.size(), wavetableLength);
    // Writes go to the spare bank; readers keep seeing the live one until publishWrittenBank.
    Bank& bank = banks.beginWrite();

    // Not value-initialised: every table is written below.
    const int tableCount = bandLimit ? distinctHarmonicLimits() : 1;
    bank.storage.reset (new double[(size_t) tableCount][wavetableLength]);
    double (*tables)[wavetableLength] = bank.storage.get();

    if (bandLimit)
    {
        // One row is written per distinct harmonic limit, and each note's entry points at the row
        // for its limit.
        bandLimitDistinct (wave.begin(), length, tables, bank.noteTables);
    }
    else
    {
        for (int i = 0; i < wavetableLength; ++i)
        {
            // This zero-pads past the wave's end and turns NaN or infinite samples into 0.
            const double v = i < length ? wave.getUnchecked (i) : 0.0;
            tables[0][i] = std::isfinite (v) ? v : 0.0;
        }
        std::fill (std::begin (bank.noteTables), std::end (bank.noteTables), tables[0]);
    }

    publishWrittenBank();
    wave.clearQuick();
    wave.minimiseStorageOverheads();
}

void BandLimitedWavetable::copyTableFor (const BandLimitedWavetable& source, double hz)
{
    Bank& bank = banks.beginWrite();
    {
        DoubleBuffered<Bank>::ReadScope sourceBank (source.banks);
        // This picks the source's table as read would at hz. For example, 440 Hz gives note 69 and
        // table 69, and a frequency below note 1 gives table 60.
        const double* table = sourceBank->noteTables[tableIndexForNote (noteIndexForFrequency (hz))];

        // The shared silent table needs no copy.
        if (table == BasicWaveTables::silentTable())
        {
            bank.storage.reset();
        }
        else
        {
            bank.storage.reset (new double[1][wavetableLength]);
            // The copy is made while the source's read scope is open. Afterwards this bank points
            // only at its own row, so a later load of the source leaves this wavetable as it is.
            std::copy (table, table + wavetableLength, bank.storage[0]);
            table = bank.storage[0];
        }
        std::fill (std::begin (bank.noteTables), std::end (bank.noteTables), table);
    }

    publishWrittenBank();
}

void BandLimitedWavetable::publishWrittenBank()
{
    Bank& retired = banks.publish();
    // The retired rows are freed and every entry is reset to the silent table, so no entry is left
    // pointing into freed storage.
    retired.storage.reset();
    std::fill (std::begin (retired.noteTables), std::end (retired.noteTables), BasicWaveTables::silentTable());
    // The count rises only after the swap, so a changed generation means the live tables were
    // replaced.
    ++loads;
}

juce::Array<double> BandLimitedWavetable::copyNoteTable (int note) const
{
    DoubleBuffered<Bank>::ReadScope bank (banks);
    // For example, note -5 reads note 0's table. The copy is taken inside the read scope.
    const double* table = bank->noteTables[juce::jlimit (0, 127, note)];
    return juce::Array<double> (table, wavetableLength);
}

int BandLimitedWavetable::tableIndexFor (OscillatorState& state, double hz) const noexcept
{
    // The note is recomputed only when hz differs from the last frequency this state asked about,
    // so a steady pitch costs no log2.
    return tableIndexForNote (cachedNoteIndex (state.wavetableCacheNote, state.wavetableCacheHz, hz));
}

// For example, 2 Hz rounds to note -24 and reads table 60, while 20 kHz rounds to 135 and is
// clamped to 127.
int BandLimitedWavetable::tableIndexForNote (int note) noexcept
{
    // Notes below 1 (LFO rates) read the middle table, which an LFO load leaves unfiltered.
    return note < 1 ? 60 : juce::jmin (note, 127);
}

double BandLimitedWavetable::read (OscillatorState& state) noexcept
{
    double& phase = state.phase;
    // The phase is wrapped before the read and advanced after it, so the sample is taken at the
    // phase passed in.
    wrapPhase (phase);

    DoubleBuffered<Bank>::ReadScope bank (banks);
    const double* table = bank->noteTables[tableIndexFor (state, state.increment * sampleRate)];

    // For example, phase 0.25 gives position 512.0, so index 512 and fraction 0, and linear
    // returns table[512] exactly.
    const auto [i, frac] = splitTablePosition (phase * static_cast<double> (wavetableLength));

    double sample = 0.0;
    switch (quality)
    {
        case nearest: sample = table[i] * gain; break;
        // The next index wraps through the mask, so index 2047 interpolates toward sample 0.
        case linear:  sample = (table[i] + (table[(i + 1) & wavetableMask] - table[i]) * frac) * gain; break;
        case cubic:
            sample = cubicInterpolate (static_cast<float> (frac), static_cast<float> (table[i]),
                                       static_cast<float> (table[(i + 1) & wavetableMask]),
                                       static_cast<float> (table[(i + 2) & wavetableMask]),
                                       static_cast<float> (table[(i + 3) & wavetableMask]))
                   * gain * static_cast<double> (0.8f);
            break;
        // Any other quality returns 0.
        default: break;
    }

    phase += state.increment;
    // The output stays within -1..1 whatever gain is.
    return juce::jlimit (-1.0, 1.0, sample);
}

void BandLimitedWavetable::readUnison (OscillatorState& state, const double* phases, int count, float width,
                                       double& left, double& right) noexcept
{
    // An unset cache takes the carrier frequency; afterwards the modulator increment decides
    // whether the frequency moved (the voice keeps the two equal outside FM).
    const double hz = state.wavetableCacheNote == -1 ? state.increment * sampleRate : state.fmIncrement * sampleRate;

    DoubleBuffered<Bank>::ReadScope bank (banks);
    const double* table = bank->noteTables[tableIndexFor (state, hz)];
    // Voices add onto the caller's values, which are written back only at the end.
    double l = left, r = right;

    // Four voices at a time up to the adds, which go one by one in voice order as in the loop
    // below: the same bits.
    int i = 0;
    for (; i + 3 < count; i += 4)
    {
        const simd::Float4 p = simd::convert<simd::Float4> (simd::Double4 { phases[i], phases[i + 1], phases[i + 2], phases[i + 3] });
        // With the sign bit cleared, the comparison with the largest float is false for infinities
        // and NaN. Such lanes are zeroed here and skipped in the adds, as the scalar loop skips
        // them.
        const simd::Int4 finite = (simd::Float4) ((simd::Int4) p & 0x7fffffff) <= std::numeric_limits<float>::max();
        // jlimit (0, mask, int (jlimit (-1e6, 1e6, x))) is the truncation of x clamped to 0..mask.
        simd::Float4 x = (simd::Float4) ((simd::Int4) (p * 2048.0f) & finite);
        x = x > 0.0f ? x : 0.0f;
        // Positions are clamped into 0..2047 before the truncating conversion. For example, 100.7
        // reads sample 100 and -3 reads sample 0. The read takes no interpolation, whatever
        // quality is set.
        x = x < static_cast<float> (wavetableMask) ? x : static_cast<float> (wavetableMask);
        const simd::Int4 index = simd::convert<simd::Int4> (x);
        const simd::Double4 samples { table[index[0]], table[index[1]], table[index[2]], table[index[3]] };
        const simd::Float4 o = simd::convert<simd::Float4> (samples * gain);
        // Lane j is voice i + j, and i is a multiple of 4, so lanes 0 and 2 are even voices and
        // take +width.
        const simd::Float4 t = o * simd::Float4 { width, -width, width, -width };
        const simd::Float4 toLeft = (o + t) * 0.8f, toRight = (o - t) * 0.8f;
        for (int j = 0; j < 4; ++j)
            if (finite[j] != 0)
            {
                l += toLeft[j];
                r += toRight[j];
            }
    }

    // The remaining count % 4 voices, for example 3 of 7, are added one by one.
    for (; i < count; ++i)
    {
        const auto p = static_cast<float> (phases[i]);
        if (! std::isfinite (p))
            continue;
        const int index = juce::jlimit (0, wavetableMask, static_cast<int> (juce::jlimit (-1.0e6f, 1.0e6f, p * 2048.0f)));
        const float o = static_cast<float> (table[index] * gain);
        // Even voices lean left, odd ones right: o + o w on their side, o - o w on the other.
        const float t = o * ((i & 1) == 0 ? width : -width);
        // For example, with width 0.5 and o = 1, an even voice adds 1.2 left and 0.4 right, and an
        // odd voice adds 0.4 left and 1.2 right.
        l += (o + t) * 0.8f;
        r += (o - t) * 0.8f;
    }
    left = l;
    right = r;
}
