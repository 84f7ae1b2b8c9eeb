/*
 * Turns a compact table of parameter groups into the flat list of host parameter definitions, and
 * supplies two numeric helpers: decibels to gain, and a tolerant float-to-integer conversion. Each
 * group repeats its rows with the slot number written in place of '#'. The groups run in the order
 * that gives each parameter its ParamId index: 4 oscillators x 17 rows fill 0..67, so the next
 * group starts at MAINAMP = 68, and the last group ends at 211, for 212 in all. The expansion runs
 * once, on the first call to parameterDefinitions, and every later call returns the same vector.
 */
#include "processor/ParameterTable.h"

#include <cmath>
#include <limits>

namespace
{
    // One row of the table. In a family, '#' in the name and the ID stands for the slot number;
    // the row's slot is repetition x slotStride + slotOffset.
    struct Row
    {
        const char* name;
        const char* id;
        // Every row's default lies within its minimum and maximum, and all four values are copied
        // unchanged into the matching ParameterDefinition.
        float minimum, maximum, defaultValue, skew;
        // Added to the repetition's base slot. Only the EQ rows set it, so that the two rows of
        // one repetition fill consecutive slots.
        int slotOffset = 0;
    };

    // A run of rows created `repeats` times in turn (for each repetition, all of its rows).
    struct Group
    {
        int repeats;
        // The slot step between repetitions. A stride equal to the row count, with offsets 0..n-1,
        // numbers the rows without gaps or repeats.
        int slotStride;
        std::vector<Row> rows;
    };

