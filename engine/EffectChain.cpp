#include "engine/EffectChain.h"
#include "engine/dsp/EffectMath.h"
#include "engine/dsp/ShelfDesigns.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr float unset = std::numeric_limits<float>::quiet_NaN();
}

EffectChain::EffectChain (const Parameters& parameters, ModMatrix& matrix,
                          const int& distortionTypeIn, const int& chorusModeIn, const int& phaserModeIn) noexcept
    : params (parameters), modMatrix (matrix),
      distortionType (distortionTypeIn), chorusMode (chorusModeIn), phaserMode (phaserModeIn)
{
    distortionToneCache[0] = distortionToneCache[1] = unset;
    reverbSettings.fill (unset);
    eqSettings.fill (unset);
    unstarted.fill (true);
}

int EffectChain::activeParameter (int id) noexcept
{
    static constexpr int fxActiveOf[numEffects] { 4, 3, 1, 2, 0, 5 };
    return ParamId::fxActive (fxActiveOf[id]);
}

float EffectChain::pulled (float v, double m, float lo, float hi) noexcept
{
    const auto s = (float) m;
    return s > 0.0f ? v + (hi - v) * juce::jmin (s, 1.0f)
                    : lo + (v - lo) * (1.0f + juce::jmax (s, -1.0f));
}

float EffectChain::scaled (float v, double m) noexcept
{
    return (float) ((1.0 - m) * (double) v);
}

//==================================================================================================
void EffectChain::prepare (double newSampleRate)
{
    using namespace ParamId;
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    const int freqs[3] { EQLFREQ, EQMFREQ, EQHFREQ };
    const int gains[3] { EQLGAIN, EQMGAIN, EQHGAIN };
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t band = 0; band < 3; ++band)
            designEqBand (eqBands[channel * 3 + band], (int) band, (double) value (freqs[band]) / sampleRate, value (gains[band]));
    // The next EQ step designs every band from its smoothed settings.
    eqSettings.fill (unset);
    unstarted.fill (true);
    delayTone = {};
    distortionTone = {};
    eqJumps = {};
    for (auto& fade : eqFades)
        fade.cancel();
    steady.fill (false);
    steadySamplesLeft = 0;

    stereoDelay.prepare (sampleRate);

    reverb.sampleRate = (float) sampleRate;
    reverb.prepare();

    chorus.prepare (sampleRate, chorus.mode);

    phaser.prepare (sampleRate, value (PHASERRATE), value (PHASERDEPTH), value (PHASERFB));
}

void EffectChain::beginBlock (int numSamples) noexcept
{
    steady.fill (false);
    steadySamplesLeft = 0;
    wholeBlock = false;
    numBlockIds = 0;
    if (! steadyPathEnabled || numSamples <= 0)
        return;

    // A route to an effect's destinations (from any source) may move its sums every sample.
    // Effect destinations lie in blocks of twenty from 180, one block per effect id in id order.
    std::array<bool, numEffects> routed {};
    for (const auto& route : modMatrix.routes)
    {
        const int d = route.destination.load (std::memory_order_relaxed);
        if (d >= ModDestId::reverbSize && d < ModDestId::reverbSize + 20 * numEffects)
            routed[(size_t) ((d - ModDestId::reverbSize) / 20)] = true;
    }

    for (int id = 0; id < numEffects; ++id)
    {
        // Only running effects: a switched-off one keeps its frozen settings untouched.
        if (routed[(size_t) id] || value (activeParameter (id)) == 0.0f || ! smoothersSettled (id) || fading (id))
            continue;
        // A mode change restarts the chorus on its next step: that step runs in full.
        if (id == chorusId && chorusMode != chorus.mode)
            continue;

        // A setting that jumped may start a crossfade here: the fade then steps sample by sample.
        deriveEffect (id);
        steady[(size_t) id] = ! fading (id);
    }
    steadySamplesLeft = numSamples;

    // The block path takes every effect the order runs, each once: an effect that ran twice per
    // sample would see its own output of the same sample, which a whole-block pass cannot give.
    wholeBlock = blockPathEnabled;
    std::array<bool, numEffects> planned {};
    for (int position = 0; position < numEffects && wholeBlock; ++position)
    {
        const int id = order[(size_t) position];
        if (id < 0 || id >= numEffects || value (activeParameter (id)) == 0.0f)
            continue;
        if (! steady[(size_t) id] || planned[(size_t) id])
            wholeBlock = false;
        planned[(size_t) id] = true;
        blockIds[(size_t) numBlockIds++] = id;
    }
}

