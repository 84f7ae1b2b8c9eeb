#pragma once

#include "engine/Simd.h"
#include "engine/dsp/StateVariableForm.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <iterator>
#include <type_traits>

// A second-order section with the framework's IIR coefficients and exactly the arithmetic of the
// framework's single-sample raw step (transposed direct form II in single precision, outputs of
// magnitude 1e-8 or less snapped to 0), but inline and without a lock: the effects run fourteen
// of them per sample and are their only users.
struct ToneFilter
{
    // A fixed coefficient set (no state carried; the form is unknown).
    void setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept
    {
        for (int i = 0; i < 5; ++i)
            c[i] = newCoefficients.coefficients[i];
        form = {};
    }

    // A redesign while the filter may be running: new coefficients with their state-variable
    // form. When the coefficients change, the state is carried over through the forms (see
    // StateVariableForm); the same coefficients change nothing.
    void design (const float* newCoefficients, const StateVariableForm& newForm) noexcept
    {
        if (std::equal (newCoefficients, newCoefficients + 5, std::begin (c)))
        {
            form = newForm;
            return;
        }

        if (v1 != 0.0f || v2 != 0.0f)
        {
            double s1 = v1, s2 = v2;
            StateVariableForm::carry (form, newForm, s1, s2);
            v1 = (float) s1;
            v2 = (float) s2;
        }
        std::copy (newCoefficients, newCoefficients + 5, std::begin (c));
        form = newForm;
    }

    // The framework's second-order low-pass and high-pass (Q 1/sqrt 2) at hz, designed as above.
    void designLowPass (double sampleRate, double hz) noexcept
    {
        design (juce::IIRCoefficients::makeLowPass (sampleRate, hz).coefficients,
                StateVariableForm::lowPass (hz / sampleRate, juce::MathConstants<double>::sqrt2));
    }

    void designHighPass (double sampleRate, double hz) noexcept
    {
        design (juce::IIRCoefficients::makeHighPass (sampleRate, hz).coefficients,
                StateVariableForm::highPass (hz / sampleRate, juce::MathConstants<double>::sqrt2));
    }

    // Takes another filter's design, carrying this filter's own state.
    void copyCoefficientsFrom (const ToneFilter& other) noexcept
    {
        design (other.c, other.form);
    }

    void reset() noexcept { v1 = v2 = 0.0f; }
    bool atRest() const noexcept { return v1 == 0.0f && v2 == 0.0f; }

    float processSingleSampleRaw (float in) noexcept { return step (c, v1, v2, in); }

    // The step on lanes: Floats is a float (one filter) or a float vector (one filter per lane,
    // the same arithmetic in each), with its coefficients and states.
    template <typename Floats>
    static Floats step (const Floats (&k)[5], Floats& s1, Floats& s2, Floats in) noexcept
    {
        auto out = k[0] * in + s1;
        if constexpr (std::is_same_v<Floats, float>)
        {
            if (! (out < -1.0e-8f || out > 1.0e-8f))
                out = 0.0f;
        }
        else
        {
            using Ints = decltype (out < out);
            out = (Floats) ((Ints) out & ((out < -1.0e-8f) | (out > 1.0e-8f)));
        }
        s1 = k[1] * in - k[3] * out + s2;
        s2 = k[2] * in - k[4] * out;
        return out;
    }

    float c[5] {}; // b0, b1, b2, a1, a2 (normalised by a0), all 0 until designed
    float v1 = 0.0f, v2 = 0.0f;
    StateVariableForm form;
};

// A tone stage's crossfade to a far design: two filters in series (first, then second) designed
// for the new setting start from silence and run beside the owner's pair, whose output fades into
// theirs; at the end they replace the owner's pair. Used when a setting jumps far (both ends of a
// tone stage can be quiet while everything between them is open: a sweep would sound the open
// middle, and memories carried into a far lower cutoff would hold the last sample as a slow
// swell). The output never exceeds the louder of the two designs' outputs.
struct ToneFade
{
    bool active() const noexcept { return remaining > 0; }

    // Starts a fade of samples steps; the caller then designs first and second.
    void begin (int samples) noexcept
    {
        length = remaining = juce::jmax (1, samples);
        for (auto* f : { &first, &second })
        {
            f->reset();
            f->form = {};
        }
    }

    void cancel() noexcept { remaining = 0; }

    // One sample through the owner's pair (a then b, in the stage's order) and the incoming pair.
    float process (ToneFilter& a, ToneFilter& b, float x) noexcept
    {
        const float old = b.processSingleSampleRaw (a.processSingleSampleRaw (x));
        const float incoming = second.processSingleSampleRaw (first.processSingleSampleRaw (x));
        if (--remaining == 0)
        {
            a = first;
            b = second;
            return incoming;
        }
        const float w = (float) (length - remaining) / (float) length;
        return old + w * (incoming - old);
    }

    ToneFilter first, second;
    int length = 0, remaining = 0;
};

// Two ToneFilters side by side in the first two lanes of a vector (the block paths' stereo tone
// stages): each lane has its own filter's coefficients and does what processSingleSampleRaw does
// on that filter. The states are taken at construction and written back by store().
class ToneFilterPair
{
public:
    ToneFilterPair (ToneFilter& a, ToneFilter& b) noexcept : first (a), second (b)
    {
        for (int i = 0; i < 5; ++i)
            c[i] = simd::lanes (a.c[i], b.c[i]);
        v1 = simd::lanes (a.v1, b.v1);
        v2 = simd::lanes (a.v2, b.v2);
    }

    simd::Float4 process (simd::Float4 in) noexcept { return ToneFilter::step (c, v1, v2, in); }

    void store() noexcept
    {
        first.v1 = v1[0]; second.v1 = v1[1];
        first.v2 = v2[0]; second.v2 = v2[1];
    }

private:
    ToneFilter& first;
    ToneFilter& second;
    simd::Float4 c[5], v1, v2;
};
