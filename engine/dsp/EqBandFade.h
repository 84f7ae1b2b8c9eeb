#pragma once

#include "engine/dsp/BiquadDesign.h"

#include <algorithm>
#include <array>

// An EQ band's crossfade to a far frequency: a pair of sections (left, right) for the new design
// starts from silence beside the band's own pair, which keeps its last design, and the band's
// output fades into theirs; at the end they replace the band's pair. A boosted band whose
// frequency sweeps far would sound every frequency between (the loudest can lie between two quiet
// ends), and memories carried into a far frequency ring out of tune. An oscillator's tone shelf
// pair fades the same way when its knob moves.
struct EqBandFade
{
    bool active() const noexcept { return remaining > 0; }

    // Starts a fade of samples steps from the band's design (its left section); the owner then
    // designs the incoming pair for the new setting.
    void begin (const BiquadDesign& band, int samples) noexcept
    {
        length = remaining = std::max (1, samples);
        for (auto& section : incoming)
        {
            section = band;
            section.z1 = section.z2 = 0.0;
        }
    }

    void cancel() noexcept { remaining = 0; }

    // One sample pair through the band's sections and the incoming ones, as the band's step does
    // (each in double precision on the float sample, the result stored as a float).
    void process (BiquadDesign& left, BiquadDesign& right, float& l, float& r) noexcept
    {
        const float oldL = (float) left.process ((double) l), oldR = (float) right.process ((double) r);
        const float newL = (float) incoming[0].process ((double) l), newR = (float) incoming[1].process ((double) r);
        if (--remaining == 0)
        {
            left = incoming[0];
            right = incoming[1];
            l = newL;
            r = newR;
            return;
        }
        const float w = (float) (length - remaining) / (float) length;
        l = oldL + w * (newL - oldL);
        r = oldR + w * (newR - oldR);
    }

    std::array<BiquadDesign, 2> incoming;
    int length = 0, remaining = 0;
};
