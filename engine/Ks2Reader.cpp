#include "engine/Ks2Reader.h"

#include <algorithm>
#include <cstring>

namespace
{
uint32_t littleEndian32 (const uint8_t* p) noexcept
{
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16)
         | (static_cast<uint32_t> (p[3]) << 24);
}
uint16_t littleEndian16 (const uint8_t* p) noexcept { return static_cast<uint16_t> (p[0] | (p[1] << 8)); }

// The bank's bytes as the walk reads them: each read bounded by the size the source was opened
// with. A read that fails marks the whole walk failed.
class ByteView
{
public:
    explicit ByteView (Ks2Bytes& b) noexcept : bytes (b), size (b.size()) {}

    size_t remaining (size_t pos) const noexcept { return pos <= size ? size - pos : 0; }

    bool copy (size_t pos, size_t n, void* dest)
    {
        if (remaining (pos) < n)
            return false;
        if (bytes.read (pos, n, dest))
            return true;
        failed = true;
        return false;
    }

    bool idAt (size_t pos, const char* id)
    {
        char found[4];
        return copy (pos, 4, found) && std::memcmp (found, id, 4) == 0;
    }

    uint16_t u16 (size_t pos)
    {
        uint8_t b[2] {};
        copy (pos, 2, b);
        return littleEndian16 (b);
    }

    Ks2Bytes& bytes;
    const size_t size;
    bool failed = false;
};

// id in lower case; only ASCII letters are folded.
bool isIdIgnoringCase (const char (&found)[4], const char* id) noexcept
{
    return std::equal (id, id + 4, found, [] (char lower, char c)
    {
        return lower == (c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c);
    });
}

// A bank has three lists (INFO, sdta, pdta) of a dozen chunks at most. Far more chunks in one
// list is a file of something else, or of nothing (a sparse tail reads as endless empty
// chunks): each walk gives up after this many, so its cost never follows the file's size.
constexpr int maxChunksPerList = 1024;

// Sample ids and generator indexes are 16-bit in a bank: records beyond that many can never be
// used, and a damaged size must not make them cost memory.
constexpr size_t maxRecords = 65536;

struct Chunk
{
    char id[4] {};
    size_t body = 0;   // offset of the chunk's data
    size_t length = 0; // data length, bounded by what the view holds
    size_t next = 0;   // offset of the following chunk (after the RIFF pad byte)

    bool is (const char* other) const noexcept { return std::memcmp (id, other, 4) == 0; }
};

// Reads the chunk header at pos within [pos, end); false when fewer than 8 bytes are left.
bool chunkAt (ByteView& v, size_t pos, size_t end, Chunk& c)
{
    uint8_t header[8];
    if (pos > end || end - pos < 8 || ! v.copy (pos, 8, header))
        return false;
    std::memcpy (c.id, header, 4);
    const uint64_t declared = littleEndian32 (header + 4);
    c.body = pos + 8;
    c.length = static_cast<size_t> (std::min<uint64_t> (declared, end - c.body));
    const uint64_t next = static_cast<uint64_t> (c.body) + declared + (declared & 1u);
    c.next = static_cast<size_t> (std::min<uint64_t> (next, end));
    return true;
}

// The whole records of a chunk (at most maxRecords of them), read in one piece.
std::vector<uint8_t> recordsOf (ByteView& v, const Chunk& c, size_t recordSize)
{
    std::vector<uint8_t> records (std::min (c.length / recordSize, maxRecords) * recordSize);
    if (! records.empty() && ! v.copy (c.body, records.size(), records.data()))
        records.clear();
    return records;
}

