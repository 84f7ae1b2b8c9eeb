#include "engine/EffectChain.h"
#include "engine/dsp/EffectMath.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr float unset = std::numeric_limits<float>::quiet_NaN();

    bool sameSettings (const float* a, const float* b, size_t n) noexcept
    {
        // Compared one by one: two settings moving in opposite directions must still redesign.
        for (size_t i = 0; i < n; ++i)
            if (! (a[i] == b[i]))
                return false;
        return true;
    }
}

EffectChain::EffectChain (const Parameters& parameters, ModMatrix& matrix, const int* effectOrder,
                          const int& distortionTypeIn, const int& chorusModeIn, const int& phaserModeIn) noexcept
    : params (parameters), modMatrix (matrix), order (effectOrder),
      distortionType (distortionTypeIn), chorusMode (chorusModeIn), phaserMode (phaserModeIn)
{
    distortionToneCache[0] = distortionToneCache[1] = unset;
    reverbSettings.fill (unset);
    eqSettings.fill (unset);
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

    const int kinds[3] { BiquadDesign::lowShelf, BiquadDesign::peak, BiquadDesign::highShelf };
    const int freqs[3] { EQLFREQ, EQMFREQ, EQHFREQ };
    const int gains[3] { EQLGAIN, EQMGAIN, EQHGAIN };
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t band = 0; band < 3; ++band)
        {
            auto& section = eqBands[channel * 3 + band];
            section.kind = kinds[band];
            section.q = 2.0;
            section.frequency = juce::jmin ((double) value (freqs[band]) / sampleRate, EffectMath::maxDesignFraction);
            section.gainDb = value (gains[band]);
            section.design();
        }
    // The next EQ step designs every band from its smoothed settings.
    eqSettings.fill (unset);

    stereoDelay.prepare (sampleRate);

    reverb.sampleRate = (float) sampleRate;
    reverb.prepare();

    chorus.prepare (sampleRate, chorus.mode);

    phaser.prepare (sampleRate, value (PHASERRATE), value (PHASERDEPTH), value (PHASERFB));
}

void EffectChain::process (float& left, float& right) noexcept
{
    for (int position = 0; position < numEffects; ++position)
    {
        // Read once: the editor may rewrite the order while the chain runs.
        const int id = order[position];
        if (id >= 0 && id < numEffects && value (activeParameter (id)) != 0.0f)
            runEffect (id, left, right);
    }
}

void EffectChain::runEffect (int id, float& left, float& right) noexcept
{
    switch (id)
    {
        case reverbId:     reverbStep (left, right); break;
        case delayId:      delayStep (left, right); break;
        case chorusId:     chorusStep (left, right); break;
        case phaserId:     phaserStep (left, right); break;
        case distortionId: distortionStep (left, right); break;
        case eqId:         eqStep (left, right); break;
        default:           break;
    }
}

//==================================================================================================
void EffectChain::reverbStep (float& left, float& right) noexcept
{
    using namespace ParamId;
    const float type = value (REVSEL);
    if (type >= 2.0f)
        return;

    const float inL = left, inR = right;
    reverb.preDelayMs = value (REVERBDELAY);
    reverb.rt60Ms = scaled (value (REVERBSIZE), sum (ModDestId::reverbSize));
    reverb.dampingControl = scaled (value (REVERBDAMP), sum (ModDestId::reverbDamp));
    reverb.wetPercent = 100.0f;
    reverb.combOffsetMs = type == 1.0f ? 30.0f : 0.0f;

    const std::array<float, 4> settings { reverb.rt60Ms, reverb.preDelayMs, reverb.dampingControl, type };
    if (! sameSettings (settings.data(), reverbSettings.data(), settings.size()))
    {
        reverbSettings = settings;
        reverb.update();
    }

    reverb.process (left, right);

    const float mix = scaled (value (REVERBMIX), sum (ModDestId::reverbMix)) / 100.0f;
    left = mix * left + (1.0f - mix) * inL;
    right = mix * right + (1.0f - mix) * inR;
}

void EffectChain::delayStep (float& left, float& right) noexcept
{
    using namespace ParamId;
    const float tone = smoothedPulled (DELAYFILTER, ModDestId::delayFilter, 0.0f, 1.0f);
    stereoDelay.setTone (tone);

    stereoDelay.feedbackPercent = smoothedPulled (DELAYFB, ModDestId::delayFeedback, 0.0f, 1.0f);
    stereoDelay.mixPercent = smoothedPulled (DELAYMIX, ModDestId::delayMix, 0.0f, 100.0f);
    stereoDelay.update (true);
    stereoDelay.process (left, right);
}

void EffectChain::chorusStep (float& left, float& right) noexcept
{
    using namespace ParamId;
    const float inL = left, inR = right;
    const float mix = smoothedPulled (CHORUSMIX, ModDestId::chorusMix, 0.0f, 100.0f);

    if (chorusMode != chorus.mode)
        chorus.setMode (chorusMode);

    chorus.depth = smoothedPulled (CHORUSDEPTH, ModDestId::chorusDepth, 0.0f, 100.0f);
    chorus.rate = value (CHORUSRATE);
    chorus.highPassFrequency = smoothedPulled (CHORUSHP, ModDestId::chorusFilter, 500.0f, 10000.0f);
    const float c = mix / 100.0f;
    chorus.update();

    float wetL, wetR;
    chorus.processWet (inL, inR, wetL, wetR);
    left = wetL * c + inL * (1.0f - c);
    right = wetR * c + inR * (1.0f - c);
}

