#include "engine/KesVoice.h"

#include <cstring>

namespace
{
    inline bool sameFloat (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }
}

// The unison voices of one oscillator for one sample. Their steps change only with the pitch or
// the detune, so they are kept; the phases then advance in one branch-free pass and the layer
// reads all voices straight from the voice's own arrays.
void KesVoice::renderUnisonVoices (int k, WaveSource& layer, OscillatorState& s, float inc, float d, float width,
                                   const SampleZone* wrapZone, double& ul, double& ur) noexcept
{
    const int n = unisonRatioCounts[k];
    auto& steps = unisonSteps[k];

    if (! (steps.valid && sameFloat (steps.increment, inc) && sameFloat (steps.detune, d)))
    {
        const float* ratios = unisonRatios[k];
        for (int j = 0; j < n; ++j)
            steps.values[j] = ((float) (ratios[j] * inc) - inc) * d + inc;
        steps.increment = inc;
        steps.detune = d;
        steps.valid = true;
    }

    WaveSource::UnisonVoices voices;
    voices.count = n;
    voices.width = width;

    if (layer.sourceKind == WaveSource::sampleInstrumentKind)
    {
        double* lefts = unisonLeftPositions[k];
        double* rights = unisonRightPositions[k];
        for (int j = 0; j < n; ++j)
        {
            lefts[j] += steps.values[j];
            rights[j] += steps.values[j];
        }

        // Wrapped once at the loop end whatever the instrument's loop setting.
        if (wrapZone != nullptr)
            for (int j = 0; j < n; ++j)
            {
                if (lefts[j] >= wrapZone->loopEndLeft)   lefts[j] = lefts[j] - wrapZone->loopEndLeft + wrapZone->loopStartLeft;
                if (rights[j] >= wrapZone->loopEndRight) rights[j] = rights[j] - wrapZone->loopEndRight + wrapZone->loopStartRight;
            }

        voices.leftPositions = lefts;
        voices.rightPositions = rights;
    }
    else
    {
        double* phases = unisonPhases[k];
        for (int j = 0; j < n; ++j)
        {
            double q = phases[j] + steps.values[j];
            q = q >= 1.0 ? q - 1.0 : q;
            q = q <= 0.0 ? q + 1.0 : q;
            phases[j] = q;
        }
        voices.phases = phases;
    }

    layer.renderUnisonVoices (s, voices, ul, ur);
}
