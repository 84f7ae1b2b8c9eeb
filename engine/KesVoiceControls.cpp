// The voice's controls: the block's settings, envelopes, glide and the modulation matrix, worked
// out per run before the oscillators.
#include "engine/KesVoiceBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    inline double arrayAt (const juce::Array<double>& values, int index) noexcept
    {
        return index < values.size() ? values.getUnchecked (index) : 0.0;
    }
}

void KesVoice::readWheels() noexcept
{
    const float mod = context.modWheel->load(), pitch = context.pitchWheel->load();
    if (std::memcmp (&mod, &wheelsRead[0], sizeof mod) == 0 && std::memcmp (&pitch, &wheelsRead[1], sizeof pitch) == 0)
        return;

    wheelsRead[0] = mod;
    wheelsRead[1] = pitch;
    modWheelSource = mod / 127.0f;
    pitchWheelSource = (float) (std::round (1000.0 * (2.0 * pitch / 16383.0 - 1.0)) / 1000.0);
}

void KesVoice::readZones (const VoiceContext::Settings& settings) noexcept
{
    for (int k = 0; k < numOscillators; ++k)
    {
        // Only an active oscillator reads its zone. Asked at every render call: the instrument's
        // contents are only swapped while voices are silent.
        if (! settings.osc[k].active)
            continue;

        const auto& instrument = context.oscillatorLayers[k].sampleInstrument;
        const int numZones = instrument.getNumZones();
        const int zoneIndex = oscillatorStates[k].zoneIndex;
        auto& z = zones[k];
        z.isSample = numZones > 0;
        z.zoneValid = zoneIndex >= 0 && zoneIndex < numZones;
        if (z.zoneValid)   // the zone is read only where it is valid
            z.zone = instrument.getZone (zoneIndex);
    }
}

const KesVoice::FixedValues& KesVoice::currentFixedValues() noexcept
{
    const auto& matrix = *context.matrix;
    auto& v = fixedValues;
    if (v.valid && v.settingsVersion == context.settingsVersion && v.clearCount == matrix.clearCount)
        return v;

    // The routes are read once for the block. Only their destinations change their sums while
    // the block renders, and the sums of the others move only when the matrix is cleared, so
    // the modulated values of every other destination are worked out once here.
    const auto& bp = context.settings;
    const bool* const routed = context.routes.routed;
    const double* sums = matrix.destinationSums.data();
    for (int k = 0; k < numOscillators; ++k)
    {
        const auto& o = bp.osc[k];
        auto& f = v.osc[k];
        f.lowEq = ModMatrix::uni (o.lowEq, sums[ModDestId::oscEqLow + 2 * k]);
        f.highEq = ModMatrix::uni (o.highEq, sums[ModDestId::oscEqHigh + 2 * k]);
        f.volume = ModMatrix::uni (ModMatrix::uni (o.volume, sums[ModDestId::oscVolume + k]), sums[ModDestId::oscsAllVolume]);
        f.volumeRouted = routed[ModDestId::oscVolume + k] || routed[ModDestId::oscsAllVolume];
        f.fm = ModMatrix::uni (o.fm, sums[ModDestId::oscFmAmount + 2 * k]);
        f.fmRate = ModMatrix::uni (o.fmRate, sums[ModDestId::oscFmRate + 2 * k]);
        f.detune = ModMatrix::uni (o.detune, sums[ModDestId::oscDetune + k]);
        f.panAll = ModMatrix::bi (o.pan, sums[ModDestId::oscsAllPan]);

        f.eqUnrouted = ! routed[ModDestId::oscEqLow + 2 * k] && ! routed[ModDestId::oscEqHigh + 2 * k];
        f.controlsUnrouted = f.eqUnrouted && ! f.volumeRouted && ! routed[ModDestId::oscFmAmount + 2 * k]
                          && ! routed[ModDestId::oscFmRate + 2 * k] && ! routed[ModDestId::oscDetune + k];
        // What an active oscillator reads, all unrouted: its controls can stand still for runs
        // of samples once its smoothers settle.
        f.steadyUnrouted = f.controlsUnrouted && ! routed[ModDestId::oscsAllPan] && ! routed[ModDestId::oscPan + k]
                        && ! routed[ModDestId::oscsAllPitch] && ! routed[ModDestId::oscSemi + 3 * k]
                        && ! routed[ModDestId::oscFine + 3 * k] && ! routed[ModDestId::oscPitch + 3 * k];
    }

    const auto fixedUni = [&matrix, routed] (float value, int destination)
    {
        return std::pair<bool, float> { routed[destination], ModMatrix::uni (value, matrix.destinationSums[(size_t) destination]) };
    };
    v.cutoff = fixedUni (bp.cutoffNormalised, ModDestId::filterCutoff);
    v.resonance = fixedUni (bp.resonanceNormalised, ModDestId::filterResonance);
    v.drive = fixedUni (bp.driveNormalised, ModDestId::filterDrive);
    v.gain = fixedUni (bp.mainAmp, ModDestId::ampGain);
    v.mainPan = fixedUni (bp.mainPan, ModDestId::pan);
    v.quietRoutes = quietRoutes (routed);

    v.settingsVersion = context.settingsVersion;
    v.clearCount = matrix.clearCount;
    v.valid = true;
    return v;
}