bool EffectChain::fading (int id) const noexcept
{
    switch (id)
    {
        case reverbId:     return reverb.fadingDamping();
        case delayId:      return delayTone.jumped || stereoDelay.fadingTone();
        case distortionId: return distortionTone.jumped || distortionUnits[0].fadingTone() || distortionUnits[1].fadingTone();
        case eqId:
            for (size_t band = 0; band < 3; ++band)
                if (eqJumps[band].jumped || eqFades[band].active())
                    return true;
            return false;
        default:           return false;
    }
}

bool EffectChain::ToneJump::seen (float target, EffectMath::ToneCutoffs (*cutoffs) (float)) noexcept
{
    // Far from the last target (not from the smoothed value, which lags behind a modulated one).
    const float previous = lastTarget;
    lastTarget = target;
    if (previous == previous && target == target
        && EffectMath::octavesApart (cutoffs (previous), cutoffs (target)) > EffectMath::farOctaves)
        jumped = true;
    return jumped;
}

int EffectChain::fadeLength() const noexcept
{
    return juce::roundToInt (sampleRate * 0.01);
}

bool EffectChain::settledAt (int destination, float target) const noexcept
{
    const auto& smoother = modMatrix.smoothers[(size_t) destination];
    return ! smoother.isSmoothing() && smoother.getTargetValue() == target;
}

template <typename Visit>
bool EffectChain::forEachSmoothed (int id, Visit&& visit) const noexcept
{
    // visit (destination, target) for every smoothed setting of effect id, in order, until one
    // returns false.
    using namespace ParamId;
    namespace D = ModDestId;
    switch (id)
    {
        case reverbId:
            return true;
        case delayId:
            return visit (D::delayFilter, pulledTarget (DELAYFILTER, D::delayFilter, 0.0f, 1.0f))
                && visit (D::delayFeedback, pulledTarget (DELAYFB, D::delayFeedback, 0.0f, 1.0f))
                && visit (D::delayMix, pulledTarget (DELAYMIX, D::delayMix, 0.0f, 100.0f));
        case chorusId:
            return visit (D::chorusMix, pulledTarget (CHORUSMIX, D::chorusMix, 0.0f, 100.0f))
                && visit (D::chorusDepth, pulledTarget (CHORUSDEPTH, D::chorusDepth, 0.0f, 100.0f))
                && visit (D::chorusFilter, pulledTarget (CHORUSHP, D::chorusFilter, 500.0f, 10000.0f));
        case phaserId:
            return visit (D::phaserMix, pulledTarget (PHASERMIX, D::phaserMix, 0.0f, 1.0f));
        case distortionId:
            return visit (D::distTone, pulledTarget (DISTTONE, D::distTone, 0.0f, 1.0f));
        case eqId:
            return visit (D::eqLowFreq, eqFrequencyTarget (EQLFREQ, D::eqLowFreq))
                && visit (D::eqMidFreq, eqFrequencyTarget (EQMFREQ, D::eqMidFreq))
                && visit (D::eqHighFreq, eqFrequencyTarget (EQHFREQ, D::eqHighFreq))
                && visit (D::eqLowGain, pulledTarget (EQLGAIN, D::eqLowGain, 0.0f, 1.0f))
                && visit (D::eqMidGain, pulledTarget (EQMGAIN, D::eqMidGain, 0.0f, 1.0f))
                && visit (D::eqHighGain, pulledTarget (EQHGAIN, D::eqHighGain, 0.0f, 1.0f))
                && visit (D::eqMix, pulledTarget (EQMIX, D::eqMix, 0.0f, 1.0f));
        default:
            return false;
    }
}

bool EffectChain::smoothersSettled (int id) const noexcept
{
    return forEachSmoothed (id, [this] (int destination, float target) { return settledAt (destination, target); });
}

