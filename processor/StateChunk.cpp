/*
 * Serialises a synth state to one flat little-endian chunk and back. The chunk holds a
 * zero-terminated tag, the oscillator source names, and the custom waves as doubles. Then come the
 * effect order, the arp steps, a counted list of MIDI notes, and the parameter records. An
 * optional tail follows: preset name, unison, page selection and quality. The writer always emits
 * the whole tail, filling absent parts with defaults. The Reader-based parser accepts older chunks
 * that stop early, but refuses any damaged part it depends on. scrambleState XORs the chunk with a
 * repeating key, so applying it twice restores the bytes.
 */
#include "processor/StateChunk.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
    // The chunk's scramble key: twelve fixed bytes, never changed once presets exist.
    constexpr std::array<uint8_t, 12> stateKey { 0x5a, 0xc3, 0x17, 0x8e, 0x2b, 0xf0, 0x64, 0x9d, 0x31, 0xb6, 0x4f, 0xe8 };

    constexpr const char* magic = "KT21";
    // Order in which the nine page-selection entries are written and read: array index 0 first,
    // then 5 to 8, then 1 to 4.
    constexpr int pageSelectionOrder[9] { 0, 5, 6, 7, 8, 1, 2, 3, 4 };

    void writeString (juce::MemoryOutputStream& out, const juce::String& text)
    {
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
    }

    float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    // Bounded little-endian reads over the chunk's bytes.
    class Reader
    {
    public:
        explicit Reader (const juce::MemoryBlock& block)
            : data (static_cast<const uint8_t*> (block.getData())), size (block.getSize()) {}

        // position never exceeds size, since every read checks remaining() first, so this cannot
        // wrap.
        size_t remaining() const noexcept { return size - position; }
        bool hasData() const noexcept     { return position < size; }

        bool readInt (int& result) noexcept
        {
            if (remaining() < 4)
                return false;

            result = (int) juce::ByteOrder::littleEndianInt (data + position);
            position += 4;
            return true;
        }

        bool readFloat (float& result) noexcept
        {
            int bits = 0;
            if (! readInt (bits))
                return false;

            std::memcpy (&result, &bits, sizeof (result));
            return true;
        }

        // `count` doubles into floats, each one that is not finite as 0: checked against the data
        // once, since the custom waves are one block of fixed size.
        bool readFiniteFloats (float* dest, size_t count) noexcept
        {
            // Dividing the remaining bytes instead of multiplying count avoids overflow: with 20
            // bytes left and count 3, 20 / 8 = 2 < 3 gives false.
            if (remaining() / 8 < count)
                return false;

            for (const auto* p = data + position, * end = p + count * 8; p != end; p += 8)
            {
                const auto bits = juce::ByteOrder::littleEndianInt64 (p);
                double value = 0.0;
                std::memcpy (&value, &bits, sizeof (value));
                *dest++ = finiteOrZero ((float) value);
            }

            position += count * 8;
            return true;
        }

        // Up to the next zero byte, or to the end of the data when none follows. A text longer than
        // a whole preset file can be is damage (and past 2 GiB no string could take it): false.
        bool readString (juce::String& result)
        {
            const auto start = position;
            while (position < size && data[position] != 0)
                ++position;

            // The length check comes before any string is built, so a huge run of non-zero bytes
            // allocates nothing.
            if (position - start > (size_t) maxStateChunkBytes)
                return false;

            const auto* bytes = reinterpret_cast<const char*> (data + start);
            const auto length = (int) (position - start);

            // Damaged text must not make the decoder step past the end: keep only its ASCII.
            juce::String text;
            if (juce::CharPointer_UTF8::isValidString (bytes, length))
            {
                text = juce::String::fromUTF8 (bytes, length);
            }
            else
            {
                std::string ascii (bytes, (size_t) length);
                for (auto& c : ascii)
                    if ((unsigned char) c >= 0x80)
                        c = '?';
                text = juce::String (ascii);
            }

            // A missing terminator at the end of the data is accepted; the next read then finds no
            // data.
            if (position < size)
                ++position; // the terminating zero

            result = text;
            return true;
        }

    private:
        const uint8_t* data;
        size_t size;
        size_t position = 0;
    };

}

