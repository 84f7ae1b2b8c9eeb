#include "engine/KesVoice.h"
#include "engine/DoublePair.h"
#include "engine/KesSound.h"
#include "engine/KestraneSynth.h"
#include "engine/ModMatrix.h"
#include "engine/PitchTables.h"
#include "engine/VoiceRunLoops.h"
#include "engine/dsp/ShelfDesigns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float third = 1.0f / 3.0f, sixth = 1.0f / 6.0f;

    // Exponents in octaves per voice count; columns are the modes "LINEAR", "TIGHT", "HYPER".
    struct DetuneRow
    {
        int count;
        int lengths[3];
        float octaves[3][14];
    };

    const DetuneRow detuneRows[] = {
        { 2, { 2, 2, 2 }, { { -sixth, sixth }, { -sixth, sixth }, { -sixth, sixth } } },
        { 4, { 4, 4, 6 }, { { -sixth, -1.0f / 15, 1.0f / 15, sixth },
                            { -sixth, -0.025f, 0.025f, sixth },
                            { -third, -sixth, -0.1f, 0.1f, sixth, third } } },
        { 6, { 6, 6, 8 }, { { -sixth, -1.0f / 12, -1.0f / 24, 1.0f / 24, 1.0f / 12, sixth },
                            { -sixth, -0.15f, -7.0f / 60, 7.0f / 60, 0.15f, sixth },
                            { -third, -sixth, -0.1f, -1.0f / 15, 1.0f / 15, 0.1f, sixth, third } } },
        { 9, { 8, 8, 10 }, { { -sixth, -0.15f, -0.1f, -1.0f / 15, 1.0f / 15, 0.1f, 0.15f, sixth },
                             { -sixth, -0.15f, -0.125f, -1.0f / 12, 1.0f / 12, 0.125f, 0.15f, sixth },
                             { -third, -sixth, -0.125f, -13.0f / 120, -1.0f / 12, 1.0f / 12, 13.0f / 120, 0.125f, sixth, third } } },
        { 12, { 12, 12, 14 }, { { -sixth, -7.0f / 48, -0.125f, -1.0f / 12, -1.0f / 24, -1.0f / 48, 1.0f / 48, 1.0f / 24, 1.0f / 12, 0.125f, 7.0f / 48, sixth },
                                { -sixth, -0.15f, -2.0f / 15, -0.1f, -1.0f / 15, -1.0f / 24, 1.0f / 24, 1.0f / 15, 0.1f, 2.0f / 15, 0.15f, sixth },
                                { -third, -sixth, -0.125f, -1.0f / 12, -1.0f / 15, -1.0f / 24, -1.0f / 48, 1.0f / 48, 1.0f / 24, 1.0f / 15, 1.0f / 12, 0.125f, sixth, third } } },
    };

    inline float noteHz (double note) noexcept
    {
        return (float) (noteToRatioTable ((float) juce::jlimit (0.0, 127.0, note)) * 440.0);
    }

    inline bool sameBits (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }

    inline bool sameBitPattern (const std::array<double, 4>& a, const std::array<double, 4>& b) noexcept
    {
        return std::memcmp (a.data(), b.data(), sizeof (double) * a.size()) == 0;
    }

    inline double arrayAt (const juce::Array<double>& values, int index) noexcept
    {
        return index < values.size() ? values.getUnchecked (index) : 0.0;
    }

    // The next value of a smoother heading for target; a jump puts it there at once.
    inline float nextSmoothed (juce::LinearSmoothedValue<float>& smoother, float target, bool jump) noexcept
    {
        if (jump)
            smoother.setCurrentAndTargetValue (target);
        else
            smoother.setTargetValue (target);
        return smoother.getNextValue();
    }
}

namespace
{
    // Every row's ratios 2^octaves, computed once per process (the first voice's construction
    // asks), so a note start only copies them.
    using DetuneRatioTable = std::array<std::array<std::array<float, 14>, 3>, std::size (detuneRows)>;

    const DetuneRatioTable& detuneRatios() noexcept
    {
        static const DetuneRatioTable table = []
        {
            DetuneRatioTable t {};
            for (size_t r = 0; r < std::size (detuneRows); ++r)
                for (size_t mode = 0; mode < 3; ++mode)
                    for (int j = 0; j < detuneRows[r].lengths[mode]; ++j)
                        t[r][mode][(size_t) j] = (float) std::pow (2.0, (double) detuneRows[r].octaves[mode][j]);
            return t;
        }();
        return table;
    }
}

int fillUnisonDetuneRatios (int mode, int count, float* ratios)
{
    const int row = count == 7 ? 6 : count;

    if (mode >= 0 && mode < 3)
    {
        for (size_t r = 0; r < std::size (detuneRows); ++r)
        {
            if (detuneRows[r].count != row)
                continue;

            const int n = detuneRows[r].lengths[mode];
            std::copy_n (detuneRatios()[r][(size_t) mode].begin(), n, ratios);
            return n;
        }
    }

    ratios[0] = 0.0f;
    return 1;
}

juce::Array<float> buildUnisonDetuneRatios (int mode, int count)
{
    float ratios[KesVoice::maxUnison];
    const int n = fillUnisonDetuneRatios (mode, count, ratios);
    return juce::Array<float> (ratios, n);
}

//==============================================================================
KesVoice::KesVoice (VoiceContext& voiceContext, double synthRate) : context (voiceContext)
{
    // Take the rate the synthesiser already plays at: a rebuild after prepareToPlay must not
    // put the shared envelope blocks back to 44100 Hz.
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (synthRate > 0.0 ? synthRate : 44100.0);
    const double rate = getSampleRate();

    for (auto& state : oscillatorStates)
        state.reset();

    context.ampEnvelope->setSampleRate (rate);
    context.ampEnvelope->sustainLevel = 1.0;
    context.filterEnvelope->setSampleRate (rate);
    context.filterEnvelope->sustainLevel = 1.0;
    context.filterEnvelope->releaseFromLevel = true;

    for (int k = 0; k < 4; ++k)
    {
        context.modEnvelopes[k].setSampleRate (rate);
        context.modEnvelopes[k].sustainLevel = 1.0;
    }

    // The blocks' stages were just put back: the next render applies its settings again.
    for (auto* envelope : { context.ampEnvelope, context.filterEnvelope })
        envelope->appliedVersion = 0;
    for (int k = 0; k < 4; ++k)
        context.modEnvelopes[k].appliedVersion = 0;

    for (int k = 0; k < numOscillators; ++k)
        unisonRatioCounts[k] = fillUnisonDetuneRatios (0, 7, unisonRatios[k]);
}

