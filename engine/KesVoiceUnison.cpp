#include "engine/KesVoice.h"

#include <cstring>

namespace
{
    inline bool sameFloat (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }
}

const double* KesVoice::unisonStepsFor (int k, float inc, float d) noexcept
{
    const int n = unisonRatioCounts[k];
    auto& steps = unisonSteps[k];

    if (! (steps.valid && sameFloat (steps.increment, inc) && sameFloat (steps.detune, d)))
    {
        const float* ratios = unisonRatios[k];
        for (int j = 0; j < n; ++j)
            steps.values[j] = ((float) (ratios[j] * inc) - inc) * d + inc;
        // The pair loops below may run one voice past n: that one stands still.
        for (int j = n; j < maxUnison; ++j)
            steps.values[j] = 0.0;
        steps.increment = inc;
        steps.detune = d;
        steps.valid = true;
    }
    return steps.values;
}

bool KesVoice::renderUnisonRun (int k, WaveSource& layer, OscillatorState& s, float inc, float d, float width, int from, int to) noexcept
{
    // renderUnisonVoices' in-line case, where the carrier set reads the voices directly.
    if (! (layer.sourceKind == WaveSource::basicWave && layer.enabled && ! (layer.modulatorSet.gain > 0.0)))
        return false;

    const double* const steps = unisonStepsFor (k, inc, d);
    return layer.carrierSet.readUnisonRun (s, unisonPhases[k], steps, juce::jlimit (0, OscillatorState::maxUnisonVoices, unisonRatioCounts[k]),
                                           width, run.unisonLeft + from, run.unisonRight + from, to - from);
}

// The unison voices of one oscillator for one sample. Their steps change only with the pitch or
// the detune, so they are kept; the layer then advances and reads all voices in one pass over
// the voice's own arrays.
void KesVoice::renderUnisonVoices (int k, WaveSource& layer, OscillatorState& s, float inc, float d, float width,
                                   const SampleZone* wrapZone, double& ul, double& ur) noexcept
{
    const int n = unisonRatioCounts[k];
    const double* const stepValues = unisonStepsFor (k, inc, d);

    WaveSource::UnisonVoices voices;
    voices.count = n;
    voices.width = width;

    if (layer.sourceKind == WaveSource::sampleInstrumentKind)
    {
        double* lefts = unisonLeftPositions[k];
        double* rights = unisonRightPositions[k];
        for (int j = 0; j < n; ++j)
        {
            lefts[j] += stepValues[j];
            rights[j] += stepValues[j];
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
        voices.steps = stepValues;
        voices.phases = unisonPhases[k];
    }

    layer.renderUnisonVoices (s, voices, ul, ur);
}
