// The effect chain inside the processor: order and dispatch, the settings derivations, the
// smoothers, each effect's step with the processor's own parameters, and stability at any
// setting and any host rate.
#include <gtest/gtest.h>
#include "processor/ProcessorTestUtils.h"
#include "tests/engine/dsp/SineGain.h"

#include <cmath>
#include <random>

namespace
{
    // A processor prepared at one rate, with a reference to its effect chain. Each test builds new
    // rigs, so no smoother, delay line or setting carries over from one case to the next.
    struct ChainRig
    {
        std::unique_ptr<KestraneV2AudioProcessor> processor = ProcessorTest::make();
        // p and chain refer into processor, which is declared first and so exists before either
        // reference is bound to it.
        KestraneV2AudioProcessor& p = *processor;
        EffectChain& chain = p.effects;

        explicit ChainRig (double rate = 48000.0)
        {
            // This is what makes p.getSampleRate() return the rig's rate, which sineGain and
            // peakOfSine rely on.
            p.setRateAndBufferSizeDetails (rate, 512);
            p.prepareToPlay (rate, 512);
        }

        // As host automation arrives: stored, then the processor's reaction runs; what it chose
        // reaches the effects at the audio thread's next block start.
        void set (int index, float plain)
        {
            p.setParameter (index, ProcessorTest::normalised (p, index, plain));
            p.takeSettingChanges();
        }
        void on (int id) { set (EffectChain::activeParameter (id), 1.0f); }
        // Given straight to the chain: its own handling of ids that setEffectOrder would refuse
        // (repeats, ids out of range) is tested here too.
        void order (std::initializer_list<int> ids)
        {
            // The order starts as all zeros, so a list shorter than six leaves id 0 in the
            // remaining slots, and ids past the sixth are dropped.
            EffectChain::Order o {};
            std::copy_n (ids.begin(), juce::jmin ((int) ids.size(), 6), o.begin());
            chain.useOrder (o);
        }

        // Amplitude of a sine through the chain (left channel), after the 10 ms ramps.
        double sineGain (double hz, double amplitude = 1.0)
        {
            // One mono sample is fed to both channels and the left channel is measured. Dividing
            // by the amplitude turns the measured level into a gain.
            return testing_dsp::sineGain ([this, amplitude] (double x)
            {
                float l = (float) (x * amplitude), r = l;
                chain.process (l, r);
                return (double) l;
            }, hz, p.getSampleRate(), 0.2) / amplitude;
        }

        double peakOfSine (double hz, double amplitude)
        {
            const double rate = p.getSampleRate();
            double peak = 0.0;
            // One second of sine is run, and the peak is taken only over the second half, after
            // the ramps and the start-up ringing. At 48 kHz that is samples 24001 to 47999.
            for (int i = 0; i < (int) rate; ++i)
            {
                float l = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate)), r = l;
                chain.process (l, r);
                if (i > (int) rate / 2)
                    peak = std::max (peak, (double) std::abs (l));
            }
            return peak;
        }
    };
}

TEST (EffectChain, EveryEffectOffPassesBitExact)
{
    ChainRig rig;
    using namespace ParamId;
    // Strong settings everywhere, but every FXACTIVE at 0.
    rig.set (REVERBMIX, 100.0f); rig.set (DELAYMIX, 100.0f); rig.set (CHORUSMIX, 100.0f);
    // The mixes are at their maximum and the EQ gain at 12 dB, so if any effect leaked through
    // while inactive, the exact comparison below would catch it.
    rig.set (PHASERMIX, 1.0f); rig.set (DISTMIX, 1.0f); rig.set (EQMGAIN, 12.0f);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < 5000; ++i)
    {
        // Each channel gets its own noise, so mixing between the channels would also break the
        // exact match.
        const float x = noise (random), y = noise (random);
        float l = x, r = y;
        rig.chain.process (l, r);
        ASSERT_EQ (l, x);
        ASSERT_EQ (r, y);
    }
}

