/*
 * Checks the processor's parameter list against a table written here as families of evenly spaced
 * indices, then tests a few single facts: named rows, the main amp's top gain, the cutoff's
 * normalisation and its lookup tables, out-of-range indices, and the whole-number helper. The main
 * test walks every family member and works out its index and slot number. It compares the name,
 * ID, range, skew and default with the created parameter. It also counts how often each index is
 * reached, so gaps and overlaps in the table both fail. Each test builds its own processor through
 * ProcessorTest::make, so no state passes between tests.
 */
#include "processor/ParameterTable.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // The parameter list as families: `count` members starting at `first`, `stride` apart; '#' in
    // the texts is the member's slot number (slot = member x slotStep + slotStart).
    struct Family
    {
        // first is the index of member 0 and stride the index step between members, so member m
        // sits at first + m x stride; for the Mod Range family (142, 8, 3), member 2 is index 148.
        int first, count, stride;
        // For the single rows the name column holds the short uppercase text and the ID column the
        // spaced one, as NamedRows checks for index 68; a '#' in either is replaced by the slot
        // number.
        const char* name;
        const char* id;
        float minimum, maximum, defaultValue, skew;
        // slotStep and slotStart let two families share one slot sequence: the EQ rows (101, 4, 2,
        // step 2, start 0) and (102, 4, 2, step 2, start 1) interleave indices 101 to 108 with
        // slots 0 to 7, so member 1 of the second row is index 104, named EQ3.
        int slotStep = 1, slotStart = 0;
    };

    // The main amp's top gain, which MainAmpIsSixDecibelsInSinglePrecision ties to dbToGain
    // (6.0f).
    const float maxGain = 1.9952624f;

    // The oscillator families fill 0 to 67 with seventeen per oscillator, so oscillator 3's Unison
    // Mix is 16 + 3 x 17 = 67, and the mod ADSR families fill 177 to 200 six apart; the order of
    // rows here does not matter, only the indices they yield.
    const Family families[] = {
        { 0, 4, 17, "Osc Volume #", "OSCVOL#", 0, 1, 0.8f, 1 },
        { 1, 4, 17, "Osc Semi #", "OSCSEMI#", -36, 36, 0, 1 },
        { 2, 4, 17, "Osc Fine #", "OSCFINE#", -1, 1, 0, 1 },
        { 3, 4, 17, "Osc Detune #", "OSCDET#", 0, 1, 0, 0.5f },
        { 4, 4, 17, "Osc Active #", "OSCACTIVE#", 0, 1, 0, 1 },
        { 5, 4, 17, "Osc ID #", "OSCID#", 0, 4000, 0, 1 },
        { 6, 4, 17, "Osc FM #", "OSCFM#", 0, 1, 0, 1 },
        { 7, 4, 17, "Osc FM MODE #", "OSCFMMODE#", 0, 5, 1, 1 },
        { 8, 4, 17, "Osc FM TYPE #", "OSCFMTYPE#", 0, 5, 1, 1 },
        { 9, 4, 17, "Osc FMRATE #", "OSCFMRATE#", 0, 1, 0, 1 },
        { 10, 4, 17, "Osc LOWEQ #", "OSCLOWEQ#", 0, 1, 0, 1 },
        { 11, 4, 17, "Osc HIEQ #", "OSCHIEQ#", 0, 1, 1, 1 },
        { 12, 4, 17, "Osc PAN #", "OSCPAN#", -1, 1, 0, 1 },
        { 13, 4, 17, "Unison Voices #", "UNIVOICES#", 2, 12, 7, 1 },
        { 14, 4, 17, "Unison Mode #", "UNIMODE#", 0, 10, 0, 1 },
        { 15, 4, 17, "Unison Width #", "UNIWIDTH#", 0, 1, 0, 1 },
        { 16, 4, 17, "Unison Mix #", "UNIMIX#", 0, 1, 0.8f, 1 },
        { 68, 1, 1, "MAINAMP", "Main Amp", 0, maxGain, 1, 1 },
        { 69, 1, 1, "MAINPAN", "Main Pan", -1, 1, 0, 1 },
        { 70, 1, 1, "ADSRAmt", "ADSR Amount", 0, 1, 1, 1 },
        { 71, 1, 1, "ADSRAttack", "ADSR Attack", 0, 2500, 0, 0.4f },
        { 72, 1, 1, "ADSRDecay", "ADSR Decay", 0, 2500, 20, 0.5f },
        { 73, 1, 1, "ADSRSustain", "ADSR Sustain", 0, 1, 1, 1 },
        { 74, 1, 1, "ADSRRelease", "ADSR Release", 0, 2500, 50, 0.5f },
        { 75, 1, 1, "ADSRCurve", "ADSR Curve", 0, 1, 0, 1 },
        { 76, 1, 1, "ARPACTIVE", "ARP ACTIVE", 0, 1, 0, 1 },
        { 77, 1, 1, "ARPMODE", "ARP MODE", 0, 7, 1, 1 },
        { 78, 1, 1, "ARPSYNC", "ARP SYNC", 0, 32, 14, 1 },
        { 79, 1, 1, "ARPOCT", "ARP OCTAVE", 1, 4, 1, 1 },
        { 80, 1, 1, "ARPLEN", "ARP LENGTH", 4, 32, 8, 1 },
        { 81, 1, 1, "FADSRAmt", "Filter ADSR Amount", 0, 1, 0, 1 },
        { 82, 1, 1, "FADSRAttack", "Filter ADSR Attack", 0, 2500, 0, 1 },
        { 83, 1, 1, "FADSRDecay", "Filter ADSR Decay", 0, 2500, 20, 0.5f },
        { 84, 1, 1, "FADSRSustain", "Filter ADSR Sustain", 0, 1, 1, 1 },
        { 85, 1, 1, "FADSRRelease", "Filter ADSR Release", 0, 2500, 50, 1 },
        { 86, 1, 1, "FADSRCurve", "Filter ADSR Curve", 0, 1, 0, 1 },
        { 87, 1, 1, "LFO1VOL", "LFO1 Volume", -1, 1, 0, 1 },
        { 88, 1, 1, "LFO2VOL", "LFO2 Volume", -1, 1, 0, 1 },
        { 89, 1, 1, "LFO1SPD", "LFO1 Speed", 0, 1, 0.5f, 1 },
        { 90, 1, 1, "LFO2SPD", "LFO2 Speed", 0, 1, 0.5f, 1 },
        { 91, 1, 1, "LFO1SYN", "LFO1 Sync", 0, 1, 0, 1 },
        { 92, 1, 1, "LFO2SYN", "LFO2 Sync", 0, 1, 0, 1 },
        { 93, 1, 1, "LFO1RETRIG", "LFO1 Retrig", 0, 1, 0, 1 },
        { 94, 1, 1, "LFO2RETRIG", "LFO2 Retrig", 0, 1, 0, 1 },
        { 95, 1, 1, "FILTYP", "Filter Type", 0, 10, 0, 1 },
        { 96, 1, 1, "FILCUT", "Filter Cutoff", 20, 18000, 18000, 0.2f },
        { 97, 1, 1, "FILRES", "Filter Res", 1, 10, 1, 1 },
        { 98, 1, 1, "FILOD", "Filter Overdrive", 1, 2, 1, 1 },
        { 99, 1, 1, "GLIDE", "Glide", 0, 1, 0, 0.5f },
        { 100, 1, 1, "WVSRC", "Wave Source", 0, 6, 1, 1 },
        { 101, 4, 2, "EQ#", "EQ#", 0, 1, 0, 0.2f, 2, 0 },
        { 102, 4, 2, "EQ#", "EQ#", 0, 1, 1, 0.2f, 2, 1 },
        { 109, 1, 1, "DISTDRIVE", "Distortion Drive", 0, 1, 0, 1 },
        { 110, 1, 1, "DISTMIX", "Distortion Mix", 0, 1, 0, 1 },
        { 111, 1, 1, "DISTTONE", "Distortion Tone", -1, 1, 0, 1 },
        { 112, 1, 1, "DISTAMT", "Distortion Amount", 0, 1, 0, 1 },
        { 113, 1, 1, "CHORUSDEPTH", "Chorus Depth", 0, 100, 50, 1 },
        { 114, 1, 1, "CHORUSRATE", "Chorus Rate", 0.02f, 5, 0.25f, 1 },
        { 115, 1, 1, "CHORUSHP", "Chorus HP", 500, 10000, 500, 1 },
        { 116, 1, 1, "CHORUSMIX", "Chorus Mix", 0, 100, 0, 1 },
        { 117, 1, 1, "PHASERDEPTH", "Phaser Depth", 0, 100, 50, 1 },
        { 118, 1, 1, "PHASERRATE", "Phaser Rate", 0.02f, 10, 0.5f, 1 },
        { 119, 1, 1, "PHASERFB", "Phaser HP", 0, 99, 50, 1 },
        { 120, 1, 1, "PHASERMIX", "Phaser Mix", 0, 1, 0, 1 },
        { 121, 1, 1, "EQLFREQ", "EQ Low Freq", 20, 20000, 80, 0.5f },
        { 122, 1, 1, "EQLGAIN", "EQ Low Gain", -30, 30, 0, 1 },
        { 123, 1, 1, "EQMFREQ", "EQ Mid Freq", 20, 20000, 2000, 0.5f },
        { 124, 1, 1, "EQMGAIN", "EQ Mid Gain", -30, 30, 0, 1 },
        { 125, 1, 1, "EQHFREQ", "EQ Hi Freq", 20, 20000, 10000, 0.5f },
        { 126, 1, 1, "EQHGAIN", "EQ Hi Gain", -30, 30, 0, 1 },
        { 127, 1, 1, "EQMIX", "EQ Mix", 0, 100, 100, 1 },
        { 128, 1, 1, "DELAYSEL", "Delay Type", 0, 100, 0, 1 },
        { 129, 1, 1, "DELAYTIME", "Delay Time", 0, 2000, 500, 1 },
        { 130, 1, 1, "DELAYFB", "Delay Feedback", -100, 100, 50, 1 },
        { 131, 1, 1, "DELAYFILTER", "Delay Filter", -1, 1, 0, 1 },
        { 132, 1, 1, "DELAYMIX", "Delay Mix", 0, 100, 0, 1 },
        { 133, 1, 1, "DELAYSYNC", "Delay Sync", 0, 1, 0, 1 },
        { 134, 1, 1, "REVERBDELAY", "Reverb Delay", 0, 100, 0, 1 },
        { 135, 1, 1, "REVERBSIZE", "Reverb Size", 0, 5000, 1000, 1 },
        { 136, 1, 1, "REVERBDAMP", "Reverb Damp", -1, 1, 0, 1 },
        { 137, 1, 1, "REVERBMIX", "Reverb Mix", 0, 100, 0, 1 },
        { 138, 1, 1, "LFO1WAVE", "LFO1 Waveform", 0, 100, 0, 1 },
        { 139, 1, 1, "LFO2WAVE", "LFO2 Waveform", 0, 100, 0, 1 },
        { 140, 1, 1, "ROM1WAVE", "ROM1 Waveform", 0, 100, 0, 1 },
        { 141, 1, 1, "ROM2WAVE", "ROM2 Waveform", 0, 100, 0, 1 },
        { 142, 8, 3, "MODR#", "Mod Range #", -1, 1, 0, 1 },
        { 143, 8, 3, "MODSRC#", "ModSource#", 0, 13, 1, 1 },
        { 144, 8, 3, "MODDST#", "ModDest#", 0, 400, 1, 1 },
        { 166, 1, 1, "DISTSEL", "Dist Select", 0, 100, 0, 1 },
        { 167, 1, 1, "CHRSEL", "Chorus Select", 0, 100, 0, 1 },
        { 168, 1, 1, "PHRSEL", "Phaser Select", 0, 100, 0, 1 },
        { 169, 1, 1, "DELSEL", "Delay Select", 0, 100, 0, 1 },
        { 170, 1, 1, "REVSEL", "Reverb Select", 0, 100, 0, 1 },
        { 171, 1, 1, "VCECNT", "Voice Count", 0, 100, 8, 1 },
        { 172, 1, 1, "KEYMDE", "Keyboard Mode", 0, 100, 0, 1 },
        { 173, 1, 1, "SF1OSCPAN", "SF1Osc Pan", -1, 1, 0, 1 },
        { 174, 1, 1, "SF2OSCPAN", "SF2Osc Pan", -1, 1, 0, 1 },
        { 175, 1, 1, "CYCOSCPAN", "CYCOsc Pan", -1, 1, 0, 1 },
        { 176, 1, 1, "OSCPAN", "Osc Pan", -1, 1, 0, 1 },
        { 177, 4, 6, "MODADSRAmt#", "MOD # ADSR Amount", 0, 1, 0, 1 },
        { 178, 4, 6, "MODADSRAttack#", "MOD # ADSR Attack", 0, 2500, 0, 0.4f },
        { 179, 4, 6, "MODADSRDecay#", "MOD # ADSR Decay", 0, 2500, 20, 0.5f },
        { 180, 4, 6, "MODADSRSustain#", "MOD # ADSR Sustain", 0, 1, 1, 1 },
        { 181, 4, 6, "MODADSRRelease#", "MOD # ADSR Release", 0, 2500, 50, 1 },
        { 182, 4, 6, "MODADSRCurve#", "MOD # ADSR Curve", 0, 1, 0, 0.5f },
        { 201, 6, 1, "FXACTIVE#", "Effect Active #", 0, 1, 0, 1 },
        { 207, 1, 1, "VELCURVE", "Velocity Curve", 0, 1, 0.5f, 1 },
        { 208, 4, 1, "OSCPHASE#", "OSC PHASE #", 0, 1, 0, 1 },
    };
}