juce::MemoryBlock scrambleState (juce::MemoryBlock block)
{
    auto* bytes = static_cast<uint8_t*> (block.getData());

    // Byte i takes key byte i modulo 12, so the key repeats over chunks of any length, and an
    // empty block is returned unchanged.
    for (size_t i = 0; i < block.getSize(); ++i)
        bytes[i] ^= stateKey[i % stateKey.size()];

    return block;
}

juce::MemoryBlock writeStateChunk (const StateChunkData& data)
{
    juce::MemoryOutputStream out (256);

    // Room for the whole chunk at once: the waves alone are 98,304 bytes, the parameter records a
    // few kilobytes more, so the stream never copies what it holds while it grows.
    constexpr size_t waveBytes = (size_t) StateChunkData::customWaveLength * 8;
    // The 80 and 20 bytes per record are a generous estimate, not an exact size; any shortfall
    // only makes the stream grow.
    out.preallocate (StateChunkData::numCustomWaves * waveBytes + data.parameters.size() * 80
                     + data.midiNotes.size() * 20 + 4096);

    writeString (out, magic);

    for (const auto& source : data.oscillatorSources)
        writeString (out, source);

    // Each wave as one block of little-endian doubles.
    std::array<uint8_t, waveBytes> block;
    for (const auto& wave : data.customWaves)
    {
        for (size_t i = 0; i < (size_t) StateChunkData::customWaveLength; ++i)
        {
            // A wave shorter than customWaveLength is padded with zeros, and any samples past that
            // length are dropped, so each block has the same fixed size.
            const double value = i < wave.size() ? (double) wave[i] : 0.0;
            uint64_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (block.data() + i * 8, &bits, sizeof (bits));
        }
        out.write (block.data(), block.size());
    }

    for (auto effect : data.effectOrder)
        out.writeInt (effect);

    for (const auto& step : data.arpSteps)
    {
        out.writeInt (step.octave);
        out.writeInt (step.semitone);
        out.writeInt (step.velocity);
        out.writeInt (step.gate);
        out.writeInt (step.on ? 1 : 0);
    }

    out.writeInt ((int) data.midiNotes.size());
    for (const auto& note : data.midiNotes)
    {
        out.writeInt (note.noteOn ? 1 : 0);
        out.writeInt (note.note);
        out.writeInt (note.time);
        out.writeInt (note.timeFormat);
        // Velocity is stored as an int of velocity × 127, truncated: 0.5 becomes 63, which reads
        // back as about 0.496.
        out.writeInt ((int) (note.velocity * 127.0f));
    }

    for (size_t index = 0; index < data.parameters.size(); ++index)
    {
        // The name is cut to 64 characters, and the count written before it is that length in
        // characters, not in bytes.
        const auto name = data.parameters[index].name.substring (0, 64);
        out.writeInt (name.length());
        writeString (out, name);
        // The index written is the record's place in the vector; the reader reads it but keeps
        // records in file order.
        out.writeInt ((int) index);
        out.writeFloat (data.parameters[index].value);
    }

    // An absent name is written as an empty string, so every chunk from this writer has the full
    // tail.
    writeString (out, data.presetName.value_or (juce::String()));

    const auto unison = data.unison.value_or (std::array<StateChunkData::Unison, 4> {});
    for (const auto& u : unison)
    {
        out.writeInt (u.mode);
        out.writeInt (u.voices);
        out.writeFloat (u.width);
        out.writeFloat (u.mix);
    }

    const auto pages = data.pageSelection.value_or (std::array<int, 9> {});
    for (auto entry : pageSelectionOrder)
        out.writeInt (pages[(size_t) entry]);

    // An absent quality is written as {1, 1}, and absent unison or pages as zeros.
    const auto quality = data.quality.value_or (std::pair<int, int> { 1, 1 });
    out.writeInt (quality.first);
    out.writeInt (quality.second);

    return out.getMemoryBlock();
}

