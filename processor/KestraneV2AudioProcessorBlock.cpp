// Block processing of KestraneV2AudioProcessor.
//
// Per block: clear the outputs; mute while a preset loads; reshape the host's MIDI (velocity curve,
// note-off normalisation) only when ready; arpeggiator; global LFOs; delay retime on a tempo
// change; synthesiser render; then per sample the processor-level envelopes and modulation
// matrix, the effect chain (skipped after two seconds of silence) and the output meters.
// Blocks longer than maxSliceSamples run as consecutive slices, so every per-block array and the
// MIDI buffer keep the storage reserved at construction.
#include "processor/KestraneV2AudioProcessor.h"

#include "engine/KesVoice.h"
#include "engine/TempoSync.h"
#include "processor/HostMidi.h"
#include "processor/ParameterTable.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
    constexpr float meterFloorDb = -100.0f;
    constexpr float silenceDb = -90.0f;
    constexpr int meterInterval = 500;

    float levelDb (float sample) noexcept
    {
        const auto magnitude = std::abs (sample);
        return magnitude > 0.0f ? juce::jmax (meterFloorDb, 20.0f * std::log10 (magnitude)) : meterFloorDb;
    }

    bool isLoud (float sample) noexcept
    {
        // The clear cases skip the logarithm: from 1e-4 (-80 dB) up always loud, below 1e-5
        // (-100 dB) never.
        if (sample == 0.0f)
            return false;
        const auto magnitude = std::abs (sample);
        if (magnitude >= 1.0e-4f)
            return true;
        if (magnitude < 1.0e-5f)
            return false;
        return levelDb (sample) >= silenceDb;
    }

    // Whether every sample of the block is under 2^-17 (about 7.6e-6, under the 1e-5 below which
    // none is loud), from the bits of all samples or-ed together: a loop the compiler vectorises
    // fully. The bits of values under 2^-17 can or together to more (then the caller tests each
    // sample); digital silence, an idle instance's output, always passes.
    bool allUnderLoudness (const float* left, const float* right, int numSamples) noexcept
    {
        std::uint32_t bits = 0;
        for (int j = 0; j < numSamples; ++j)
        {
            std::uint32_t l, r;
            std::memcpy (&l, left + j, sizeof l);
            std::memcpy (&r, right + j, sizeof r);
            bits |= l | r;
        }
        constexpr std::uint32_t magnitudeBits = 0x7fffffffu, twoToTheMinus17 = (127u - 17u) << 23;
        return (bits & magnitudeBits) < twoToTheMinus17;
    }
}

void KestraneV2AudioProcessor::prepareToPlay (double sampleRate, int)
{
    meterSampleCounter = 0;
    currentSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;

    synth.setCurrentPlaybackSampleRate (currentSampleRate);
    for (auto* envelope : { &ampEnvelope, &filterEnvelope })
        envelope->setSampleRate (currentSampleRate);
    for (auto& envelope : modEnvelopes)
        envelope.setSampleRate (currentSampleRate);
    for (auto& envelope : globalEnvelopes)
        envelope.setSampleRate (currentSampleRate);

    modMatrix.prepare (currentSampleRate);
    effects.prepare (currentSampleRate);

    for (auto& smoother : outputLevelSmoothers)
    {
        smoother.reset (juce::roundToInt (currentSampleRate * 0.1));
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
    }
}

void KestraneV2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // The host holds the callback lock around the block: whatever the block takes ranks after it.
    const auto hostHolds = RankedLock::ScopedFrameworkLock::alreadyHeld (getCallbackLock(), LockRank::callback, "the callback lock");

    // No input is in use: every output channel starts silent.
    buffer.clear();
    synthInputEventCount = 0;

    // A voice count or keyboard mode change takes effect here, before this block's notes, and
    // so do the other threads' choices for the oscillators and the matrix.
    applyPendingVoiceRebuild();
    takeSettingChanges();

    const auto total = buffer.getNumSamples();
    auto offset = 0;

    do
    {
        const auto count = juce::jmin (maxSliceSamples, total - offset);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, count);
        processSlice (slice, midi, offset);
        offset += count;
    }
    while (offset < total);

    // The plug-in produces no MIDI.
    midi.clear();
}