TEST (EffectChain, OrderDecidesWhetherTheEqBoostIsClipped)
{
    using namespace ParamId;
    // Each order gets a new rig, so the two peaks come from the same starting state. In these
    // orders, by the trailing comments, 5 is the EQ and 4 the distortion.
    const auto peakFor = [] (std::initializer_list<int> order)
    {
        ChainRig rig;
        rig.set (DISTSEL, 2.0f);      // hard clip at drive 0: gain 1, clipped to +-1
        rig.set (DISTMIX, 1.0f);
        rig.set (DISTAMT, 1.0f);
        rig.set (EQMFREQ, 1000.0f);
        rig.set (EQMGAIN, 12.0f);
        rig.on (EffectChain::distortionId);
        rig.on (EffectChain::eqId);
        rig.order (order);
        return rig.peakOfSine (1000.0, 0.5);
    };
    // A boost of 12 dB multiplies by about 3.98, taking the 0.5 sine to about 1.99 before the clip
    // brings it back to about 1. The 1.15 bound allows for overshoot.
    EXPECT_LT (peakFor ({ 5, 4, 0, 1, 2, 3 }), 1.15);                                 // boost, then clip (tone stage ringing)
    // Clipping first leaves the 0.5 sine unchanged, and the boost then gives 0.5 x 3.98, about
    // 1.99.
    EXPECT_NEAR (peakFor ({ 4, 5, 0, 1, 2, 3 }), 0.5 * std::pow (10.0, 12.0 / 20.0), 0.05); // clip (nothing), then boost
}

TEST (EffectChain, RepeatedIdsRunTwiceAndUnknownIdsRunNothing)
{
    using namespace ParamId;
    struct Case { std::initializer_list<int> order; double gain; };
    // With DISTAMT 0.5 each distortion pass halves the sine. Running distortion once gives 0.5. An
    // order of only unknown ids, whether 7 or out of range, passes at 1.0. A full reversed order,
    // in which only distortion is active, gives 0.5 again.
    const Case cases[] {
        { { 4, 7, 7, 7, 7, 7 }, 0.5 }, { { 7, 7, 7, 7, 7, 7 }, 1.0 },
        { { -1, 6, 100, 7, 8, 9 }, 1.0 }, { { 5, 4, 3, 2, 1, 0 }, 0.5 },
    };
    for (const auto& c : cases)
    {
        ChainRig rig;
        rig.set (DISTSEL, 99.0f); // no curve: the unit is its tone stage and gain
        rig.set (DISTMIX, 1.0f);
        rig.set (DISTAMT, 0.5f);
        rig.on (EffectChain::distortionId);
        rig.order (c.order);
        // The first id of the order is printed so that a failing case can be identified.
        EXPECT_NEAR (rig.sineGain (1000.0), c.gain, 0.01) << *c.order.begin();
    }
}

TEST (EffectChain, RepeatedIdsAdvanceTheirUnitOncePerRun)
{
    ChainRig rig;
    rig.on (EffectChain::delayId);
    rig.on (EffectChain::reverbId);
    rig.order ({ 1, 1, 0, 0, 0, 0 });
    const int delayStart = rig.chain.stereoDelay.left.writeIndex, reverbStart = rig.chain.reverb.preDelay.writeIndex;
    for (int i = 0; i < 100; ++i)
    {
        float l = 0.1f, r = 0.1f;
        rig.chain.process (l, r);
    }
    // The delay appears twice in the order and the reverb four times, so 100 samples move their
    // write positions 200 and 400 places, one step for each appearance.
    EXPECT_EQ (rig.chain.stereoDelay.left.writeIndex - delayStart, 200);
    EXPECT_EQ (rig.chain.reverb.preDelay.writeIndex - reverbStart, 400);
}

