// Feeds arbitrary bytes to the ".ks2" reader and plays whatever zones it builds, with every
// interpolation, through loops and past the ends, so any read outside the data is caught.
#include "engine/SampleInstrument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SampleInstrument instrument;
    instrument.loadFromMemory (data, size, "fuzz.ks2");

    const int zones = instrument.getNumZones();
    for (int key : { 0, 36, 60, 127 })
    {
        const int zone = instrument.findZone (key, 0.7f);
        if (zones > 0 && (zone < 0 || zone >= zones))
            __builtin_trap();
        (void) instrument.getZoneSampleRate (zone);
        (void) instrument.getZoneRootKey (zone);
        (void) instrument.copyZoneLeft (zone);

        for (int interpolation : { 0, 1, 2 })
        {
            instrument.interpolation = interpolation;
            double positions[2] = { 0.0, 0.0 };
            for (int i = 0; i < 64; ++i)
            {
                double left = 0.0, right = 0.0;
                instrument.playZone (left, right, positions, zone, 3.7, 0.5f, i % 2 == 0);
            }
        }
    }
    return 0;
}
