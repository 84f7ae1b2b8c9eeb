// The voice's oscillators: each oscillator's controls, pitch, layer (and unison voices, see
// KesVoiceUnison.cpp), pan and shelves, added into the run's sums.
#include "engine/KesVoiceBlock.h"
#include "engine/PitchTables.h"
#include "engine/VoiceRunLoops.h"
#include "engine/dsp/ShelfDesigns.h"

#include <algorithm>
#include <cmath>

using KesVoiceStages::nextSmoothed;
using KesVoiceStages::standsAt;

namespace
{
    // An oscillator's fine tune and semitones with the matrix's pitch sums added.
    struct Pitch
    {
        float fine, semitones;
    };

    inline Pitch modulatedPitch (const VoiceContext::Oscillator& o, const double* sums, int k) noexcept
    {
        return { (float) (o.fine + sums[ModDestId::oscFine + 3 * k]),
                 (float) (o.semi + 12.0 - (1.0 - sums[ModDestId::oscSemi + 3 * k]) * (1.0 - sums[ModDestId::oscsAllPitch]) * 12.0
                          + sums[ModDestId::oscPitch + 3 * k] * 36.0) };
    }

    // What an oscillator's sample writes into its layer and state before the layer renders.
    inline void writeControls (WaveSource& layer, OscillatorState& s, float detune, float volume, float fm, float fmRate,
                               float phase) noexcept
    {
        s.detuneAmount = detune;
        switch (layer.sourceKind)
        {
            case WaveSource::basicWave:            layer.carrierSet.gain = volume; break;
            case WaveSource::customWavetable:      layer.wavetable.gain = volume; break;
            case WaveSource::sampleInstrumentKind: layer.sampleInstrument.unisonGain = volume; break;
            default: break;
        }
        layer.modulatorSet.gain = fm;
        layer.fmRate = fmRate;
        layer.phaseOffset = phase;
    }
}

bool KesVoice::IncrementCache::holds (float fineNow, float glideNoteNow, int noteNow, float semitonesNow,
                                      double previousIncrement) const noexcept
{
    return valid && fine == fineNow && glideNote == glideNoteNow && note == noteNow && semitones == semitonesNow
        && previous == previousIncrement;
}

void KesVoice::renderOscillators (Block& b, int runStart, int n) noexcept
{
    // The oscillators one after the other, each adding into the run's sums in oscillator
    // order, as the per-sample sums start at 0.0 and add oscillators 0 to 3.
    std::fill_n (run.left, n, 0.0);
    std::fill_n (run.right, n, 0.0);
    for (int k = 0; k < numOscillators; ++k)
        renderOscillatorRun (b, k, runStart, n);
    flushDeferredStretches();
}

void KesVoice::renderOscillatorRun (Block& b, int k, int runStart, int n) noexcept
{
    // An oscillator whose controls hold runs them on the block's first sample only.
    if (b.controlsHold[k])
    {
        if (runStart == 0 && n > 0)
        {
            flushDeferredStretches();
            replayRoutedSums (b, 0);
            if (b.startJump)
                renderOscillatorSample (b, k, 0, 0);
            else if (! b.holdsKept)
                writeHeldControls (b, k);
        }
        return;
    }

    for (int j = 0; j < n;)
    {
        SteadyOscillator steady;
        if (b.mayBeSteady[k] && ! (b.startJump && runStart + j == 0) && isOscillatorSteady (b, k, j, steady))
        {
            const int next = renderSteadyOscillator (b, k, j, n, steady);
            if (next > j)
            {
                j = next;
                continue;
            }
        }

        flushDeferredStretches();
        replayRoutedSums (b, j);
        renderOscillatorSample (b, k, runStart + j, j);
        ++j;
    }
}

bool KesVoice::isOscillatorSteady (const Block& b, int k, int j, SteadyOscillator& c) noexcept
{
    const auto& f = b.fixed.osc[k];
    const auto& ds = destinationSmoothers;
    if (! (standsAt (eqSmoothers[2 * k], f.lowEq) && standsAt (eqSmoothers[2 * k + 1], f.highEq)
           && standsAt (volumeSmoothers[k], f.volume) && standsAt (ds.fmRate[k], f.fmRate) && standsAt (ds.allPan[k], f.panAll)))
        return false;

    const double* sums = context.matrix->destinationSums.data();
    const float pan = ModMatrix::bi (f.panAll, sums[ModDestId::oscPan + k]);
    if (! standsAt (ds.pan[k], pan))
        return false;

    const auto& cache = incrementCache[k];
    const float glideNote = run.glideNote[j];
    const auto pitch = modulatedPitch (b.bp.osc[k], sums, k);
    if (! cache.holds (pitch.fine, glideNote, voiceNote, pitch.semitones, oscillatorStates[k].increment))
        return false;

    c = { cache.result, f.volume, f.fmRate, pan, glideNote };
    return true;
}

