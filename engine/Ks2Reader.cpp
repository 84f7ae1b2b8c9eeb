#include "engine/Ks2Reader.h"

#include <algorithm>
#include <cstring>

namespace
{
class ByteView
{
public:
    ByteView (const uint8_t* d, size_t n) noexcept : data (d), size (n) {}

    size_t remaining (size_t pos) const noexcept { return pos <= size ? size - pos : 0; }
    bool idAt (size_t pos, const char* id) const noexcept { return remaining (pos) >= 4 && std::memcmp (data + pos, id, 4) == 0; }

    bool idAtIgnoringCase (size_t pos, const char* id) const noexcept
    {
        if (remaining (pos) < 4)
            return false;
        for (int i = 0; i < 4; ++i)
        {
            const auto c = static_cast<char> (data[pos + (size_t) i]);
            const auto lower = (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
            if (lower != id[i])
                return false;
        }
        return true;
    }

    uint32_t u32 (size_t pos) const noexcept
    {
        const uint8_t* p = data + pos;
        return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16)
             | (static_cast<uint32_t> (p[3]) << 24);
    }
    uint16_t u16 (size_t pos) const noexcept { return static_cast<uint16_t> (data[pos] | (data[pos + 1] << 8)); }

    const uint8_t* data;
    size_t size;
};

// A bank has three lists (INFO, sdta, pdta) of a dozen chunks at most. Far more chunks in one
// list is a file of something else, or of nothing (a sparse tail reads as endless empty
// chunks): each walk gives up after this many, so its cost never follows the file's size.
constexpr int maxChunksPerList = 1024;

// Sample ids and generator indexes are 16-bit in a bank: records beyond that many can never be
// used, and a damaged size must not make them cost memory.
constexpr size_t maxRecords = 65536;

struct Chunk
{
    size_t body = 0;   // offset of the chunk's data
    size_t length = 0; // data length, bounded by what the view holds
    size_t next = 0;   // offset of the following chunk (after the RIFF pad byte)
};

// Reads the chunk header at pos within [pos, end); false when fewer than 8 bytes are left.
bool chunkAt (const ByteView& v, size_t pos, size_t end, Chunk& c) noexcept
{
    if (pos > end || end - pos < 8)
        return false;
    const uint64_t declared = v.u32 (pos + 4);
    c.body = pos + 8;
    c.length = static_cast<size_t> (std::min<uint64_t> (declared, end - c.body));
    const uint64_t next = static_cast<uint64_t> (c.body) + declared + (declared & 1u);
    c.next = static_cast<size_t> (std::min<uint64_t> (next, end));
    return true;
}

void readGenerators (const ByteView& v, const Chunk& c, Ks2Bank& out)
{
    out.keyRanges.clear();
    out.velocityRanges.clear();

    // The current ranges run on across instrument zones: a zone without its own range keeps the
    // one before it, which stored instruments rely on.
    Ks2Range key, velocity;
    const size_t records = std::min (c.length / 4, maxRecords);
    for (size_t r = 0; r < records; ++r)
    {
        const size_t at = c.body + r * 4;
        const uint16_t op = v.u16 (at);
        const uint16_t amount = v.u16 (at + 2);
        switch (op)
        {
            case 43: key.low = static_cast<uint8_t> (amount & 0xff); key.high = static_cast<uint8_t> (amount >> 8); break;
            case 44: velocity.low = static_cast<uint8_t> (amount & 0xff); velocity.high = static_cast<uint8_t> (amount >> 8); break;
            case 54:
            {
                const int mode = amount & 0xff;
                if (mode == 1)
                    out.loopEnabled = true;
                else if (mode == 0 || mode == 2)
                    out.loopEnabled = false;
                break;
            }
            case 53:
                if (key.high != 0)
                    out.keyRanges.push_back ({ key.low, key.high, amount });
                if (velocity.high != 0)
                    out.velocityRanges.push_back ({ velocity.low, velocity.high, amount });
                break;
            default: break;
        }
    }
}

void readSampleHeaders (const ByteView& v, const Chunk& c, Ks2Bank& out)
{
    out.headers.clear();
    const size_t records = std::min (c.length / 46, maxRecords);
    out.headers.reserve (records);
    for (size_t r = 0; r < records; ++r)
    {
        const size_t at = c.body + r * 46;
        Ks2SampleHeader h;
        std::memcpy (h.name, v.data + at, 20);
        h.start = v.u32 (at + 20);
        h.end = v.u32 (at + 24);
        h.loopStart = v.u32 (at + 28);
        h.loopEnd = v.u32 (at + 32);
        h.sampleRate = v.u32 (at + 36);
        h.pitchKey = static_cast<int8_t> (v.data[at + 40]);
        h.pitchCorrection = static_cast<int8_t> (v.data[at + 41]);
        h.sampleLink = v.u16 (at + 42);
        h.sampleType = v.u16 (at + 44);
        h.endOfSamples = std::strcmp (h.name, "EOS") == 0;
        out.headers.push_back (h);
    }
}

Ks2Result readInfo (const ByteView& v, size_t pos, size_t end)
{
    Chunk c;
    for (int n = 0; n < maxChunksPerList && chunkAt (v, pos, end, c); pos = c.next, ++n)
    {
        if (v.idAt (pos, "ifil") && c.length >= 2)
        {
            const uint16_t major = v.u16 (c.body);
            if (major == 3)
                return Ks2Result::compressed;
            if (major != 2)
                return Ks2Result::notSoundFont;
        }
        if (c.next <= pos)
            break;
    }
    return Ks2Result::ok;
}

void readSampleData (const ByteView& v, size_t pos, size_t end, Ks2Bank& out)
{
    Chunk c;
    for (int n = 0; n < maxChunksPerList && chunkAt (v, pos, end, c); pos = c.next, ++n)
    {
        if (v.idAt (pos, "smpl"))
        {
            out.pool = v.data + c.body;
            out.poolSamples = c.length / 2;
            return;
        }
        if (c.next <= pos)
            break;
    }
}

void readPresetData (const ByteView& v, size_t pos, size_t end, Ks2Bank& out)
{
    Chunk c;
    for (int n = 0; n < maxChunksPerList && chunkAt (v, pos, end, c); pos = c.next, ++n)
    {
        if (v.idAtIgnoringCase (pos, "igen"))
            readGenerators (v, c, out);
        else if (v.idAtIgnoringCase (pos, "shdr"))
            readSampleHeaders (v, c, out);
        if (c.next <= pos)
            break;
    }
}
} // namespace

