#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Reader of ".ks2" sample-instrument files: a SoundFont 2 bank (RIFF form "sfbk", 16-bit
// samples) behind an optional 8-byte prefix beginning "KS2-". Only what playback needs is kept:
// the sample headers, the instrument generators for key range, velocity range, sample modes and
// sample id, and where the sample pool lies. Nothing in the file is trusted: every size and count
// is bounded by the bytes actually present.
struct Ks2SampleHeader
{
    char name[21] {};
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, sampleRate = 0;
    int8_t pitchKey = 0;
    uint16_t sampleLink = 0, sampleType = 0;
    bool endOfSamples = false; // the terminal "EOS" record
};

struct Ks2Range
{
    uint8_t low = 0, high = 0;
    int sampleId = 0;
};

struct Ks2Bank
{
    // Sample headers in file order, so a header's index is the id that generators and links use.
    std::vector<Ks2SampleHeader> headers;
    std::vector<Ks2Range> keyRanges, velocityRanges;
    bool loopEnabled = false;

    // The "smpl" data (16-bit little-endian) in the bank's bytes: its offset and its samples.
    size_t poolOffset = 0;
    size_t poolSamples = 0;
};

// Where a bank's bytes come from: memory, or a file read piece by piece (never mapped: a file
// that shrinks under a mapping kills the process on the next read of a lost page).
class Ks2Bytes
{
public:
    virtual ~Ks2Bytes() = default;
    // How many bytes the bank may use, fixed when the source was opened.
    virtual size_t size() const noexcept = 0;
    // Copies the n bytes at pos (within size()) into dest; false when they could not all be read
    // (a file that shrank meanwhile): the bank is then refused.
    virtual bool read (size_t pos, size_t n, void* dest) = 0;
    // Whether the bytes are still those the reads began on (a file not changed meanwhile).
    virtual bool unchanged() const { return true; }
};

class Ks2MemoryBytes final : public Ks2Bytes
{
public:
    Ks2MemoryBytes (const void* d, size_t n) noexcept : data (static_cast<const uint8_t*> (d)), length (d != nullptr ? n : 0) {}
    size_t size() const noexcept override { return length; }
    bool read (size_t pos, size_t n, void* dest) override
    {
        if (pos > length || n > length - pos)
            return false;
        if (n > 0)
            std::memcpy (dest, data + pos, n);
        return true;
    }

private:
    const uint8_t* data;
    size_t length;
};

enum class Ks2Result
{
    ok,          // a SoundFont 2 bank (it may still hold no playable sample)
    notSoundFont,
    compressed,  // an SF3 bank: its samples are not 16-bit PCM
    unreadable   // its bytes could not all be read (a file that shrank while it was read)
};

// Reads the bank's layout: everything but the pool, whose place it notes.
Ks2Result readKs2 (Ks2Bytes& bytes, Ks2Bank& out);

// Reads count pool samples from sample first on (within the pool) into dest, each scaled to -1..1
// as raw / 32767. False when the bytes could not be read.
bool readKs2Pool (Ks2Bytes& bytes, const Ks2Bank& bank, size_t first, size_t count, float* dest);