TEST (EffectChain, SetEffectOrderTakesOnlyAnArrangementOfTheSixEffects)
{
    const juce::Array<int> current { 2, 0, 1, 5, 3, 4 };
    // The refused orders are: too short, empty, seven ids, a repeated id, an id of 6, a negative
    // id, and all zeros. Each one must leave the earlier order in place.
    const juce::Array<int> refused[] {
        { 5, 4 }, {}, { 0, 1, 2, 3, 4, 5, 0 }, { 1, 1, 2, 3, 4, 5 }, { 0, 1, 2, 3, 4, 6 }, { -1, 1, 2, 3, 4, 5 },
        { 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& order : refused)
    {
        ChainRig rig;
        rig.p.setEffectOrder (current);
        rig.p.setEffectOrder (order);
        EXPECT_EQ (rig.p.getEffectOrder(), current) << order.size();

        // The raw form takes six ids (missing ones 0); a seventh has no place there.
        if (order.size() > 6)
            continue;
        // The raw array is zero-filled, so a short order such as {5, 4} becomes {5, 4, 0, 0, 0,
        // 0}, which repeats 0, and an empty order becomes all zeros.
        int raw[6] {};
        std::copy_n (order.begin(), juce::jmin (6, order.size()), raw);
        rig.p.setEffectOrder (raw);
        EXPECT_EQ (rig.p.getEffectOrder(), current);
    }

    // A new rig shows that a true arrangement of all six is accepted and read back unchanged.
    ChainRig rig;
    rig.p.setEffectOrder (juce::Array<int> { 5, 4, 3, 2, 1, 0 });
    EXPECT_EQ (rig.p.getEffectOrder(), (juce::Array<int> { 5, 4, 3, 2, 1, 0 }));
}

TEST (EffectChain, SettingDerivations)
{
    // A positive sum moves toward the top by sum x (top - value): 80 + 0.5 x 20 = 90. A negative
    // sum moves toward the bottom by the same share of the distance: 80 - 0.5 x 80 = 40.
    EXPECT_FLOAT_EQ (EffectChain::pulled (80.0f, 0.5, 0.0f, 100.0f), 90.0f);
    EXPECT_FLOAT_EQ (EffectChain::pulled (80.0f, -0.5, 0.0f, 100.0f), 40.0f);
    EXPECT_FLOAT_EQ (EffectChain::pulled (100.0f, 1.0, 0.0f, 1.0f), 1.0f);     // EQMIX pulled to 1 (1 %)
    EXPECT_FLOAT_EQ (EffectChain::pulled (50.0f, 2.0, 0.0f, 1.0f), 1.0f);
    // A sum beyond -1 still ends on the bottom of the range, 500 here, and never goes below it.
    EXPECT_FLOAT_EQ (EffectChain::pulled (2000.0f, -2.0, 500.0f, 10000.0f), 500.0f);
    EXPECT_FLOAT_EQ (EffectChain::pulled (0.3f, 0.0, 0.0f, 1.0f), 0.3f);
    // Both scaled cases match value x (1 - sum): 0.5 x 2 = 1 and 1000 x (1 - 2) = -1000. The
    // result is not clamped, so it can change sign.
    EXPECT_FLOAT_EQ (EffectChain::scaled (0.5f, -1.0), 1.0f);                 // DISTDRIVE 0.5, sum -1
    EXPECT_FLOAT_EQ (EffectChain::scaled (1000.0f, 2.0), -1000.0f);
}

TEST (EffectChain, ChorusDepthRampsLinearlyToItsPulledTarget)
{
    ChainRig rig;
    using namespace ParamId;
    rig.set (CHORUSDEPTH, 80.0f);
    rig.on (EffectChain::chorusId);
    const int ramp = 480; // 10 ms at 48 kHz

    // The first step after preparation starts at the setting's own value: no ramp from 0.
    const auto runFor = [&] (int samples) { for (int i = 0; i < samples; ++i) { float l = 0, r = 0; rig.chain.process (l, r); } };
    runFor (1);
    EXPECT_FLOAT_EQ (rig.chain.chorus.depth, 80.0f);

    // The target becomes pulled (80, 0.5, 0, 100) = 90, which the smoother reaches in 480 equal
    // steps of 10/480.
    rig.p.modMatrix.destinationSums[ModDestId::chorusDepth] = 0.5;
    runFor (1);
    EXPECT_NEAR (rig.chain.chorus.depth, 80.0f + 10.0f / ramp, 1e-4);
    // After 240 steps in all the depth is halfway, at 85, and 240 more steps reach 90.
    runFor (ramp / 2 - 1);
    EXPECT_NEAR (rig.chain.chorus.depth, 85.0f, 1e-3);
    runFor (ramp / 2);
    EXPECT_FLOAT_EQ (rig.chain.chorus.depth, 90.0f);

    // The new target is 40, so the ramp covers 50 in 480 steps and passes 65 halfway.
    rig.p.modMatrix.destinationSums[ModDestId::chorusDepth] = -0.5;
    runFor (ramp / 2);
    EXPECT_NEAR (rig.chain.chorus.depth, 65.0f, 1e-3);
    runFor (ramp);
    EXPECT_FLOAT_EQ (rig.chain.chorus.depth, 40.0f);

    // Switched off, the chain derives nothing: the smoother stays where it was.
    rig.set (EffectChain::activeParameter (EffectChain::chorusId), 0.0f);
    rig.p.modMatrix.destinationSums[ModDestId::chorusDepth] = 0.0;
    runFor (ramp);
    // If the chain were still deriving, the zero sum would pull the depth back toward 80. It stays
    // at 40.
    EXPECT_FLOAT_EQ (rig.p.modMatrix.smoothers[ModDestId::chorusDepth].getCurrentValue(), 40.0f);
}

TEST (EffectChain, DistortionDriveIsScaledWithoutClamping)
{
    ChainRig rig;
    using namespace ParamId;
    rig.set (DISTDRIVE, 0.5f);
    rig.set (DISTSEL, 0.0f);
    rig.on (EffectChain::distortionId);
    // The expected 1.0 on both units is 0.5 x (1 - (-1)), passed on unclamped.
    rig.p.modMatrix.destinationSums[ModDestId::distDrive] = -1.0;
    float l = 0.1f, r = 0.1f;
    rig.chain.process (l, r);
    EXPECT_FLOAT_EQ (rig.chain.distortionUnits[0].amount, 1.0f);
    EXPECT_FLOAT_EQ (rig.chain.distortionUnits[1].amount, 1.0f);
}

TEST (EffectChain, EqGainsAtTheBandFrequencies)
{
    using namespace ParamId;
    struct Case { int freqParam; float hz; int gainParam; float db; double probeHz, expectDb, tolerance; };
    // Mid bands are probed at their own frequency. The low shelf at 1 kHz is probed at 20 Hz and
    // the high shelf at 18 kHz, where each gives its full gain, with wider tolerances. The last
    // case checks that the high shelf leaves 20 Hz at 0 dB.
    const Case cases[] {
        { EQMFREQ, 2000.0f, EQMGAIN, 12.0f, 2000.0, 12.0, 0.05 },
        { EQMFREQ, 2000.0f, EQMGAIN, -12.0f, 2000.0, -12.0, 0.05 },
        { EQMFREQ, 500.0f, EQMGAIN, 30.0f, 500.0, 30.0, 0.05 },
        { EQLFREQ, 1000.0f, EQLGAIN, 12.0f, 20.0, 12.0, 0.1 },
        { EQLFREQ, 1000.0f, EQLGAIN, -12.0f, 20.0, -12.0, 0.1 },
        { EQHFREQ, 1000.0f, EQHGAIN, 12.0f, 18000.0, 12.0, 0.2 },
        { EQHFREQ, 1000.0f, EQHGAIN, 12.0f, 20.0, 0.0, 0.05 },
    };
    for (const auto& c : cases)
    {
        ChainRig rig;
        rig.set (c.freqParam, c.hz);
        rig.set (c.gainParam, c.db);
        rig.on (EffectChain::eqId);
        EXPECT_NEAR (testing_dsp::toDb (rig.sineGain (c.probeHz)), c.expectDb, c.tolerance) << c.freqParam << " " << c.db << " at " << c.probeHz;
    }
}

TEST (EffectChain, EqAtZeroDecibelsIsBitExact)
{
    ChainRig rig;
    // Only the EQ is switched on, and all its gains stay at their starting values.
    rig.on (EffectChain::eqId);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < 480; ++i) // the mix ramps to 100 % first
    {
        float l = noise (random), r = l;
        rig.chain.process (l, r);
    }
    for (int i = 0; i < 5000; ++i)
    {
        const float x = noise (random), y = noise (random);
        float l = x, r = y;
        rig.chain.process (l, r);
        ASSERT_EQ (l, x) << i;
        ASSERT_EQ (r, y) << i;
    }
}