void EffectChain::startSmoothers (int id) noexcept
{
    // An effect's first step after preparation starts its smoothers at its settings' own values:
    // a ramp from whatever they held before (0 after construction) would sweep the filters
    // through settings nobody chose.
    forEachSmoothed (id, [this] (int destination, float target)
    {
        modMatrix.smoothers[(size_t) destination].setCurrentAndTargetValue (target);
        return true;
    });
    unstarted[(size_t) id] = false;
}

void EffectChain::process (float& left, float& right) noexcept
{
    const bool steadySample = steadySamplesLeft > 0;
    if (steadySample)
        --steadySamplesLeft;

    for (int position = 0; position < numEffects; ++position)
    {
        const int id = order[(size_t) position];
        if (id >= 0 && id < numEffects && value (activeParameter (id)) != 0.0f)
        {
            if (steadySample && steady[(size_t) id])
                runUnit (id, left, right);
            else
                runEffect (id, left, right);
        }
    }
}

void EffectChain::runEffect (int id, float& left, float& right) noexcept
{
    deriveEffect (id);
    runUnit (id, left, right);
}

void EffectChain::deriveEffect (int id) noexcept
{
    if (unstarted[(size_t) id])
        startSmoothers (id);

    switch (id)
    {
        case reverbId:     deriveReverb(); break;
        case delayId:      deriveDelay(); break;
        case chorusId:     deriveChorus(); break;
        case phaserId:     derivePhaser(); break;
        case distortionId: deriveDistortion(); break;
        case eqId:         deriveEq(); break;
        default:           break;
    }
}

void EffectChain::runUnit (int id, float& left, float& right) noexcept
{
    switch (id)
    {
        case reverbId:     runReverb (left, right); break;
        case delayId:      stereoDelay.process (left, right); break;
        case chorusId:     runChorus (left, right); break;
        case phaserId:     runPhaser (left, right); break;
        case distortionId:
            DistortionUnit::stepPair (distortionUnits[0], distortionUnits[1], left, right, distortionAmount, distortionMix);
            break;
        case eqId:         runEq (left, right); break;
        default:           break;
    }
}

//==================================================================================================
void EffectChain::deriveReverb() noexcept
{
    using namespace ParamId;
    const float type = value (REVSEL);
    reverbOff = type >= 2.0f;
    if (reverbOff)
        return;

    reverb.preDelayMs = value (REVERBDELAY);
    reverb.rt60Ms = scaled (value (REVERBSIZE), sum (ModDestId::reverbSize));
    reverb.dampingControl = scaled (value (REVERBDAMP), sum (ModDestId::reverbDamp));
    reverb.wetPercent = 100.0f;
    reverb.combOffsetMs = type == 1.0f ? 30.0f : 0.0f;

    // Compared one by one (a NaN setting never matches): two settings moving in opposite
    // directions must still retune.
    const std::array<float, 4> settings { reverb.rt60Ms, reverb.preDelayMs, reverb.dampingControl, type };
    if (settings != reverbSettings)
    {
        reverbSettings = settings;
        reverb.update();
    }

    reverbMixLevel = scaled (value (REVERBMIX), sum (ModDestId::reverbMix)) / 100.0f;
}

void EffectChain::runReverb (float& left, float& right) noexcept
{
    if (reverbOff)
        return;

    const float inL = left, inR = right;
    reverb.process (left, right);
    left = blend (inL, left, reverbMixLevel);
    right = blend (inR, right, reverbMixLevel);
}

void EffectChain::deriveDelay() noexcept
{
    using namespace ParamId;
    // A tone that jumps far crossfades both lines' tone stages to its target, where the smoother
    // then starts (a sweep would sound every setting between, and the open middle is the loudest).
    const float target = pulledTarget (DELAYFILTER, ModDestId::delayFilter, 0.0f, 1.0f);
    if (delayTone.seen (target, [] (float x) { return EffectMath::dampingCutoffs (x); }) && ! stereoDelay.fadingTone())
    {
        delayTone.jumped = false;
        modMatrix.smoothers[(size_t) ModDestId::delayFilter].setCurrentAndTargetValue (target);
        stereoDelay.fadeToTone (target, fadeLength());
    }
    const float tone = smoothedPulled (DELAYFILTER, ModDestId::delayFilter, 0.0f, 1.0f);
    stereoDelay.setTone (tone);

    stereoDelay.feedbackPercent = smoothedPulled (DELAYFB, ModDestId::delayFeedback, 0.0f, 1.0f);
    stereoDelay.mixPercent = smoothedPulled (DELAYMIX, ModDestId::delayMix, 0.0f, 100.0f);
    stereoDelay.update (true);
}

