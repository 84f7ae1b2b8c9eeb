#pragma once

// The editor's two small binary files, little-endian and without a header:
// - a modulation routing (".orvmod"): eight records of source (int32), range (float32) and
//   destination (int32), 96 bytes;
// - an effect chain (".oec"): six pairs of the effect id at a rack position (int32) and the on/off
//   value of effect k in parameter numbering (float32), then 33 parameter values (float32), 180 bytes.
// A value the file ends before reads as 0, and reading goes on; a float that is no finite number
// reads as 0. Bytes after the layout are ignored. The values' ranges are checked where they are
// applied (each parameter has its own).

#include <juce_core/juce_core.h>
#include <array>

namespace RoutingFile
{
    constexpr int numRoutes = 8, fileBytes = 96;

    struct Route
    {
        int source = 0;
        float range = 0.0f;
        int destination = 0;
        bool operator== (const Route& o) const { return source == o.source && range == o.range && destination == o.destination; }
    };
    using Routes = std::array<Route, numRoutes>;

    Routes read (juce::InputStream& in);
    juce::MemoryBlock write (const Routes& routes);
}

namespace ChainFile
{
    constexpr int numEffects = 6, numValues = 33, fileBytes = 180;

    // Parameter ids of the 33 values, in file order.
    const std::array<int, numValues>& valueParameters();

    struct Chain
    {
        std::array<int, numEffects> order {};
        std::array<float, numEffects> active {}; // FXACTIVE0..5
        std::array<float, numValues> values {};
        bool operator== (const Chain& o) const { return order == o.order && active == o.active && values == o.values; }
    };

    Chain read (juce::InputStream& in);
    juce::MemoryBlock write (const Chain& chain);
}