KesVoice::~KesVoice() = default;

void KesVoice::setCurrentPlaybackSampleRate (double newRate)
{
    // The synthesiser hands new voices its rate, which is 0 until the host prepares it.
    if (newRate > 0.0)
        juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);
}

bool KesVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<KesSound*> (sound) != nullptr;
}

void KesVoice::quickRelease()
{
    // Kept on the voice, not in the shared amp block: the note-on that follows starts the other
    // voice, which must neither cancel this 1 ms release nor inherit it for its own release.
    quickReleasing = true;
}

void KesVoice::glideTo (int targetNote, int fromNote)
{
    glideStartHz = glideCurrentHz = noteHz (fromNote);
    glideTargetHz = noteHz (targetNote);
    glideFromNote = (float) fromNote;
    glideToNote = (float) targetNote;
    glideLanded = false;
    voiceNote = targetNote;
}

double KesVoice::advanceGlide()
{
    if (glideCurrentHz == -1.0f || glideTargetHz == -1.0f)
        return 0.0;

    // A glide that has landed keeps answering its target note, as one still inside its last step
    // would; answering 0 would let a modulated glide note (uni of 0) drag the pitch to the bottom.
    if (glideCurrentHz == glideTargetHz)
        return glideLanded ? glideToNote : 0.0;

    const double length = context.settings.glide * 2000.0 / 1000.0 * getSampleRate();
    const float d = std::abs (glideCurrentHz - glideTargetHz);
    const bool above = glideCurrentHz > glideTargetHz;

    glideFraction = above ? d / (glideStartHz - glideTargetHz) : d / (glideTargetHz - glideStartHz);
    glideStepHz = (float) (std::abs (glideStartHz - glideTargetHz) / length);

    // Land exactly on the target once it is within one step, so a short glide cannot overshoot
    // and swing around it.
    if (d <= glideStepHz)
    {
        glideCurrentHz = glideTargetHz;
        glideLanded = true;
    }
    else
        glideCurrentHz += above ? -glideStepHz : glideStepHz;

    return glideToNote + (glideFromNote - glideToNote) * glideFraction;
}

void KesVoice::landGlide() noexcept
{
    // Only a glide that exists is moved: with none, GLIDE switched on later keeps answering 0.
    if (glideCurrentHz == -1.0f || glideTargetHz == -1.0f)
        return;

    glideStartHz = glideCurrentHz = glideTargetHz = noteHz (voiceNote);
    glideFromNote = glideToNote = (float) voiceNote;
    glideLanded = true;
}

void KesVoice::setOscillatorShelf (int isHigh, int channel, int oscillator, double value)
{
    auto& b = oscillatorShelves[isHigh * 8 + channel * 4 + oscillator];
    b.kind = isHigh == 0 ? 5 : 6;
    b.gainDb = isHigh == 0 ? -60.0 * value : 60.0 * value - 60.0;
    b.frequency = (value * 17980.0 + 20.0) / getSampleRate();
    b.q = 0.0;
    b.design();
}

void KesVoice::startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*, int)
{
    // The note reads the settings as they stand now, also before the first block after a change.
    context.refresh();
    const auto& ctx = context;
    const auto& settings = ctx.settings;
    const double rate = getSampleRate();

    stopRequest = false;
    ctx.matrix->clearDestinationSums();

    for (int l = 0; l < 2; ++l)
    {
        ctx.lfoLayers[l].selectWave (settings.lfoWave[l]);
        if (settings.lfoRetrigger[l])
            ctx.lfoStates[l].phase = 0.0;
    }

    readWheels();
    tailOff = 0.0;
    voiceNote = midiNoteNumber;
    velocity = noteVelocity;
    noteLevel = noteVelocity * 0.5;
    ctx.ampEnvelope->fastRelease = 0;
    ctx.ampEnvelope->appliedVersion = 0;  // its release rate follows the stages again
    quickReleasing = false;

    const double f = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    const double inc = f / rate;

    for (int k = 0; k < numOscillators; ++k)
    {
        auto& layer = ctx.oscillatorLayers[k];
        const auto& o = settings.osc[k];
        auto& s = oscillatorStates[k];

        s.note = midiNoteNumber;
        s.phase = layer.phaseOffset;
        s.increment = s.fmIncrement = inc;
        s.fmPhase = 0.0;
        s.noteHz = f;
        s.detuneAmount = o.detune;
        s.fmCarrierHz = s.fmCarrierNote = s.fmModulatorNote = s.fmModulatorIncrement = 0.0f;
        // The render runs the voice's own phases, so those start where the state's do.
        for (int j = 0; j < maxUnison; ++j)
        {
            s.unisonPhases[j] = unisonPhaseRandom.nextFloat();
            unisonPhases[k][j] = s.unisonPhases[j];
        }
        for (auto& pos : s.unisonSamplePositions)
            pos[0] = pos[1] = 0.0;

        layer.sampleRate = (float) rate;

        if (layer.sampleInstrument.isLoaded())
        {
            s.zoneIndex = layer.sampleInstrument.findZone (midiNoteNumber, noteVelocity);
            s.pitchRatio = (double) noteHz (midiNoteNumber) / (double) noteHz (layer.sampleInstrument.getZoneRootKey (s.zoneIndex));
            s.samplePositions[0] = s.samplePositions[1] = 0.0;
            for (int j = 0; j < 3; ++j)
                unisonLeftPositions[k][j] = unisonRightPositions[k][j] = 0.0;
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            auto& b = unisonShelves[2 * k + channel];
            b.kind = 5;
            b.frequency = 10000.0 / rate;
            b.q = 0.0;
            b.gainDb = -10.0;
            b.design();
        }

        unisonRatioCounts[k] = fillUnisonDetuneRatios (o.unisonMode, o.unisonVoices, unisonRatios[k]);
        incrementCache[k].valid = false;
        unisonSteps[k].valid = false;
    }

    for (auto& m : modStates)
    {
        m.stage = 1;
        m.velocityFactor = 1.0;
    }

    ampState.velocityFactor = noteVelocity;
    ampState.stage = 1;
    filterState.velocityFactor = noteVelocity;
    filterState.stage = 1;
    releaseHeldEnvelopes();

    for (auto& filter : filters)
    {
        filter.type = 0;
        filter.startNote();
    }
    filterSettingsInputs.valid = false;

    for (int k = 0; k < numOscillators; ++k)
    {
        const float low = settings.osc[k].lowEq;
        const float high = settings.osc[k].highEq;
        setOscillatorShelf (0, 0, k, low);
        setOscillatorShelf (0, 1, k, low);
        setOscillatorShelf (1, 0, k, high);
        setOscillatorShelf (1, 1, k, high);
    }

    for (int e = 0; e < 6; ++e)
    {
        auto& g = ctx.globalEnvelopeStates[e];
        g.stage = 1;
        g.velocityFactor = 1.0;
    }

    sounding = true;

    if (settings.glide > 0.0f)
    {
        const int m = *ctx.lastStoppedNote;
        glideStartHz = glideCurrentHz = noteHz (m);
        glideTargetHz = noteHz (midiNoteNumber);
        glideFromNote = (float) m;
        glideToNote = (float) midiNoteNumber;
        glideLanded = false;
    }
    else
    {
        landGlide();
    }

    const int ramp = (int) std::floor (rate * 0.01);
    for (auto& s : eqSmoothers)     s.reset (ramp);
    for (auto& s : volumeSmoothers) s.reset (ramp);

    // The matrix's smoothed destinations ramp over round(rate x 0.01) samples, as the matrix's own.
    const int matrixRamp = juce::roundToInt (rate * 0.01);
    auto& d = destinationSmoothers;
    for (int k = 0; k < numOscillators; ++k)
    {
        d.fmRate[k].reset (matrixRamp);
        d.allPan[k].reset (matrixRamp);
        d.pan[k].reset (matrixRamp);
    }
    for (auto* s : { &d.cutoff, &d.resonance, &d.drive, &d.mainPan, &d.gain })
        s->reset (matrixRamp);

    smoothersStartAtTarget = true;
}

