#include "engine/dsp/VoiceFilter.h"

#include <algorithm>
#include <cstring>

int VoiceFilter::ladderModeForType (int t) noexcept
{
    static constexpr int modes[] = { 2, 3, 4, 6, 7, 8 };
    return t >= 0 && t < 6 ? modes[t] : 6;
}

void VoiceFilter::setType (int t) noexcept
{
    type = t;
    if (t < 6)
        ladder.filterType = ladderModeForType (t);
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
    type = 0;
    ladderStale = true;
    svfStale = true;
}

namespace
{
    // Writes the settings into the filter and tells whether its coefficients need an update.
    // An unchanged setting leaves cutoff and resonance as the last update left them, so they
    // are only written when something changed.
    template <typename Filter>
    bool applySettings (Filter& f, const VoiceFilterSettings& s, const VoiceFilterSettings& last, bool stale)
    {
        f.saturation = s.drive;
        f.nonLinear = s.drive > 1.0 ? 1 : 0;

        // != is also true for a NaN setting, so such a setting never leaves stale coefficients.
        if (! stale && s == last)
            return false;

        f.setCutoff (s.cutoff);
        f.setQ (s.resonance);
        return true;
    }

    template <typename Filter>
    double runFilter (Filter& f, double input, const VoiceFilterSettings& s,
                      VoiceFilterSettings& last, bool& stale)
    {
        if (applySettings (f, s, last, stale))
        {
            f.update();
            last = s;
            stale = false;
        }
        return f.process (input);
    }

    // Brings both filters' coefficients to the settings s, the right one copying the left's
    // when both need the same update.
    template <typename Filter, typename Update>
    void updatePair (Filter& fl, Filter& fr, const VoiceFilterSettings& s,
                     VoiceFilterSettings& lastL, bool& staleL, VoiceFilterSettings& lastR, bool& staleR, Update&& update)
    {
        const bool updateL = applySettings (fl, s, lastL, staleL);
        const bool updateR = applySettings (fr, s, lastR, staleR);

        if (updateL)
        {
            update (fl);
            lastL = s;
            staleL = false;
        }

        if (updateR)
        {
            if (updateL && fl.filterType == fr.filterType && fl.sampleRate == fr.sampleRate)
                fr.copyCoefficientsFrom (fl);
            else
                fr.update();
            lastR = s;
            staleR = false;
        }
    }

    template <typename Filter>
    void runPair (Filter& fl, Filter& fr, double& l, double& r, const VoiceFilterSettings& s,
                  VoiceFilterSettings& lastL, bool& staleL, VoiceFilterSettings& lastR, bool& staleR)
    {
        updatePair (fl, fr, s, lastL, staleL, lastR, staleR, [] (Filter& f) { f.update(); });
        l = fl.process (l);
        r = fr.process (r);
    }
}

double VoiceFilter::process (double input, const VoiceFilterSettings& settings)
{
    if (type < 6)
        return runFilter (ladder, input, settings, ladderSettings, ladderStale);
    if (type <= 8)
        return runFilter (svf, input, settings, svfSettings, svfStale);
    return 0.0;
}

void VoiceFilter::processPair (VoiceFilter& left, VoiceFilter& right, double& l, double& r,
                               const VoiceFilterSettings& s)
{
    if (left.type != right.type)
    {
        l = left.process (l, s);
        r = right.process (r, s);
    }
    else if (left.type < 6)
        runPair (left.ladder, right.ladder, l, r, s, left.ladderSettings, left.ladderStale,
                 right.ladderSettings, right.ladderStale);
    else if (left.type <= 8)
        runPair (left.svf, right.svf, l, r, s, left.svfSettings, left.svfStale,
                 right.svfSettings, right.svfStale);
    else
        l = r = 0.0;
}

void VoiceFilter::updateLadderPair (VoiceFilter& left, VoiceFilter& right, const VoiceFilterSettings& s,
                                    LadderCoefficientMemo& memo, int position) noexcept
{
    updatePair (left.ladder, right.ladder, s, left.ladderSettings, left.ladderStale, right.ladderSettings, right.ladderStale,
                [&memo, position] (MoogFilter& f) { memo.update (f, position); });
}

bool VoiceFilter::ladderPairInStep (const VoiceFilter& left, const VoiceFilter& right) noexcept
{
    const auto& a = left.ladder;
    const auto& b = right.ladder;
    const auto ca = a.coefficients(), cb = b.coefficients();
    return isLadderPair (left, right) && a.filterType == b.filterType && a.sampleRate == b.sampleRate
        && left.ladderStale == right.ladderStale
        && std::memcmp (&left.ladderSettings, &right.ladderSettings, sizeof (VoiceFilterSettings)) == 0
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
            f->cutoffControl = left.ladderSettings.cutoff;
            f->qControl = left.ladderSettings.resonance;
        }
    }
    right.ladderSettings = left.ladderSettings;
    right.ladderStale = left.ladderStale = false;
}

bool VoiceFilter::pairIsSettledAt (const VoiceFilter& left, const VoiceFilter& right, const VoiceFilterSettings& s) noexcept
{
    if (left.type != right.type)
        return false;
    if (left.type < 6)
        return ! left.ladderStale && ! right.ladderStale && left.ladderSettings == s && right.ladderSettings == s;
    if (left.type <= 8)
        return ! left.svfStale && ! right.svfStale && left.svfSettings == s && right.svfSettings == s;
    return true;
}

void VoiceFilter::processPairRun (VoiceFilter& left, VoiceFilter& right, double* l, double* r, int n) noexcept
{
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
