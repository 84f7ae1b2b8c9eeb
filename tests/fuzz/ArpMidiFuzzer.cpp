// Feeds arbitrary bytes to the MIDI-file reader of the arpeggiator's note list; whatever list it
// accepts must be well formed, and is then played by the MIDI player for a few blocks.
#include "engine/ArpMidiFile.h"
#include "engine/Arpeggiator.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto notes = readArpMidiNotes (data, size);
    if (! notes.has_value())
        return 0;

    for (const auto& n : *notes)
        if (n.note < 0 || n.note > 127 || n.timeFormat <= 0 || n.time < 0 || ! (n.velocity >= 0.0f && n.velocity <= 1.0f))
        {
            std::fprintf (stderr, "bad note %d time %d format %d velocity %f\n", n.note, n.time, n.timeFormat, (double) n.velocity);
            __builtin_trap();
        }

    Arpeggiator arp;
    arp.setMode (Arpeggiator::modeMidiPlayer);
    arp.setMidiNotes (*notes);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    for (int block = 0; block < 8; ++block)
    {
        arp.setTimeBase (48000.0, 4, 26, 1, 999.0); // a whole cycle in a few blocks
        arp.processBlock (1024, midi);
        for (const auto meta : midi)
            if (meta.samplePosition < 0 || meta.samplePosition >= 1024)
            {
                std::fprintf (stderr, "event outside the block at %d\n", meta.samplePosition);
                __builtin_trap();
            }
        midi.clear();
    }
    return 0;
}
