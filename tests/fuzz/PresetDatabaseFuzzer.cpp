// Feeds arbitrary bytes to the presetdb.kt parser: whatever parses is an array, and writing it
// back and parsing that again stays within the data.
#include "processor/PresetDatabase.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parsed = PresetDatabase::parse (data, size);
    if (parsed.isVoid())
        return 0;
    if (! parsed.isArray())
        __builtin_trap();

    const auto again = PresetDatabase::parse (juce::JSON::toString (parsed));
    if (! again.isVoid() && ! again.isArray())
        __builtin_trap();
    return 0;
}