TEST (ParameterTable, EveryParameterMatchesTheTableInCreationOrder)
{
    auto p = ProcessorTest::make();
    // A fatal check, because every index below is taken to exist once the list size matches.
    ASSERT_EQ (p->getParameters().size(), ParamId::numParameters);

    // One counter per index, raised each time a family member lands on it; the final loop expects
    // each counter to end at exactly 1.
    std::vector<int> seen ((size_t) ParamId::numParameters, 0);

    for (const auto& family : families)
    {
        for (int member = 0; member < family.count; ++member)
        {
            const auto index = family.first + member * family.stride;
            const auto slot = juce::String (member * family.slotStep + family.slotStart);
            // Fatal, so a row pointing past the list ends the test before seen is indexed out of
            // bounds.
            ASSERT_LT (index, ParamId::numParameters);
            ++seen[(size_t) index];

            auto* param = p->parameter (index);
            ASSERT_NE (param, nullptr);
            // parameter (index) must be the same object the host sees at that position, which ties
            // the table to creation order.
            EXPECT_EQ (p->getParameters()[index], param);
            // Names are requested with a 64-character limit; the index is streamed with each
            // failure to identify the row.
            EXPECT_EQ (param->getName (64), juce::String (family.name).replace ("#", slot)) << index;
            EXPECT_EQ (param->getParameterID(), juce::String (family.id).replace ("#", slot)) << index;
            EXPECT_FLOAT_EQ (param->range.start, family.minimum) << index;
            EXPECT_FLOAT_EQ (param->range.end, family.maximum) << index;
            EXPECT_FLOAT_EQ (param->range.skew, family.skew) << index;
            // An interval of 0 means the range is continuous, with no snapping to steps.
            EXPECT_EQ (param->range.interval, 0.0f) << index;
            // Both the parameter's own plain value and the processor's value() must start at the
            // table's default, so the two read paths agree before anything is set.
            EXPECT_FLOAT_EQ (param->get(), family.defaultValue) << index;
            EXPECT_FLOAT_EQ (p->value (index), family.defaultValue) << index;
        }
    }

    // Catches both gaps (count 0) and rows that cover the same index twice (count 2).
    for (int index = 0; index < ParamId::numParameters; ++index)
        EXPECT_EQ (seen[(size_t) index], 1) << "index " << index << " covered " << seen[(size_t) index] << " times";
}

