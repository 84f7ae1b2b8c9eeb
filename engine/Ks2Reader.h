#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Reader of ".ks2" sample-instrument files: a SoundFont 2 bank (RIFF form "sfbk", 16-bit
// samples) behind an optional 8-byte prefix beginning "KS2-". Only what playback needs is kept:
// the sample pool, the sample headers and the instrument generators for key range, velocity
// range, sample modes and sample id. Nothing in the file is trusted: every size and count is
// bounded by the bytes actually present.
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

    // The "smpl" data inside the caller's buffer (16-bit little-endian, possibly unaligned).
    const uint8_t* pool = nullptr;
    size_t poolSamples = 0;

    float poolSample (size_t index) const noexcept
    {
        const auto* p = pool + index * 2;
        const auto raw = static_cast<int16_t> (static_cast<uint16_t> (p[0] | (p[1] << 8)));
        return static_cast<float> (raw) / 32767.0f;
    }
};

enum class Ks2Result
{
    ok,          // a SoundFont 2 bank (it may still hold no playable sample)
    notSoundFont,
    compressed   // an SF3 bank: its samples are not 16-bit PCM
};

// Parses the bytes; out refers into data, which must outlive it.
Ks2Result readKs2 (const void* data, size_t size, Ks2Bank& out);
