#include "engine/dsp/VoiceFilter.h"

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

void VoiceFilter::startNote() noexcept
{
    type = 0;
    ladderStale = true;
    svfStale = true;
}

namespace
{
    template <typename Filter>
    double runFilter (Filter& f, double input, const VoiceFilterSettings& s,
                      VoiceFilterSettings& last, bool& stale)
    {
        f.setCutoff (s.cutoff);
        f.setQ (s.resonance);
        f.saturation = s.drive;
        f.nonLinear = s.drive > 1.0 ? 1 : 0;

        // != is also true for a NaN setting, so such a setting never leaves stale coefficients.
        if (stale || s != last)
        {
            f.update();
            last = s;
            stale = false;
        }
        return f.process (input);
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
