/*
 * Reads both binary files through one reader that pulls up to a layout's size into a zeroed buffer
 * and returns little-endian fields by byte offset. The writers use MemoryOutputStream, whose
 * writeInt and writeFloat are little-endian, so a written file reads back the same.
 */
#include "editor/RoutingAndChainFiles.h"

#include "processor/ParameterIds.h"

#include <cmath>
#include <cstring>

namespace
{
    // The first `size` bytes of a stream (fewer when it ends), read as fixed-width fields.
    struct FixedLayout
    {
        FixedLayout (juce::InputStream& in, int size)
        {
            // The buffer is zero-filled, so bytes the stream never delivers stay 0.
            bytes.allocate ((size_t) size, true);
            // A read may return fewer bytes than asked, so this loops until the layout is full or
            // the stream returns nothing more.
            while (available < size)
            {
                const int n = in.read (bytes.get() + available, size - available);
                if (n <= 0)
                    break;
                available += n;
            }
        }

        juce::uint32 word (int offset) const
        {
            // For example, with 50 bytes available, offset 44 reads bytes 44..47, while offset 48
            // needs 52 bytes and yields 0.
            if (offset + 4 > available)
                return 0;
            return juce::ByteOrder::littleEndianInt (bytes.get() + offset);
        }

        // The cast keeps the bit pattern, so negative ids round-trip.
        int int32 (int offset) const { return (int) word (offset); }

        float float32 (int offset) const
        {
            const auto bits = word (offset);
            float f;
            // memcpy reinterprets the bits as a float without breaking aliasing rules.
            std::memcpy (&f, &bits, sizeof (f));
            return std::isfinite (f) ? f : 0.0f;
        }

        juce::HeapBlock<char> bytes;
        int available = 0;
    };
}

namespace RoutingFile
{
    Routes read (juce::InputStream& in)
    {
        const FixedLayout file (in, fileBytes);
        Routes routes;
        for (int m = 0; m < numRoutes; ++m)
            routes[(size_t) m] = { file.int32 (12 * m), file.float32 (12 * m + 4), file.int32 (12 * m + 8) };
        return routes;
    }

    juce::MemoryBlock write (const Routes& routes)
    {
        juce::MemoryOutputStream out;
        for (const auto& route : routes)
        {
            out.writeInt (route.source);
            out.writeFloat (route.range);
            out.writeInt (route.destination);
        }
        return out.getMemoryBlock();
    }
}

namespace ChainFile
{
    const std::array<int, numValues>& valueParameters()
    {
        using namespace ParamId;
        // Entry i is the parameter of chain.values[i], so this order fixes the file's value
        // layout.
        static const std::array<int, numValues> ids {
            DISTSEL, DISTDRIVE, DISTTONE, DISTAMT, DISTMIX,
            CHRSEL, CHORUSDEPTH, CHORUSRATE, CHORUSHP, CHORUSMIX,
            PHRSEL, PHASERDEPTH, PHASERRATE, PHASERFB, PHASERMIX,
            EQHFREQ, EQHGAIN, EQMFREQ, EQMGAIN, EQLFREQ, EQLGAIN, EQMIX,
            DELAYSEL, DELAYSYNC, DELAYTIME, DELAYFB, DELAYFILTER, DELAYMIX,
            REVSEL, REVERBDELAY, REVERBSIZE, REVERBDAMP, REVERBMIX,
        };
        return ids;
    }

    Chain read (juce::InputStream& in)
    {
        const FixedLayout file (in, fileBytes);
        Chain chain;
        for (int k = 0; k < numEffects; ++k)
        {
            // The six pairs fill bytes 0..47 at 8 * k. Value i starts at 48 + 4 * i, so value 32
            // ends at byte 179, giving 180 bytes in total.
            chain.order[(size_t) k] = file.int32 (8 * k);
            chain.active[(size_t) k] = file.float32 (8 * k + 4);
        }
        for (int i = 0; i < numValues; ++i)
            chain.values[(size_t) i] = file.float32 (48 + 4 * i);
        return chain;
    }

    juce::MemoryBlock write (const Chain& chain)
    {
        juce::MemoryOutputStream out;
        for (int k = 0; k < numEffects; ++k)
        {
            out.writeInt (chain.order[(size_t) k]);
            out.writeFloat (chain.active[(size_t) k]);
        }
        // These are written in the same order read uses, right after the twelve pair fields.
        for (auto value : chain.values)
            out.writeFloat (value);
        return out.getMemoryBlock();
    }
}
