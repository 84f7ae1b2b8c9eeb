#pragma once

#include <cmath>

// A second-order section's design seen as a trapezoidal state-variable filter: cutoff gain g
// (tan of pi x cutoff / rate), damping k, and the mix of input, band and low outputs that gives
// the section's transfer function.
//
// Why: the effects run their filters in transposed direct form, whose two memories are sums the
// old coefficients shaped. When a setting moves, the coefficients change under those memories and
// a section near a low cutoff integrates the mismatch into a burst (tens of dB within
// milliseconds). The state-variable filter's memories are its integrators' values, which keep
// their meaning while the coefficients move and stay bounded however fast they move. So a
// redesign carries the state over as the state-variable filter's: the section's memories are
// turned into the integrator values with the old design and back with the new one. A held design
// never redesigns, so it runs exactly as before.
struct StateVariableForm
{
    double g = 0.0, k = 0.0, m0 = 0.0, m1 = 0.0, m2 = 0.0;
    bool valid = false;
    // The section is this form's inverse: it drives the form's integrators with its own output.
    bool inverse = false;

    // The framework's second-order low-pass and high-pass at cutoff / rate with damping k (1/Q).
    static StateVariableForm lowPass (double normalisedCutoff, double k) noexcept
    {
        return { std::tan (pi * normalisedCutoff), k, 0.0, 0.0, 1.0, true };
    }

    static StateVariableForm highPass (double normalisedCutoff, double k) noexcept
    {
        return { std::tan (pi * normalisedCutoff), k, 1.0, -k, -1.0, true };
    }

    // Any stable section y = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) x. Sections
    // outside the stable triangle have no such form (valid stays false).
    static StateVariableForm of (double b0, double b1, double b2, double a1, double a2) noexcept
    {
        const double p = 1.0 + a1 + a2, q = 1.0 - a1 + a2;
        if (! (p > 0.0 && q > 0.0 && a2 < 1.0) || ! std::isfinite (b0 + b1 + b2))
            return {};

        StateVariableForm f;
        f.g = std::sqrt (p / q);
        f.k = 2.0 * (1.0 - a2) / (q * f.g);
        const double d0 = 4.0 / q, g2 = f.g * f.g;
        f.m0 = (b0 - b1 + b2) / q;
        f.m2 = (b1 * d0 - f.m0 * (2.0 * g2 - 2.0)) / (2.0 * g2);
        f.m1 = ((b0 - b2) * d0 - 2.0 * f.g * f.k * f.m0) / (2.0 * f.g);
        f.valid = std::isfinite (f.m0 + f.m1 + f.m2 + f.k);
        return f;
    }

    // A section that is the inverse of a stable one (its numerator and denominator swapped), seen
    // as that one's form driven by the section's output. A shelf or peak cut is its boost's
    // inverse: carried this way, a gain moving through a cut keeps the boost's integrators, which
    // are the same on both sides of 0 dB (the cut's own form would move its poles with the gain and
    // hand the boost integrators that hold a wider band than it ever passes, a burst).
    static StateVariableForm inverseOf (double b0, double b1, double b2, double a1, double a2) noexcept
    {
        if (! (b0 != 0.0))
            return {};
        auto f = of (1.0 / b0, a1 / b0, a2 / b0, b1 / b0, b2 / b0);
        f.inverse = f.valid;
        f.valid = f.valid && std::isfinite (1.0 / f.direct());
        return f;
    }

    // The transposed-direct-form memories (s1, s2) of the section designed with `from` become
    // those that the section designed with `to` has for the same integrator values.
    static void carry (const StateVariableForm& from, const StateVariableForm& to, double& s1, double& s2) noexcept
    {
        if (s1 == 0.0 && s2 == 0.0)
            return;
        Carry c (from, to);
        c.apply (s1, s2);
    }