TEST (EffectChain, EqAndReverbRedesignWhenOneSettingMovesAgainstAnother)
{
    ChainRig rig;
    using namespace ParamId;
    rig.on (EffectChain::eqId);
    rig.on (EffectChain::reverbId);
    rig.set (REVERBSIZE, 1000.0f);
    rig.set (REVERBDELAY, 20.0f);
    const auto runFor = [&] (int samples) { for (int i = 0; i < samples; ++i) { float l = 0, r = 0; rig.chain.process (l, r); } };
    runFor (1000);

    // Equal and opposite: the sum of the settings stays the same.
    rig.set (EQLGAIN, 6.0f);
    rig.set (EQMGAIN, -6.0f);
    rig.set (REVERBSIZE, 1010.0f);
    rig.set (REVERBDELAY, 10.0f);
    runFor (1000);
    EXPECT_DOUBLE_EQ (rig.chain.eqBands[0].gainDb, 6.0);
    EXPECT_DOUBLE_EQ (rig.chain.eqBands[4].gainDb, -6.0);
    const auto& comb = rig.chain.reverb.combs[0];
    // The comb coefficient matches 10^(-3 x comb delay / 1.01 s), a loss of 60 dB over the 1010
    // size setting. The comb delay is taken in seconds at 48 kHz.
    EXPECT_FLOAT_EQ (comb.coefficient, std::pow (10.0f, (-3.0f * comb.delaySamples / 48000.0f) / (1010.0f / 1000.0f)));
    // The expected pre-delay counts 44.1 samples per millisecond, 441 for 10 ms, although the rig
    // runs at 48 kHz.
    EXPECT_FLOAT_EQ (rig.chain.reverb.preDelay.delaySamples, 10.0f * 44.1f);
}

