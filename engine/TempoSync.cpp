/*
 * Builds the sync-division name list, picks a name from a normalised position and converts a name
 * to milliseconds at a tempo.
 */
#include "engine/TempoSync.h"

namespace TempoSync
{

juce::StringArray syncDivisionBases()
{
    return { "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "3/1", "4/1" };
}

juce::StringArray buildSyncDivisionNames (const juce::StringArray& bases)
{
    juce::StringArray names;
    for (const auto& base : bases)
    {
        names.add (base);
        names.add (base + "t");
        names.add (base + "d");
    }
    return names;
}

juce::String getSyncDivisionName (const juce::StringArray& names, float position)
{
    const int n = names.size();
    if (n == 0)
        return {};

    // With the 24 built names, position 0.5 gives (int) 11.5 = 11, "1/2d"; positions outside 0..1
    // clamp to the ends.
    const int index = juce::jlimit (0, n - 1, (int) ((float) (n - 1) * position));
    return names[index];
}

double syncDivisionToMs (const juce::String& name, double bpm)
{
    // A NaN tempo also fails this test and takes defaultTempo.
    if (! (bpm > 0.0))
        bpm = defaultTempo;

    // One beat in ms, 500 at 120 BPM, so "1/4t" there gives 500 x 1 x 1.5 = 750.
    const double beat = 60000.0 / bpm;

    double factor = 1.0;
    if (name.contains ("t"))
        factor = 1.5;
    // Checked after the triplet test, so a name holding both letters counts as dotted.
    if (name.contains ("d"))
        factor = 2.0 / 3.0;

    // Tested in this order, each match replacing the last: "1/16" also contains "1/1" and must win.
    static constexpr struct { const char* division; double beats; } divisions[] = {
        { "1/1", 4.0 }, { "2/1", 8.0 }, { "3/1", 12.0 }, { "1/2", 2.0 },
        { "1/4", 1.0 }, { "1/8", 0.5 }, { "1/16", 0.25 }, { "4/1", 16.0 }
    };

    double result = 0.0;
    for (const auto& d : divisions)
        if (name.contains (d.division))
            result = beat * d.beats * factor;

    return result;
}

} // namespace TempoSync