void KesVoice::renderLayerSample (const Block& b, int k, float inc, double& l, double& r) noexcept
{
    auto& layer = context.oscillatorLayers[k];
    auto& s = oscillatorStates[k];

    if (s.detuneAmount <= 0.0f)
    {
        layer.render (s, l, r, b.bp.quality);
        return;
    }

    // The main voice, then the unison voices through their shelves, mixed against it.
    double ml = 0.0, mr = 0.0;
    layer.render (s, ml, mr, true);

    const auto& o = b.bp.osc[k];
    const float d = s.detuneAmount;
    double ul = 0.0, ur = 0.0;
    renderUnisonVoices (k, layer, s, inc, d, o.uniWidth, zones[k].zoneValid ? &zones[k].zone : nullptr, ul, ur);

    const float presence = juce::jlimit (0.0f, 1.0f, d / 0.03f);
    const float dry = juce::jlimit (0.0f, 1.0f, 2.0f - o.uniMix - presence);

    l = (float) unisonShelves[2 * k].process ((float) (ul * o.uniMix)) * presence + ml * dry;
    r = (float) unisonShelves[2 * k + 1].process ((float) (ur * o.uniMix)) * presence + mr * dry;
}

void KesVoice::renderUnisonStretch (const Block& b, int k, float inc, int from, int to) noexcept
{
    auto& layer = context.oscillatorLayers[k];
    auto& s = oscillatorStates[k];
    const auto& o = b.bp.osc[k];
    const float d = s.detuneAmount;
    double* const left = run.oscUnison[k][0];
    double* const right = run.oscUnison[k][1];

    if (renderUnisonRun (k, layer, s, inc, d, o.uniWidth, from, to))
    {
        VoiceRunLoops::scaleToFloat (left, right, o.uniMix, from, to);
        return;
    }

    const SampleZone* zone = zones[k].zoneValid ? &zones[k].zone : nullptr;
    for (int j = from; j < to; ++j)
    {
        double ul = 0.0, ur = 0.0;
        renderUnisonVoices (k, layer, s, inc, d, o.uniWidth, zone, ul, ur);
        left[j] = (float) (ul * o.uniMix);
        right[j] = (float) (ur * o.uniMix);
    }
}

void KesVoice::addOscillatorRun (int k, float pan, int from, int to, const double* layerLeft, const double* layerRight) noexcept
{
    if (layerLeft == nullptr)
    {
        layerLeft = run.layerLeft;
        layerRight = run.layerRight;
    }

    auto& lowLeft = oscillatorShelves[k];
    auto& lowRight = oscillatorShelves[4 + k];
    auto& highLeft = oscillatorShelves[8 + k];
    auto& highRight = oscillatorShelves[12 + k];
    const auto atRest = [] (const BiquadDesign& d) { return d.passesThrough && d.z1 == 0.0 && d.z2 == 0.0; };
    const double panFactor = 1.0 - std::abs (pan);

    // Flat shelves at rest give a finite input back plus 0 and stay at rest; through both, the
    // input rounded to single precision comes out plus 0.
    bool flat = atRest (lowLeft) && atRest (lowRight) && atRest (highLeft) && atRest (highRight)
             && ! shelfFades[2 * k].active() && ! shelfFades[2 * k + 1].active();

    // The usual case as plain loops the compiler vectorises: flat shelves and only finite
    // samples. The side the pan does not turn down is multiplied by 1, which changes nothing.
    if (flat)
    {
        const double panLeft = pan > 0.0f ? panFactor : 1.0, panRight = pan > 0.0f ? 1.0 : panFactor;
        if (VoiceRunLoops::addPannedFinite (layerLeft, layerRight, panLeft, panRight, run.left, run.right, from, to))
            return;
    }

    auto& lowFade = shelfFades[2 * k];
    auto& highFade = shelfFades[2 * k + 1];
    for (int j = from; j < to; ++j)
    {
        double l = layerLeft[j], r = layerRight[j];
        if (pan > 0.0f)
            l *= panFactor;
        else
            r *= panFactor;

        const float lf = (float) l, rf = (float) r;
        if (flat && std::isfinite (lf) && std::isfinite (rf))
        {
            l = (double) lf + 0.0;
            r = (double) rf + 0.0;
        }
        else if (lowFade.active() || highFade.active())
        {
            // Each pair's step as the plain one below: the input and the result in single precision.
            float hl = lf, hr = rf;
            if (highFade.active())
                highFade.process (highLeft, highRight, hl, hr);
            else
            {
                hl = (float) highLeft.process (lf);
                hr = (float) highRight.process (rf);
            }
            if (lowFade.active())
                lowFade.process (lowLeft, lowRight, hl, hr);
            else
            {
                hl = (float) lowLeft.process (hl);
                hr = (float) lowRight.process (hr);
            }
            l = hl;
            r = hr;
            flat = false;
        }
        else
        {
            l = (float) lowLeft.process ((float) highLeft.process (lf));
            r = (float) lowRight.process ((float) highRight.process (rf));
            flat = atRest (lowLeft) && atRest (lowRight) && atRest (highLeft) && atRest (highRight);
        }
        run.left[j] += l;
        run.right[j] += r;
    }
}