void KesVoice::releaseHeldEnvelopes() noexcept
{
    for (auto& e : heldEnvelopes)
        e = {};
    heldSettingsVersion = context.settingsVersion;
}

void KesVoice::applyBlockSettings() noexcept
{
    const auto& settings = context.settings;

    sustainSmoother.reset ((int) std::floor (getSampleRate() * 0.01));
    if (smoothersStartAtTarget)
        sustainSmoother.setCurrentAndTargetValue (settings.sustain);
    else
        sustainSmoother.setTargetValue (settings.sustain);

    readWheels();

    // Every voice writes the same stages of one settings version; only the amp's sustain level is
    // each voice's own, replaced sample by sample from the sustain smoother before every use.
    const auto applyStages = [version = context.settingsVersion] (CADSREnvL& envelope, const CADSREnvL::Stages& stages)
    {
        if (envelope.appliedVersion != version)
        {
            envelope.applyStages (stages);
            envelope.appliedVersion = version;
        }
    };
    applyStages (*context.ampEnvelope, settings.ampStages);
    applyStages (*context.filterEnvelope, settings.filterStages);
    for (int k = 0; k < 4; ++k)
        applyStages (context.modEnvelopes[k], settings.modStages[k]);

    for (int k = 0; k < numOscillators; ++k)
    {
        auto& layer = context.oscillatorLayers[k];
        layer.fmMode = settings.osc[k].fmMode;
        layer.modulatorSet.selectedTable = settings.osc[k].fmType;
        layer.modulatorSet.updateNoiseFilter();
    }

    for (auto& filter : filters)
        filter.setType (settings.filterType);
}