void readGenerators (const std::vector<uint8_t>& records, Ks2Bank& out)
{
    out.keyRanges.clear();
    out.velocityRanges.clear();

    // The current ranges run on across instrument zones: a zone without its own range keeps the
    // one before it, which stored instruments rely on.
    Ks2Range key, velocity;
    for (size_t at = 0; at + 4 <= records.size(); at += 4)
    {
        const uint16_t op = littleEndian16 (records.data() + at);
        const uint16_t amount = littleEndian16 (records.data() + at + 2);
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

void readSampleHeaders (const std::vector<uint8_t>& records, Ks2Bank& out)
{
    out.headers.clear();
    out.headers.reserve (records.size() / 46);
    for (size_t at = 0; at + 46 <= records.size(); at += 46)
    {
        const uint8_t* r = records.data() + at;
        Ks2SampleHeader h;
        std::memcpy (h.name, r, 20);
        h.start = littleEndian32 (r + 20);
        h.end = littleEndian32 (r + 24);
        h.loopStart = littleEndian32 (r + 28);
        h.loopEnd = littleEndian32 (r + 32);
        h.sampleRate = littleEndian32 (r + 36);
        h.pitchKey = static_cast<int8_t> (r[40]);
        h.sampleLink = littleEndian16 (r + 42);
        h.sampleType = littleEndian16 (r + 44);
        h.endOfSamples = std::strcmp (h.name, "EOS") == 0;
        out.headers.push_back (h);
    }
}

// Calls visit (chunk) for each chunk in [pos, end) until it answers false.
template <typename Visit>
void forEachChunk (ByteView& v, size_t pos, size_t end, Visit&& visit)
{
    Chunk c;
    for (int n = 0; n < maxChunksPerList && chunkAt (v, pos, end, c); pos = c.next, ++n)
        if (! visit (c) || c.next <= pos)
            return;
}
} // namespace

Ks2Result readKs2 (Ks2Bytes& bytes, Ks2Bank& out)
{
    out = Ks2Bank();
    ByteView v (bytes);

    size_t pos = 0;
    if (v.idAt (0, "KS2-"))
        pos = 8;

    if (! v.idAt (pos, "RIFF") || v.remaining (pos) < 12 || ! v.idAt (pos + 8, "sfbk"))
        return v.failed ? Ks2Result::unreadable : Ks2Result::notSoundFont;

    // The form's own size is not used to bound it: the chunks run to the end of the bytes, so a
    // bank whose writer left the RIFF size short (or 0) still loads.
    bool sawInfo = false;
    auto result = Ks2Result::ok;
    forEachChunk (v, pos + 12, v.size, [&] (const Chunk& list)
    {
        if (! list.is ("LIST") || list.length < 4)
            return true;
        const size_t first = list.body + 4, listEnd = list.body + list.length;
        if (v.idAt (list.body, "INFO"))
        {
            sawInfo = true;
            forEachChunk (v, first, listEnd, [&] (const Chunk& c)
            {
                if (c.is ("ifil") && c.length >= 2 && v.u16 (c.body) != 2)
                    result = v.u16 (c.body) == 3 ? Ks2Result::compressed : Ks2Result::notSoundFont;
                return result == Ks2Result::ok;
            });
        }
        else if (v.idAt (list.body, "sdta"))
        {
            forEachChunk (v, first, listEnd, [&] (const Chunk& c)
            {
                if (! c.is ("smpl"))
                    return true;
                out.poolOffset = c.body;
                out.poolSamples = c.length / 2;
                return false;
            });
        }
        else if (v.idAt (list.body, "pdta"))
        {
            forEachChunk (v, first, listEnd, [&] (const Chunk& c)
            {
                if (isIdIgnoringCase (c.id, "igen"))
                    readGenerators (recordsOf (v, c, 4), out);
                else if (isIdIgnoringCase (c.id, "shdr"))
                    readSampleHeaders (recordsOf (v, c, 46), out);
                return ! v.failed;
            });
        }
        return result == Ks2Result::ok && ! v.failed;
    });

    if (v.failed)
        result = Ks2Result::unreadable;
    else if (result == Ks2Result::ok && ! sawInfo)
        result = Ks2Result::notSoundFont;
    if (result != Ks2Result::ok)
        out = Ks2Bank();
    return result;
}

bool readKs2Pool (Ks2Bytes& bytes, const Ks2Bank& bank, size_t first, size_t count, float* dest)
{
    if (first > bank.poolSamples || count > bank.poolSamples - first)
        return false;

    // In pieces, so that a large bank never needs a second copy of its pool in memory.
    constexpr size_t pieceSamples = 16384;
    uint8_t piece[pieceSamples * 2];
    while (count > 0)
    {
        const size_t n = std::min (count, pieceSamples);
        if (! bytes.read (bank.poolOffset + first * 2, n * 2, piece))
            return false;
        for (size_t i = 0; i < n; ++i)
        {
            const auto raw = static_cast<int16_t> (littleEndian16 (piece + i * 2));
            *dest++ = static_cast<float> (raw) / 32767.0f;
        }
        first += n;
        count -= n;
    }
    return true;
}
