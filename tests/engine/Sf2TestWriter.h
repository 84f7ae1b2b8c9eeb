/*
 * Builds a complete SoundFont 2 byte image from a Bank. write() fills the INFO, sdta and pdta
 * bodies with Bytes, then nests each as a LIST chunk inside one RIFF form. Samples are stored back
 * to back in smpl, each followed by 46 zero frames, and the sample-header offsets are computed
 * from that layout before any overrides replace start and end. Only the sample data, sample
 * headers, instrument generators and version carry caller content; the preset, bag and modulator
 * chunks are fixed placeholder records.
 */
#pragma once

// Writes tiny SoundFont 2 banks in memory for the sample-instrument tests: only the chunks the
// reader looks at carry content, the rest are minimal valid records.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sf2test
{
struct Sample
{
    std::string name = "s";
    std::vector<int16_t> data;
    int loopStart = 0, loopEnd = 0; // relative to the sample's first frame
    uint32_t rate = 44100;
    uint8_t key = 60;
    uint16_t type = 1;              // 1 mono, 2 right, 4 left
    uint16_t link = 0;
};

struct Generator
{
    uint16_t op, amount;
};

// Puts low in the low byte and high in the high byte, as SF2 range amounts are laid out: range
// (36, 72) gives 36 + 72 * 256 = 18468.
inline uint16_t range (int low, int high) { return static_cast<uint16_t> (low | (high << 8)); }

struct Bank
{
    std::vector<Sample> samples;
    std::vector<Generator> generators {};
    uint16_t versionMajor = 2;
    // When set, write() puts eight bytes before the RIFF chunk, so the image no longer starts with
    // the RIFF id.
    bool prefix = false;

    // Header overrides for lying files, applied after the layout is computed.
    struct Override { size_t header; uint32_t start, end; };
    // Each entry replaces start and end of the sample header with index header. Loop points keep
    // the computed layout. When several entries name the same header, the last one wins.
    std::vector<Override> overrides {};
};

class Bytes
{
public:
    void id (const char* s) { out.insert (out.end(), s, s + 4); }
    void u8 (uint8_t v) { out.push_back (v); }
    // Integers are written little-endian: u32 (0x01020304) appends 04 03 02 01.
    void u16 (uint16_t v) { u8 (static_cast<uint8_t> (v)); u8 (static_cast<uint8_t> (v >> 8)); }
    void u32 (uint32_t v) { u16 (static_cast<uint16_t> (v)); u16 (static_cast<uint16_t> (v >> 16)); }
    void raw (const std::vector<uint8_t>& b) { out.insert (out.end(), b.begin(), b.end()); }
    // Fixed-width text field: longer strings are cut to width with no terminator, and shorter ones
    // are zero-filled.
    void name (const std::string& s, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            u8 (i < s.size() ? static_cast<uint8_t> (s[i]) : 0);
    }
    // The stored size excludes the pad byte, so a 5-byte body records size 5 but takes 6 bytes
    // after the header.
    void chunk (const char* chunkId, const Bytes& body)
    {
        id (chunkId);
        u32 (static_cast<uint32_t> (body.out.size()));
        raw (body.out);
        if (body.out.size() % 2 != 0)
            u8 (0); // RIFF pad byte
    }
    // The LIST size counts the 4-byte type plus the body.
    void list (const char* type, const Bytes& body)
    {
        Bytes l;
        l.id (type);
        l.raw (body.out);
        chunk ("LIST", l);
    }
    std::vector<uint8_t> out;
};

inline std::vector<uint8_t> write (const Bank& bank)
{
    Bytes info;
    {
        Bytes inam;
        inam.name ("Test", 5); // odd length: the version below is found only past the pad byte
        info.chunk ("INAM", inam);
        Bytes ifil;
        ifil.u16 (bank.versionMajor);
        ifil.u16 (1);
        info.chunk ("ifil", ifil);
    }

    Bytes smpl;
    std::vector<uint32_t> starts;
    // Counts 16-bit frames, not bytes, and starts[i] is the frame where sample i begins; two
    // 100-frame samples start at 0 and 146.
    uint32_t frame = 0;
    for (const auto& s : bank.samples)
    {
        starts.push_back (frame);
        for (auto v : s.data)
            smpl.u16 (static_cast<uint16_t> (v));
        // The 46 zero frames are counted in frame too, so the next sample's start lies past them.
        for (int i = 0; i < 46; ++i)
            smpl.u16 (0);
        frame += static_cast<uint32_t> (s.data.size()) + 46;
    }
    Bytes sdta;
    sdta.chunk ("smpl", smpl);

    Bytes pdta;
    {
        Bytes phdr;
        // Each preset header is 38 bytes: a 20-byte name followed by 18 zero bytes.
        for (const char* n : { "Preset", "EOP" })
        {
            phdr.name (n, 20);
            for (int i = 0; i < 18; ++i)
                phdr.u8 (0);
        }
        pdta.chunk ("phdr", phdr);
        // The same four zero bytes serve as the single pbag, pgen and ibag record.
        Bytes four;
        four.u32 (0);
        pdta.chunk ("pbag", four);
        Bytes ten;
        ten.name ("", 10);
        pdta.chunk ("pmod", ten);
        pdta.chunk ("pgen", four);
        Bytes inst;
        inst.name ("Inst", 20);
        inst.u16 (0);
        inst.name ("EOI", 20);
        inst.u16 (0);
        pdta.chunk ("inst", inst);
        pdta.chunk ("ibag", four);
        pdta.chunk ("imod", ten);
        Bytes igen;
        // Exactly the caller's generators, in order and 4 bytes each; nothing is appended.
        for (auto g : bank.generators)
        {
            igen.u16 (g.op);
            igen.u16 (g.amount);
        }
        pdta.chunk ("igen", igen);

        Bytes shdr;
        // One 46-byte header per sample, then the EOS record made of a 20-byte name and 26 zeros.
        for (size_t i = 0; i <= bank.samples.size(); ++i)
        {
            if (i == bank.samples.size())
            {
                shdr.name ("EOS", 20);
                for (int k = 0; k < 26; ++k)
                    shdr.u8 (0);
                break;
            }
            const auto& s = bank.samples[i];
            // end is one past the last data frame, so it falls before the zero padding.
            uint32_t start = starts[i], end = starts[i] + static_cast<uint32_t> (s.data.size());
            for (const auto& o : bank.overrides)
                if (o.header == i)
                {
                    start = o.start;
                    end = o.end;
                }
            shdr.name (s.name, 20);
            shdr.u32 (start);
            shdr.u32 (end);
            shdr.u32 (starts[i] + static_cast<uint32_t> (s.loopStart));
            shdr.u32 (starts[i] + static_cast<uint32_t> (s.loopEnd));
            shdr.u32 (s.rate);
            shdr.u8 (s.key);
            shdr.u8 (0);
            shdr.u16 (s.link);
            shdr.u16 (s.type);
        }
        pdta.chunk ("shdr", shdr);
    }

    Bytes form;
    form.id ("sfbk");
    form.list ("INFO", info);
    form.list ("sdta", sdta);
    form.list ("pdta", pdta);

    Bytes file;
    if (bank.prefix)
    {
        file.id ("KS2-");
        file.u32 (0x01020304);
    }
    file.chunk ("RIFF", form);
    return file.out;
}
} // namespace sf2test
