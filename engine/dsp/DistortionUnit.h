#pragma once

#include "engine/dsp/BiquadDesign.h"
#include "engine/dsp/EffectMath.h"
#include "engine/dsp/ToneFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

// One channel of the distortion: a curve (overdrive, decimate, hard clip, soft clip, punch), a
// tone stage (high-pass then low-pass) and an output gain. The tone filters and the decimate
// counter run at a fixed 44100 Hz whatever the host rate.
struct DistortionUnit
{
    enum Mode { overdrive = 0, decimate, hardClip, softClip, punchCurve };

    DistortionUnit();
    ~DistortionUnit() {}

    double process (double x) noexcept;

    // count samples in place, each x giving (1 - mix) x + mix process(x) with the drive set to
    // drive before each step, as count such steps give them.
    void processBlock (float* samples, int count, float drive, double mix) noexcept;

    // processBlock on both channels' units at once.
    static void processPair (DistortionUnit& left, DistortionUnit& right, float* l, float* r, int count,
                             float drive, double mix) noexcept;

    // Designs the tone stage for a tone of -1..1: negative closes the low-pass, positive raises
    // the high-pass. A running stage carries its state over (see StateVariableForm); during a
    // fade the incoming stage takes the design.
    void setTone (float tone) noexcept;

    // Crossfades the tone stage to tone's design over samples steps (see ToneFade).
    void fadeToTone (float tone, int samples) noexcept;
    bool fadingTone() const noexcept { return toneFade.active(); }

    static EffectMath::ToneCutoffs toneCutoffs (float tone) noexcept;

    int mode = punchCurve;
    float amount = 0.0f;
    float decimatePhase = 0.0f;
    float sampleRate = 44100.0f;
    float outputGain = 0.0f;
    ToneFilter lowPass, highPass;
    BiquadDesign punch;
    ToneFade toneFade; // first the high-pass, then the low-pass

private:
    static constexpr int maxRun = 256;
    // A block's curve outputs (in single precision, as the tone stage takes them), then its tone
    // stage, gain and mix.
    void curveBlock (const float* samples, float* shaped, int count, float drive) noexcept;
    void toneBlock (float* samples, const float* shaped, int count, double mix) noexcept;

    template <typename Run>
    void withCurve (Run&& run) noexcept;

    // The soft clip's divisor for the last gain: recomputed only when the drive moves.
    float softClipGain = 0.0f, softClipDivisor = 0.0f;
};