TEST (ParameterTable, NamedRows)
{
    auto p = ProcessorTest::make();
    // Spot checks written out in full, independent of the '#' replacement above: the first
    // oscillator row, the first single row with its name and ID as given, and the last phase row,
    // 208 + 3.
    const struct { int index; const char* name; const char* id; } rows[] = {
        { 0, "Osc Volume 0", "OSCVOL0" },
        { 68, "MAINAMP", "Main Amp" },
        { 211, "OSCPHASE3", "OSC PHASE 3" },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (p->parameter (row.index)->getName (64), row.name);
        EXPECT_EQ (p->parameter (row.index)->getParameterID(), row.id);
    }
}

TEST (ParameterTable, MainAmpIsSixDecibelsInSinglePrecision)
{
    auto p = ProcessorTest::make();
    // Exact equality, not a tolerance: the range end must be the very float dbToGain (6.0f)
    // returns, and that float lies within 1e-6 of the table's maxGain.
    EXPECT_EQ (p->parameter (ParamId::MAINAMP)->range.end, dbToGain (6.0f));
    EXPECT_NEAR (dbToGain (6.0f), 1.9952624f, 1.0e-6f);
    EXPECT_EQ (p->value (ParamId::MAINAMP), 1.0f);
}

TEST (ParameterTable, CutoffNormalisesWithSkewPointTwo)
{
    auto p = ProcessorTest::make();
    // The normalised position of 1000 Hz on a 20 to 18000 range with skew 0.2: (980 / 17980)
    // raised to 0.2, about 0.559.
    const auto expected = std::pow ((1000.0f - 20.0f) / 17980.0f, 0.2f);

    EXPECT_NEAR (ProcessorTest::normalised (*p, ParamId::FILCUT, 1000.0f), expected, 1.0e-6f);
    // The lookup table is held only to 0.02 rather than 1e-6, so it only has to approximate the
    // exact conversion.
    EXPECT_NEAR (p->cutoffToNormalisedTable (1000.0f), expected, 2.0e-2f);
    // The inverse table must reach both range ends, 18000 at 1 and 20 at 0.
    EXPECT_NEAR (p->normalisedToCutoffTable (1.0f), 18000.0f, 1.0f);
    EXPECT_NEAR (p->normalisedToCutoffTable (0.0f), 20.0f, 1.0e-3f);
}