TEST (EffectChain, DelayTimeInSamplesThroughTheProcessor)
{
    using namespace ParamId;
    for (double rate : { 48000.0, 44100.0 })
    {
        ChainRig rig (rate);
        rig.set (DELAYTIME, 250.0f);
        rig.set (DELAYMIX, 100.0f);
        rig.set (DELAYFB, 0.0f);
        rig.on (EffectChain::delayId);
        // 250 ms is a quarter of a second: 12000 samples at 48 kHz and 11025 at 44.1 kHz.
        const int expected = (int) std::lround (rate / 4.0);
        int first = -1;
        for (int i = 0; i < expected + 50; ++i)
        {
            // A single impulse goes in at sample 0. With feedback at 0 and a full wet mix, the
            // first later output above 1e-3 marks the delay time.
            float l = i == 0 ? 1.0f : 0.0f, r = l;
            rig.chain.process (l, r);
            if (first < 0 && i > 0 && std::abs (l) > 1e-3f)
                first = i;
        }
        EXPECT_EQ (first, expected) << rate;
    }
}

TEST (EffectChain, DelayTypeSyncAndTempoReactions)
{
    using namespace ParamId;
    ChainRig rig;
    rig.set (DELAYSEL, 1.0f);
    EXPECT_EQ (rig.p.stereoDelay.type, 1);
    rig.set (DELAYFB, -40.0f);
    // Percent settings are divided by 100, and a negative feedback setting keeps its sign.
    EXPECT_FLOAT_EQ (rig.p.stereoDelay.feedback, -0.4f);
    rig.set (DELAYMIX, 30.0f);
    EXPECT_FLOAT_EQ (rig.p.stereoDelay.mix, 0.3f);

    // Synced: the longest division at 130 BPM is far beyond the two-second line: clamped.
    rig.set (DELAYTIME, 2000.0f);
    rig.set (DELAYSYNC, 1.0f);
    EXPECT_GT (rig.p.stereoDelay.timeMs, 2000.0);
    // The line holds at most 96000 samples, which is two seconds at 48 kHz, so a synced time
    // longer than that is cut to it.
    EXPECT_DOUBLE_EQ (rig.p.stereoDelay.left.delaySamples, 96000.0);

    // A quarter at 130 BPM, then retimed when the host's tempo changes.
    struct PlayHead : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::Optional<PositionInfo> getPosition() const override { PositionInfo info; info.setBpm (bpm); return info; }
    } head;
    rig.set (DELAYTIME, 0.0f);
    const auto at130 = rig.p.stereoDelay.timeMs;
    // Processing a block reads the tempo from the play head and re-times the synced delay.
    rig.p.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    rig.p.processBlock (buffer, midi);
    // The delay time is inversely proportional to the tempo, so going from 130 to 120 BPM
    // lengthens it by 130/120 and 60 BPM more than doubles it.
    EXPECT_NEAR (rig.p.stereoDelay.timeMs, at130 * 130.0 / 120.0, 1e-6);
    head.bpm = 60.0;
    rig.p.processBlock (buffer, midi);
    EXPECT_NEAR (rig.p.stereoDelay.timeMs, at130 * 130.0 / 60.0, 1e-6);
    // head is a local declared after rig and is destroyed first, so the processor must stop
    // pointing at it before then.
    rig.p.setPlayHead (nullptr);
}