void EffectChain::deriveChorus() noexcept
{
    using namespace ParamId;
    const float mix = smoothedPulled (CHORUSMIX, ModDestId::chorusMix, 0.0f, 100.0f);

    if (chorusMode != chorus.mode)
        chorus.setMode (chorusMode);

    chorus.depth = smoothedPulled (CHORUSDEPTH, ModDestId::chorusDepth, 0.0f, 100.0f);
    chorus.rate = value (CHORUSRATE);
    chorus.highPassFrequency = smoothedPulled (CHORUSHP, ModDestId::chorusFilter, 500.0f, 10000.0f);
    chorusMixLevel = mix / 100.0f;
    chorus.update();
}

void EffectChain::runChorus (float& left, float& right) noexcept
{
    float wetL, wetR;
    chorus.processWet (left, right, wetL, wetR);
    left = blend (left, wetL, chorusMixLevel);
    right = blend (right, wetR, chorusMixLevel);
}

void EffectChain::derivePhaser() noexcept
{
    using namespace ParamId;
    phaser.lfo.shape = phaserMode;
    phaser.depth = scaled (value (PHASERDEPTH), sum (ModDestId::phaserDepth));
    phaser.feedbackPercent = scaled (value (PHASERFB), sum (ModDestId::phaserFeedback));

    // The LFO follows the rate parameter; its increment is recomputed only when the rate moved.
    if (const float rate = value (PHASERRATE); rate != phaser.rate && rate != phaser.lfo.rate)
    {
        phaser.lfo.rate = rate;
        phaser.lfo.updateIncrement();
    }

    phaserMixLevel = smoothedPulled (PHASERMIX, ModDestId::phaserMix, 0.0f, 1.0f);
}

void EffectChain::runPhaser (float& left, float& right) noexcept
{
    float wetL, wetR;
    phaser.process (left, right, wetL, wetR);
    left = blend (left, wetL, phaserMixLevel);
    right = blend (right, wetR, phaserMixLevel);
}

void EffectChain::deriveDistortion() noexcept
{
    using namespace ParamId;
    // As the delay's tone: a far jump crossfades both units' tone stages to the target.
    const float target = pulledTarget (DISTTONE, ModDestId::distTone, 0.0f, 1.0f);
    if (distortionTone.seen (target, DistortionUnit::toneCutoffs) && ! distortionUnits[0].fadingTone() && ! distortionUnits[1].fadingTone())
    {
        distortionTone.jumped = false;
        modMatrix.smoothers[(size_t) ModDestId::distTone].setCurrentAndTargetValue (target);
        for (size_t k = 0; k < 2; ++k)
        {
            distortionUnits[k].fadeToTone (target, fadeLength());
            distortionToneCache[k] = target;
        }
    }

    for (size_t k = 0; k < 2; ++k)
    {
        auto& unit = distortionUnits[k];
        // One smoother step per channel: the right channel sees the tone one step later.
        const float tone = smoothedPulled (DISTTONE, ModDestId::distTone, 0.0f, 1.0f);
        unit.mode = distortionType;
        distortionAmount = scaled (value (DISTDRIVE), sum (ModDestId::distDrive));
        unit.amount = distortionAmount;

        if (! (tone == distortionToneCache[k]))
        {
            distortionToneCache[k] = tone;
            unit.setTone (tone);
        }

        unit.outputGain = scaled (value (DISTAMT), sum (ModDestId::distAmount));
    }
    distortionMix = scaled (value (DISTMIX), sum (ModDestId::distMix));
}

