// Feeds arbitrary bytes to the editor's arpeggiator files: the ".kpa" preset reader (every value
// in range, and what it read is written and read back unchanged) and the MIDI import (only notes,
// each well formed), which is then played by the MIDI player for a few blocks.
#include "editor/ArpFiles.h"
#include "engine/Arpeggiator.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace
{
    // Prints which check failed with two numbers from the failing value, then traps, so libFuzzer
    // reports a crash and keeps the input that caused it.
    [[noreturn]] void fail (const char* what, int a, int b)
    {
        std::fprintf (stderr, "%s (%d, %d)\n", what, a, b);
        __builtin_trap();
    }

    void checkPreset (const uint8_t* data, size_t size)
    {
        const auto p = ArpFiles::parsePreset (data, size);
        // The preset reader must clamp every field whatever the bytes were; for example, a sync of
        // 33 or a length of 3 fails here.
        if (p.sync < 0 || p.sync > 32 || p.length < 4 || p.length > 32 || p.octave < 1 || p.octave > 4 || p.mode < 0 || p.mode > 7)
            fail ("settings out of range", p.sync, p.length);
        for (auto& s : p.steps)
            if (s.octave < -2 || s.octave > 2 || s.semitone < -12 || s.semitone > 12 || s.velocity < 0 || s.velocity > 127
                || s.gate < 0 || s.gate > 100)
                fail ("step out of range", s.octave, s.semitone);

        const auto bytes = ArpFiles::encodePreset (p);
        const auto q = ArpFiles::parsePreset (bytes.getData(), bytes.getSize());
        // The note counts are compared first, so the loop below only indexes notes that both lists
        // hold.
        if (q.sync != p.sync || q.length != p.length || q.octave != p.octave || q.mode != p.mode || q.notes.size() != p.notes.size())
            fail ("settings or note count changed on writing", (int) p.notes.size(), (int) q.notes.size());
        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            const auto &a = p.notes[i], &b = q.notes[i];
            if (a.note != b.note || a.noteOn != b.noteOn || a.velocity != b.velocity || a.time != b.time || a.timeFormat != b.timeFormat)
                fail ("note changed on writing", (int) i, a.note);
        }
        // Compares the first 64 steps of both reads, including the on flag, which the range check
        // above does not cover.
        for (size_t i = 0; i < 64; ++i)
        {
            const auto &a = p.steps[i], &b = q.steps[i];
            if (a.octave != b.octave || a.semitone != b.semitone || a.velocity != b.velocity || a.gate != b.gate || a.on != b.on)
                fail ("step changed on writing", (int) i, a.velocity);
        }
    }

    void checkImport (const uint8_t* data, size_t size)
    {
        const auto events = ArpFiles::readMidiNotes (data, size).notes;
        for (auto& e : events)
            if (e.note < 0 || e.note > 127 || e.timeFormat <= 0 || e.time < 0 || ! (e.velocity >= 0.0f && e.velocity <= 1.0f))
                fail ("bad imported note", e.note, e.time);

        Arpeggiator arp;
        arp.setMode (Arpeggiator::modeMidiPlayer);
        // The reset is requested before the notes are handed over, so playback starts from the
        // imported list.
        arp.requestReset();
        arp.setMidiNotes (ArpFiles::toArpMidiNotes (events));

        juce::MidiBuffer midi;
        // A held note at sample 0 of the first block only; clearing after each block leaves the
        // later blocks without input.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        for (int block = 0; block < 4; ++block)
        {
            // The time base is set again before every block, so each block plays with the same
            // settings.
            arp.setTimeBase (48000.0, 8, 14, 1, 120.0);
            arp.processBlock (512, midi);
            midi.clear();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkPreset (data, size);
    checkImport (data, size);
    return 0;
}
