/*
 * Keeps one channel's ladder and state-variable filter ready for the current type and brings their
 * coefficients to per-sample settings, updating only when the settings differ from those recorded
 * in Applied. bringTo is the single update step. updatePair lets the right filter copy the left
 * one's fresh coefficients. The run helpers rely on pairIsSettledAt or ladderPairInStep having
 * shown that the pair needs no update, or that both filters take identical coefficients.
 */
#include "engine/dsp/VoiceFilter.h"

#include <algorithm>
#include <cstring>

void VoiceFilter::setType (int t) noexcept
{
    // Types 0..5 select a ladder mode from this table, and a negative type falls back to mode 6.
    // Types 6..8 become SVF modes 2..4. Any higher type only stores the number, and the filter
    // then outputs silence.
    static constexpr int ladderModes[] = { 2, 3, 4, 6, 7, 8 };
    type = t;
    if (t < 6)
        ladder.filterType = t >= 0 ? ladderModes[t] : 6;
    else if (t <= 8)
        svf.filterType = t - 4;
}

std::array<double, 4> VoiceFilter::state() const noexcept
{
    if (type < 6)
        return { ladder.z[0], ladder.z[1], ladder.z[2], ladder.z[3] };
    if (type <= 8)
        return { svf.z11, svf.z12, 0.0, 0.0 };
    return {};
}

void VoiceFilter::startNote() noexcept
{
    // The type returns to 0, a ladder, until setType is called again.
    type = 0;
    ladderApplied.stale = svfApplied.stale = true;
}

namespace
{
    const auto plainUpdate = [] (auto& f) { f.update(); };

    // Writes the settings into the filter and, where they differ from those of its last update,
    // updates it with update (f); true when it did. An unchanged setting leaves cutoff and
    // resonance as the last update left them, so they are only written when something changed.
    template <typename Filter, typename Update>
    bool bringTo (Filter& f, const VoiceFilterSettings& s, VoiceFilter::Applied& applied, Update&& update)
    {
        // Drive is written on every call, including calls where the coefficients are left as they
        // are.
        f.saturation = s.drive;
        f.nonLinear = s.drive > 1.0 ? 1 : 0;

        // != is also true for a NaN setting, so such a setting never leaves stale coefficients.
        if (! applied.stale && s == applied.settings)
            return false;

        f.setCutoff (s.cutoff);
        f.setQ (s.resonance);
        update (f);
        applied = { s, false };
        return true;
    }

    // Brings both filters' coefficients to the settings s, the right one copying the left's
    // when both need the same update.
    template <typename Filter, typename Update>
    void updatePair (Filter& fl, Filter& fr, const VoiceFilterSettings& s, VoiceFilter::Applied& appliedL,
                     VoiceFilter::Applied& appliedR, Update&& update)
    {
        const bool updatedL = bringTo (fl, s, appliedL, update);
        // This lambda runs only when the right filter itself needs an update. It copies only if
        // the left filter updated in this same call with the same mode and rate, so it never
        // copies coefficients that are older.
        bringTo (fr, s, appliedR, [&fl, updatedL] (Filter& f)
        {
            if (updatedL && fl.filterType == f.filterType && fl.sampleRate == f.sampleRate)
                f.copyCoefficientsFrom (fl);
            else
                f.update();
        });
    }

    template <typename Filter>
    void runPair (Filter& fl, Filter& fr, double& l, double& r, const VoiceFilterSettings& s, VoiceFilter::Applied& appliedL,
                  VoiceFilter::Applied& appliedR)
    {
        updatePair (fl, fr, s, appliedL, appliedR, plainUpdate);
        l = fl.process (l);
        r = fr.process (r);
    }
}

double VoiceFilter::process (double input, const VoiceFilterSettings& settings)
{
    if (type < 6)
    {
        bringTo (ladder, settings, ladderApplied, plainUpdate);
        return ladder.process (input);
    }
    if (type <= 8)
    {
        bringTo (svf, settings, svfApplied, plainUpdate);
        return svf.process (input);
    }
    // Types above 8 return 0 and never touch either filter's coefficients or state.
    return 0.0;
}

