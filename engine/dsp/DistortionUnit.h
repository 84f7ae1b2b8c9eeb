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

    double process (double x) noexcept;

    // One sample of each channel's unit in place, x giving (1 - mix) x + mix process(x) with the
    // drive set to drive before the step.
    static void stepPair (DistortionUnit& left, DistortionUnit& right, float& l, float& r, float drive, double mix) noexcept
    {
        // The clipping curves turn the drive into their gain in place: each step starts again
        // from the derived drive. Each channel's unit reads only its own settings.
        left.amount = right.amount = drive;
        const double x = l, y = r;
        l = (float) ((1.0 - mix) * x + mix * left.process (x));
        r = (float) ((1.0 - mix) * y + mix * right.process (y));
    }

    // count samples of both channels in place, as count calls of stepPair give them.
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
    // A block's curve outputs, in single precision as the tone stage takes them.
    void curveBlock (const float* samples, float* shaped, int count, float drive) noexcept;

    template <typename Run>
    void withCurve (Run&& run) noexcept;

    // The soft clip's divisor for the last gain: recomputed only when the drive moves.
    float softClipGain = 0.0f, softClipDivisor = 0.0f;
};
