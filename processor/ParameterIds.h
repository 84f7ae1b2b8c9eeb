#pragma once

// Host parameter indices. The creation order is the host's parameter index and the order in which
// the state chunk stores the parameters, so these numbers are part of the stored format.
namespace ParamId
{
    // Per-oscillator group: index = 17 x oscillator + slot.
    enum OscSlot : int
    {
        OscVolume = 0, OscSemi, OscFine, OscDetune, OscActive, OscWaveId, OscFm, OscFmMode, OscFmType,
        OscFmRate, OscLowEq, OscHiEq, OscPan, UnisonVoices, UnisonMode, UnisonWidth, UnisonMix,
        numOscSlots
    };

    constexpr int osc (int oscillator, int slot) noexcept { return numOscSlots * oscillator + slot; }

    enum : int
    {
        MAINAMP = 68, MAINPAN, ADSRAmt, ADSRAttack, ADSRDecay, ADSRSustain, ADSRRelease, ADSRCurve,
        ARPACTIVE, ARPMODE, ARPSYNC, ARPOCT, ARPLEN,
        FADSRAmt, FADSRAttack, FADSRDecay, FADSRSustain, FADSRRelease, FADSRCurve,
        LFO1VOL, LFO2VOL, LFO1SPD, LFO2SPD, LFO1SYN, LFO2SYN, LFO1RETRIG, LFO2RETRIG,
        FILTYP, FILCUT, FILRES, FILOD, GLIDE, WVSRC,
        EQ0 = 101, // EQ0..EQ7
        DISTDRIVE = 109, DISTMIX, DISTTONE, DISTAMT,
        CHORUSDEPTH, CHORUSRATE, CHORUSHP, CHORUSMIX,
        PHASERDEPTH, PHASERRATE, PHASERFB, PHASERMIX,
        EQLFREQ, EQLGAIN, EQMFREQ, EQMGAIN, EQHFREQ, EQHGAIN, EQMIX,
        DELAYSEL, DELAYTIME, DELAYFB, DELAYFILTER, DELAYMIX, DELAYSYNC,
        REVERBDELAY, REVERBSIZE, REVERBDAMP, REVERBMIX,
        LFO1WAVE, LFO2WAVE, ROM1WAVE, ROM2WAVE,
        MODR0 = 142, // MODR m = 142 + 3m, MODSRC m = 143 + 3m, MODDST m = 144 + 3m
        DISTSEL = 166, CHRSEL, PHRSEL, DELSEL, REVSEL, VCECNT, KEYMDE,
        SF1OSCPAN, SF2OSCPAN, CYCOSCPAN, OSCPAN,
        MODADSR0 = 177, // MOD envelope k: 177 + 6k + (Amt, Attack, Decay, Sustain, Release, Curve)
        FXACTIVE0 = 201, // FXACTIVE0..5
        VELCURVE = 207,
        OSCPHASE0 = 208, // OSCPHASE0..3
        numParameters = 212
    };

    constexpr int eq (int k) noexcept          { return EQ0 + k; }
    constexpr int modRange (int m) noexcept    { return MODR0 + 3 * m; }
    constexpr int modSource (int m) noexcept   { return MODR0 + 3 * m + 1; }
    constexpr int modDest (int m) noexcept     { return MODR0 + 3 * m + 2; }
    constexpr int modEnv (int k, int slot) noexcept { return MODADSR0 + 6 * k + slot; } // slot 0 Amt .. 5 Curve
    constexpr int fxActive (int k) noexcept    { return FXACTIVE0 + k; }
    constexpr int oscPhase (int k) noexcept    { return OSCPHASE0 + k; }

    static_assert (FILOD == 98 && WVSRC == 100 && REVERBMIX == 137 && ROM2WAVE == 141);
    static_assert (KEYMDE == 172 && OSCPAN == 176);
}