std::optional<StateChunkData> readStateChunk (const juce::MemoryBlock& chunk, int numParameters)
{
    Reader in (chunk);
    StateChunkData result;

    juce::String chunkMagic;
    // The tag is compared ignoring case, and any failure here rejects the chunk before anything
    // else is read.
    if (! in.readString (chunkMagic) || ! chunkMagic.equalsIgnoreCase (magic))
        return std::nullopt;

    for (auto& source : result.oscillatorSources)
        if (! in.readString (source))
            return std::nullopt;

    for (auto& wave : result.customWaves)
    {
        wave.resize ((size_t) StateChunkData::customWaveLength);
        // Each wave is resized first so the read fills exactly customWaveLength samples; values
        // that are not finite are stored as 0.
        if (! in.readFiniteFloats (wave.data(), wave.size()))
            return std::nullopt;
    }

    for (auto& effect : result.effectOrder)
        if (! in.readInt (effect))
            return std::nullopt;

    for (auto& step : result.arpSteps)
    {
        int on = 0;
        if (! (in.readInt (step.octave) && in.readInt (step.semitone) && in.readInt (step.velocity)
               && in.readInt (step.gate) && in.readInt (on)))
            return std::nullopt;

        step.on = on != 0;
    }

    int noteCount = 0;
    if (! in.readInt (noteCount))
        return std::nullopt;

    constexpr int bytesPerNote = 5 * 4;
    if (noteCount > 0)
    {
        // A count that the remaining bytes cannot hold is a damaged chunk, not a reason to allocate.
        if ((size_t) noteCount > in.remaining() / bytesPerNote)
            return std::nullopt;

        result.midiNotes.reserve ((size_t) noteCount);
        for (int i = 0; i < noteCount; ++i)
        {
            ArpMidiNote note;
            int noteOn = 0, velocity = 0;
            in.readInt (noteOn);
            in.readInt (note.note);
            in.readInt (note.time);
            in.readInt (note.timeFormat);
            in.readInt (velocity);
            note.noteOn = noteOn != 0;
            note.velocity = (float) velocity / 127.0f;
            result.midiNotes.push_back (note);
        }
    }

    // A negative numParameters reserves nothing and the loop below runs zero times.
    result.parameters.reserve ((size_t) juce::jmax (0, numParameters));
    for (int i = 0; i < numParameters; ++i)
    {
        int characterCount = 0, index = 0;
        StateChunkData::ParameterRecord record;

        if (! in.readInt (characterCount))
            return std::nullopt;

        // The character count is read only to step past it; the name itself is taken up to its
        // zero byte.
        if (! (in.readString (record.name) && in.readInt (index) && in.readFloat (record.value)))
            return std::nullopt;

        result.parameters.push_back (record);
    }

    // A chunk ending right after the parameters is complete: the preset name and every later field
    // stay empty.
    if (! in.hasData())
        return result;

    juce::String presetName;
    if (! in.readString (presetName))
        return std::nullopt;
    result.presetName = presetName;

    // The four unison records need 4 × 16 = 64 bytes in all; with fewer, reading stops, keeping
    // the name but no later field.
    if (in.remaining() >= 4 * 16)
    {
        std::array<StateChunkData::Unison, 4> unison;
        for (auto& u : unison)
        {
            // These reads cannot fail after the 64-byte check; width and mix are then made finite,
            // since they come straight from the file.
            in.readInt (u.mode);
            in.readInt (u.voices);
            in.readFloat (u.width);
            in.readFloat (u.mix);
            u.width = finiteOrZero (u.width);
            u.mix = finiteOrZero (u.mix);
        }
        result.unison = unison;
    }
    else
    {
        return result;
    }

    // Nine ints, 36 bytes, read back through the same index order used when writing, so each value
    // returns to its own array index.
    if (in.remaining() >= 9 * 4)
    {
        std::array<int, 9> pages {};
        for (auto entry : pageSelectionOrder)
            in.readInt (pages[(size_t) entry]);
        result.pageSelection = pages;
    }
    else
    {
        return result;
    }

    // Quality is the last field; with fewer than 8 bytes it stays empty and the chunk is still
    // accepted.
    if (in.remaining() >= 2 * 4)
    {
        std::pair<int, int> quality;
        in.readInt (quality.first);
        in.readInt (quality.second);
        result.quality = quality;
    }

    return result;
}