void VoiceFilter::processPair (VoiceFilter& left, VoiceFilter& right, double& l, double& r,
                               const VoiceFilterSettings& s)
{
    // Filters of different types cannot share an update, so each runs on its own.
    if (left.type != right.type)
    {
        l = left.process (l, s);
        r = right.process (r, s);
    }
    else if (left.type < 6)
        runPair (left.ladder, right.ladder, l, r, s, left.ladderApplied, right.ladderApplied);
    else if (left.type <= 8)
        runPair (left.svf, right.svf, l, r, s, left.svfApplied, right.svfApplied);
    else
        l = r = 0.0;
}

void VoiceFilter::updateLadderPair (VoiceFilter& left, VoiceFilter& right, const VoiceFilterSettings& s,
                                    LadderCoefficientMemo& memo, int position) noexcept
{
    updatePair (left.ladder, right.ladder, s, left.ladderApplied, right.ladderApplied,
                [&memo, position] (MoogFilter& f) { f.setCoefficients (memo.coefficientsFor (f, position)); });
}

bool VoiceFilter::ladderPairInStep (const VoiceFilter& left, const VoiceFilter& right) noexcept
{
    const auto& a = left.ladder;
    const auto& b = right.ladder;
    const auto ca = a.coefficients(), cb = b.coefficients();
    // Settings are compared as bytes, not with ==. For example, 0.0 and -0.0 are equal under ==
    // but differ byte for byte, so such a pair is not treated as in step. A NaN stored with the
    // same bits in both filters does count as equal here.
    return isLadderPair (left, right) && a.filterType == b.filterType && a.sampleRate == b.sampleRate
        && left.ladderApplied.stale == right.ladderApplied.stale
        && std::memcmp (&left.ladderApplied.settings, &right.ladderApplied.settings, sizeof (VoiceFilterSettings)) == 0
        && a.cutoffControl == b.cutoffControl && a.qControl == b.qControl
        && a.saturation == b.saturation && a.nonLinear == b.nonLinear && std::memcmp (&ca, &cb, sizeof ca) == 0;
}

void VoiceFilter::finishStepRun (VoiceFilter& left, VoiceFilter& right, const MoogFilter::Coefficients* updated, double drive) noexcept
{
    for (auto* f : { &left.ladder, &right.ladder })
    {
        f->saturation = drive;
        f->nonLinear = drive > 1.0 ? 1 : 0;
        if (updated != nullptr)
        {
            f->setCoefficients (*updated);
            // The cutoff and resonance controls come from the left filter's recorded settings,
            // which the run kept up to date.
            f->cutoffControl = left.ladderApplied.settings.cutoff;
            f->qControl = left.ladderApplied.settings.resonance;
        }
    }
    left.ladderApplied.stale = false;
    // The right filter takes the left's record so that both show the same last update.
    right.ladderApplied = left.ladderApplied;
}

bool VoiceFilter::pairIsSettledAt (const VoiceFilter& left, const VoiceFilter& right, const VoiceFilterSettings& s) noexcept
{
    if (left.type != right.type)
        return false;
    if (left.type < 6)
        return left.ladderApplied.isAt (s) && right.ladderApplied.isAt (s);
    if (left.type <= 8)
        return left.svfApplied.isAt (s) && right.svfApplied.isAt (s);
    // Silent types have nothing to update, so they always count as settled.
    return true;
}

void VoiceFilter::processPairRun (VoiceFilter& left, VoiceFilter& right, double* l, double* r, int n) noexcept
{
    // Only the left filter's type is checked, so callers must already know that both filters share
    // it, as pairIsSettledAt confirms.
    if (left.type < 6)
    {
        MoogFilter::processPairRun (left.ladder, right.ladder, l, r, n);
    }
    else if (left.type <= 8)
    {
        for (int i = 0; i < n; ++i)
        {
            l[i] = left.svf.process (l[i]);
            r[i] = right.svf.process (r[i]);
        }
    }
    else
    {
        std::fill_n (l, n, 0.0);
        std::fill_n (r, n, 0.0);
    }
}