TEST (ParameterTable, IndexOutsideTheListHasNoParameter)
{
    auto p = ProcessorTest::make();
    // Indices on both sides of the list return null: -1 below it and numParameters just past its
    // end.
    EXPECT_EQ (p->parameter (-1), nullptr);
    EXPECT_EQ (p->parameter (ParamId::numParameters), nullptr);
    // value() on a missing index gives 0 rather than failing.
    EXPECT_EQ (p->value (ParamId::numParameters), 0.0f);
    p->setParameter (ParamId::numParameters, 0.5f); // changes nothing, reacts to nothing
}

TEST (WholeNumber, NearWholeCountsAsWholeOtherwiseTruncates)
{
    // Values just below a whole number count as that number (3.9995 gives 4, -2.9995 gives -3).
    // Other values truncate toward zero (3.7 gives 3, 53.002 gives 53, -2.3 gives -2). NaN and
    // infinity give 0.
    const struct { float input; int expected; } cases[] = {
        { 3.7f, 3 }, { 3.9995f, 4 }, { 4.0f, 4 }, { 52.99999f, 53 }, { 53.0009f, 53 }, { 53.002f, 53 },
        { 0.5f, 0 }, { 0.9995f, 1 }, { -2.3f, -2 }, { -2.9995f, -3 }, { 0.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toWholeNumber (c.input), c.expected) << c.input;
}
