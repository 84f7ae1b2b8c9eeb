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

    // id in lower case; only ASCII letters are folded.
    bool idAtIgnoringCase (size_t pos, const char* id) const noexcept
    {
        return remaining (pos) >= 4 && std::equal (id, id + 4, data + pos, [] (char lower, uint8_t c)
        {
            return lower == static_cast<char> (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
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
        h.sampleLink = v.u16 (at + 42);
        h.sampleType = v.u16 (at + 44);
        h.endOfSamples = std::strcmp (h.name, "EOS") == 0;
        out.headers.push_back (h);
    }
}

// Calls visit (offset of the chunk's id, chunk) for each chunk in [pos, end) until it answers false.
template <typename Visit>
void forEachChunk (const ByteView& v, size_t pos, size_t end, Visit&& visit)
{
    Chunk c;
    for (int n = 0; n < maxChunksPerList && chunkAt (v, pos, end, c); pos = c.next, ++n)
        if (! visit (pos, c) || c.next <= pos)
            return;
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
    bool sawInfo = false;
    auto result = Ks2Result::ok;
    forEachChunk (v, pos + 12, v.size, [&] (size_t listAt, const Chunk& list)
    {
        if (! v.idAt (listAt, "LIST") || list.length < 4)
            return true;
        const size_t first = list.body + 4, listEnd = list.body + list.length;
        if (v.idAt (list.body, "INFO"))
        {
            sawInfo = true;
            forEachChunk (v, first, listEnd, [&] (size_t at, const Chunk& c)
            {
                if (v.idAt (at, "ifil") && c.length >= 2 && v.u16 (c.body) != 2)
                    result = v.u16 (c.body) == 3 ? Ks2Result::compressed : Ks2Result::notSoundFont;
                return result == Ks2Result::ok;
            });
        }
        else if (v.idAt (list.body, "sdta"))
        {
            forEachChunk (v, first, listEnd, [&] (size_t at, const Chunk& c)
            {
                if (! v.idAt (at, "smpl"))
                    return true;
                out.pool = v.data + c.body;
                out.poolSamples = c.length / 2;
                return false;
            });
        }
        else if (v.idAt (list.body, "pdta"))
        {
            forEachChunk (v, first, listEnd, [&] (size_t at, const Chunk& c)
            {
                if (v.idAtIgnoringCase (at, "igen"))
                    readGenerators (v, c, out);
                else if (v.idAtIgnoringCase (at, "shdr"))
                    readSampleHeaders (v, c, out);
                return true;
            });
        }
        return result == Ks2Result::ok;
    });

    if (result == Ks2Result::ok && ! sawInfo)
        result = Ks2Result::notSoundFont;
    if (result != Ks2Result::ok)
        out = Ks2Bank();
    return result;
}