int KesVoice::renderSteadyOscillator (Block& b, int k, int from, int n, const SteadyOscillator& c) noexcept
{
    // The values the per-sample path writes every sample, written once: they are the same.
    auto& layer = context.oscillatorLayers[k];
    auto& s = oscillatorStates[k];
    const auto& o = b.bp.osc[k];
    const auto& f = b.fixed.osc[k];

    writeControls (layer, s, f.detune, c.volume, f.fm, c.fmRate, o.phase);
    s.semitones = o.semi;
    s.fine = o.fine;

    int to = from;
    while (to < n && run.glideNote[to] == c.glideNote)
        ++to;

    // Without FM the main voice's samples share nothing with the unison voices' but the
    // band-limited note cache, which follows the increment alone: the layer renders them all
    // first. Otherwise each sample renders in turn, its increments set again (FM moves them).
    s.increment = s.fmIncrement = s.pitchRatio = c.inc;
    const bool mainAhead = layer.renderRun (s, run.oscLayer[k][0] + from, run.oscLayer[k][1] + from, to - from);

    if (! mainAhead)
    {
        flushDeferredStretches();
        for (int j = from; j < to; ++j)
        {
            s.increment = s.fmIncrement = s.pitchRatio = c.inc;
            renderLayerSample (b, k, c.inc, run.layerLeft[j], run.layerRight[j]);
        }
        addOscillatorRun (k, c.pan, from, to);
    }
    else
    {
        // The unison shelves, the mix and the pan wait for the other oscillators' stretches.
        const bool unison = s.detuneAmount > 0.0f;
        const float d = s.detuneAmount, uniMix = o.uniMix;
        const float presence = juce::jlimit (0.0f, 1.0f, d / 0.03f);
        const float dry = juce::jlimit (0.0f, 1.0f, 2.0f - uniMix - presence);
        if (unison)
            renderUnisonStretch (b, k, c.inc, from, to);
        deferStretch ({ k, from, to, c.pan, presence, dry, unison });
    }

    lastBlockSteadySamples += to - from;
    return to;
}

void KesVoice::redesignOscillatorShelves (int k, float cL, float cH, float lowKnob, float highKnob) noexcept
{
    // Identical redesigns are skipped: a design leaves the section's state alone, so only a
    // changed shape can change the sound.
    // A fading shelf's settings are those of its incoming pair.
    const double rate = getSampleRate();
    const auto redesign = [this, rate] (int e, int left, int right, double v)
    {
        // Both channels always hold the same design: the right one takes a copy.
        auto& fade = shelfFades[e];
        auto& l = fade.active() ? fade.incoming[0] : oscillatorShelves[left];
        auto& r = fade.active() ? fade.incoming[1] : oscillatorShelves[right];
        updateOscillatorShelf (l, e % 2, v, rate);
        copyShelfDesign (r, l);
    };

    if (cL != lowKnob)
        redesign (2 * k, k, 4 + k, juce::jlimit (0.0f, 1.0f, cL));
    if (cH != highKnob)
        redesign (2 * k + 1, 8 + k, 12 + k, juce::jlimit (0.0f, 1.0f, cH));
}

float KesVoice::nextShelfValue (const Block& b, int k, int isHigh, bool jump) noexcept
{
    const double* sums = context.matrix->destinationSums.data();
    const auto& o = b.bp.osc[k];
    const auto& f = b.fixed.osc[k];
    const int e = 2 * k + isHigh;
    const int destination = (isHigh != 0 ? ModDestId::oscEqHigh : ModDestId::oscEqLow) + 2 * k;
    const bool routed = b.routes.routed[destination];
    const float knob = isHigh != 0 ? o.highEq : o.lowEq;
    auto& smoother = eqSmoothers[e];

    if (jump)
        shelfKnobs[e] = knob;

    if (knob != shelfKnobs[e] && ! shelfFades[e].active())
    {
        // The shelf's pair fades, over the smoother's ramp, into one designed where the smoother
        // now starts.
        shelfKnobs[e] = knob;
        const float target = routed ? ModMatrix::uni (knob, sums[destination]) : (isHigh != 0 ? f.highEq : f.lowEq);
        smoother.setCurrentAndTargetValue (target);
        const int left = isHigh * 8 + k;
        auto& fade = shelfFades[e];
        fade.begin (oscillatorShelves[left], (int) std::floor (getSampleRate() * 0.01));
        designOscillatorShelf (fade.incoming[0], isHigh, juce::jlimit (0.0f, 1.0f, target), getSampleRate());
        copyShelfDesign (fade.incoming[1], fade.incoming[0]);
        return smoother.getNextValue();
    }

    // Until a knob that moved during a fade has its own, the shelf follows the knob it fades to.
    const bool fixedTarget = ! routed && knob == shelfKnobs[e];
    const float target = fixedTarget ? (isHigh != 0 ? f.highEq : f.lowEq) : ModMatrix::uni (shelfKnobs[e], sums[destination]);
    return nextSmoothed (smoother, target, jump);
}