    // Builds a fresh vector on each call, and expand calls it once. Reordering, inserting or
    // removing rows shifts every later index, which breaks both the stored format and the ParamId
    // numbers.
    std::vector<Group> parameterGroups()
    {
        // The group sizes must add up to the ParamId boundaries: 68 + 33 = 101 = EQ0, + 8 = 109 =
        // DISTDRIVE, + 33 = 142 = MODR0, + 24 = 166 = DISTSEL, + 11 = 177 = MODADSR0, + 24 = 201 =
        // FXACTIVE0, + 6 + 1 = 208 = OSCPHASE0, + 4 = 212.
        return {
            { 4, 1, {
                { "Osc Volume #",    "OSCVOL#",    0.0f, 1.0f,    0.8f, 1.0f },
                { "Osc Semi #",      "OSCSEMI#",   -36.0f, 36.0f, 0.0f, 1.0f },
                { "Osc Fine #",      "OSCFINE#",   -1.0f, 1.0f,   0.0f, 1.0f },
                { "Osc Detune #",    "OSCDET#",    0.0f, 1.0f,    0.0f, 0.5f },
                { "Osc Active #",    "OSCACTIVE#", 0.0f, 1.0f,    0.0f, 1.0f },
                { "Osc ID #",        "OSCID#",     0.0f, 4000.0f, 0.0f, 1.0f },
                { "Osc FM #",        "OSCFM#",     0.0f, 1.0f,    0.0f, 1.0f },
                { "Osc FM MODE #",   "OSCFMMODE#", 0.0f, 5.0f,    1.0f, 1.0f },
                { "Osc FM TYPE #",   "OSCFMTYPE#", 0.0f, 5.0f,    1.0f, 1.0f },
                { "Osc FMRATE #",    "OSCFMRATE#", 0.0f, 1.0f,    0.0f, 1.0f },
                { "Osc LOWEQ #",     "OSCLOWEQ#",  0.0f, 1.0f,    0.0f, 1.0f },
                { "Osc HIEQ #",      "OSCHIEQ#",   0.0f, 1.0f,    1.0f, 1.0f },
                { "Osc PAN #",       "OSCPAN#",    -1.0f, 1.0f,   0.0f, 1.0f },
                { "Unison Voices #", "UNIVOICES#", 2.0f, 12.0f,   7.0f, 1.0f },
                { "Unison Mode #",   "UNIMODE#",   0.0f, 10.0f,   0.0f, 1.0f },
                { "Unison Width #",  "UNIWIDTH#",  0.0f, 1.0f,    0.0f, 1.0f },
                { "Unison Mix #",    "UNIMIX#",    0.0f, 1.0f,    0.8f, 1.0f } } },
            { 1, 1, {
                { "MAINAMP",      "Main Amp",            0.0f, dbToGain (6.0f), dbToGain (0.0f), 1.0f },
                { "MAINPAN",      "Main Pan",            -1.0f, 1.0f,   0.0f, 1.0f },
                { "ADSRAmt",      "ADSR Amount",         0.0f, 1.0f,    1.0f, 1.0f },
                { "ADSRAttack",   "ADSR Attack",         0.0f, 2500.0f, 0.0f, 0.4f },
                { "ADSRDecay",    "ADSR Decay",          0.0f, 2500.0f, 20.0f, 0.5f },
                { "ADSRSustain",  "ADSR Sustain",        0.0f, 1.0f,    1.0f, 1.0f },
                { "ADSRRelease",  "ADSR Release",        0.0f, 2500.0f, 50.0f, 0.5f },
                { "ADSRCurve",    "ADSR Curve",          0.0f, 1.0f,    0.0f, 1.0f },
                { "ARPACTIVE",    "ARP ACTIVE",          0.0f, 1.0f,    0.0f, 1.0f },
                { "ARPMODE",      "ARP MODE",            0.0f, 7.0f,    1.0f, 1.0f },
                { "ARPSYNC",      "ARP SYNC",            0.0f, 32.0f,   14.0f, 1.0f },
                { "ARPOCT",       "ARP OCTAVE",          1.0f, 4.0f,    1.0f, 1.0f },
                { "ARPLEN",       "ARP LENGTH",          4.0f, 32.0f,   8.0f, 1.0f },
                { "FADSRAmt",     "Filter ADSR Amount",  0.0f, 1.0f,    0.0f, 1.0f },
                { "FADSRAttack",  "Filter ADSR Attack",  0.0f, 2500.0f, 0.0f, 1.0f },
                { "FADSRDecay",   "Filter ADSR Decay",   0.0f, 2500.0f, 20.0f, 0.5f },
                { "FADSRSustain", "Filter ADSR Sustain", 0.0f, 1.0f,    1.0f, 1.0f },
                { "FADSRRelease", "Filter ADSR Release", 0.0f, 2500.0f, 50.0f, 1.0f },
                { "FADSRCurve",   "Filter ADSR Curve",   0.0f, 1.0f,    0.0f, 1.0f },
                { "LFO1VOL",      "LFO1 Volume",         -1.0f, 1.0f,   0.0f, 1.0f },
                { "LFO2VOL",      "LFO2 Volume",         -1.0f, 1.0f,   0.0f, 1.0f },
                { "LFO1SPD",      "LFO1 Speed",          0.0f, 1.0f,    0.5f, 1.0f },
                { "LFO2SPD",      "LFO2 Speed",          0.0f, 1.0f,    0.5f, 1.0f },
                { "LFO1SYN",      "LFO1 Sync",           0.0f, 1.0f,    0.0f, 1.0f },
                { "LFO2SYN",      "LFO2 Sync",           0.0f, 1.0f,    0.0f, 1.0f },
                { "LFO1RETRIG",   "LFO1 Retrig",         0.0f, 1.0f,    0.0f, 1.0f },
                { "LFO2RETRIG",   "LFO2 Retrig",         0.0f, 1.0f,    0.0f, 1.0f },
                { "FILTYP",       "Filter Type",         0.0f, 10.0f,   0.0f, 1.0f },
                { "FILCUT",       "Filter Cutoff",       20.0f, 18000.0f, 18000.0f, 0.2f },
                { "FILRES",       "Filter Res",          1.0f, 10.0f,   1.0f, 1.0f },
                { "FILOD",        "Filter Overdrive",    1.0f, 2.0f,    1.0f, 1.0f },
                { "GLIDE",        "Glide",               0.0f, 1.0f,    0.0f, 0.5f },
                { "WVSRC",        "Wave Source",         0.0f, 6.0f,    1.0f, 1.0f } } },
            { 4, 2, {
                { "EQ#", "EQ#", 0.0f, 1.0f, 0.0f, 0.2f, 0 },
                { "EQ#", "EQ#", 0.0f, 1.0f, 1.0f, 0.2f, 1 } } },
            { 1, 1, {
                { "DISTDRIVE",   "Distortion Drive",  0.0f, 1.0f,     0.0f, 1.0f },
                { "DISTMIX",     "Distortion Mix",    0.0f, 1.0f,     0.0f, 1.0f },
                { "DISTTONE",    "Distortion Tone",   -1.0f, 1.0f,    0.0f, 1.0f },
                { "DISTAMT",     "Distortion Amount", 0.0f, 1.0f,     0.0f, 1.0f },
                { "CHORUSDEPTH", "Chorus Depth",      0.0f, 100.0f,   50.0f, 1.0f },
                { "CHORUSRATE",  "Chorus Rate",       0.02f, 5.0f,    0.25f, 1.0f },
                { "CHORUSHP",    "Chorus HP",         500.0f, 10000.0f, 500.0f, 1.0f },
                { "CHORUSMIX",   "Chorus Mix",        0.0f, 100.0f,   0.0f, 1.0f },
                { "PHASERDEPTH", "Phaser Depth",      0.0f, 100.0f,   50.0f, 1.0f },
                { "PHASERRATE",  "Phaser Rate",       0.02f, 10.0f,   0.5f, 1.0f },
                { "PHASERFB",    "Phaser HP",         0.0f, 99.0f,    50.0f, 1.0f },
                { "PHASERMIX",   "Phaser Mix",        0.0f, 1.0f,     0.0f, 1.0f },
                { "EQLFREQ",     "EQ Low Freq",       20.0f, 20000.0f, 80.0f, 0.5f },
                { "EQLGAIN",     "EQ Low Gain",       -30.0f, 30.0f,  0.0f, 1.0f },
                { "EQMFREQ",     "EQ Mid Freq",       20.0f, 20000.0f, 2000.0f, 0.5f },
                { "EQMGAIN",     "EQ Mid Gain",       -30.0f, 30.0f,  0.0f, 1.0f },
                { "EQHFREQ",     "EQ Hi Freq",        20.0f, 20000.0f, 10000.0f, 0.5f },
                { "EQHGAIN",     "EQ Hi Gain",        -30.0f, 30.0f,  0.0f, 1.0f },
                { "EQMIX",       "EQ Mix",            0.0f, 100.0f,   100.0f, 1.0f },
                { "DELAYSEL",    "Delay Type",        0.0f, 100.0f,   0.0f, 1.0f },
                { "DELAYTIME",   "Delay Time",        0.0f, 2000.0f,  500.0f, 1.0f },
                { "DELAYFB",     "Delay Feedback",    -100.0f, 100.0f, 50.0f, 1.0f },
                { "DELAYFILTER", "Delay Filter",      -1.0f, 1.0f,    0.0f, 1.0f },
                { "DELAYMIX",    "Delay Mix",         0.0f, 100.0f,   0.0f, 1.0f },
                { "DELAYSYNC",   "Delay Sync",        0.0f, 1.0f,     0.0f, 1.0f },
                { "REVERBDELAY", "Reverb Delay",      0.0f, 100.0f,   0.0f, 1.0f },
                { "REVERBSIZE",  "Reverb Size",       0.0f, 5000.0f,  1000.0f, 1.0f },
                { "REVERBDAMP",  "Reverb Damp",       -1.0f, 1.0f,    0.0f, 1.0f },
                { "REVERBMIX",   "Reverb Mix",        0.0f, 100.0f,   0.0f, 1.0f },
                { "LFO1WAVE",    "LFO1 Waveform",     0.0f, 100.0f,   0.0f, 1.0f },
                { "LFO2WAVE",    "LFO2 Waveform",     0.0f, 100.0f,   0.0f, 1.0f },
                { "ROM1WAVE",    "ROM1 Waveform",     0.0f, 100.0f,   0.0f, 1.0f },
                { "ROM2WAVE",    "ROM2 Waveform",     0.0f, 100.0f,   0.0f, 1.0f } } },
            { 8, 1, {
                { "MODR#",   "Mod Range #", -1.0f, 1.0f,   0.0f, 1.0f },
                { "MODSRC#", "ModSource#",  0.0f, 13.0f,   1.0f, 1.0f },
                { "MODDST#", "ModDest#",    0.0f, 400.0f,  1.0f, 1.0f } } },
            { 1, 1, {
                { "DISTSEL",   "Dist Select",   0.0f, 100.0f, 0.0f, 1.0f },
                { "CHRSEL",    "Chorus Select", 0.0f, 100.0f, 0.0f, 1.0f },
                { "PHRSEL",    "Phaser Select", 0.0f, 100.0f, 0.0f, 1.0f },
                { "DELSEL",    "Delay Select",  0.0f, 100.0f, 0.0f, 1.0f },
                { "REVSEL",    "Reverb Select", 0.0f, 100.0f, 0.0f, 1.0f },
                { "VCECNT",    "Voice Count",   0.0f, 100.0f, 8.0f, 1.0f },
                { "KEYMDE",    "Keyboard Mode", 0.0f, 100.0f, 0.0f, 1.0f },
                { "SF1OSCPAN", "SF1Osc Pan",    -1.0f, 1.0f,  0.0f, 1.0f },
                { "SF2OSCPAN", "SF2Osc Pan",    -1.0f, 1.0f,  0.0f, 1.0f },
                { "CYCOSCPAN", "CYCOsc Pan",    -1.0f, 1.0f,  0.0f, 1.0f },
                { "OSCPAN",    "Osc Pan",       -1.0f, 1.0f,  0.0f, 1.0f } } },
            { 4, 1, {
                { "MODADSRAmt#",     "MOD # ADSR Amount",  0.0f, 1.0f,    0.0f, 1.0f },
                { "MODADSRAttack#",  "MOD # ADSR Attack",  0.0f, 2500.0f, 0.0f, 0.4f },
                { "MODADSRDecay#",   "MOD # ADSR Decay",   0.0f, 2500.0f, 20.0f, 0.5f },
                { "MODADSRSustain#", "MOD # ADSR Sustain", 0.0f, 1.0f,    1.0f, 1.0f },
                { "MODADSRRelease#", "MOD # ADSR Release", 0.0f, 2500.0f, 50.0f, 1.0f },
                { "MODADSRCurve#",   "MOD # ADSR Curve",   0.0f, 1.0f,    0.0f, 0.5f } } },
            { 6, 1, {
                { "FXACTIVE#", "Effect Active #", 0.0f, 1.0f, 0.0f, 1.0f } } },
            { 1, 1, {
                { "VELCURVE", "Velocity Curve", 0.0f, 1.0f, 0.5f, 1.0f } } },
            { 4, 1, {
                { "OSCPHASE#", "OSC PHASE #", 0.0f, 1.0f, 0.0f, 1.0f } } },
        };
    }