void KestraneV2AudioProcessor::processSlice (juce::AudioBuffer<float>& audio, const juce::MidiBuffer& hostMidi, int hostOffset)
{
    const auto numSamples = audio.getNumSamples();
    const auto state = loadState.load();

    if (state == 0)
        silenceVoices();

    blockMidi.clear();
    readPlayHead();
    validatedTempo = positionInfo.bpm;
    refreshSyncedLfoRates();

    if (state == 1)
        shapeHostMidi (hostMidi, hostOffset, numSamples, blockMidi, value (ParamId::VELCURVE));

    runArpeggiator (numSamples);

    updateGlobalLfos (numSamples);

    if (positionInfo.bpm != previousPositionInfo.bpm && isDelaySyncOn())
        retimeDelayForTempo();

    if (! synthSuspended.load())
    {
        synthInputEventCount += blockMidi.getNumEvents();
        renderSynth (audio);
    }

    blockMidi.clear();
    refreshGlobalEnvelopes();

    if (audio.getNumChannels() > 0)
    {
        auto* left = audio.getWritePointer (0);
        auto* right = audio.getWritePointer (audio.getNumChannels() > 1 ? 1 : 0);
        const auto silenceLimit = 2.0 * currentSampleRate;
        effects.beginBlock (numSamples);

        if (continuesSilentTail (left, right, numSamples))
            processSilentTail (left, right, numSamples);
        else if (runsChainAsBlock (left, right, numSamples))
            processChainBlock (left, right, numSamples);
        else
        for (int j = 0; j < numSamples; ++j)
        {
            evaluateGlobalModulation (j, numSamples);

            auto l = left[j], r = right[j];
            preChainSilentSamples = (isLoud (l) || isLoud (r)) ? 0 : preChainSilentSamples + 1;

            if (! effectChainSkipped)
                runEffectChain (l, r);

            postChainSilentSamples = (isLoud (l) || isLoud (r)) ? 0 : postChainSilentSamples + 1;

            if (preChainSilentSamples > silenceLimit && postChainSilentSamples > silenceLimit)
            {
                preChainSilentSamples = postChainSilentSamples = (int) silenceLimit;
                effectChainSkipped = true;
            }
            else
            {
                effectChainSkipped = false;
            }

            left[j] = l;
            if (right != left)
                right[j] = r;

            updateMeters (l, r);
        }
    }

    previousPositionInfo = positionInfo;
}

void KestraneV2AudioProcessor::readPlayHead()
{
    auto* host = getPlayHead();

    if (host == nullptr)
    {
        positionInfo.bpm = TempoSync::defaultTempo;
        return;
    }

    const auto position = host->getPosition();
    if (! position.hasValue())
        return;

    // A tempo outside what any host plays is a glitch: keep the last good one.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm >= 1.0 && *bpm <= 999.0)
        positionInfo.bpm = *bpm;

    positionInfo.isPlaying = position->getIsPlaying();
    if (const auto samples = position->getTimeInSamples())
        positionInfo.timeInSamples = *samples;
    if (const auto ppq = position->getPpqPosition())
        positionInfo.ppqPosition = *ppq;
}

void KestraneV2AudioProcessor::updateMeters (float left, float right)
{
    if (meterSampleCounter % meterInterval == 0)
    {
        outputLevelSmoothers[0].setTargetValue (levelDb (left));
        outputLevelSmoothers[1].setTargetValue (levelDb (right));
        meterSampleCounter = 0;
    }

    outputLevels[0] = outputLevelSmoothers[0].getNextValue();
    outputLevels[1] = outputLevelSmoothers[1].getNextValue();
    ++meterSampleCounter;
}

//==================================================================================================
// Engine steps of the block: each hands its work to the unit that does it.
void KestraneV2AudioProcessor::silenceVoices()                      { sendAllNotesOff(); }
void KestraneV2AudioProcessor::retimeDelayForTempo()
{
    stereoDelay.setTime (syncedDelayTimeMs());
    stereoDelay.update (true);
}
void KestraneV2AudioProcessor::renderSynth (juce::AudioBuffer<float>& audio)
{
    synth.renderNextBlock (audio, blockMidi, 0, audio.getNumSamples());

    // The wave views show the layers with the gain and FM settings that the voices last wrote.
    for (int k = 0; k < 4; ++k)
        oscillatorPreviews[k].publishVoiceSettings (oscillatorLayers[k]);
}
void KestraneV2AudioProcessor::runEffectChain (float& left, float& right) { effects.process (left, right); }