void KesVoice::writeHeldControls (const Block& b, int k) noexcept
{
    // Smoothers standing at their targets give the targets and stay as they are: the fixed
    // values are what renderOscillatorSample would write on its first sample.
    const auto& o = b.bp.osc[k];
    const auto& f = b.fixed.osc[k];
    redesignOscillatorShelves (k, f.lowEq, f.highEq, shelfKnobs[2 * k], shelfKnobs[2 * k + 1]);
    writeControls (context.oscillatorLayers[k], oscillatorStates[k], f.detune, f.volume, f.fm, f.fmRate, o.phase);
}

void KesVoice::renderOscillatorSample (Block& b, int k, int i, int j) noexcept
{
    const double* sums = context.matrix->destinationSums.data();
    const auto& bp = b.bp;
    const bool* routed = b.routes.routed;
    const auto& o = bp.osc[k];
    const auto& f = b.fixed.osc[k];
    const bool jump = b.startJump && i == 0;
    auto& ds = destinationSmoothers;

    // Oscillator EQ and glide read this voice's sums of this sample: the sums standing before
    // the evaluation are another voice's or the processor's. The shelves follow the smoothed,
    // modulated settings only while those differ from the knobs.
    if (! (b.eqHolds[k] && i > 0))
    {
        const float cL = nextShelfValue (b, k, 0, jump);
        const float cH = nextShelfValue (b, k, 1, jump);
        redesignOscillatorShelves (k, cL, cH, shelfKnobs[2 * k], shelfKnobs[2 * k + 1]);
    }

    if (b.controlsHold[k] && i > 0)
        return;

    auto& layer = context.oscillatorLayers[k];
    auto& s = oscillatorStates[k];

    const float detune = routed[ModDestId::oscDetune + k] ? ModMatrix::uni (o.detune, sums[ModDestId::oscDetune + k]) : f.detune;
    const float volume = nextSmoothed (volumeSmoothers[k], f.volumeRouted ? ModMatrix::uni (ModMatrix::uni (o.volume, sums[ModDestId::oscVolume + k]), sums[ModDestId::oscsAllVolume])
                                                                          : f.volume, jump);
    const float fm = routed[ModDestId::oscFmAmount + 2 * k] ? ModMatrix::uni (o.fm, sums[ModDestId::oscFmAmount + 2 * k]) : f.fm;
    const float fmRate = nextSmoothed (ds.fmRate[k], routed[ModDestId::oscFmRate + 2 * k] ? ModMatrix::uni (o.fmRate, sums[ModDestId::oscFmRate + 2 * k]) : f.fmRate, jump);
    writeControls (layer, s, detune, volume, fm, fmRate, o.phase);

    if (! o.active)
        return;

    s.semitones = o.semi;
    s.fine = o.fine;

    const float glideNote = run.glideNote[j];
    const auto [fine, semitones] = modulatedPitch (o, sums, k);
    auto& cache = incrementCache[k];
    if (! cache.holds (fine, glideNote, voiceNote, semitones, s.increment))
    {
        const float inc = zones[k].isSample ? phaseIncrement (context.engineRate, context.noteFrequencies, &layer.sampleInstrument, fine, glideNote, voiceNote, semitones, s.zoneIndex)
                                            : phaseIncrement (context.engineRate, context.noteFrequencies, nullptr, fine, glideNote, voiceNote, semitones, -1);
        cache = { fine, glideNote, (double) voiceNote, semitones, s.increment, inc, true };
    }
    const float inc = cache.result;

    s.increment = s.fmIncrement = s.pitchRatio = inc;

    run.layerLeft[j] = run.layerRight[j] = 0.0;
    renderLayerSample (b, k, inc, run.layerLeft[j], run.layerRight[j]);

    const float panAll = nextSmoothed (ds.allPan[k], routed[ModDestId::oscsAllPan] ? ModMatrix::bi (o.pan, sums[ModDestId::oscsAllPan]) : f.panAll, jump);
    const float pan = nextSmoothed (ds.pan[k], ModMatrix::bi (panAll, sums[ModDestId::oscPan + k]), jump);
    addOscillatorRun (k, pan, j, j + 1);
}