TEST (EffectChain, ReverbMixTypeAndCathedral)
{
    using namespace ParamId;
    ChainRig rig;
    rig.on (EffectChain::reverbId);
    rig.set (REVERBMIX, 0.0f);
    // With the mix at 0 and the reverb active, both channels, carrying different signals, must
    // pass through bit for bit.
    for (int i = 0; i < 1000; ++i)
    {
        const float x = std::sin (0.01f * (float) i), y = -0.5f * x;
        float l = x, r = y;
        rig.chain.process (l, r);
        ASSERT_EQ (l, x);
        ASSERT_EQ (r, y);
    }
    // The base length of comb 3 is 44.14 ms at 44.1 samples per millisecond.
    EXPECT_FLOAT_EQ (rig.chain.reverb.combs[3].delaySamples, 44.14f * 44.1f);

    rig.set (REVSEL, 1.0f);
    float l = 0, r = 0;
    rig.chain.process (l, r);
    // Type 1 adds 30 ms to the comb length.
    EXPECT_FLOAT_EQ (rig.chain.reverb.combs[3].delaySamples, (44.14f + 30.0f) * 44.1f);
    // A setting of 1.5 gives the base comb length back.
    rig.set (REVSEL, 1.5f);
    rig.chain.process (l, r);
    EXPECT_FLOAT_EQ (rig.chain.reverb.combs[3].delaySamples, 44.14f * 44.1f);

    // Type 2 passes the signal and leaves the reverb untouched.
    rig.set (REVSEL, 2.0f);
    rig.set (REVERBMIX, 100.0f);
    l = 0.25f; r = 0.5f;
    rig.chain.process (l, r);
    EXPECT_EQ (l, 0.25f);
    EXPECT_EQ (r, 0.5f);
}