void KesVoice::stopNote (float, bool allowTailOff)
{
    *context.lastStoppedNote = getCurrentlyPlayingNote();

    if (allowTailOff)
    {
        if (tailOff == 0.0)
            tailOff = 1.0;
    }
    else
    {
        // The note is given back to the synthesiser at once, but the voice keeps rendering its
        // release until the render ends it (sounding stays set).
        clearCurrentNote();
    }

    const double ampOutput = ampState.output;
    ampState.stage = 4;
    ampState.releaseLevel = ampOutput;
    filterState.stage = 4;
    filterState.releaseLevel = ampOutput;

    for (auto& m : modStates)
    {
        m.stage = 4;
        m.releaseLevel = m.output;
    }
    releaseHeldEnvelopes();

    for (int e = 0; e < 6; ++e)
    {
        auto& g = context.globalEnvelopeStates[e];
        g.stage = 4;
        g.velocityFactor = 1.0;
        g.releaseLevel = g.output;
    }
}

void KesVoice::endNote()
{
    sounding = false;
    clearCurrentNote();
}

//==============================================================================
void KesVoice::readWheels() noexcept
{
    modWheelSource = context.modWheel->load() / 127.0f;
    pitchWheelSource = (float) (std::round (1000.0 * (2.0 * context.pitchWheel->load() / 16383.0 - 1.0)) / 1000.0);
}

// What one render call works out before its first sample: the parameters, the routes and the
// destinations they reach, the modulated values of the unrouted destinations and which
// smoothers stand still.
struct KesVoice::Block
{
    Block (const VoiceContext& c, const FixedValues& f) noexcept
        : bp (c.settings), routes (c.routes.snapshot), routed (c.routes.routed), routedDestinations (c.routes.destinations),
          numRouted (c.routes.numRouted), anyLiveRoute (c.routes.anyLive), fixedOsc (f.osc), fixedCutoff (f.cutoff),
          fixedResonance (f.resonance), fixedDrive (f.drive), fixedGain (f.gain), fixedMainPan (f.mainPan)
    {
    }

    const VoiceContext::Settings& bp;

    const ModMatrix::Snapshot& routes;
    const bool* routed;              // indexed by destination number
    const int* routedDestinations;   // each routed destination once
    int numRouted;
    bool anyLiveRoute;               // a route from a source: sums move per sample

    const FixedOsc* fixedOsc;
    const std::pair<bool, float>& fixedCutoff;
    const std::pair<bool, float>& fixedResonance;
    const std::pair<bool, float>& fixedDrive;
    const std::pair<bool, float>& fixedGain;
    const std::pair<bool, float>& fixedMainPan;

    bool eqHolds[numOscillators], controlsHold[numOscillators], mayBeSteady[numOscillators];
    bool cutoffHolds, resonanceHolds, driveHolds, mainPanHolds, gainHolds;
    bool quiet, startJump;
    double quickReleaseRate;
};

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
    v.quietRoutes = isQuietBlock (false, routed, true);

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

// Oscillator k's controls for one sample when they all stand still: what the per-sample path
// would set them to, and its increment (the cache's, which it would hit).
struct KesVoice::SteadyOscillator
{
    float inc, volume, fmRate, pan, glideNote;
};

void KesVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    render (outputBuffer, startSample, numSamples);
}

void KesVoice::renderNextBlock (juce::AudioBuffer<double>& outputBuffer, int startSample, int numSamples)
{
    render (outputBuffer, startSample, numSamples);
}