    // The carry from one design to another as a matrix on the memories, for sections that share
    // both designs (the two channels of a band).
    struct Carry
    {
        Carry (const StateVariableForm& from, const StateVariableForm& to) noexcept
        {
            if (! (from.valid && to.valid) || from == to)
                return;

            double t[2][2], u[2][2];
            from.memories (t);
            to.memories (u);
            // A design whose memories hardly depend on its integrators (a band near 0 dB) holds
            // them only within rounding noise: taking them back out would blow that noise up
            // into a burst. Such memories stay as they are (they are nearly silent).
            const double det = t[0][0] * t[1][1] - t[0][1] * t[1][0];
            const double size = std::sqrt (t[0][0] * t[0][0] + t[0][1] * t[0][1] + t[1][0] * t[1][0] + t[1][1] * t[1][1]);
            if (! (std::abs (det) > minimumDeterminant * size) || ! std::isfinite (det))
                return;

            // u times the inverse of t.
            m[0][0] = (u[0][0] * t[1][1] - u[0][1] * t[1][0]) / det;
            m[0][1] = (u[0][1] * t[0][0] - u[0][0] * t[0][1]) / det;
            m[1][0] = (u[1][0] * t[1][1] - u[1][1] * t[1][0]) / det;
            m[1][1] = (u[1][1] * t[0][0] - u[1][0] * t[0][1]) / det;
            moves = std::isfinite (m[0][0] + m[0][1] + m[1][0] + m[1][1]);
        }

        void apply (double& s1, double& s2) const noexcept
        {
            if (! moves || (s1 == 0.0 && s2 == 0.0))
                return;
            const double n1 = m[0][0] * s1 + m[0][1] * s2;
            const double n2 = m[1][0] * s1 + m[1][1] * s2;
            if (std::isfinite (n1) && std::isfinite (n2))
            {
                s1 = n1;
                s2 = n2;
            }
        }

        double m[2][2] {};
        bool moves = false;

        // Relative to the memories' scale: the smallest share of an integrator the memories
        // must carry for it to come back above the rounding noise.
        static constexpr double minimumDeterminant = 1.0e-11;
    };

    bool operator== (const StateVariableForm& o) const noexcept
    {
        return g == o.g && k == o.k && m0 == o.m0 && m1 == o.m1 && m2 == o.m2 && valid == o.valid && inverse == o.inverse;
    }

private:
    static constexpr double pi = 3.141592653589793238;

    // The part of the output that the input gives directly (the section's first coefficient).
    double direct() const noexcept
    {
        const double h1 = 1.0 / (1.0 + g * (g + k)), h2 = g * h1, h3 = g * h2;
        return m0 + m1 * h2 + m2 * h3;
    }

    // The map from the integrator values (ic1, ic2) to the transposed-direct-form memories: s1 is
    // the output's part that the state gives (C z), and s2 what the memory update leaves for the
    // next sample's s1 besides the input terms ((C A + a1 C) z).
    void memories (double t[2][2]) const noexcept
    {
        const double h1 = 1.0 / (1.0 + g * (g + k)), h2 = g * h1, h3 = g * h2;
        double A[2][2] { { 2.0 * h1 - 1.0, -2.0 * h2 }, { 2.0 * h2, 1.0 - 2.0 * h3 } };
        double C[2] { m1 * h1 + m2 * h2, -m1 * h2 + m2 * (1.0 - h3) };
        double a1 = 2.0 * (g * g - 1.0) * h1;
        if (inverse)
        {
            // The input is (y - C z) / D: the loop closes through the state (A - B C / D) and the
            // output's state part is -C z / D; a1 is minus the trace of the new A.
            const double B[2] { 2.0 * h2, 2.0 * h3 };
            const double d = direct();
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    A[i][j] -= B[i] * C[j] / d;
            C[0] = -C[0] / d;
            C[1] = -C[1] / d;
            a1 = -(A[0][0] + A[1][1]);
        }
        t[0][0] = C[0];
        t[0][1] = C[1];
        t[1][0] = C[0] * A[0][0] + C[1] * A[1][0] + a1 * C[0];
        t[1][1] = C[0] * A[0][1] + C[1] * A[1][1] + a1 * C[1];
    }
};