//==================================================================================================
void KestraneV2AudioProcessor::runArpeggiator (int numSamples)
{
    using namespace ParamId;

    // It runs only while ARPACTIVE is exactly 1. Starting or stopping it ends every note that it
    // or the host started, since the other side will never send their note-offs.
    const auto running = value (ARPACTIVE) == 1.0f;
    if (running != arpeggiatorRunning)
    {
        arpeggiatorRunning = running;
        synth.allNotesOff (0, true);
        arpeggiator.restart();
    }

    if (! running)
        return;

    const double bpm = positionInfo.bpm; // validated by readPlayHead
    arpeggiator.setTimeBase (currentSampleRate, toWholeNumber (value (ARPLEN)), toWholeNumber (value (ARPSYNC)), toWholeNumber (value (ARPOCT)), bpm);
    arpeggiator.processBlock (numSamples, blockMidi);

    const auto* values = arpeggiator.getVelocityValues();
    const auto count = juce::jmin (arpeggiator.getNumVelocityValues(), arpVelocitySource.size());
    for (int j = 0; j < count; ++j)
        arpVelocitySource.setUnchecked (j, values[j]);
}

//==================================================================================================
void KestraneV2AudioProcessor::takeSettingChanges() noexcept
{
    for (auto& layer : oscillatorLayers)
        layer.takeChoices();

    modMatrix.takeClearRequest();
    takeEffectChoices();
}

void KestraneV2AudioProcessor::updateGlobalLfos (int numSamples)
{
    using namespace ParamId;
    for (auto& layer : lfoLayers)
        layer.takeChoices();

    // The arrays keep the storage of a whole slice; only the first numSamples values are this block's.
    jassert (numSamples <= lfo1Values.size() && numSamples <= lfo2Values.size());
    numSamples = juce::jmin (numSamples, lfo1Values.size(), lfo2Values.size());

    // Rates and amounts hold for the whole block: the settings and the matrix sums change only
    // between blocks (the matrix runs after this, sample by sample).
    const auto rate1 = lfo1SyncOn ? lfoLayers[0].carrierSet.rateHz : (double) value (LFO1SPD) * 30.0;
    const auto rate2 = lfo2SyncOn ? lfoLayers[1].carrierSet.rateHz : (double) value (LFO2SPD) * 30.0 + 0.1;
    globalLfoStates[0].increment = rate1 / currentSampleRate;
    globalLfoStates[1].increment = rate2 / currentSampleRate;

    lfoLayers[0].setUnisonGain (juce::jlimit (-1.0f, 1.0f, modMatrix.uniOf (value (LFO1VOL), ModDestId::lfo1Amount)));
    lfoLayers[1].setUnisonGain (juce::jlimit (-1.0f, 1.0f, modMatrix.uniOf (value (LFO2VOL), ModDestId::lfo2Amount)));

    // In a block that will take the silent-tail form with no voice to read them, only the last
    // value of each LFO is read: the others are stepped over. The two LFOs share nothing, so each
    // runs its block on its own.
    const bool stepOver = numSamples > 1 && lfoValuesReadOnlyAtEnd();
    for (int k = 0; k < 2; ++k)
    {
        auto& values = k == 0 ? lfo1Values : lfo2Values;
        auto& layer = lfoLayers[(size_t) k];
        auto& state = globalLfoStates[(size_t) k];
        int i = stepOver && layer.advanceUnheard (state, numSamples - 1) ? numSamples - 1 : 0;

        // A basic wave without FM reads its table in runs, with render's steps.
        double unusedRight[64];
        while (globalLfoRuns && i < numSamples)
        {
            const int n = juce::jmin (numSamples - i, (int) std::size (unusedRight));
            if (! layer.renderRun (state, values.getRawDataPointer() + i, unusedRight, n))
                break;
            i += n;
        }

        for (; i < numSamples; ++i)
        {
            double left = 0.0, right = 0.0;
            layer.render (state, left, right, true);
            values.setUnchecked (i, left);
        }
    }
}

