#include "engine/KesVoiceBlock.h"

#include "engine/VoiceRunLoops.h"

using KesVoiceStages::sameBits;

const double* KesVoice::unisonStepsFor (int k, float inc, float d) noexcept
{
    const int n = unisonRatioCounts[k];
    auto& steps = unisonSteps[k];

    if (! (steps.valid && sameBits (steps.increment, inc) && sameBits (steps.detune, d)))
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
                                           width, run.oscUnison[k][0] + from, run.oscUnison[k][1] + from, to - from);
}

void KesVoice::deferStretch (const DeferredStretch& stretch) noexcept
{
    if (numDeferred == maxDeferred)
        flushDeferredStretches();
    deferred[numDeferred++] = stretch;
}

void KesVoice::flushDeferredStretches() noexcept
{
    // The unison shelves first: stretches over the same samples side by side (each oscillator
    // has at most one stretch over given samples, and its stretches come in time order).
    for (int first = 0; first < numDeferred;)
    {
        const DeferredStretch& lead = deferred[first];
        BiquadDesign* shelves[2 * numOscillators];
        double* x[2 * numOscillators];
        int count = 0, next = first;
        for (; next < numDeferred && count < numOscillators; ++next)
        {
            const DeferredStretch& d = deferred[next];
            if (d.from != lead.from || d.to != lead.to)
                break;
            if (! d.unison)
                continue;

            BiquadDesign& l = unisonShelves[2 * d.k];
            BiquadDesign& r = unisonShelves[2 * d.k + 1];
            double* const left = run.oscUnison[d.k][0];
            double* const right = run.oscUnison[d.k][1];
            if (l.passesThrough || r.passesThrough)
            {
                // A pair with a flat design takes process's own shortcut, sample by sample.
                for (int j = d.from; j < d.to; ++j)
                {
                    left[j] = l.process (left[j]);
                    right[j] = r.process (right[j]);
                }
                continue;
            }
            shelves[2 * count] = &l;
            shelves[2 * count + 1] = &r;
            x[2 * count] = left;
            x[2 * count + 1] = right;
            ++count;
        }

        VoiceRunLoops::processShelfPairs (shelves, x, count, lead.from, lead.to);
        first = next;
    }

    // Then each stretch's mix against its main voice, its pan and tone shelves, and its sum, in
    // the order the stretches came.
    for (int i = 0; i < numDeferred; ++i)
    {
        const DeferredStretch& d = deferred[i];
        double* const layerLeft = run.oscLayer[d.k][0];
        double* const layerRight = run.oscLayer[d.k][1];
        if (d.unison)
        {
            VoiceRunLoops::mixUnison (run.oscUnison[d.k][0], run.oscUnison[d.k][1], d.presence, d.dry, layerLeft, layerRight, d.from, d.to);
        }
        addOscillatorRun (d.k, d.pan, d.from, d.to, layerLeft, layerRight);
    }
    numDeferred = 0;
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