/*  Signal flow of one voice sample:

    envelopes (amp, filter, 4 MOD) + LFO/arp/wheel/velocity inputs -> modulation matrix
    for each of the 4 oscillators:
        pitch (semi, fine, matrix pitch sums, glide) -> phase increment (cached)
        layer render (carrier with FM) [+ unison voices through a -10 dB 10 kHz low shelf, mixed
        against the dry voice by detune presence and UNIMIX] -> oscillator pan -> high and low
        shelf -> left/right sums
    left/right sums -> voice filters (cutoff from FILCUT + filter envelope, resonance, drive)
    -> amp envelope x note level -> main pan x main amp -> added into the output buffer

    The matrix, the envelope blocks and the oscillator layers are shared by all voices (the context
    names them); each voice rewrites what it needs before it uses it. The smoothers are the voice's
    own. */
template <typename SampleType>
void KesVoice::render (juce::AudioBuffer<SampleType>& outputBuffer, int startSample, int numSamples)
{
    if (stopRequest.load())
    {
        endNote();
        return;
    }

    if (! sounding.load())
        return;

    auto& matrix = *context.matrix;
    const auto& settings = context.settings;
    const double rate = getSampleRate();

    // Block start
    sustainSmoother.reset ((int) std::floor (rate * 0.01));
    if (smoothersStartAtTarget)
        sustainSmoother.setCurrentAndTargetValue (settings.sustain);
    else
        sustainSmoother.setTargetValue (settings.sustain);

    readWheels();

    // The amp sustain set here is replaced sample by sample from the sustain smoother.
    // Every voice writes the same stages of one settings version; only the amp's sustain level is
    // each voice's own, and each voice writes that before every use.
    auto& ampEnv = *context.ampEnvelope;
    const auto applyStages = [version = context.settingsVersion] (CADSREnvL& envelope, const CADSREnvL::Stages& stages)
    {
        if (envelope.appliedVersion != version)
        {
            envelope.applyStages (stages);
            envelope.appliedVersion = version;
        }
    };
    applyStages (ampEnv, settings.ampStages);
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

    Block b (context, currentFixedValues());
    const auto& bp = b.bp;
    readZones (settings);

    // Held envelope values stand only while the settings they were held at do.
    if (heldSettingsVersion != context.settingsVersion)
        releaseHeldEnvelopes();

    // With glide off the note plays at its own pitch; switching glide back on must not resume or
    // replay an older glide.
    if (bp.glide <= 0.0f)
        landGlide();

    // This voice's own quick release: 1 ms from full level, applied only while it renders.
    b.quickReleaseRate = 1.0 / ampEnv.sampleRate / (1.0 / 1000.0);

    const int numChannels = outputBuffer.getNumChannels();
    auto* outLeft = numChannels > 0 ? outputBuffer.getWritePointer (0) : nullptr;
    auto* outRight = numChannels > 1 ? outputBuffer.getWritePointer (1) : nullptr;

    auto& ds = destinationSmoothers;

    // A quiet block: no oscillator on and nothing this voice reads routed. The filters then only
    // ring out, and the matrix sums the voice would write are rewritten by the processor before
    // anything else reads them, so only the envelopes, smoothers, glide and filters run; once all
    // of them hold still, the rest of the block repeats the last sample.
    b.quiet = allowQuietBlocks && ! (bp.osc[0].active || bp.osc[1].active || bp.osc[2].active || bp.osc[3].active)
           && outLeft != nullptr && currentFixedValues().quietRoutes;
    lastBlockQuiet = b.quiet;
    lastBlockSteadySamples = 0;
    bool wasSteady = false;

    // An oscillator's controls hold still when nothing routed reaches them and their smoothers
    // stand at their targets (or jump there on this block's first sample): after the first
    // sample, running them again writes the same values and redesigns nothing. Its EQ part
    // qualifies on its own; the rest only for an oscillator that is off.
    const bool jumps = smoothersStartAtTarget;
    b.startJump = jumps;
    const auto holds = [jumps] (const juce::LinearSmoothedValue<float>& s, float target)
    {
        return jumps || (! s.isSmoothing() && s.getTargetValue() == target);
    };

    for (int k = 0; k < numOscillators; ++k)
    {
        const auto& f = b.fixedOsc[k];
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
    b.cutoffHolds = fixedHolds (ds.cutoff, b.fixedCutoff);
    b.resonanceHolds = fixedHolds (ds.resonance, b.fixedResonance);
    b.driveHolds = fixedHolds (ds.drive, b.fixedDrive);
    b.mainPanHolds = fixedHolds (ds.mainPan, b.fixedMainPan);
    b.gainHolds = fixedHolds (ds.gain, b.fixedGain);

    // A quiet block runs sample by sample, so that it can stop at the first steady sample.
    const int maxRun = b.quiet || ! allowRuns ? 1 : runLength;

    for (int runStart = 0; runStart < numSamples;)
    {
        const int runEnd = std::min (numSamples, runStart + maxRun);

        // The controls first, up to the sample where the note ends: nothing advances past it.
        bool ended = false;
        const int n = advanceControls (b, runStart, runEnd, startSample, ended);

        // The oscillators one after the other, each adding into the run's sums in oscillator
        // order, as the per-sample sums start at 0.0 and add oscillators 0 to 3.
        std::fill_n (run.left, n, 0.0);
        std::fill_n (run.right, n, 0.0);
        for (int k = 0; k < numOscillators; ++k)
            renderOscillatorRun (b, k, runStart, n);
        flushDeferredStretches();

        for (int j = 0; j < n; ++j)
        {
            const int i = runStart + j, pos = startSample + i;

            // From a sample whose filter and output controls stand still on, the samples with
            // the same filter envelope value run the filters without a settings check.
            if (! b.quiet && allowRuns)
            {
                const int steadyEnd = steadyOutputEnd (b, i, j, n);
                if (steadyEnd > j)
                {
                    renderSteadyOutput (b, j, steadyEnd, outLeft, outRight, startSample + runStart);
                    lastBlockSteadySamples += steadyEnd - j;
                    j = steadyEnd - 1;
                    continue;
                }

                // Moving settings (a modulated cutoff, a filter envelope, a ramp): the ladder
                // pair takes the rest of the run with its states in registers. A steady
                // stretch starting inside it waits for the next run.
                if (VoiceFilter::isLadderPair (filters[0], filters[1]))
                {
                    renderMovingOutput (b, runStart, j, n, outLeft, outRight, startSample + runStart);
                    break;
                }
            }

            std::array<double, 4> filterStateBefore[2];
            if (b.quiet)
                filterStateBefore[0] = filters[0].state(), filterStateBefore[1] = filters[1].state();

            double l, r;
            outputSample (b, i, j, l, r);
            const auto outL = (SampleType) l;
            const auto outR = (SampleType) r;
            if (outLeft != nullptr)  outLeft[pos]  += outL;
            if (outRight != nullptr) outRight[pos] += outR;

            if (b.quiet)
            {
                // A sample that started steady, ends steady and left the filter states as they
                // were (at zero, or at the fixed point a decay stops at once denormals are
                // flushed) is what every later sample of the block would be.
                const bool steady = isSteady();
                if (wasSteady && steady && sameBitPattern (filterStateBefore[0], filters[0].state())
                    && sameBitPattern (filterStateBefore[1], filters[1].state()))
                {
                    // The glide runs on apart from the output: neither reads the other.
                    const int rest = numSamples - (i + 1);
                    if (bp.glide > 0.0f)
                        for (int g = 0; g < rest; ++g)
                            advanceGlide();
                    juce::FloatVectorOperations::add (outLeft + pos + 1, outL, rest);
                    if (outRight != nullptr)
                        juce::FloatVectorOperations::add (outRight + pos + 1, outR, rest);
                    return;
                }
                wasSteady = steady;
            }
        }

        if (ended)
        {
            // The rest of the call would add only silence, but running the oscillators and
            // filters on would leave the next note of this voice a filter state that depends
            // on where the host's block happened to end.
            endNote();
            return;
        }

        runStart += n;
    }
}

int KesVoice::advanceControls (Block& b, int runStart, int runEnd, int startSample, bool& ended) noexcept
{
    // Once every envelope holds, the sustain smoother stands still and neither the matrix nor a
    // glide moves, a sample changes no state and gives the previous sample's values.
    const bool mayHold = allowRuns && b.bp.glide <= 0.0f && ! b.anyLiveRoute;
    const bool mayHoldLive = allowRuns && b.bp.glide <= 0.0f && b.anyLiveRoute && ! b.quiet;

    for (int i = runStart; i < runEnd; ++i)
    {
        const int j = i - runStart;
        if (! advanceControlSample (b, i, startSample + i, j))
        {
            ended = true;
            return j;
        }

        if ((mayHold || mayHoldLive) && i > 0 && ! sustainSmoother.isSmoothing()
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
        const int pos = runPos + j;
        const double lfo1 = arrayAt (*context.lfoValues[0], pos);
        const double lfo2 = arrayAt (*context.lfoValues[1], pos);
        const float arp = (float) arrayAt (*context.arpVelocity, pos);

        if (mayEnd && sounding.load())
        {
            ended = true;
            return j - from;
        }

        sources[ModSourceId::lfo1] = -lfo1;
        sources[ModSourceId::lfo2] = -lfo2;
        sources[ModSourceId::arpVelocity] = arp;
        matrix.process (b.routes);

        run.amp[j] = amp;
        run.filt[j] = filt;
        run.glideNote[j] = 0.0f;
        for (int r = 0; r < b.numRouted; ++r)
            run.routedSums[r][j] = sums[b.routedDestinations[r]];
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

    const bool sustainFixed = ! sustainSmoother.isSmoothing();
    double amp;
    if (quickReleasing)
    {
        const double normalRate = ampEnv.releaseRate;
        ampEnv.releaseRate = b.quickReleaseRate;
        amp = heldEnvelopes[0].advance (ampEnv, ampState, sustainFixed) * bp.adsrAmount;
        ampEnv.releaseRate = normalRate;
    }
    else
    {
        amp = heldEnvelopes[0].advance (ampEnv, ampState, sustainFixed) * bp.adsrAmount;
    }

    const double filt = heldEnvelopes[1].advance (*context.filterEnvelope, filterState, true) * bp.filterAmount;
    double mod[4];
    for (int k = 0; k < 4; ++k)
        mod[k] = bp.modAmount[k] * heldEnvelopes[2 + k].advance (context.modEnvelopes[k], modStates[k], true);

    // The LFOs reach the matrix in double; only the arpeggiator velocity is single precision.
    const double lfo1 = arrayAt (*context.lfoValues[0], pos);
    const double lfo2 = arrayAt (*context.lfoValues[1], pos);
    const float arp = (float) arrayAt (*context.arpVelocity, pos);

    if (amp <= 0.0 && (ampState.stage == 4 || ampState.stage == 0) && sounding.load())
        return false;

    // With no route from a source, the evaluation only zeroes the routed destinations: once
    // is enough.
    if (! b.quiet && (b.anyLiveRoute || i == 0))
    {
        double* sources = matrix.sourceValues.data();
        sources[ModSourceId::lfo1] = -lfo1;
        sources[ModSourceId::lfo2] = -lfo2;
        sources[ModSourceId::pitchWheel] = pitchWheelSource;
        sources[ModSourceId::modWheel] = modWheelSource;
        sources[ModSourceId::velocity] = velocity;
        sources[ModSourceId::filterEnv] = filt;
        sources[ModSourceId::ampEnv] = amp;
        sources[ModSourceId::arpVelocity] = arp;
        for (int k = 0; k < 4; ++k)
            sources[ModSourceId::modEnv1 + k] = mod[k];
        matrix.process (b.routes);
    }

    const double* sums = matrix.destinationSums.data();
    run.amp[j] = amp;
    run.filt[j] = filt;
    run.glideNote[j] = bp.glide > 0.0f ? ModMatrix::uni (glidePosition, sums[ModDestId::glide]) : 0.0f;

    if (b.anyLiveRoute)
        for (int r = 0; r < b.numRouted; ++r)
            run.routedSums[r][j] = sums[b.routedDestinations[r]];

    return true;
}

void KesVoice::replayRoutedSums (const Block& b, int j) noexcept
{
    // Unrouted sums stand still through the block; the routed ones are put back to this sample's.
    if (b.anyLiveRoute)
    {
        double* sums = context.matrix->destinationSums.data();
        for (int r = 0; r < b.numRouted; ++r)
            sums[b.routedDestinations[r]] = run.routedSums[r][j];
    }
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
            else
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
    const auto settledAt = [] (const juce::LinearSmoothedValue<float>& s, float target)
    {
        return ! s.isSmoothing() && s.getTargetValue() == target;
    };

    const auto& f = b.fixedOsc[k];
    const auto& ds = destinationSmoothers;
    if (! (settledAt (eqSmoothers[2 * k], f.lowEq) && settledAt (eqSmoothers[2 * k + 1], f.highEq)
           && settledAt (volumeSmoothers[k], f.volume) && settledAt (ds.fmRate[k], f.fmRate) && settledAt (ds.allPan[k], f.panAll)))
        return false;

    const double* sums = context.matrix->destinationSums.data();
    const float pan = ModMatrix::bi (f.panAll, sums[ModDestId::oscPan + k]);
    if (! settledAt (ds.pan[k], pan))
        return false;

    const auto& o = b.bp.osc[k];
    const auto& s = oscillatorStates[k];
    const auto& cache = incrementCache[k];
    const float glideNote = run.glideNote[j];
    const float fine = (float) (o.fine + sums[ModDestId::oscFine + 3 * k]);
    const float semitones = (float) (o.semi + 12.0 - (1.0 - sums[ModDestId::oscSemi + 3 * k]) * (1.0 - sums[ModDestId::oscsAllPitch]) * 12.0
                                     + sums[ModDestId::oscPitch + 3 * k] * 36.0);
    if (! (cache.valid && cache.fine == fine && cache.glideNote == glideNote && cache.note == voiceNote
           && cache.semitones == semitones && cache.previous == s.increment))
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

    double ml = 0.0, mr = 0.0;
    layer.render (s, ml, mr, true);
    mixUnisonSample (b, k, inc, ml, mr, l, r);
}

void KesVoice::mixUnisonSample (const Block& b, int k, float inc, double ml, double mr, double& l, double& r) noexcept
{
    auto& layer = context.oscillatorLayers[k];
    auto& s = oscillatorStates[k];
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
    bool flat = atRest (lowLeft) && atRest (lowRight) && atRest (highLeft) && atRest (highRight);

    // The usual case as plain loops the compiler vectorises: flat shelves and only finite
    // samples. The side the pan does not turn down is multiplied by 1, which changes nothing.
    if (flat)
    {
        const double panLeft = pan > 0.0f ? panFactor : 1.0, panRight = pan > 0.0f ? 1.0 : panFactor;
        if (VoiceRunLoops::addPannedFinite (layerLeft, layerRight, panLeft, panRight, run.left, run.right, from, to))
            return;
    }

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

namespace
{
    inline void setLayerGain (WaveSource& layer, float volume) noexcept
    {
        switch (layer.sourceKind)
        {
            case WaveSource::basicWave:            layer.carrierSet.gain = volume; break;
            case WaveSource::customWavetable:      layer.wavetable.gain = volume; break;
            case WaveSource::sampleInstrumentKind: layer.sampleInstrument.unisonGain = volume; break;
            default: break;
        }
    }
}

int KesVoice::renderSteadyOscillator (Block& b, int k, int from, int n, const SteadyOscillator& c) noexcept
{
    // The values the per-sample path writes every sample, written once: they are the same.
    auto& layer = context.oscillatorLayers[k];
    auto& s = oscillatorStates[k];
    const auto& o = b.bp.osc[k];
    const auto& f = b.fixedOsc[k];

    s.detuneAmount = f.detune;
    setLayerGain (layer, c.volume);
    layer.modulatorSet.gain = f.fm;
    layer.fmRate = c.fmRate;
    layer.phaseOffset = o.phase;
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

    const int j = to;
    lastBlockSteadySamples += j - from;
    return j;
}

void KesVoice::redesignOscillatorShelves (int k, float cL, float cH, float lowKnob, float highKnob) noexcept
{
    // Identical redesigns are skipped: a design leaves the section's state alone, so only a
    // changed shape can change the sound.
    const double rate = getSampleRate();
    if (cL != lowKnob)
    {
        // Both channels always hold the same design: the right one takes a copy.
        const double v = juce::jlimit (0.0f, 1.0f, cL);
        updateOscillatorShelf (oscillatorShelves[k], 0, v, rate);
        copyShelfDesign (oscillatorShelves[4 + k], oscillatorShelves[k]);
    }

    if (cH != highKnob)
    {
        const double v = juce::jlimit (0.0f, 1.0f, cH);
        updateOscillatorShelf (oscillatorShelves[8 + k], 1, v, rate);
        copyShelfDesign (oscillatorShelves[12 + k], oscillatorShelves[8 + k]);
    }
}

void KesVoice::writeHeldControls (const Block& b, int k) noexcept
{
    // Smoothers standing at their targets give the targets and stay as they are: the fixed
    // values are what renderOscillatorSample would write on its first sample.
    const auto& o = b.bp.osc[k];
    const auto& f = b.fixedOsc[k];
    redesignOscillatorShelves (k, f.lowEq, f.highEq, o.lowEq, o.highEq);

    auto& layer = context.oscillatorLayers[k];
    oscillatorStates[k].detuneAmount = f.detune;
    setLayerGain (layer, f.volume);
    layer.modulatorSet.gain = f.fm;
    layer.fmRate = f.fmRate;
    layer.phaseOffset = o.phase;
}

void KesVoice::renderOscillatorSample (Block& b, int k, int i, int j) noexcept
{
    const double* sums = context.matrix->destinationSums.data();
    const auto& bp = b.bp;
    const bool* routed = b.routed;
    const auto& o = bp.osc[k];
    const auto& f = b.fixedOsc[k];
    const bool jump = b.startJump && i == 0;
    auto& ds = destinationSmoothers;

    // Oscillator EQ and glide read this voice's sums of this sample: the sums standing before
    // the evaluation are another voice's or the processor's. The shelves follow the smoothed,
    // modulated settings only while those differ from the knobs.
    if (! (b.eqHolds[k] && i > 0))
    {
        const float cL = nextSmoothed (eqSmoothers[2 * k], routed[ModDestId::oscEqLow + 2 * k] ? ModMatrix::uni (o.lowEq, sums[ModDestId::oscEqLow + 2 * k]) : f.lowEq, jump);
        const float cH = nextSmoothed (eqSmoothers[2 * k + 1], routed[ModDestId::oscEqHigh + 2 * k] ? ModMatrix::uni (o.highEq, sums[ModDestId::oscEqHigh + 2 * k]) : f.highEq, jump);
        redesignOscillatorShelves (k, cL, cH, o.lowEq, o.highEq);
    }

    if (b.controlsHold[k] && i > 0)
        return;

    auto& layer = context.oscillatorLayers[k];
    auto& s = oscillatorStates[k];

    s.detuneAmount = routed[ModDestId::oscDetune + k] ? ModMatrix::uni (o.detune, sums[ModDestId::oscDetune + k]) : f.detune;

    const float volume = nextSmoothed (volumeSmoothers[k], f.volumeRouted ? ModMatrix::uni (ModMatrix::uni (o.volume, sums[ModDestId::oscVolume + k]), sums[ModDestId::oscsAllVolume])
                                                                          : f.volume, jump);
    setLayerGain (layer, volume);

    layer.modulatorSet.gain = routed[ModDestId::oscFmAmount + 2 * k] ? ModMatrix::uni (o.fm, sums[ModDestId::oscFmAmount + 2 * k]) : f.fm;
    layer.fmRate = nextSmoothed (ds.fmRate[k], routed[ModDestId::oscFmRate + 2 * k] ? ModMatrix::uni (o.fmRate, sums[ModDestId::oscFmRate + 2 * k]) : f.fmRate, jump);
    layer.phaseOffset = o.phase;

    if (! o.active)
        return;

    s.semitones = o.semi;
    s.fine = o.fine;

    const float glideNote = run.glideNote[j];
    const float fine = (float) (o.fine + sums[ModDestId::oscFine + 3 * k]);
    const float semitones = (float) (o.semi + 12.0 - (1.0 - sums[ModDestId::oscSemi + 3 * k]) * (1.0 - sums[ModDestId::oscsAllPitch]) * 12.0
                                     + sums[ModDestId::oscPitch + 3 * k] * 36.0);

    auto& cache = incrementCache[k];
    float inc;

    if (cache.valid && cache.fine == fine && cache.glideNote == glideNote && cache.note == voiceNote
        && cache.semitones == semitones && cache.previous == s.increment)
    {
        inc = cache.result;
    }
    else
    {
        inc = zones[k].isSample ? phaseIncrement (context.engineRate, context.noteFrequencies, &layer.sampleInstrument, fine, glideNote, voiceNote, semitones, s.zoneIndex)
                                  : phaseIncrement (context.engineRate, context.noteFrequencies, nullptr, fine, glideNote, voiceNote, semitones, -1);
        cache = { fine, glideNote, (double) voiceNote, semitones, s.increment, inc, true };
    }

    s.increment = s.fmIncrement = s.pitchRatio = inc;

    run.layerLeft[j] = run.layerRight[j] = 0.0;
    renderLayerSample (b, k, inc, run.layerLeft[j], run.layerRight[j]);

    const float panAll = nextSmoothed (ds.allPan[k], routed[ModDestId::oscsAllPan] ? ModMatrix::bi (o.pan, sums[ModDestId::oscsAllPan]) : f.panAll, jump);
    const float pan = nextSmoothed (ds.pan[k], ModMatrix::bi (panAll, sums[ModDestId::oscPan + k]), jump);
    addOscillatorRun (k, pan, j, j + 1);
}

const VoiceFilterSettings& KesVoice::nextFilterSettings (Block& b, int i, int j) noexcept
{
    replayRoutedSums (b, j);
    const double* sums = context.matrix->destinationSums.data();
    const auto& bp = b.bp;
    const bool jump = b.startJump && i == 0;
    auto& ds = destinationSmoothers;
    const double filt = run.filt[j];

    const float cn = b.cutoffHolds && i > 0 ? b.fixedCutoff.second : nextSmoothed (ds.cutoff, b.fixedCutoff.first ? ModMatrix::uni (bp.cutoffNormalised, sums[ModDestId::filterCutoff]) : b.fixedCutoff.second, jump);
    const float rn = b.resonanceHolds && i > 0 ? b.fixedResonance.second : nextSmoothed (ds.resonance, b.fixedResonance.first ? ModMatrix::uni (bp.resonanceNormalised, sums[ModDestId::filterResonance]) : b.fixedResonance.second, jump);
    const float dn = b.driveHolds && i > 0 ? b.fixedDrive.second : nextSmoothed (ds.drive, b.fixedDrive.first ? ModMatrix::uni (bp.driveNormalised, sums[ModDestId::filterDrive]) : b.fixedDrive.second, jump);

    auto& settings = filterSettings[0];
    const float cutoffIn = (float) (filt + cn);
    auto& in = filterSettingsInputs;

    // Each setting is converted again only when its own input moved (a modulated cutoff moves
    // every sample while resonance and drive stand).
    const bool cutoffMoved = ! (in.valid && sameBits (in.cutoff, cutoffIn));
    const bool resonanceMoved = ! (in.valid && sameBits (in.resonance, rn));
    const bool driveMoved = ! (in.valid && sameBits (in.drive, dn));
    if (cutoffMoved || resonanceMoved || driveMoved)
    {
        // Field by field: a whole-struct copy right after a one-field store stalls on the
        // store's forwarding.
        auto& mirror = filterSettings[1];
        if (cutoffMoved)
            settings.cutoff = mirror.cutoff = juce::jlimit (20.0, 18000.0, (double) (*context.normalisedToCutoff) (cutoffIn));
        if (resonanceMoved)
            settings.resonance = mirror.resonance = juce::jlimit (1.0, 10.0, (double) context.resonanceRange->convertFrom0to1 (rn));
        if (driveMoved)
            settings.drive = mirror.drive = context.driveRange->convertFrom0to1 (dn);
        in = { cutoffIn, rn, dn, true };
    }
    return settings;
}

void KesVoice::nextPanAndGain (Block& b, int i, float& pan, float& gain) noexcept
{
    // Reads the matrix sums nextFilterSettings put back for this sample.
    const double* sums = context.matrix->destinationSums.data();
    const auto& bp = b.bp;
    const bool jump = b.startJump && i == 0;
    auto& ds = destinationSmoothers;
    pan = b.mainPanHolds && i > 0 ? b.fixedMainPan.second : nextSmoothed (ds.mainPan, b.fixedMainPan.first ? ModMatrix::uni (bp.mainPan, sums[ModDestId::pan]) : b.fixedMainPan.second, jump);
    gain = b.gainHolds && i > 0 ? b.fixedGain.second : nextSmoothed (ds.gain, b.fixedGain.first ? ModMatrix::uni (bp.mainAmp, sums[ModDestId::ampGain]) : b.fixedGain.second, jump);
}

namespace
{
    // The filtered sample at the amp level a, main pan q and gain g.
    inline void panned (double fl, double fr, double a, float q, float g, double& outL, double& outR) noexcept
    {
        const double leftPan = q > 0.0f ? 1.0 - std::abs (q) : 1.0;
        const double rightPan = q > 0.0f ? 1.0 : 1.0 - std::abs (q);
        outL = fl * a * leftPan * g;
        outR = fr * a * rightPan * g;
    }
}

void KesVoice::outputSample (Block& b, int i, int j, double& outL, double& outR) noexcept
{
    const auto& settings = nextFilterSettings (b, i, j);
    double fl = run.left[j], fr = run.right[j];
    VoiceFilter::processPair (filters[0], filters[1], fl, fr, settings);

    float q, g;
    nextPanAndGain (b, i, q, g);
    panned (fl, fr, run.amp[j] * noteLevel, q, g, outL, outR);
}

template <typename SampleType>
void KesVoice::renderMovingOutput (Block& b, int runStart, int from, int to, SampleType* outLeft, SampleType* outRight, int runPos) noexcept
{
    VoiceFilter::processLadderPairRun (filters[0], filters[1], run.left + from, run.right + from, to - from,
                                       [this, &b, runStart, from] (int s) -> const VoiceFilterSettings&
                                       {
                                           const int j = from + s;
                                           const auto& settings = nextFilterSettings (b, runStart + j, j);
                                           nextPanAndGain (b, runStart + j, run.pan[j], run.gain[j]);
                                           return settings;
                                       },
                                       *context.ladderMemo, runPos + from);

    for (int j = from; j < to; ++j)
    {
        double l, r;
        panned (run.left[j], run.right[j], run.amp[j] * noteLevel, run.pan[j], run.gain[j], l, r);
        if (outLeft != nullptr)  outLeft[runPos + j]  += (SampleType) l;
        if (outRight != nullptr) outRight[runPos + j] += (SampleType) r;
    }
}

int KesVoice::steadyOutputEnd (const Block& b, int i, int j, int n) const noexcept
{
    if (b.startJump && i == 0)
        return j;

    const auto& ds = destinationSmoothers;
    const auto stands = [i] (bool holds, const juce::LinearSmoothedValue<float>& s, const std::pair<bool, float>& fixed)
    {
        return (holds && i > 0) || (! fixed.first && ! s.isSmoothing() && s.getTargetValue() == fixed.second);
    };
    if (! (stands (b.cutoffHolds, ds.cutoff, b.fixedCutoff) && stands (b.resonanceHolds, ds.resonance, b.fixedResonance)
           && stands (b.driveHolds, ds.drive, b.fixedDrive) && stands (b.mainPanHolds, ds.mainPan, b.fixedMainPan)
           && stands (b.gainHolds, ds.gain, b.fixedGain)))
        return j;

    // The settings were worked out from this sample's inputs and the filters' coefficients
    // are those of the settings: nothing would be converted or updated.
    const double filt = run.filt[j];
    const auto& in = filterSettingsInputs;
    if (! (in.valid && sameBits (in.cutoff, (float) (filt + b.fixedCutoff.second)) && sameBits (in.resonance, b.fixedResonance.second)
           && sameBits (in.drive, b.fixedDrive.second) && VoiceFilter::pairIsSettledAt (filters[0], filters[1], filterSettings[0])))
        return j;

    int end = j + 1;
    while (end < n && std::memcmp (&run.filt[end], &filt, sizeof filt) == 0)
        ++end;
    return end;
}

template <typename SampleType>
void KesVoice::renderSteadyOutput (const Block& b, int from, int to, SampleType* outLeft, SampleType* outRight, int runPos) noexcept
{
    VoiceFilter::processPairRun (filters[0], filters[1], run.left + from, run.right + from, to - from);

    const float q = b.fixedMainPan.second, g = b.fixedGain.second;
    const double leftPan = q > 0.0f ? 1.0 - std::abs (q) : 1.0;
    const double rightPan = q > 0.0f ? 1.0 : 1.0 - std::abs (q);

    for (int j = from; j < to; ++j)
    {
        const double a = run.amp[j] * noteLevel;
        const auto outL = (SampleType) (run.left[j] * a * leftPan * g);
        const auto outR = (SampleType) (run.right[j] * a * rightPan * g);
        if (outLeft != nullptr)  outLeft[runPos + j]  += outL;
        if (outRight != nullptr) outRight[runPos + j] += outR;
    }
}

bool KesVoice::isQuietBlock (bool anyOscillatorActive, const bool* routed, bool hasOutput) noexcept
{
    if (anyOscillatorActive || ! hasOutput)
        return false;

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

template void KesVoice::render<float> (juce::AudioBuffer<float>&, int, int);
template void KesVoice::render<double> (juce::AudioBuffer<double>&, int, int);
