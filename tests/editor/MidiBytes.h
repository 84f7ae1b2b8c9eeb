#pragma once

// A small standard-MIDI-file writer and reader of its own for the tests, independent of the
// framework's: files built byte by byte, and the bytes of a written file taken apart again.
#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

namespace MidiBytes
{
    inline void putBig (std::vector<uint8_t>& out, uint32_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back ((uint8_t) (v >> (8 * i)));
    }

    inline void putVarLength (std::vector<uint8_t>& out, uint32_t v)
    {
        uint8_t groups[5];
        int n = 0;
        do { groups[n++] = (uint8_t) (v & 0x7f); v >>= 7; } while (v != 0);
        while (n-- > 0)
            out.push_back ((uint8_t) (groups[n] | (n > 0 ? 0x80 : 0)));
    }

    // One event: delta time in ticks and its bytes as they stand in the track (running status
    // allowed by leaving the status out).
    struct Event { uint32_t delta; std::vector<uint8_t> bytes; };

    inline std::vector<uint8_t> track (const std::vector<Event>& events, bool endOfTrack = true)
    {
        std::vector<uint8_t> body;
        for (auto& e : events)
        {
            putVarLength (body, e.delta);
            body.insert (body.end(), e.bytes.begin(), e.bytes.end());
        }
        if (endOfTrack)
            body.insert (body.end(), { 0x00, 0xff, 0x2f, 0x00 });
        std::vector<uint8_t> out { 'M', 'T', 'r', 'k' };
        putBig (out, (uint32_t) body.size(), 4);
        out.insert (out.end(), body.begin(), body.end());
        return out;
    }

    inline std::vector<uint8_t> file (int format, int division, const std::vector<std::vector<uint8_t>>& tracks)
    {
        std::vector<uint8_t> out { 'M', 'T', 'h', 'd', 0, 0, 0, 6 };
        putBig (out, (uint32_t) format, 2);
        putBig (out, (uint32_t) tracks.size(), 2);
        putBig (out, (uint32_t) (uint16_t) division, 2);
        for (auto& t : tracks)
            out.insert (out.end(), t.begin(), t.end());
        return out;
    }

    // A file of one track that strikes note 60 n times, a tick apart, in running status: each
    // released a tick later (a note-on of velocity 0), or never.
    inline std::vector<uint8_t> strikes (int n, bool released)
    {
        std::vector<uint8_t> body { 0, 0x90 };
        body.reserve ((size_t) n * 6 + 8);
        for (int i = 0; i < n; ++i)
        {
            body.insert (body.end(), { 60, 100 });
            if (released)
                body.insert (body.end(), { 1, 60, 0 });
            body.push_back (1);
        }
        body.insert (body.end(), { 0xff, 0x2f, 0x00 });
        std::vector<uint8_t> t { 'M', 'T', 'r', 'k' };
        putBig (t, (uint32_t) body.size(), 4);
        t.insert (t.end(), body.begin(), body.end());
        return file (0, 96, { t });
    }

    // A parsed file: header values and the one track's events with absolute times (running status
    // resolved). Meta events are kept with status 0xff.
    struct Parsed
    {
        bool ok = false;
        int format = -1, numTracks = -1, division = 0;
        struct Message { uint32_t time; uint8_t status, data1, data2; };
        std::vector<Message> events;
        bool endsWithEndOfTrack = false;
    };

    inline Parsed parse (const void* data, size_t size)
    {
        Parsed p;
        const auto* b = static_cast<const uint8_t*> (data);
        auto big = [b] (size_t at, int n) { uint32_t v = 0; for (int i = 0; i < n; ++i) v = (v << 8) | b[at + (size_t) i]; return v; };
        if (size < 22 || std::memcmp (b, "MThd", 4) != 0 || big (4, 4) != 6 || std::memcmp (b + 14, "MTrk", 4) != 0)
            return p;
        p.format = (int) big (8, 2);
        p.numTracks = (int) big (10, 2);
        p.division = (int) big (12, 2);
        const size_t end = 22 + big (18, 4);
        if (end > size)
            return p;

        size_t at = 22;
        uint32_t time = 0;
        uint8_t running = 0;
        while (at < end)
        {
            uint32_t delta = 0;
            uint8_t c;
            do { c = b[at++]; delta = (delta << 7) | (c & 0x7f); } while ((c & 0x80) != 0 && at < end);
            time += delta;
            uint8_t status = b[at];
            if (status & 0x80) ++at; else status = running;
            if (status == 0xff)
            {
                const uint8_t type = b[at++];
                const uint8_t length = b[at++];
                at += length;
                p.events.push_back ({ time, 0xff, type, 0 });
                p.endsWithEndOfTrack = type == 0x2f && at == end;
                continue;
            }
            running = status;
            p.events.push_back ({ time, status, b[at], b[at + 1] });
            at += 2;
        }
        p.ok = true;
        return p;
    }
}