void EffectChain::designEq (const std::array<float, 6>& settings) noexcept
{
    for (size_t band = 0; band < 3; ++band)
    {
        // A band whose frequency and gain are unchanged keeps its design (a redesign would give
        // the same coefficients); the right channel takes the left channel's design.
        if (eqSettings[band * 2] == settings[band * 2] && eqSettings[band * 2 + 1] == settings[band * 2 + 1])
            continue;

        // A running band carries its state over to the new design (see eqBandForm); a fading
        // band's settings are those of the incoming pair.
        auto& fade = eqFades[band];
        auto& section = fade.active() ? fade.incoming[0] : eqBands[band];
        auto& right = fade.active() ? fade.incoming[1] : eqBands[band + 3];
        const bool shared = right.a0 == section.a0 && right.a1 == section.a1 && right.a2 == section.a2
                         && right.b1 == section.b1 && right.b2 == section.b2;
        const auto leftBefore = eqBandForm (section);
        const auto rightBefore = shared ? leftBefore : eqBandForm (right);
        designEqBand (section, (int) band, settings[band * 2], settings[band * 2 + 1]);
        const auto after = eqBandForm (section);
        const StateVariableForm::Carry carryLeft (leftBefore, after);
        carryLeft.apply (section.z1, section.z2);

        copyShelfDesign (right, section);
        if (shared)
            carryLeft.apply (right.z1, right.z2);
        else
            StateVariableForm::carry (rightBefore, after, right.z1, right.z2);
    }
}

float EffectChain::eqFrequencyTarget (int index, int destination) const noexcept
{
    const auto rate = (float) sampleRate;
    const float normalised = juce::jlimit (10.0f, 22000.0f, value (index)) / rate;
    return pulled (normalised, sum (destination), 0.0f, 1.0f);
}

float EffectChain::eqFrequency (int index, int destination) noexcept
{
    const auto rate = (float) sampleRate;
    const float lowest = 10.0f / rate, highest = 22000.0f / rate;
    return juce::jlimit (lowest, highest, modMatrix.smoothed (destination, eqFrequencyTarget (index, destination)));
}

void EffectChain::followEqJump (size_t band, int index, int destination) noexcept
{
    // As the tone stages: a frequency target far from the last crossfades the band to it, where
    // the smoother then starts. Compared as the frequencies the band would use.
    const auto rate = (float) sampleRate;
    const float target = eqFrequencyTarget (index, destination);
    const float used = juce::jlimit (10.0f / rate, 22000.0f / rate, target);
    auto& jump = eqJumps[band];
    const bool jumped = used == jump.lastTarget ? jump.jumped
                                                : jump.seen (used, [] (float f) { return EffectMath::ToneCutoffs { (double) f, 1.0 }; });
    if (! jumped || eqFades[band].active())
        return;

    jump.jumped = false;
    modMatrix.smoothers[(size_t) destination].setCurrentAndTargetValue (target);
    eqFades[band].begin (eqBands[band], fadeLength());
    // The incoming pair is designed by the next design step.
    eqSettings[band * 2] = unset;
}

void EffectChain::deriveEq() noexcept
{
    using namespace ParamId;
    followEqJump (0, EQLFREQ, ModDestId::eqLowFreq);
    followEqJump (1, EQMFREQ, ModDestId::eqMidFreq);
    followEqJump (2, EQHFREQ, ModDestId::eqHighFreq);

    std::array<float, 6> settings;
    settings[0] = eqFrequency (EQLFREQ, ModDestId::eqLowFreq);
    settings[2] = eqFrequency (EQMFREQ, ModDestId::eqMidFreq);
    settings[4] = eqFrequency (EQHFREQ, ModDestId::eqHighFreq);
    settings[1] = smoothedPulled (EQLGAIN, ModDestId::eqLowGain, 0.0f, 1.0f);
    settings[3] = smoothedPulled (EQMGAIN, ModDestId::eqMidGain, 0.0f, 1.0f);
    settings[5] = smoothedPulled (EQHGAIN, ModDestId::eqHighGain, 0.0f, 1.0f);

    if (settings != eqSettings)
    {
        designEq (settings);
        eqSettings = settings;
    }

    eqMixLevel = smoothedPulled (EQMIX, ModDestId::eqMix, 0.0f, 1.0f) / 100.0f;
}

void EffectChain::runEq (float& left, float& right) noexcept
{
    float l = left, r = right;
    for (size_t band : eqRunOrder)
    {
        if (eqFades[band].active())
        {
            eqFades[band].process (eqBands[band], eqBands[band + 3], l, r);
            continue;
        }
        l = (float) eqBands[band].process ((double) l);
        r = (float) eqBands[band + 3].process ((double) r);
    }
    left = blend (left, l, eqMixLevel);
    right = blend (right, r, eqMixLevel);
}
