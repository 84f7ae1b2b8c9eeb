// The voice's filter stage: the filter settings of each sample from the smoothed, modulated
// cutoff, resonance and drive, and the stretches over which they stand still.
#include "engine/KesVoiceBlock.h"

#include <cstring>

using KesVoiceStages::nextSmoothed;
using KesVoiceStages::sameBits;

const VoiceFilterSettings& KesVoice::nextFilterSettings (Block& b, int i, int j) noexcept
{
    replayRoutedSums (b, j);
    const double* sums = context.matrix->destinationSums.data();
    const auto& bp = b.bp;
    const bool jump = b.startJump && i == 0;
    auto& ds = destinationSmoothers;
    const double filt = run.filt[j];

    const float cn = b.cutoffHolds && i > 0 ? b.fixed.cutoff.second : nextSmoothed (ds.cutoff, b.fixed.cutoff.first ? ModMatrix::uni (bp.cutoffNormalised, sums[ModDestId::filterCutoff]) : b.fixed.cutoff.second, jump);
    const float rn = b.resonanceHolds && i > 0 ? b.fixed.resonance.second : nextSmoothed (ds.resonance, b.fixed.resonance.first ? ModMatrix::uni (bp.resonanceNormalised, sums[ModDestId::filterResonance]) : b.fixed.resonance.second, jump);
    const float dn = b.driveHolds && i > 0 ? b.fixed.drive.second : nextSmoothed (ds.drive, b.fixed.drive.first ? ModMatrix::uni (bp.driveNormalised, sums[ModDestId::filterDrive]) : b.fixed.drive.second, jump);

    auto& settings = filterSettings[0];
    const float cutoffIn = (float) (filt + cn);
    auto& in = filterSettingsInputs;

    // Each setting is converted again only when its own input moved (a modulated cutoff moves
    // every sample while resonance and drive stand).
    const bool cutoffMoved = ! (in.valid && sameBits (in.cutoff, cutoffIn));
    const bool resonanceMoved = ! (in.valid && sameBits (in.resonance, rn));
    const bool driveMoved = ! (in.valid && sameBits (in.drive, dn));
    if (cutoffMoved || resonanceMoved || driveMoved)
    {
        // Field by field: a whole-struct copy right after a one-field store stalls on the
        // store's forwarding.
        auto& mirror = filterSettings[1];
        if (cutoffMoved)
            settings.cutoff = mirror.cutoff = juce::jlimit (20.0, 18000.0, (double) (*context.normalisedToCutoff) (cutoffIn));
        if (resonanceMoved)
            settings.resonance = mirror.resonance = juce::jlimit (1.0, 10.0, (double) context.resonanceRange->convertFrom0to1 (rn));
        if (driveMoved)
            settings.drive = mirror.drive = context.driveRange->convertFrom0to1 (dn);
        in = { cutoffIn, rn, dn, true };
    }
    return settings;
}

int KesVoice::steadyOutputEnd (const Block& b, int i, int j, int n) const noexcept
{
    if (b.startJump && i == 0)
        return j;

    const auto& ds = destinationSmoothers;
    const auto stands = [i] (bool holds, const juce::LinearSmoothedValue<float>& s, const std::pair<bool, float>& fixed)
    {
        return (holds && i > 0) || (! fixed.first && KesVoiceStages::standsAt (s, fixed.second));
    };
    if (! (stands (b.cutoffHolds, ds.cutoff, b.fixed.cutoff) && stands (b.resonanceHolds, ds.resonance, b.fixed.resonance)
           && stands (b.driveHolds, ds.drive, b.fixed.drive) && stands (b.mainPanHolds, ds.mainPan, b.fixed.mainPan)
           && stands (b.gainHolds, ds.gain, b.fixed.gain)))
        return j;

    // The settings were worked out from this sample's inputs and the filters' coefficients
    // are those of the settings: nothing would be converted or updated.
    const double filt = run.filt[j];
    const auto& in = filterSettingsInputs;
    if (! (in.valid && sameBits (in.cutoff, (float) (filt + b.fixed.cutoff.second)) && sameBits (in.resonance, b.fixed.resonance.second)
           && sameBits (in.drive, b.fixed.drive.second) && VoiceFilter::pairIsSettledAt (filters[0], filters[1], filterSettings[0])))
        return j;

    int end = j + 1;
    while (end < n && std::memcmp (&run.filt[end], &filt, sizeof filt) == 0)
        ++end;
    return end;
}
