// Feeds arbitrary bytes to the editor's ".oec" and ".orvmod" readers: every value read is finite,
// and what is read, written and read again is the same (the writers' layouts are fixed).
#include "editor/RoutingAndChainFiles.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    {
        juce::MemoryInputStream in (data, size, false);
        const auto chain = ChainFile::read (in);
        for (auto v : chain.active)
            if (! std::isfinite (v))
                __builtin_trap();
        for (auto v : chain.values)
            if (! std::isfinite (v))
                __builtin_trap();
        const auto written = ChainFile::write (chain);
        juce::MemoryInputStream again (written, false);
        if (written.getSize() != (size_t) ChainFile::fileBytes || ! (ChainFile::read (again) == chain))
            __builtin_trap();
    }
    {
        juce::MemoryInputStream in (data, size, false);
        const auto routes = RoutingFile::read (in);
        for (const auto& r : routes)
            if (! std::isfinite (r.range))
                __builtin_trap();
        const auto written = RoutingFile::write (routes);
        juce::MemoryInputStream again (written, false);
        if (written.getSize() != (size_t) RoutingFile::fileBytes || ! (RoutingFile::read (again) == routes))
            __builtin_trap();
    }
    return 0;
}