Ks2Result readKs2 (const void* data, size_t size, Ks2Bank& out)
{
    out = Ks2Bank();
    const ByteView v (static_cast<const uint8_t*> (data), data != nullptr ? size : 0);

    size_t pos = 0;
    if (v.idAt (0, "KS2-"))
        pos = 8;

    if (! v.idAt (pos, "RIFF") || v.remaining (pos) < 12 || ! v.idAt (pos + 8, "sfbk"))
        return Ks2Result::notSoundFont;

    // The form's own size is not used to bound it: the chunks run to the end of the bytes, so a
    // bank whose writer left the RIFF size short (or 0) still loads.
    const size_t riffEnd = v.size;
    bool sawInfo = false;
    Chunk c;
    pos += 12;
    for (int n = 0; n < maxChunksPerList && chunkAt (v, pos, riffEnd, c); pos = c.next, ++n)
    {
        if (v.idAt (pos, "LIST") && c.length >= 4)
        {
            const size_t listEnd = c.body + c.length;
            if (v.idAt (c.body, "INFO"))
            {
                const auto info = readInfo (v, c.body + 4, listEnd);
                if (info != Ks2Result::ok)
                {
                    out = Ks2Bank();
                    return info;
                }
                sawInfo = true;
            }
            else if (v.idAt (c.body, "sdta"))
                readSampleData (v, c.body + 4, listEnd, out);
            else if (v.idAt (c.body, "pdta"))
                readPresetData (v, c.body + 4, listEnd, out);
        }
        if (c.next <= pos)
            break;
    }

    if (! sawInfo)
    {
        out = Ks2Bank();
        return Ks2Result::notSoundFont;
    }
    return Ks2Result::ok;
}