TEST (EffectChain, SilenceBypassRestsAfterTwoSecondsAndWakesOnSound)
{
    ChainRig rig;
    // The osc (0, OscActive) setting turns the first oscillator on, and the note below sounds
    // through it.
    rig.p.loadState = 1;
    rig.set (ParamId::osc (0, ParamId::OscActive), 1.0f);
    rig.on (EffectChain::reverbId);
    rig.set (ParamId::REVERBMIX, 50.0f);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    // 200 blocks of 480 samples at 48 kHz make 96000 samples, exactly two seconds of silence, and
    // the chain is still running at that point. The next block is the first that is skipped.
    for (int block = 0; block < 200; ++block) // 2 s
        rig.p.processBlock (buffer, midi);
    EXPECT_FALSE (rig.p.effectChainSkipped);
    rig.p.processBlock (buffer, midi);
    EXPECT_TRUE (rig.p.effectChainSkipped);

    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    // The note-on comes in the same block that wakes the chain, and the output of that block must
    // already be audible.
    rig.p.processBlock (buffer, midi);
    EXPECT_FALSE (rig.p.effectChainSkipped);
    EXPECT_GT (buffer.getMagnitude (0, 0, 480), 0.01f);
}

TEST (EffectChain, NothingRunsAwayAtAnySettingSumOrRate)
{
    using namespace ParamId;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f), unit (0.0f, 1.0f);
    // Sums are written into these destination slots at random before every block, so the effect
    // smoothers see targets that jump.
    const int destinations[] { 180, 181, 182, 200, 201, 202, 220, 221, 222, 240, 241, 242, 260, 261, 262, 263, 280, 281, 282, 283, 284, 285, 286 };
    const int effectParams[] { DISTDRIVE, DISTMIX, DISTTONE, DISTAMT, CHORUSDEPTH, CHORUSRATE, CHORUSHP, CHORUSMIX,
                               PHASERDEPTH, PHASERRATE, PHASERFB, PHASERMIX, EQLFREQ, EQLGAIN, EQMFREQ, EQMGAIN, EQHFREQ,
                               EQHGAIN, EQMIX, DELAYTIME, DELAYFB, DELAYFILTER, DELAYMIX, REVERBDELAY, REVERBSIZE, REVERBDAMP, REVERBMIX };

    // Rates from 22050 to 192000 Hz exercise both very short and very long delay lines.
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        ChainRig rig (rate);
        for (int id = 0; id < 6; ++id)
            rig.on (id);

        for (int trial = 0; trial < 3; ++trial)
        {
            rig.set (CHRSEL, (float) trial);
            rig.set (PHRSEL, (float) trial);
            rig.set (DELAYSEL, (float) (trial % 2));
            rig.set (REVSEL, trial == 1 ? 1.0f : 0.0f);

            for (int block = 0; block < 24; ++block)
            {
                // Every block: new extreme settings and sums of -2..2 on every destination.
                for (int index : effectParams)
                {
                    // Half of the writes put a setting at the very bottom or top of its normalised
                    // range, and the rest fall anywhere in between.
                    const float corner = unit (random) < 0.5f ? (unit (random) < 0.5f ? 0.0f : 1.0f) : unit (random);
                    rig.p.setParameter (index, corner);
                }
                // Every distortion selection from 0 to 4 is used as the blocks go on.
                rig.set (DISTSEL, (float) ((trial + block) % 5));
                for (int d : destinations)
                    rig.p.modMatrix.destinationSums[(size_t) d] = (double) (4.0f * unit (random) - 2.0f);

                // Each block runs rate / 96 samples, about 10 ms: 500 at 48 kHz and 229 at 22050
                // Hz.
                for (int i = 0; i < (int) rate / 96; ++i)
                {
                    float l = noise (random), r = noise (random);
                    rig.chain.process (l, r);
                    ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << rate << " trial " << trial << " block " << block;
                    // Output stays finite and moderate, below 1e4 summed over both channels, with
                    // input noise of at most 1 per channel.
                    ASSERT_LT (std::abs (l) + std::abs (r), 1.0e4f) << rate << " trial " << trial << " block " << block;
                }
            }
        }
    }
}