bool KestraneV2AudioProcessor::lfoValuesReadOnlyAtEnd() const
{
    if (! silentTailShortcut || ! effectChainSkipped || blockMidi.getNumEvents() > 0)
        return false;

    // The pool is built once at construction and every voice in it is a KesVoice; voices out of
    // use never sound, so the whole pool is read without the synthesiser's lock.
    for (int v = 0; v < synth.getPoolSize(); ++v)
        if (static_cast<const KesVoice*> (synth.getPoolVoice (v))->sounding.load())
            return false;

    return true;
}

void KestraneV2AudioProcessor::refreshGlobalEnvelopes()
{
    using namespace ParamId;
    // The stages are worked out again only from settings (or a rate) that moved since the last block.
    const auto refresh = [this] (size_t e, int attack, int decay, int sustain, int release, int curve)
    {
        auto& envelope = globalEnvelopes[e];
        const GlobalEnvelopeInputs inputs { { value (attack), value (decay), value (sustain), value (release), value (curve) },
                                            envelope.sampleRate };
        auto& seen = globalEnvelopeInputs[e];
        if (std::memcmp (inputs.values, seen.values, sizeof inputs.values) == 0 && inputs.rate == seen.rate)
            return;

        seen = inputs;
        envelope.applyStages (CADSREnvL::stagesAt (envelope.sampleRate, inputs.values[0], inputs.values[1], inputs.values[2],
                                                   inputs.values[3], inputs.values[4]));
    };

    globalEnvelopeHolds.fill ({});
    refresh (0, ADSRAttack, ADSRDecay, ADSRSustain, ADSRRelease, ADSRCurve);
    refresh (1, FADSRAttack, FADSRDecay, FADSRSustain, FADSRRelease, FADSRCurve);
    for (int k = 0; k < 4; ++k)
        refresh ((size_t) k + 2, modEnv (k, 1), modEnv (k, 2), modEnv (k, 3), modEnv (k, 4), modEnv (k, 5));
}

void KestraneV2AudioProcessor::evaluateGlobalModulation (int sampleIndex, int numSamples)
{
    using namespace ParamId;
    // The processor-level sources run inverted: (1 - envelope) x amount.
    const auto envelopeSource = [this] (int envelope, int amountIndex)
    {
        const auto c = globalEnvelopeHolds[(size_t) envelope].advance (globalEnvelopes[(size_t) envelope],
                                                                       globalEnvelopeStates[(size_t) envelope], true);
        return (1.0 - c) * (double) value (amountIndex);
    };
    const auto perSample = [sampleIndex, numSamples] (const juce::Array<double>& values)
    {
        return sampleIndex < juce::jmin (numSamples, values.size()) ? values.getUnchecked (sampleIndex) : 0.0;
    };

    const auto pitchWheel = synth.pitchWheel.load(), modWheel = synth.modWheel.load();

    auto& sources = modMatrix.sourceValues;
    const auto amp = envelopeSource (0, ADSRAmt);
    const auto filter = envelopeSource (1, FADSRAmt);
    sources[ModSourceId::lfo1] = -perSample (lfo1Values);
    sources[ModSourceId::lfo2] = -perSample (lfo2Values);
    sources[ModSourceId::pitchWheel] = std::round ((pitchWheel * 2.0f / 16383.0f - 1.0f) * 1000.0f) / 1000.0;
    sources[ModSourceId::modWheel] = modWheel / 127.0;
    sources[ModSourceId::velocity] = 0.0;
    sources[ModSourceId::filterEnv] = filter;
    sources[ModSourceId::ampEnv] = amp;
    sources[ModSourceId::arpVelocity] = perSample (arpVelocitySource);
    for (int k = 0; k < 4; ++k)
        sources[(size_t) (ModSourceId::modEnv1 + k)] = envelopeSource (k + 2, modEnv (k, 0));

    modMatrix.process();
}

//==================================================================================================
// The block loop's short form for silence: the effect chain resting after two seconds of silence
// and a synthesiser output with nothing loud in it. The chain then stays skipped for the whole
// block and leaves the samples as they are, the silence counters end where they started, and the
// processor-level matrix sums are read by nobody before the block ends, so only the last sample's
// evaluation counts. The global envelopes advance until they hold still, the last sample is
// evaluated in full, and the meters take what they would take sample by sample.
bool KestraneV2AudioProcessor::continuesSilentTail (const float* left, const float* right, int numSamples) const noexcept
{
    if (! silentTailShortcut || ! effectChainSkipped || numSamples <= 0)
        return false;

    if (allUnderLoudness (left, right, numSamples))
        return true;

    for (int j = 0; j < numSamples; ++j)
        if (isLoud (left[j]) || isLoud (right[j]))
            return false;

    return true;
}