    // Flattens in the order group, then repetition, then row, so all rows of one repetition stay
    // together: oscillator 1's seventeen rows come after all of oscillator 0's, matching
    // ParamId::osc.
    std::vector<ParameterDefinition> expand()
    {
        std::vector<ParameterDefinition> result;

        for (const auto& group : parameterGroups())
            for (int repeat = 0; repeat < group.repeats; ++repeat)
                for (const auto& row : group.rows)
                {
                    // For example, the EQ group's second row in repetition 2 gets slot 2 x 2 + 1 =
                    // 5, giving the name "EQ5" with default 1. Even EQ slots take the first row's
                    // default of 0.
                    const auto slot = juce::String (repeat * group.slotStride + row.slotOffset);
                    // Replaces every '#', so "MOD # ADSR Amount" in repetition 3 becomes "MOD 3
                    // ADSR Amount". Text without '#' passes through unchanged, which is how
                    // single-repetition groups keep their names.
                    const auto withSlot = [&slot] (const char* text) { return juce::String (text).replace ("#", slot); };
                    result.push_back ({ withSlot (row.name), withSlot (row.id),
                                        row.minimum, row.maximum, row.defaultValue, row.skew });
                }

        return result;
    }
}

const std::vector<ParameterDefinition>& parameterDefinitions()
{
    // A function-local static is initialised once, and thread-safely since C++11, so callers on
    // different threads share one vector and the reference stays valid for the rest of the
    // program.
    static const std::vector<ParameterDefinition> definitions = expand();
    return definitions;
}

float dbToGain (float decibels) noexcept
{
    // Multiplying by 0.05 is dividing by 20. So 6 dB gives 10^0.3, about 1.995, which is the Main
    // Amp maximum, and 0 dB gives exactly 1, its default.
    return std::pow (10.0f, decibels * 0.05f);
}

int toWholeNumber (float value) noexcept
{
    // NaN and infinities have no integer value, and casting them would be undefined, so they map
    // to 0.
    if (! std::isfinite (value))
        return 0;

    // Clamping inside int's range (about ±2.147e9) keeps the later casts defined. Any float this
    // large is already whole, so a clamped value returns exactly ±2000000000.
    constexpr float limit = 2.0e9f;
    value = juce::jlimit (-limit, limit, value);
    const auto nearest = std::round (value);

    // For example, 2.9996 rounds to 3 with a gap of 0.0004, so it returns 3. By contrast, 2.99 is
    // 0.01 away and falls through to 2. std::round sends halves away from zero, but a half is
    // never within the tolerance.
    if (std::abs (value - nearest) <= 1.0e-3f)
        return (int) nearest;

    // For example, -1.7 is 0.3 from -2, so the cast returns -1, not -2.
    return (int) value; // truncation toward zero
}
