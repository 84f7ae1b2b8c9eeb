#pragma once

#include "engine/dsp/StateVariableForm.h"

#include <cmath>

// Double-precision biquad with its own coefficient designer, run in transposed direct form II.
// Owners write kind, frequency (cutoff / sample rate), q and gainDb, then call design().
struct BiquadDesign
{
    enum Kind { lowPass = 0, highPass, bandPass, notch, peak, lowShelf, highShelf };

    // Recomputes the coefficients; the state is left alone. Unknown kinds keep the old ones.
    void design() noexcept;

    // The current coefficients' state-variable form.
    StateVariableForm form() const noexcept { return StateVariableForm::of (a0, a1, a2, b1, b2); }

    // After a redesign of a running section: carries the state over from the design whose form
    // was `from` (see StateVariableForm). The voices' sections redesign without it.
    void carryStateFrom (const StateVariableForm& from) noexcept
    {
        StateVariableForm::carry (from, form(), z1, z2);
    }

    double process (double x) noexcept
    {
        // A flat design at rest gives back x + 0 and leaves the state at exactly 0 for any
        // finite x; an oscillator's untouched tone shelves are such designs, four per sample.
        if (passesThrough && z1 == 0.0 && z2 == 0.0 && std::isfinite (x))
            return x + 0.0;

        return step (x, z1, z2, a0, a1, a2, b1, b2);
    }

    // The section's step on lanes: Lanes is a double (one section) or a vector of doubles (one
    // section per lane, with its state z1, z2); the coefficients are lanes too, or one double
    // that every lane shares.
    template <typename Lanes, typename Coefficient>
    static Lanes step (Lanes x, Lanes& z1, Lanes& z2, Coefficient a0, Coefficient a1, Coefficient a2, Coefficient b1, Coefficient b2) noexcept
    {
        const Lanes y = a0 * x + z1;
        z1 = a1 * x + z2 - b1 * y;
        z2 = a2 * x - b2 * y;
        return y;
    }

    // Frequencies at or above half the sample rate turn the bilinear tangent negative and the
    // section unstable (shelves at host rates below 44.1 kHz), so designs stop just below it.
    static constexpr double maxFrequency = 0.49;

    int kind = lowPass;
    bool passesThrough = false; // set by design(): a0 is 1, a1 equals b1 and a2 equals b2
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;
    double frequency = 0.5;
    double q = 0.707;
    double gainDb = 0.0;
    double z1 = 0.0, z2 = 0.0;
};