void EffectChain::phaserStep (float& left, float& right) noexcept
{
    using namespace ParamId;
    const float inL = left, inR = right;
    phaser.lfo.shape = phaserMode;
    phaser.depth = scaled (value (PHASERDEPTH), sum (ModDestId::phaserDepth));
    phaser.feedbackPercent = scaled (value (PHASERFB), sum (ModDestId::phaserFeedback));

    // The LFO follows the rate parameter; its increment is recomputed only when the rate moved.
    if (const float rate = value (PHASERRATE); rate != phaser.rate && rate != phaser.lfo.rate)
    {
        phaser.lfo.rate = rate;
        phaser.lfo.updateIncrement();
    }

    const float mix = smoothedPulled (PHASERMIX, ModDestId::phaserMix, 0.0f, 1.0f);
    float outL, outR;
    phaser.process (inL, inR, outL, outR);
    left = inL * (1.0f - mix) + mix * outL;
    right = inR * (1.0f - mix) + mix * outR;
}

void EffectChain::distortionStep (float& left, float& right) noexcept
{
    using namespace ParamId;
    float* samples[2] { &left, &right };

    for (size_t k = 0; k < 2; ++k)
    {
        auto& unit = distortionUnits[k];
        // One smoother step per channel: the right channel sees the tone one step later.
        const float tone = smoothedPulled (DISTTONE, ModDestId::distTone, 0.0f, 1.0f);
        unit.mode = distortionType;
        unit.amount = scaled (value (DISTDRIVE), sum (ModDestId::distDrive));

        if (! (tone == distortionToneCache[k]))
        {
            distortionToneCache[k] = tone;
            unit.setTone (tone);
        }

        unit.outputGain = scaled (value (DISTAMT), sum (ModDestId::distAmount));
        const double mix = scaled (value (DISTMIX), sum (ModDestId::distMix));
        const double x = *samples[k];
        *samples[k] = (float) ((1.0 - mix) * x + mix * unit.process (x));
    }
}

void EffectChain::designEq (const std::array<float, 6>& settings) noexcept
{
    const int kinds[3] { BiquadDesign::lowShelf, BiquadDesign::peak, BiquadDesign::highShelf };
    for (size_t band = 0; band < 3; ++band)
    {
        // A band whose frequency and gain are unchanged keeps its design (a redesign would give
        // the same coefficients); the right channel takes the left channel's design.
        if (eqSettings[band * 2] == settings[band * 2] && eqSettings[band * 2 + 1] == settings[band * 2 + 1])
            continue;

        auto& section = eqBands[band];
        section.kind = kinds[band];
        section.q = 2.0;
        section.frequency = juce::jmin ((double) settings[band * 2], EffectMath::maxDesignFraction);
        section.gainDb = settings[band * 2 + 1];
        section.design();

        auto& right = eqBands[band + 3];
        right.kind = section.kind;
        right.q = section.q;
        right.frequency = section.frequency;
        right.gainDb = section.gainDb;
        right.a0 = section.a0; right.a1 = section.a1; right.a2 = section.a2;
        right.b1 = section.b1; right.b2 = section.b2;
        right.passesThrough = section.passesThrough;
    }
}

void EffectChain::eqStep (float& left, float& right) noexcept
{
    using namespace ParamId;
    const auto rate = (float) sampleRate;
    const float lowest = 10.0f / rate, highest = 22000.0f / rate;

    const auto frequency = [&] (int index, int destination)
    {
        const float normalised = juce::jlimit (10.0f, 22000.0f, value (index)) / rate;
        const float target = pulled (normalised, sum (destination), 0.0f, 1.0f);
        return juce::jlimit (lowest, highest, modMatrix.smoothed (destination, target));
    };

    std::array<float, 6> settings;
    settings[0] = frequency (EQLFREQ, ModDestId::eqLowFreq);
    settings[2] = frequency (EQMFREQ, ModDestId::eqMidFreq);
    settings[4] = frequency (EQHFREQ, ModDestId::eqHighFreq);
    settings[1] = smoothedPulled (EQLGAIN, ModDestId::eqLowGain, 0.0f, 1.0f);
    settings[3] = smoothedPulled (EQMGAIN, ModDestId::eqMidGain, 0.0f, 1.0f);
    settings[5] = smoothedPulled (EQHGAIN, ModDestId::eqHighGain, 0.0f, 1.0f);

    if (! sameSettings (settings.data(), eqSettings.data(), settings.size()))
    {
        designEq (settings);
        eqSettings = settings;
    }

    const float inL = left, inR = right;
    float l = left, r = right;
    const auto run = [] (BiquadDesign& section, float x) { return (float) section.process ((double) x); };
    l = run (eqBands[1], l);
    r = run (eqBands[4], r);
    l = run (eqBands[0], l);
    r = run (eqBands[3], r);
    l = run (eqBands[2], l);
    r = run (eqBands[5], r);

    const float mix = smoothedPulled (EQMIX, ModDestId::eqMix, 0.0f, 1.0f) / 100.0f;
    left = inL * (1.0f - mix) + mix * l;
    right = inR * (1.0f - mix) + mix * r;
}