bool KesVoice::deriveHolds (Block& b, bool hasOutput) noexcept
{
    const auto& bp = b.bp;
    auto& ds = destinationSmoothers;

    // A quiet block: no oscillator on and nothing this voice reads routed. The filters then only
    // ring out, and the matrix sums the voice would write are rewritten by the processor before
    // anything else reads them, so only the envelopes, smoothers, glide and filters run; once all
    // of them hold still, the rest of the block repeats the last sample.
    b.quiet = allowQuietBlocks && ! (bp.osc[0].active || bp.osc[1].active || bp.osc[2].active || bp.osc[3].active)
           && hasOutput && currentFixedValues().quietRoutes;

    // An oscillator's controls hold still when nothing routed reaches them and their smoothers
    // stand at their targets (or jump there on this block's first sample): after the first
    // sample, running them again writes the same values and redesigns nothing. Its EQ part
    // qualifies on its own; the rest only for an oscillator that is off.
    const bool jumps = b.startJump;
    bool settled = true;
    const auto holds = [jumps, &settled] (const juce::LinearSmoothedValue<float>& s, float target)
    {
        const bool at = jumps || KesVoiceStages::standsAt (s, target);
        settled = settled && at;
        return at;
    };

    for (int k = 0; k < numOscillators; ++k)
    {
        const auto& f = b.fixed.osc[k];
        b.eqHolds[k] = f.eqUnrouted && holds (eqSmoothers[2 * k], f.lowEq) && holds (eqSmoothers[2 * k + 1], f.highEq);
        b.controlsHold[k] = b.eqHolds[k] && ! bp.osc[k].active && f.controlsUnrouted
                         && holds (volumeSmoothers[k], f.volume) && holds (ds.fmRate[k], f.fmRate);
        b.mayBeSteady[k] = allowRuns && bp.osc[k].active && f.steadyUnrouted;
    }

    // The same for the filter and output smoothers: unrouted and at their targets, they give
    // their fixed values from the second sample on.
    const auto fixedHolds = [&holds] (const juce::LinearSmoothedValue<float>& s, const std::pair<bool, float>& fixed)
    {
        return ! fixed.first && holds (s, fixed.second);
    };
    b.cutoffHolds = fixedHolds (ds.cutoff, b.fixed.cutoff);
    b.resonanceHolds = fixedHolds (ds.resonance, b.fixed.resonance);
    b.driveHolds = fixedHolds (ds.drive, b.fixed.drive);
    b.mainPanHolds = fixedHolds (ds.mainPan, b.fixed.mainPan);
    b.gainHolds = fixedHolds (ds.gain, b.fixed.gain);
    return settled;
}

void KesVoice::prepareBlock (Block& b, bool hasOutput) noexcept
{
    const auto& bp = b.bp;
    readZones (bp);

    // Held envelope values stand only while the settings they were held at do.
    if (heldSettingsVersion != context.settingsVersion)
        releaseHeldEnvelopes();

    // With glide off the note plays at its own pitch; switching glide back on must not resume or
    // replay an older glide.
    if (bp.glide <= 0.0f)
        landGlide();

    // This voice's own quick release: 1 ms from full level, applied only while it renders.
    b.quickReleaseRate = 1.0 / context.ampEnvelope->sampleRate / (1.0 / 1000.0);

    b.startJump = smoothersStartAtTarget;

    // The holds stay what they were while the settings, the matrix clears and the output stand
    // and every smoother they asked stood at its target: an unrouted smoother at its target stays
    // there until its target moves with the settings or a clear, or a note start jumps it.
    auto& kept = keptHolds;
    const auto settingsVersion = context.settingsVersion;
    const auto clearCount = context.matrix->clearCount;
    if (! b.startJump && kept.valid && kept.settingsVersion == settingsVersion && kept.clearCount == clearCount
        && kept.hasOutput == hasOutput && kept.allowQuiet == allowQuietBlocks && kept.allowRuns == allowRuns)
    {
        static_cast<BlockHolds&> (b) = kept.holds;
        b.holdsKept = true;
    }
    else
    {
        const bool settled = deriveHolds (b, hasOutput);
        kept = { b, settingsVersion, clearCount, hasOutput, allowQuietBlocks, allowRuns, settled && ! b.startJump };
    }

    lastBlockQuiet = b.quiet;
    lastBlockSteadySamples = 0;

    // A quiet block runs sample by sample, so that it can stop at the first steady sample.
    b.maxRun = b.quiet || ! allowRuns ? 1 : runLength;
}

