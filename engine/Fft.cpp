#include "engine/Fft.h"
#include "engine/BasicWaves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

void fftInPlace (int n, float* real, float* imaginary) noexcept
{
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
        {
            std::swap (real[i], real[j]);
            std::swap (imaginary[i], imaginary[j]);
        }
    }

    // The twiddle factors of a stage come from the recurrence one k after the other; a chunk of
    // them is computed first and then the butterflies of those k run in every group, so the inner
    // loop walks contiguous elements and vectorises. Each butterfly is the same arithmetic on the
    // same values as one k at a time: the results are identical.
    constexpr float pi = 3.14159265358979323846f;
    constexpr int chunk = 256;
    float twiddleRe[chunk], twiddleIm[chunk];

    for (int half = 1; half < n; half <<= 1)
    {
        const float stepRe = std::cos (pi / static_cast<float> (half));
        const float stepIm = -std::sin (pi / static_cast<float> (half));
        float wRe = 1.0f, wIm = 0.0f;

        for (int first = 0; first < half; first += chunk)
        {
            const int count = std::min (chunk, half - first);
            for (int k = 0; k < count; ++k)
            {
                twiddleRe[k] = wRe;
                twiddleIm[k] = wIm;
                const float nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }

            for (int group = first; group < n; group += half * 2)
            {
                float* __restrict re0 = real + group;
                float* __restrict im0 = imaginary + group;
                float* __restrict re1 = real + group + half;
                float* __restrict im1 = imaginary + group + half;
                for (int k = 0; k < count; ++k)
                {
                    const float tRe = twiddleRe[k] * re1[k] - twiddleIm[k] * im1[k];
                    const float tIm = twiddleRe[k] * im1[k] + twiddleIm[k] * re1[k];
                    re1[k] = re0[k] - tRe;
                    im1[k] = im0[k] - tIm;
                    re0[k] += tRe;
                    im0[k] += tIm;
                }
            }
        }
    }
}

namespace
{
// Keeps harmonics 1..limit-1 of the spectrum (both halves), drops DC, Nyquist and everything
// above, and turns the rest back into a table: the forward transform again, its imaginary parts
// reversed into out (out[n - 1 - k] = y[k]) with the peak scaled to 0.999 (silence stays 0).
void harmonicsToTable (float* real, float* imaginary, int n, int limit, double* out) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const bool keep = (k >= 1 && k < limit) || (k > n - limit && k <= n - 1);
        if (! keep || k == 0 || k == n / 2)
            real[k] = imaginary[k] = 0.0f;
    }

    fftInPlace (n, real, imaginary);
    float peak = 0.0f;
    for (int k = 0; k < n; ++k)
        peak = std::max (peak, std::abs (imaginary[k]));
    const float scale = peak > 0.0f ? 0.999f / peak : 0.0f;
    for (int k = 0; k < n; ++k)
        out[n - 1 - k] = static_cast<double> (scale * imaginary[k]);
}

// Band-limits the wave for every note. The forward transform is shared by all notes and each run
// of notes with the same limit gets one inverse transform: tableForNewLimit (note) says where the
// first note of a run is written, sameLimit (note) is called for the others.
template <typename TableForNewLimit, typename SameLimit>
void bandLimitByLimit (const double* wave, int length, TableForNewLimit tableForNewLimit, SameLimit sameLimit) noexcept
{
    constexpr int n = wavetableLength;
    float spectrumRe[n], spectrumIm[n], workRe[n], workIm[n];

    for (int i = 0; i < n; ++i)
    {
        const double v = i < length ? wave[i] : 0.0;
        spectrumRe[i] = 0.0f;
        spectrumIm[i] = std::isfinite (v) ? static_cast<float> (v) : 0.0f;
    }
    fftInPlace (n, spectrumRe, spectrumIm);

    int previousLimit = -1;
    for (int note = 0; note < 128; ++note)
    {
        const int limit = harmonicLimit (note);
        if (limit == previousLimit)
        {
            sameLimit (note);
            continue;
        }
        std::memcpy (workRe, spectrumRe, sizeof (workRe));
        std::memcpy (workIm, spectrumIm, sizeof (workIm));
        harmonicsToTable (workRe, workIm, n, limit, tableForNewLimit (note));
        previousLimit = limit;
    }
}
} // namespace

void bandLimitForEveryNote (const double* wave, int length, double (*tables)[2048]) noexcept
{
    bandLimitByLimit (wave, length,
                      [tables] (int note) { return tables[note]; },
                      [tables] (int note) { std::memcpy (tables[note], tables[note - 1], sizeof (tables[note])); });
}

int distinctHarmonicLimits() noexcept
{
    int count = 0;
    for (int note = 0; note < 128; ++note)
        if (note == 0 || harmonicLimit (note) != harmonicLimit (note - 1))
            ++count;
    return count;
}

void bandLimitDistinct (const double* wave, int length, double (*distinct)[2048], const double** noteTables) noexcept
{
    int next = 0;
    bandLimitByLimit (wave, length,
                      [&] (int note) { noteTables[note] = distinct[next]; return distinct[next++]; },
                      [noteTables] (int note) { noteTables[note] = noteTables[note - 1]; });
}
