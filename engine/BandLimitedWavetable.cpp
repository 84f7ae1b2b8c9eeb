#include "engine/BandLimitedWavetable.h"

#include "engine/BasicWaveTables.h"
#include "engine/Fft.h"

#include <algorithm>
#include <cmath>

BandLimitedWavetable::Bank::Bank() noexcept
{
    std::fill (std::begin (noteTables), std::end (noteTables), BasicWaveTables::silentTable());
}

void BandLimitedWavetable::build (juce::Array<double> wave, bool bandLimit)
{
    const int length = juce::jmin (wave.size(), wavetableLength);
    Bank& bank = banks.beginWrite();

    // Not value-initialised: every table is written below.
    const int tableCount = bandLimit ? distinctHarmonicLimits() : 1;
    bank.storage.reset (new double[(size_t) tableCount][wavetableLength]);
    double (*tables)[wavetableLength] = bank.storage.get();

    if (bandLimit)
    {
        bandLimitDistinct (wave.begin(), length, tables, bank.noteTables);
    }
    else
    {
        for (int i = 0; i < wavetableLength; ++i)
        {
            const double v = i < length ? wave.getUnchecked (i) : 0.0;
            tables[0][i] = std::isfinite (v) ? v : 0.0;
        }
        std::fill (std::begin (bank.noteTables), std::end (bank.noteTables), tables[0]);
    }

    Bank& retired = banks.publish();
    retired.storage.reset();
    std::fill (std::begin (retired.noteTables), std::end (retired.noteTables), BasicWaveTables::silentTable());
    wave.clearQuick();
    wave.minimiseStorageOverheads();
}

juce::Array<double> BandLimitedWavetable::copyNoteTable (int note) const
{
    DoubleBuffered<Bank>::ReadScope bank (banks);
    const double* table = bank->noteTables[juce::jlimit (0, 127, note)];
    return juce::Array<double> (table, wavetableLength);
}

int BandLimitedWavetable::tableIndexFor (OscillatorState& state, double hz) const noexcept
{
    if (state.wavetableCacheNote == -1 || state.wavetableCacheHz != hz)
    {
        state.wavetableCacheNote = noteIndexForFrequency (hz);
        state.wavetableCacheHz = hz;
    }
    // Notes below 1 (LFO rates) read the middle table, which an LFO load leaves unfiltered.
    return state.wavetableCacheNote < 1 ? 60 : juce::jmin (state.wavetableCacheNote, 127);
}

double BandLimitedWavetable::read (OscillatorState& state) noexcept
{
    double& phase = state.phase;
    wrapPhase (phase);

    DoubleBuffered<Bank>::ReadScope bank (banks);
    const double* table = bank->noteTables[tableIndexFor (state, state.increment * sampleRate)];

    const double scaled = phase * static_cast<double> (wavetableLength);
    const int i = wrappedTableIndex (scaled);
    const double frac = std::isfinite (scaled) ? scaled - std::floor (scaled) : 0.0;

    double sample = 0.0;
    switch (quality)
    {
        case nearest: sample = table[i] * gain; break;
        case linear:  sample = (table[i] + (table[(i + 1) & wavetableMask] - table[i]) * frac) * gain; break;
        case cubic:
            sample = cubicInterpolate (static_cast<float> (frac), static_cast<float> (table[i]),
                                       static_cast<float> (table[(i + 1) & wavetableMask]),
                                       static_cast<float> (table[(i + 2) & wavetableMask]),
                                       static_cast<float> (table[(i + 3) & wavetableMask]))
                   * gain * static_cast<double> (0.8f);
            break;
        default: break;
    }

    phase += state.increment;
    return juce::jlimit (-1.0, 1.0, sample);
}

void BandLimitedWavetable::readUnison (OscillatorState& state, double& left, double& right) noexcept
{
    // An unset cache takes the carrier frequency; afterwards the modulator increment decides
    // whether the frequency moved (the voice keeps the two equal outside FM).
    const double hz = state.wavetableCacheNote == -1 ? state.increment * sampleRate : state.fmIncrement * sampleRate;

    DoubleBuffered<Bank>::ReadScope bank (banks);
    const double* table = bank->noteTables[tableIndexFor (state, hz)];
    const float w = state.unisonWidth;
    const int count = juce::jlimit (0, OscillatorState::maxUnisonVoices, state.unisonCount);

    for (int i = 0; i < count; ++i)
    {
        const float p = state.unisonPhases[i];
        if (! std::isfinite (p))
            continue;
        const int index = juce::jlimit (0, wavetableMask, static_cast<int> (juce::jlimit (-1.0e6f, 1.0e6f, p * 2048.0f)));
        const float o = static_cast<float> (table[index] * gain);
        const float toFirst = (o + o * w) * 0.8f;
        const float toSecond = (o - o * w) * 0.8f;
        left += (i % 2 == 0) ? toFirst : toSecond;
        right += (i % 2 == 0) ? toSecond : toFirst;
    }
}