int KesVoice::advanceControls (Block& b, int runStart, int runEnd, int startSample, bool& ended) noexcept
{
    // Once every envelope holds, the sustain smoother stands still and neither the matrix nor a
    // glide moves, a sample changes no state and gives the previous sample's values. A block's
    // first sample runs in full (it takes the block's sources and zeroes the routed sums), so the
    // rest may follow it.
    const bool mayHold = allowRuns && b.bp.glide <= 0.0f && ! b.routes.anyLive;
    const bool mayHoldLive = allowRuns && b.bp.glide <= 0.0f && b.routes.anyLive && ! b.quiet;

    for (int i = runStart; i < runEnd; ++i)
    {
        const int j = i - runStart;
        if (! advanceControlSample (b, i, startSample + i, j))
        {
            ended = true;
            return j;
        }

        if ((mayHold || mayHoldLive) && ! sustainSmoother.isSmoothing()
            && std::all_of (std::begin (heldEnvelopes), std::end (heldEnvelopes), [] (const HeldEnvelope& e) { return e.held; }))
        {
            if (mayHoldLive)
                return j + 1 + advanceLiveRoutes (b, j + 1, runEnd - runStart, startSample + runStart, ended);

            std::fill (run.amp + j + 1, run.amp + (runEnd - runStart), run.amp[j]);
            std::fill (run.filt + j + 1, run.filt + (runEnd - runStart), run.filt[j]);
            std::fill (run.glideNote + j + 1, run.glideNote + (runEnd - runStart), run.glideNote[j]);
            return runEnd - runStart;
        }
    }
    return runEnd - runStart;
}

int KesVoice::advanceLiveRoutes (Block& b, int from, int to, int runPos, bool& ended) noexcept
{
    // advanceControlSample once every envelope holds, the sustain level stands still and no glide
    // runs: the envelope values, the sustain level and every source but the LFOs and the
    // arpeggiator velocity are what the previous sample wrote, so only those three and the matrix
    // terms move.
    auto& matrix = *context.matrix;
    double* const sources = matrix.sourceValues.data();
    const double* const sums = matrix.destinationSums.data();
    const double amp = run.amp[from - 1], filt = run.filt[from - 1];
    const bool mayEnd = amp <= 0.0 && (ampState.stage == 4 || ampState.stage == 0);

    for (int j = from; j < to; ++j)
    {
        if (mayEnd && sounding.load())
        {
            ended = true;
            return j - from;
        }

        writeMovingSources (sources, runPos + j);
        matrix.process (b.routes.snapshot);

        run.amp[j] = amp;
        run.filt[j] = filt;
        run.glideNote[j] = 0.0f;
        for (int r = 0; r < b.routes.numRouted; ++r)
            run.routedSums[r][j] = sums[b.routes.destinations[r]];
    }
    return to - from;
}

bool KesVoice::advanceControlSample (Block& b, int i, int pos, int j) noexcept
{
    auto& matrix = *context.matrix;
    auto& ampEnv = *context.ampEnvelope;
    const auto& bp = b.bp;
    smoothersStartAtTarget = false;

    ampEnv.sustainLevel = sustainSmoother.getNextValue();

    const float glidePosition = bp.glide > 0.0f ? (float) advanceGlide() : 0.0f;

    // A quick release runs this voice's amp at its own rate, put back for the other voices.
    const double normalRate = ampEnv.releaseRate;
    if (quickReleasing)
        ampEnv.releaseRate = b.quickReleaseRate;
    const double amp = heldEnvelopes[0].advance (ampEnv, ampState, ! sustainSmoother.isSmoothing()) * bp.adsrAmount;
    ampEnv.releaseRate = normalRate;

    const double filt = heldEnvelopes[1].advance (*context.filterEnvelope, filterState, true) * bp.filterAmount;
    double mod[4];
    for (int k = 0; k < 4; ++k)
        mod[k] = bp.modAmount[k] * heldEnvelopes[2 + k].advance (context.modEnvelopes[k], modStates[k], true);

    if (amp <= 0.0 && (ampState.stage == 4 || ampState.stage == 0) && sounding.load())
        return false;

    // With no route from a source, the evaluation only zeroes the routed destinations: once
    // is enough.
    if (! b.quiet && (b.routes.anyLive || i == 0))
    {
        double* sources = matrix.sourceValues.data();
        writeMovingSources (sources, pos);
        sources[ModSourceId::pitchWheel] = pitchWheelSource;
        sources[ModSourceId::modWheel] = modWheelSource;
        sources[ModSourceId::velocity] = velocity;
        sources[ModSourceId::filterEnv] = filt;
        sources[ModSourceId::ampEnv] = amp;
        for (int k = 0; k < 4; ++k)
            sources[ModSourceId::modEnv1 + k] = mod[k];
        matrix.process (b.routes.snapshot);
    }

    const double* sums = matrix.destinationSums.data();
    run.amp[j] = amp;
    run.filt[j] = filt;
    run.glideNote[j] = bp.glide > 0.0f ? ModMatrix::uni (glidePosition, sums[ModDestId::glide]) : 0.0f;

    if (b.routes.anyLive)
        for (int r = 0; r < b.routes.numRouted; ++r)
            run.routedSums[r][j] = sums[b.routes.destinations[r]];

    return true;
}

