#pragma once

// The form in which the plug-in stores its pictures: premultiplied ARGB pixels as the generator
// drew them, in runs of one colour, copies of the row above and literal stretches. Reading it
// back is filling and copying memory, with no decoder of any image format; the generator (a
// build-machine tool) writes it. Standard library only, like ImageTable.h.
//
// Layout: "ORVP", width and height (32-bit little-endian), then operations up to width x height
// pixels, counted across row ends. Each operation is a kind byte and a pixel count (7 bits a
// byte, low bits first, bit 7 set on every byte but the last):
//   run      the count, then one pixel
//   literal  the count, then that many pixels
//   above    the count: each pixel is the one a row above it
// A pixel is the 32-bit value A << 24 | R << 16 | G << 8 | B, little-endian: on the little-endian
// machines that build and run the plug-in, the bytes of the framework's own pixel.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined (__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
 #error "stored pictures hold little-endian pixels"
#endif

namespace PixelRuns
{
    enum Kind : std::uint8_t { run = 0, literal = 1, above = 2 };

    constexpr std::size_t headerSize = 12;
    constexpr std::uint32_t maxSide = 1u << 15;

    struct Size { int width = 0, height = 0; };

    namespace detail
    {
        inline std::uint32_t read32 (const std::uint8_t* p)
        {
            return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24;
        }

        inline void write32 (std::vector<std::uint8_t>& out, std::uint32_t v)
        {
            for (int shift = 0; shift < 32; shift += 8)
                out.push_back ((std::uint8_t) (v >> shift));
        }

        inline void writeCount (std::vector<std::uint8_t>& out, std::size_t count)
        {
            for (; count >= 0x80; count >>= 7)
                out.push_back ((std::uint8_t) (count | 0x80));
            out.push_back ((std::uint8_t) count);
        }

        // False past the end or for a count of more than 32 bits.
        inline bool readCount (const std::uint8_t*& p, const std::uint8_t* end, std::size_t& count)
        {
            count = 0;
            for (int shift = 0; shift < 35; shift += 7)
            {
                if (p == end)
                    return false;
                const auto byte = *p++;
                count |= (std::size_t) (byte & 0x7f) << shift;
                if ((byte & 0x80) == 0)
                    return true;
            }
            return false;
        }
    }

    // The size of a stored picture; {0, 0} for data that is not one (no sides of 0 or over 32768).
    inline Size sizeOf (const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*> (data);
        if (p == nullptr || size < headerSize || std::memcmp (p, "ORVP", 4) != 0)
            return {};
        const auto w = detail::read32 (p + 4), h = detail::read32 (p + 8);
        if (w == 0 || h == 0 || w > maxSide || h > maxSide)
            return {};
        return { (int) w, (int) h };
    }

    // Fills `pixels` (width x height values, row after row, no padding) from a stored picture of
    // that size. False for data that is malformed or describes other than exactly the picture's
    // pixels; nothing outside `pixels` is ever written.
    inline bool read (const void* data, std::size_t size, std::uint32_t* pixels, std::size_t pixelCount)
    {
        const auto dimensions = sizeOf (data, size);
        const auto width = (std::size_t) dimensions.width;
        if (width == 0 || width * (std::size_t) dimensions.height != pixelCount)
            return false;

        const auto* p = static_cast<const std::uint8_t*> (data) + headerSize;
        const auto* end = static_cast<const std::uint8_t*> (data) + size;
        std::size_t done = 0;

        while (done < pixelCount)
        {
            if (p == end)
                return false;
            const auto kind = *p++;
            std::size_t count = 0;
            if (! detail::readCount (p, end, count) || count == 0 || count > pixelCount - done)
                return false;

            auto* out = pixels + done;
            if (kind == run)
            {
                if (end - p < 4)
                    return false;
                const auto colour = detail::read32 (p);
                p += 4;
                for (std::size_t i = 0; i < count; ++i)
                    out[i] = colour;
            }
            else if (kind == literal)
            {
                if ((std::size_t) (end - p) / 4 < count)
                    return false;
                std::memcpy (out, p, count * 4);
                p += count * 4;
            }
            else if (kind == above)
            {
                if (done < width)
                    return false;
                // In pieces of at most a row, so that no piece reads what it writes.
                for (std::size_t left = count; left > 0;)
                {
                    const auto piece = left < width ? left : width;
                    std::memcpy (out, out - width, piece * 4);
                    out += piece;
                    left -= piece;
                }
            }
            else
            {
                return false;
            }
            done += count;
        }
        return p == end;
    }

    // The stored form of a picture (width x height pixels, row after row): the longest of a run
    // and a copy of the row above where either is worth an operation, else literal pixels.
    inline std::vector<std::uint8_t> write (const std::uint32_t* pixels, int width, int height)
    {
        std::vector<std::uint8_t> out { 'O', 'R', 'V', 'P' };
        detail::write32 (out, (std::uint32_t) width);
        detail::write32 (out, (std::uint32_t) height);

        const auto w = (std::size_t) width, total = w * (std::size_t) height;
        std::size_t literalStart = 0;
        const auto flushLiteral = [&] (std::size_t upTo)
        {
            if (upTo == literalStart)
                return;
            out.push_back (literal);
            detail::writeCount (out, upTo - literalStart);
            for (auto i = literalStart; i < upTo; ++i)
                detail::write32 (out, pixels[i]);
        };

        for (std::size_t i = 0; i < total;)
        {
            std::size_t same = 1, copied = 0;
            while (i + same < total && pixels[i + same] == pixels[i])
                ++same;
            if (i >= w)
                while (i + copied < total && pixels[i + copied] == pixels[i + copied - w])
                    ++copied;

            if (copied >= 2 && copied >= same)
            {
                flushLiteral (i);
                out.push_back (above);
                detail::writeCount (out, copied);
                i += copied;
                literalStart = i;
            }
            else if (same >= 3)
            {
                flushLiteral (i);
                out.push_back (run);
                detail::writeCount (out, same);
                detail::write32 (out, pixels[i]);
                i += same;
                literalStart = i;
            }
            else
            {
                ++i;
            }
        }
        flushLiteral (total);
        return out;
    }
}