void KestraneV2AudioProcessor::processSilentTail (const float* left, const float* right, int numSamples)
{
    evaluateGlobalModulationAtEnd (numSamples);

    if (! metersHoldThrough (left, right, numSamples))
        for (int j = 0; j < numSamples; ++j)
            updateMeters (left[j], right[j]);
}

// The meters through a block in which they stand still: neither ramps, and every level they take
// in the block is the one they already show. Then only the counter moves, and the shown levels
// are the targets, as updateMeters would leave them.
bool KestraneV2AudioProcessor::metersHoldThrough (const float* left, const float* right, int numSamples) noexcept
{
    auto& [leftMeter, rightMeter] = outputLevelSmoothers;
    if (leftMeter.isSmoothing() || rightMeter.isSmoothing())
        return false;

    int lastTaken = -1;
    for (int j = (meterInterval - meterSampleCounter % meterInterval) % meterInterval; j < numSamples; j += meterInterval)
    {
        if (levelDb (left[j]) != leftMeter.getTargetValue() || levelDb (right[j]) != rightMeter.getTargetValue())
            return false;
        lastTaken = j;
    }

    meterSampleCounter = lastTaken >= 0 ? numSamples - lastTaken : meterSampleCounter + numSamples;
    outputLevels[0] = leftMeter.getTargetValue();
    outputLevels[1] = rightMeter.getTargetValue();
    return true;
}

void KestraneV2AudioProcessor::evaluateGlobalModulationAtEnd (int numSamples)
{
    // An envelope idle or sustaining (at this block's fixed sustain) is unchanged by further
    // samples once it has run one sample in that stage.
    const auto holdsStill = [] (const EnvelopeState& s) { return s.stage == CADSREnvL::idle || s.stage == CADSREnvL::sustain; };

    for (int j = 0; j < numSamples - 1; ++j)
    {
        bool allStill = true;
        for (size_t e = 0; e < globalEnvelopes.size(); ++e)
        {
            allStill = allStill && holdsStill (globalEnvelopeStates[e]);
            globalEnvelopes[e].process (globalEnvelopeStates[e]);
        }
        if (allStill)
            break;
    }

    evaluateGlobalModulation (numSamples - 1, numSamples);
}

//==================================================================================================
// The block loop's whole-block form for a running chain. The steady effects read neither the
// matrix sums nor the smoothers, so only the global modulation's last sample is evaluated; the
// meters read only the chain's output. The silence counters step by at most one a sample, so a
// chain not resting at the block's start, with one counter at most the limit less numSamples - 1,
// cannot come to rest before the last sample: that one's check is made as the sample loop makes it.
bool KestraneV2AudioProcessor::runsChainAsBlock (const float* left, const float* right, int numSamples) const noexcept
{
    const auto silenceLimit = 2.0 * currentSampleRate;
    return numSamples > 0 && left != right && ! effectChainSkipped && effects.runsWholeBlock()
        && (double) juce::jmin (preChainSilentSamples, postChainSilentSamples) + (numSamples - 1) <= silenceLimit;
}

void KestraneV2AudioProcessor::processChainBlock (float* left, float* right, int numSamples)
{
    // Nothing in the block reads the processor-level matrix sums, and after it only the last
    // sample's count: the global envelopes step through and only that sample is evaluated.
    evaluateGlobalModulationAtEnd (numSamples);

    for (int j = 0; j < numSamples; ++j)
        preChainSilentSamples = (isLoud (left[j]) || isLoud (right[j])) ? 0 : preChainSilentSamples + 1;

    effects.processBlock (left, right, numSamples);

    for (int j = 0; j < numSamples; ++j)
    {
        postChainSilentSamples = (isLoud (left[j]) || isLoud (right[j])) ? 0 : postChainSilentSamples + 1;
        updateMeters (left[j], right[j]);
    }

    const auto silenceLimit = 2.0 * currentSampleRate;
    if (preChainSilentSamples > silenceLimit && postChainSilentSamples > silenceLimit)
    {
        preChainSilentSamples = postChainSilentSamples = (int) silenceLimit;
        effectChainSkipped = true;
    }
}
