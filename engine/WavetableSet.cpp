#include "engine/WavetableSet.h"

#include "engine/Fft.h"

#include <cmath>
#include <limits>

WavetableSet::WavetableSet() noexcept
{
    updateNoiseFilter();
}

void WavetableSet::build (bool displayFlag)
{
    const juce::Array<double> basics[4] = { makeSineTable (wavetableLength), makeTriangleTable (wavetableLength),
                                            makeSawTable (wavetableLength), makeSquareTable (wavetableLength) };

    if (! built.load())
    {
        for (int t = 0; t < 4; ++t)
            std::copy (basics[t].begin(), basics[t].end(), rawTables[t]);

        bandLimitForEveryNote (rawTables[saw], wavetableLength, bandLimitedTables + sawRun);
        bandLimitForEveryNote (rawTables[triangle], wavetableLength, bandLimitedTables + triangleRun);
        bandLimitForEveryNote (rawTables[square], wavetableLength, bandLimitedTables + squareRun);
        built.store (true);
    }

    if (displayFlag)
        for (int t = 0; t < 4; ++t)
            displayTables[t] = basics[t];
}

void WavetableSet::updateNoiseFilter() noexcept
{
    const double b = std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / sampleRate);
    noiseFilter.a0 = 1.0 - b;
    noiseFilter.b1 = b;
}

int WavetableSet::nextNoise() noexcept
{
    noiseSeed = noiseSeed * 1103515245u + 12345u;
    return static_cast<int> ((noiseSeed >> 16) & 0x7fff);
}

double WavetableSet::rawSample (int table, double phase) const noexcept
{
    if (table < 0 || table > 5)
        return 0.0;
    const double scaled = phase * tableSize;
    const int i = wrappedTableIndex (scaled);
    const double frac = std::isfinite (scaled) ? scaled - std::floor (scaled) : 0.0;
    const double a = rawTables[table][i];
    const double b = rawTables[table][(i + 1) & wavetableMask];
    return a + (b - a) * frac;
}

double WavetableSet::read (OscillatorState& state, bool fm, bool raw) noexcept
{
    if (! enabled)
        return 0.0;

    double& phase = fm ? state.fmPhase : state.phase;
    wrapPhase (phase);

    double sample = 0.0;
    if (selectedTable == noise)
    {
        const float r = -(static_cast<float> (nextNoise()) / 32767.0f) * static_cast<float> (gain);
        noiseFilter.z = noiseFilter.a0 * r + noiseFilter.b1 * noiseFilter.z;
        sample = r - noiseFilter.z;
    }
    else if (selectedTable == silence)
    {
        sample = 0.0;
    }
    else if (selectedTable == sine || fm || raw)
    {
        sample = rawSample (selectedTable, phase) * gain;
    }
    else
    {
        sample = readTable (state, -1.0f);
    }

    phase += fm ? state.fmIncrement : state.increment;
    return juce::jlimit (-1.0, 1.0, sample);
}

const double* WavetableSet::bandLimitedTableFor (OscillatorState& state) noexcept
{
    const double hz = state.increment * sampleRate;
    if (state.setCacheNote == -1 || state.setCacheHz != hz)
    {
        state.setCacheNote = noteIndexForFrequency (hz);
        state.setCacheHz = hz;
    }

    int run;
    switch (selectedTable)
    {
        case triangle: run = triangleRun; break;
        case saw:      run = sawRun; break;
        case square:   run = squareRun; break;
        default:       return nullptr;
    }
    return bandLimitedTables[run + juce::jlimit (0, 127, state.setCacheNote)];
}

double WavetableSet::readTable (OscillatorState& state, float position) noexcept
{
    const double* table = bandLimitedTableFor (state);
    if (table == nullptr)
        return 0.0;
    const double scale = gain * static_cast<double> (0.8f);

    if (position != -1.0f)
        return table[wrappedTableIndex (static_cast<double> (position) * tableSize)] * scale;

    const double scaled = state.phase * tableSize;
    const int i = wrappedTableIndex (scaled);
    switch (quality)
    {
        case nearest:
            return table[i] * scale;
        case linear:
        {
            const double frac = std::isfinite (scaled) ? scaled - std::floor (scaled) : 0.0;
            return (table[i] + (table[(i + 1) & wavetableMask] - table[i]) * frac) * scale;
        }
        case cubic:
        {
            const float t = std::isfinite (scaled) ? static_cast<float> (scaled - std::floor (scaled)) : 0.0f;
            return cubicInterpolate (t, static_cast<float> (table[i]),
                                     static_cast<float> (table[(i + 1) & wavetableMask]),
                                     static_cast<float> (table[(i + 2) & wavetableMask]),
                                     static_cast<float> (table[(i + 3) & wavetableMask]))
                 * scale;
        }
        default:
            return 0.0;
    }
}

void WavetableSet::readUnisonSamples (OscillatorState& state, const double* phases, int count, double* out) noexcept
{
    // Index and scale passes run over whole arrays so they vectorise; only the table reads
    // themselves are one at a time.
    int index[OscillatorState::maxUnisonVoices];
    const double* table = nullptr;
    double scale = gain;

    if (selectedTable == sine)
    {
        table = rawTables[sine];
        for (int i = 0; i < count; ++i)
        {
            // wrappedTableIndex, with the out-of-range test done on the double so every lane
            // converts a value in range.
            const double scaled = phases[i] * 2048.0;
            index[i] = static_cast<int> (std::abs (scaled) < 1.0e9 ? scaled : 0.0) & wavetableMask;
        }
    }
    else if (selectedTable != noise)
    {
        // readTable at a position: the phase (0 when not finite) clamped to 0..1, nearest
        // sample, times gain x 0.8; the unison path scales by the gain once more.
        table = bandLimitedTableFor (state);
        scale = gain * static_cast<double> (0.8f);
        for (int i = 0; i < count; ++i)
        {
            double p = std::abs (phases[i]) <= std::numeric_limits<double>::max() ? phases[i] : 0.0;
            p = p < 0.0 ? 0.0 : (1.0 < p ? 1.0 : p);
            index[i] = static_cast<int> (p * tableSize) & wavetableMask;
        }
    }

    if (table == nullptr)
    {
        for (int i = 0; i < count; ++i)
            out[i] = selectedTable == noise ? 0.0 : 0.0 * gain;
        return;
    }

    for (int i = 0; i < count; ++i)
        out[i] = table[index[i]];
    for (int i = 0; i < count; ++i)
        out[i] *= scale;
    if (selectedTable != sine)
        for (int i = 0; i < count; ++i)
            out[i] *= gain;
}
