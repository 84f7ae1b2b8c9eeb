#include "engine/KesVoice.h"
#include "engine/KesSound.h"
#include "engine/KesVoiceBlock.h"
#include "engine/PitchTables.h"
#include "engine/dsp/ShelfDesigns.h"

#include <algorithm>
#include <array>
#include <cmath>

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
    for (size_t r = 0; r < std::size (detuneRows) && mode >= 0 && mode < 3; ++r)
    {
        if (detuneRows[r].count == row)
        {
            const int n = detuneRows[r].lengths[mode];
            std::copy_n (detuneRatios()[r][(size_t) mode].begin(), n, ratios);
            return n;
        }
    }

    ratios[0] = 0.0f;
    return 1;
}

//==============================================================================
KesVoice::KesVoice (VoiceContext& voiceContext, VoiceRunValues& runValues, double synthRate)
    : context (voiceContext), run (runValues)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (synthRate > 0.0 ? synthRate : 44100.0);

    for (int k = 0; k < numOscillators; ++k)
        unisonRatioCounts[k] = fillUnisonDetuneRatios (0, 7, unisonRatios[k]);
}

void KesVoice::setUpSharedEnvelopes (VoiceContext& shared, double synthRate)
{
    // Take the rate the synthesiser already plays at: a pool set up after prepareToPlay must not
    // put the shared envelope blocks back to 44100 Hz.
    const double rate = synthRate > 0.0 ? synthRate : 44100.0;
    auto* const mod = shared.modEnvelopes;
    for (auto* envelope : { shared.ampEnvelope, shared.filterEnvelope, mod, mod + 1, mod + 2, mod + 3 })
    {
        envelope->setSampleRate (rate);
        envelope->sustainLevel = 1.0;
        // The stages were just put back: the next render applies its settings again.
        envelope->appliedVersion = 0;
    }
    shared.filterEnvelope->releaseFromLevel = true;
}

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

    startOscillators (midiNoteNumber, noteVelocity);

    for (auto& m : modStates)
        m.start (1.0);

    ampState.start (noteVelocity);
    filterState.start (noteVelocity);
    releaseHeldEnvelopes();

    for (auto& filter : filters)
        filter.startNote();
    filterSettingsInputs.valid = false;

    // Low shelves at k, high ones at 8 + k; both channels hold the same design, the right one
    // (4 further on) a copy, as redesignOscillatorShelves keeps them.
    for (int k = 0; k < numOscillators; ++k)
    {
        designOscillatorShelf (oscillatorShelves[k], 0, settings.osc[k].lowEq, rate);
        copyShelfDesign (oscillatorShelves[4 + k], oscillatorShelves[k]);
        designOscillatorShelf (oscillatorShelves[8 + k], 1, settings.osc[k].highEq, rate);
        copyShelfDesign (oscillatorShelves[12 + k], oscillatorShelves[8 + k]);
        shelfKnobs[2 * k] = settings.osc[k].lowEq;
        shelfKnobs[2 * k + 1] = settings.osc[k].highEq;
        shelfFades[2 * k].cancel();
        shelfFades[2 * k + 1].cancel();
    }

    for (int e = 0; e < 6; ++e)
        ctx.globalEnvelopeStates[e].start (1.0);

    sounding = true;

    if (settings.glide > 0.0f)
        glideTo (midiNoteNumber, *ctx.lastStoppedNote);
    else
        landGlide();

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

void KesVoice::startOscillators (int midiNoteNumber, float noteVelocity)
{
    const auto& settings = context.settings;
    const double rate = getSampleRate();

    const double f = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    const double inc = f / rate;

    for (int k = 0; k < numOscillators; ++k)
    {
        auto& layer = context.oscillatorLayers[k];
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

        designUnisonShelf (unisonShelves[2 * k], rate);
        copyShelfDesign (unisonShelves[2 * k + 1], unisonShelves[2 * k]);

        unisonRatioCounts[k] = fillUnisonDetuneRatios (o.unisonMode, o.unisonVoices, unisonRatios[k]);
        incrementCache[k].valid = false;
        unisonSteps[k].valid = false;
    }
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
        m.release();
    releaseHeldEnvelopes();

    for (int e = 0; e < 6; ++e)
    {
        auto& g = context.globalEnvelopeStates[e];
        g.release();
        g.velocityFactor = 1.0;
    }
}

void KesVoice::endNote()
{
    sounding = false;
    clearCurrentNote();
}

//==============================================================================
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
    own. Each stage has its own file: KesVoiceControls.cpp, KesVoiceOscillators.cpp (with
    KesVoiceUnison.cpp), KesVoiceFilter.cpp and KesVoiceOutput.cpp. */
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

    const int numChannels = outputBuffer.getNumChannels();
    auto* outLeft = numChannels > 0 ? outputBuffer.getWritePointer (0) : nullptr;
    auto* outRight = numChannels > 1 ? outputBuffer.getWritePointer (1) : nullptr;

    applyBlockSettings();
    Block b (context, currentFixedValues());
    prepareBlock (b, outLeft != nullptr);

    for (int runStart = 0; runStart < numSamples;)
    {
        const int runEnd = std::min (numSamples, runStart + b.maxRun);

        // The controls first, up to the sample where the note ends: nothing advances past it.
        bool ended = false;
        const int n = advanceControls (b, runStart, runEnd, startSample, ended);

        renderOscillators (b, runStart, n);

        if (renderOutputRun (b, runStart, n, startSample, numSamples, outLeft, outRight))
            return;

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

template void KesVoice::render<float> (juce::AudioBuffer<float>&, int, int);
template void KesVoice::render<double> (juce::AudioBuffer<double>&, int, int);