void KesVoice::writeMovingSources (double* sources, int pos) const noexcept
{
    // The LFOs reach the matrix in double; only the arpeggiator velocity is single precision.
    sources[ModSourceId::lfo1] = -arrayAt (*context.lfoValues[0], pos);
    sources[ModSourceId::lfo2] = -arrayAt (*context.lfoValues[1], pos);
    sources[ModSourceId::arpVelocity] = (float) arrayAt (*context.arpVelocity, pos);
}

void KesVoice::replayRoutedSums (const Block& b, int j) noexcept
{
    // Unrouted sums stand still through the block; the routed ones are put back to this sample's.
    if (b.routes.anyLive)
    {
        double* sums = context.matrix->destinationSums.data();
        for (int r = 0; r < b.routes.numRouted; ++r)
            sums[b.routes.destinations[r]] = run.routedSums[r][j];
    }
}

bool KesVoice::quietRoutes (const bool* routed) noexcept
{
    // The destinations an inactive oscillator and the voice's filter and output stages read.
    static constexpr int voiceDestinations[] = { ModDestId::oscsAllVolume, ModDestId::filterCutoff, ModDestId::filterResonance,
                                                 ModDestId::filterDrive, ModDestId::ampGain, ModDestId::pan };
    for (const int d : voiceDestinations)
        if (routed[d])
            return false;

    for (int k = 0; k < numOscillators; ++k)
        if (routed[ModDestId::oscEqLow + 2 * k] || routed[ModDestId::oscEqHigh + 2 * k] || routed[ModDestId::oscVolume + k]
            || routed[ModDestId::oscFmAmount + 2 * k] || routed[ModDestId::oscFmRate + 2 * k] || routed[ModDestId::oscDetune + k])
            return false;

    return true;
}

bool KesVoice::isSteady() const noexcept
{
    const auto still = [] (const EnvelopeState& e) { return e.stage == CADSREnvL::idle || e.stage == CADSREnvL::sustain; };
    const auto settled = [] (const juce::LinearSmoothedValue<float>& s) { return ! s.isSmoothing(); };

    if (! (still (ampState) && still (filterState) && still (modStates[0]) && still (modStates[1])
           && still (modStates[2]) && still (modStates[3]) && settled (sustainSmoother)))
        return false;

    const auto& ds = destinationSmoothers;
    for (int k = 0; k < numOscillators; ++k)
        if (! (settled (eqSmoothers[2 * k]) && settled (eqSmoothers[2 * k + 1]) && settled (volumeSmoothers[k]) && settled (ds.fmRate[k])))
            return false;

    return settled (ds.cutoff) && settled (ds.resonance) && settled (ds.drive) && settled (ds.mainPan) && settled (ds.gain);
}
