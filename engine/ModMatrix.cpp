#include "engine/ModMatrix.h"

namespace
{
    bool isDestination (int d) noexcept { return d >= 1 && d <= ModMatrix::numDestinations; }
    bool isSource (int s) noexcept      { return s >= 1 && s <= ModMatrix::numSources; }
}

int ModMatrix::modSourceFromChoice (int choice) noexcept
{
    return (choice >= 2 && choice <= numSources + 1) ? choice - 1 : 0;
}

void ModMatrix::prepare (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;

    // Rounded to the nearest sample, not floored as the framework's seconds-based reset would.
    const int rampLength = juce::roundToInt ((double) sampleRate * 0.01);
    for (auto& smoother : smoothers)
        smoother.reset (rampLength);
}

void ModMatrix::process() noexcept
{
    // One snapshot per evaluation: a destination checked against the range is the one indexed,
    // and both passes see the same routes even while a reaction rewrites them.
    Snapshot current;
    takeSnapshot (current);
    process (current);
}

void ModMatrix::takeSnapshot (Snapshot& snapshot) const noexcept
{
    snapshot.numZeroed = snapshot.numTerms = 0;
    for (const auto& shared : routes)
    {
        const ModRoute route = shared.load();
        if (! isDestination (route.destination))
            continue;

        snapshot.zeroed[snapshot.numZeroed++] = route.destination;
        if (isSource (route.source))
            snapshot.terms[snapshot.numTerms++] = { route.destination, route.source, route.amount };
    }
}

void ModMatrix::clearDestinationSums() noexcept
{
    destinationSums.fill (0.0);
    ++clearCount;
}


