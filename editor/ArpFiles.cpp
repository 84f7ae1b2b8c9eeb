#include "editor/ArpFiles.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace ArpFiles
{
    namespace
    {
        // Reads int16 values in order; past the end every value reads as 0.
        struct Reader
        {
            const juce::uint8* bytes;
            std::size_t size, offset = 0;

            int next()
            {
                juce::int16 v = 0;
                if (offset + 2 <= size)
                    v = (juce::int16) juce::ByteOrder::littleEndianShort (bytes + offset);
                offset += 2;
                return v;
            }
        };

        void put (juce::MemoryOutputStream& out, int value) { out.writeShort ((short) value); }
    }

    namespace
    {
        // Rounded to the nearest whole number within lo..hi; not a number gives lo.
        int nearestStored (double v, int lo, int hi)
        {
            return std::isfinite (v) ? (int) std::lround (juce::jlimit ((double) lo, (double) hi, v)) : lo;
        }
    }

    int storedVelocity (double velocity)
    {
        return nearestStored (velocity * 127.0, 0, 127);
    }

    int storedGate (float gate)
    {
        // The pattern's gate is 0.25 + (4 - divisor) / 4, the divisor read back 4 - stored x 3 / 100.
        return nearestStored (((double) gate - 0.25) * 400.0 / 3.0, 0, 100);
    }

    float divisorFromStoredGate (int stored)
    {
        return 4.0f - (float) (stored * 3) / 100.0f;
    }

    Preset parsePreset (const void* data, std::size_t size)
    {
        Reader in { static_cast<const juce::uint8*> (data), data != nullptr ? size : 0 };
        Preset p;

        // The settings' parameter ranges: rate 0..32, length 4..32, octaves 1..4, mode 0..7.
        p.sync = juce::jlimit (0, 32, in.next());
        p.length = juce::jlimit (4, 32, in.next());
        p.octave = juce::jlimit (1, 4, in.next());
        p.mode = juce::jlimit (0, 7, in.next());

        for (auto& s : p.steps)
        {
            s.octave = juce::jlimit (-2, 2, in.next());
            s.semitone = juce::jlimit (-12, 12, in.next());
            s.velocity = juce::jlimit (0, 127, in.next());
            s.gate = juce::jlimit (0, 100, in.next());
            s.on = in.next() != 0;
        }

        while (in.offset < in.size)
        {
            NoteEvent e;
            e.noteOn = in.next() != 0;
            e.note = juce::jlimit (0, 127, in.next());
            e.velocity = (float) juce::jlimit (0, 127, in.next()) / 127.0f;
            e.timeFormat = in.next();
            e.time = in.next();
            p.notes.push_back (e);
        }

        return p;
    }

    juce::MemoryBlock encodePreset (const Preset& p)
    {
        juce::MemoryOutputStream out;
        for (auto v : { p.sync, p.length, p.octave, p.mode })
            put (out, v);

        for (auto& s : p.steps)
            for (auto v : { s.octave, s.semitone, s.velocity, s.gate, s.on ? 1 : 0 })
                put (out, v);

        for (auto& e : p.notes)
            for (auto v : { e.noteOn ? 1 : 0, e.note, storedVelocity (e.velocity), e.timeFormat, e.time })
                put (out, v);

        return out.getMemoryBlock();
    }

    MidiNotes readMidiNotes (const void* data, std::size_t size)
    {
        if (data == nullptr || size == 0)
            return {};
        if (size > maxArpMidiFileBytes)
            return { {}, true };

        juce::MemoryInputStream stream (data, size, false);
        juce::MidiFile file;
        // A file with bytes after its last track still gives the tracks read before them.
        file.readFrom (stream, false);

        // Frames (a negative division) or a division of 0 place no event in ticks.
        const int timeFormat = file.getTimeFormat();
        if (timeFormat <= 0)
            return {};

        MidiNotes result;
        const auto take = [&result, timeFormat] (const juce::MidiMessage& m)
        {
            const auto* raw = m.getRawData();
            const int rawSize = m.getRawDataSize();
            const int type = raw[0] & 0xF0;

            // Only notes: a controller or program change is no note-off of its data byte.
            if (result.overLimit || (type != 0x80 && type != 0x90))
                return;

            if (result.notes.size() == maxArpMidiNoteEvents)
            {
                result.overLimit = true;
                return;
            }

            // Data bytes are seven bits; a damaged file's larger bytes keep their low seven.
            const int second = rawSize > 1 ? (raw[1] & 0x7f) : 0;
            const int third = rawSize > 2 ? (raw[2] & 0x7f) : 0;

            NoteEvent e;
            e.note = second;
            e.noteOn = type == 0x90 && third != 0;
            e.velocity = (float) third / 127.0f;
            e.time = (int) juce::jlimit (-2.0e9, 2.0e9, m.getTimeStamp());
            e.timeFormat = timeFormat;
            result.notes.push_back (e);
        };
        for (int t = 0; t < file.getNumTracks(); ++t)
            forEachWithNoteOffs (*file.getTrack (t), take);

        if (result.overLimit)
            result.notes.clear();
        return result;
    }

    namespace
    {
        // The two records carry the same fields: copied one by one, in list order.
        template <typename To, typename From>
        std::vector<To> copyNotes (const std::vector<From>& from)
        {
            std::vector<To> to;
            to.reserve (from.size());
            for (auto& n : from)
                to.push_back ({ n.note, n.noteOn, n.velocity, n.time, n.timeFormat });
            return to;
        }
    }

    std::vector<ArpMidiNote> toArpMidiNotes (const std::vector<NoteEvent>& events) { return copyNotes<ArpMidiNote> (events); }
    std::vector<NoteEvent> fromArpMidiNotes (const std::vector<ArpMidiNote>& notes) { return copyNotes<NoteEvent> (notes); }
}
