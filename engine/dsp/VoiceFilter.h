#pragma once

#include "engine/dsp/LadderCoefficientMemo.h"
#include "engine/dsp/MoogFilter.h"
#include "engine/dsp/SVFFilter.h"
#include <array>

// Per-channel filter settings the voice keeps: cutoff in Hz (20..18000), resonance control
// (1..10) and drive (1..2).
struct VoiceFilterSettings
{
    double cutoff = 10000.0;
    double resonance = 1.0;
    double drive = 1.0;

    bool operator== (const VoiceFilterSettings& o) const noexcept
    {
        return cutoff == o.cutoff && resonance == o.resonance && drive == o.drive;
    }
    bool operator!= (const VoiceFilterSettings& o) const noexcept { return ! (*this == o); }
};

// One channel of a voice's filter: a ladder and a state-variable filter, one of them chosen per
// sample by the filter-type number (0..5 ladder, 6..8 SVF, 9 and 10 silent).
// Coefficients always use 44100 Hz whatever the host rate: stored sounds were voiced that way.
class VoiceFilter
{
public:
    VoiceFilter() = default;

    // Writes the type number and the matching output mode of the ladder or the SVF. A new
    // ladder mode takes effect at the next coefficient update (settings change or note start).
    void setType (int filterTypeNumber) noexcept;

    // Forces a coefficient update on the next sample; the filter states carry over.
    void startNote() noexcept;

    double process (double input, const VoiceFilterSettings& settings);

    // Runs a voice's left and right filters with the same settings. When both need new
    // coefficients from the same inputs, the right one copies the left's instead of
    // recomputing the tangent: the result is the same, at half the cost.
    static void processPair (VoiceFilter& left, VoiceFilter& right, double& leftSample, double& rightSample,
                             const VoiceFilterSettings& settings);

    // True when both filters are of one type and its coefficients were last updated for
    // exactly these settings (never for a NaN setting), so processPair would update nothing.
    static bool pairIsSettledAt (const VoiceFilter& left, const VoiceFilter& right, const VoiceFilterSettings& settings) noexcept;

    // n samples of processPair in place, for a pair settled at the settings the last
    // processPair call used and the samples would use again.
    static void processPairRun (VoiceFilter& left, VoiceFilter& right, double* leftSamples, double* rightSamples, int n) noexcept;

    // True when processPair would run both ladders of one mode: then processLadderPairRun may
    // take over a run of samples.
    static bool isLadderPair (const VoiceFilter& left, const VoiceFilter& right) noexcept
    {
        return left.type < 6 && right.type == left.type;
    }

    // n samples of processPair in place for a ladder pair whose settings may move every sample:
    // settingsFor (i) gives sample i's settings (called once per sample, in order). The stage
    // states stay in registers; only a settings change touches the coefficients, through the
    // memo at the host-block positions firstPosition + i.
    template <typename SettingsFor>
    static void processLadderPairRun (VoiceFilter& left, VoiceFilter& right, double* l, double* r, int n, SettingsFor&& settingsFor,
                                      LadderCoefficientMemo& memo, int firstPosition)
    {
        auto& fl = left.ladder;
        auto& fr = right.ladder;
        simd::Double2 z[4];
        fl.loadStates (z, fr);

        if (! ladderPairInStep (left, right))
        {
            for (int i = 0; i < n; ++i)
            {
                updateLadderPair (left, right, settingsFor (i), memo, firstPosition + i);
                const simd::Double2 y = MoogFilter::stepPair (MoogFilter::PairCoefficients::of (fl, fr), z, simd::Double2 { l[i], r[i] });
                l[i] = y[0];
                r[i] = y[1];
            }
            fl.storeStates (z, fr);
            return;
        }

        // In step, every update gives both filters the same coefficients: they are taken for
        // both lanes at once and written into the filters when the run ends.
        auto c = MoogFilter::PairCoefficients::of (fl, fr);
        const MoogFilter::Coefficients* updated = nullptr;
        auto& last = left.ladderApplied.settings;
        bool stale = left.ladderApplied.stale;
        double drive = fl.saturation;
        for (int i = 0; i < n; ++i)
        {
            const VoiceFilterSettings& s = settingsFor (i);
            drive = s.drive;
            const bool saturate = drive > 1.0;
            c.saturationA = c.saturationB = drive;
            c.saturateA = c.saturateB = saturate;

            // != is also true for a NaN setting, as in processPair.
            if (stale || s != last)
            {
                fl.cutoffControl = s.cutoff;
                fl.qControl = s.resonance;
                updated = &memo.coefficientsFor (fl, firstPosition + i);
                c = MoogFilter::PairCoefficients::ofSame (*updated, drive, saturate);
                // Field by field: s was just written the same way, and a wider load of it
                // would wait for those stores.
                last.cutoff = s.cutoff;
                last.resonance = s.resonance;
                last.drive = s.drive;
                stale = false;
            }

            const simd::Double2 y = MoogFilter::stepPair (c, z, simd::Double2 { l[i], r[i] });
            l[i] = y[0];
            r[i] = y[1];
        }
        fl.storeStates (z, fr);
        if (n > 0)
            finishStepRun (left, right, updated, drive);
    }

    // Both ladders of one mode and rate, last updated from the same settings to the same
    // coefficients, with the same drive.
    static bool ladderPairInStep (const VoiceFilter& left, const VoiceFilter& right) noexcept;

    // Writes what a run in step (of at least one sample) left pending into both filters: the
    // last coefficients (when any sample updated), the settings they came from and the last drive.
    static void finishStepRun (VoiceFilter& left, VoiceFilter& right, const MoogFilter::Coefficients* updated, double drive) noexcept;

    // processPair's coefficient step for a ladder pair: both brought to the settings s.
    static void updateLadderPair (VoiceFilter& left, VoiceFilter& right, const VoiceFilterSettings& s,
                                  LadderCoefficientMemo& memo, int position) noexcept;

    // The running state of the filter of the current type (unused words 0): two equal snapshots
    // around a sample mean the next sample with the same input and settings repeats it.
    std::array<double, 4> state() const noexcept;

    MoogFilter ladder;
    SVFFilter svf;
    int type = 0;
    // The settings of a filter's last coefficient update (stale: none yet, or a new note). Each
    // value is compared on its own, so changes that cancel out in a sum still update.
    struct Applied
    {
        VoiceFilterSettings settings;
        bool stale = true;

        bool isAt (const VoiceFilterSettings& s) const noexcept { return ! stale && settings == s; }
    };
    Applied ladderApplied, svfApplied;
};
