#include "engine/SampleInstrument.h"

#include "engine/Ks2FileBytes.h"
#include "engine/Ks2Reader.h"

#include <cmath>
#include <limits>
#include <map>

#if JUCE_LINUX
 #include <sys/mman.h>
#endif

namespace
{
// Gives the system advice for the whole pages (of pageBytes) that lie inside [begin, end).
void adviseWholePages (const void* begin, const void* end, uintptr_t pageBytes, int advice) noexcept
{
   #if JUCE_LINUX
    const auto first = ((uintptr_t) begin + pageBytes - 1) / pageBytes * pageBytes;
    const auto last = (uintptr_t) end / pageBytes * pageBytes;
    if (pageBytes > 0 && last > first)
        madvise (reinterpret_cast<void*> (first), last - first, advice);
   #else
    juce::ignoreUnused (begin, end, pageBytes, advice);
   #endif
}
} // namespace

void adviseLargePages (void* data, size_t bytes) noexcept
{
   #if JUCE_LINUX && defined (MADV_HUGEPAGE)
    adviseWholePages (data, static_cast<char*> (data) + bytes, 2 * 1024 * 1024, MADV_HUGEPAGE);
   #else
    juce::ignoreUnused (data, bytes);
   #endif
}

namespace
{
    // A SoundFont 2 bank is one RIFF form with 32-bit sizes: with the optional prefix and the
    // form's header it cannot be longer than this. A larger file is refused before it is read.
    constexpr juce::int64 maxBankFileBytes = 8 + 8 + (juce::int64) 0xffffffffu;

    // The most normalised sample data an instrument stores: 2 GiB of floats, the samples of a
    // 1 GiB bank. Zones whose samples would go beyond it are left out.
    constexpr size_t maxStoredSamples = (size_t) 1 << 29;
}

bool SampleInstrument::loadFile (const juce::String& path)
{
    const juce::File file (path);
    if (path.isEmpty() || ! file.existsAsFile())
        return false;

    Ks2FileBytes bytes (file);
    if (! bytes.openedOk() || bytes.fileSize() > maxBankFileBytes || (juce::uint64) bytes.fileSize() > (juce::uint64) bytes.size())
    {
        unload();
        return false;
    }
    return loadBytes (bytes, path);
}

bool SampleInstrument::loadFromMemory (const void* data, size_t size, const juce::String& name)
{
    Ks2MemoryBytes bytes (data, size);
    return loadBytes (bytes, name);
}

bool SampleInstrument::loadBytes (Ks2Bytes& bytes, const juce::String& name)
{
    Ks2Bank bank;
    const auto result = readKs2 (bytes, bank);
    // Bytes that could not be read (a file that shrank while it was read) leave the sound as it was.
    if (result == Ks2Result::unreadable)
        return false;
    if (result != Ks2Result::ok)
    {
        unload();
        return false;
    }
    return replaceContents (&bytes, &bank, name);
}

void SampleInstrument::unload()
{
    replaceContents (nullptr, nullptr, {});
}

bool SampleInstrument::replaceContents (Ks2Bytes* bytes, const Ks2Bank* bank, const juce::String& name)
{
    const RankedLock::ScopedLockType sl (lock);
    // Assigning a fresh Contents gives the old one's memory back.
    Contents& next = contents.beginWrite();
    next = Contents();
    if (bank != nullptr)
    {
        // A pool that could not be read whole, or a file changed meanwhile: the live contents stay.
        if (! buildZones (*bytes, *bank, next) || ! bytes->unchanged())
        {
            next = Contents();
            return false;
        }
        next.name = name;
    }
    contents.publish() = Contents();
    return true;
}

namespace
{
// The first range given for each sample id: one pass over the generators' ranges, so looking a
// zone's range up costs nothing however many headers and generators a bank holds.
std::vector<int> firstRangeBySample (const std::vector<Ks2Range>& ranges, size_t numHeaders, bool keyRanges)
{
    std::vector<int> first (numHeaders, -1);
    for (size_t r = 0; r < ranges.size(); ++r)
    {
        const auto id = (size_t) ranges[r].sampleId;
        if (id < numHeaders && first[id] < 0 && (! keyRanges || ranges[r].high != 0))
            first[id] = (int) r;
    }
    return first;
}
} // namespace

bool SampleInstrument::buildZones (Ks2Bytes& bytes, const Ks2Bank& bank, Contents& out)
{
    out.loopEnabled = bank.loopEnabled;

    const auto& headers = bank.headers;
    // A header without a sample rate cannot be pitched: its zone is dropped.
    auto usable = [&] (size_t i) {
        const auto& h = headers[i];
        return ! h.endOfSamples && h.end <= bank.poolSamples && h.start < h.end && h.sampleRate != 0;
    };

    // First the plan: which sample ranges are stored where. Normalised data is stored once per
    // sample range, and the store never grows past twice the pool, whatever the headers claim.
    struct StoredRange { uint32_t start, end; size_t offset; };
    std::vector<StoredRange> ranges;
    std::map<std::pair<uint32_t, uint32_t>, int> stored;
    size_t total = 0;
    const size_t budget = std::min (bank.poolSamples * 2, maxStoredSamples);
    auto storeRange = [&] (const Ks2SampleHeader& h) -> int {
        const auto key = std::make_pair (h.start, h.end);
        if (auto found = stored.find (key); found != stored.end())
            return found->second;
        const size_t length = h.end - h.start;
        if (total + length > budget)
            return -1;
        const int offset = static_cast<int> (total);
        ranges.push_back ({ h.start, h.end, total });
        total += length;
        stored.emplace (key, offset);
        return offset;
    };

    auto setChannel = [] (const Ks2SampleHeader& h, int offset, int& dataOffset, int& length, int& loopStart, int& loopEnd) {
        dataOffset = offset;
        length = static_cast<int> (h.end - h.start);
        const int64_t ls = juce::jlimit<int64_t> (0, length, (int64_t) h.loopStart - (int64_t) h.start);
        const int64_t le = juce::jlimit<int64_t> (0, length, (int64_t) h.loopEnd - (int64_t) h.start);
        // A loop whose start is not before its end is off.
        loopStart = static_cast<int> (ls < le ? ls : 0);
        loopEnd = static_cast<int> (ls < le ? le : 0);
    };

    const auto keyRangeOf = firstRangeBySample (bank.keyRanges, headers.size(), true);
    const auto velocityRangeOf = firstRangeBySample (bank.velocityRanges, headers.size(), false);

    for (size_t i = 0; i < headers.size(); ++i)
    {
        const auto& h = headers[i];
        if ((h.sampleType != 1 && h.sampleType != 4) || ! usable (i))
            continue;

        const int leftOffset = storeRange (h);
        if (leftOffset < 0)
            continue;

        SampleZone z;
        // SoundFont's 255 ("unpitched") arrives here as -1 and plays as middle C.
        z.rootKey = (h.pitchKey >= 0) ? h.pitchKey : 60;
        z.lowKey = z.highKey = static_cast<int8_t> (z.rootKey);
        z.sampleRate = static_cast<int> (std::min<uint32_t> (h.sampleRate, (uint32_t) std::numeric_limits<int>::max()));
        setChannel (h, leftOffset, z.dataOffsetLeft, z.lengthLeft, z.loopStartLeft, z.loopEndLeft);
        z.dataOffsetRight = z.dataOffsetLeft;
        z.lengthRight = z.lengthLeft;
        z.loopStartRight = z.loopStartLeft;
        z.loopEndRight = z.loopEndLeft;

        if (h.sampleType == 4)
        {
            // A left sample with no usable right partner plays on both channels.
            const size_t j = h.sampleLink;
            if (j < headers.size() && headers[j].sampleType == 2 && usable (j))
            {
                const int rightOffset = storeRange (headers[j]);
                if (rightOffset >= 0)
                    setChannel (headers[j], rightOffset, z.dataOffsetRight, z.lengthRight, z.loopStartRight, z.loopEndRight);
            }
        }

        if (const int r = keyRangeOf[i]; r >= 0)
        {
            z.lowKey = static_cast<int8_t> (bank.keyRanges[(size_t) r].low);
            z.highKey = static_cast<int8_t> (bank.keyRanges[(size_t) r].high);
        }
        if (const int r = velocityRangeOf[i]; r >= 0)
        {
            z.lowVelocity = bank.velocityRanges[(size_t) r].low;
            z.highVelocity = bank.velocityRanges[(size_t) r].high;
        }

        out.zones.push_back (z);
    }

    // Then the data, into storage taken once at its final size; the plan's index goes first. Each
    // range is read straight into its place and normalised there, so the pool is never held
    // beside its converted copy.
    stored.clear();
    out.sampleData.resize (total);

    for (const auto& range : ranges)
    {
        float* dest = out.sampleData.data() + range.offset;
        const size_t length = range.end - range.start;
        if (! readKs2Pool (bytes, bank, range.start, length, dest))
            return false;

        float peak = 0.0f;
        for (size_t i = 0; i < length; ++i)
            peak = std::max (peak, std::abs (dest[i]));
        // A near-silent sample keeps its level rather than being blown up to full scale. The gain
        // is a double so that the peak lands on exactly 1.
        const double gain = peak > 1.0e-5f ? 1.0 / static_cast<double> (peak) : 1.0;
        for (size_t i = 0; i < length; ++i)
            dest[i] = static_cast<float> (static_cast<double> (dest[i]) * gain);
    }
    return true;
}

int SampleInstrument::findZone (int key, float velocity) const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    const auto& zones = c->zones;
    const float x = velocity * 127.0f;

    // The key's own zone, else (keys between or above the zones) the next zone upwards below 127.
    // No zone reaches above 127. Velocity bounds are whole numbers from the bank.
    const int lastKey = key == 127 ? 127 : 126;
    for (int k = key; k <= lastKey; ++k)
        for (size_t n = 0; n < zones.size(); ++n)
        {
            const auto& z = zones[n];
            const bool anyVelocity = z.lowVelocity == 0.0f && z.highVelocity == 0.0f;
            if (z.lowKey <= k && k <= z.highKey && (anyVelocity || (z.lowVelocity <= x && x <= z.highVelocity)))
                return static_cast<int> (n);
        }
    return 0;
}

namespace
{
// Wraps a position that reached the loop end back into the loop, however far past it is.
inline double wrapIntoLoop (double position, int loopStart, int loopEnd) noexcept
{
    if (loopStart < loopEnd && position >= loopEnd && std::isfinite (position))
        return loopStart + std::fmod (position - loopStart, static_cast<double> (loopEnd - loopStart));
    return position;
}
} // namespace

float SampleInstrument::sampleAt (const Contents& c, const SampleZone& z, int channel, int64_t index) const noexcept
{
    const int length = channel == 0 ? z.lengthLeft : z.lengthRight;
    const int loopStart = channel == 0 ? z.loopStartLeft : z.loopStartRight;
    const int loopEnd = channel == 0 ? z.loopEndLeft : z.loopEndRight;
    if (c.loopEnabled && loopStart < loopEnd && index >= loopEnd)
        index = loopStart + (index - loopStart) % (loopEnd - loopStart);
    if (index < 0 || index >= length)
        return 0.0f;
    return c.sampleData[(size_t) (channel == 0 ? z.dataOffsetLeft : z.dataOffsetRight) + (size_t) index];
}

float SampleInstrument::readChannel (const Contents& c, const SampleZone& z, int channel, double p, bool allowLinear) const noexcept
{
    // Negative, non-finite and far-off positions read silence.
    if (! (p >= 0.0) || p >= 2147483647.0)
        return 0.0f;
    const auto i = static_cast<int64_t> (p);
    const float f = static_cast<float> (p - static_cast<double> (i));

    if (interpolation == 1 && allowLinear)
    {
        const float s0 = sampleAt (c, z, channel, i), s1 = sampleAt (c, z, channel, i + 1);
        return s0 + (s1 - s0) * f;
    }
    if (interpolation == 0)
        return sampleAt (c, z, channel, i);

    const float x0 = sampleAt (c, z, channel, i), x1 = sampleAt (c, z, channel, i + 1);
    const float x2 = sampleAt (c, z, channel, i + 2), x3 = sampleAt (c, z, channel, i + 3);
    const float c1 = (x2 - x0) / 2.0f;
    const float w = c1 + (x1 - x2);
    const float a = w + (x1 - x2) + (x3 - x1) / 2.0f;
    return ((a * f - (w + a)) * f + c1) * f + x1;
}

void SampleInstrument::playOne (const Contents& c, const SampleZone& z, double& left, double& right, double (&positions)[2],
                                double increment, float startFraction, bool allowLinear) const noexcept
{
    if (positions[0] == 0.0 && positions[1] == 0.0)
    {
        positions[0] = wrapIntoLoop (z.lengthLeft * (double) startFraction, z.loopStartLeft, z.loopEndLeft);
        positions[1] = wrapIntoLoop (z.lengthRight * (double) startFraction, z.loopStartRight, z.loopEndRight);
    }

    const float l = readChannel (c, z, 0, positions[0], allowLinear);
    const float r = readChannel (c, z, 1, positions[1], allowLinear);

    positions[0] += increment;
    positions[1] += increment;
    if (c.loopEnabled)
    {
        positions[0] = wrapIntoLoop (positions[0], z.loopStartLeft, z.loopEndLeft);
        positions[1] = wrapIntoLoop (positions[1], z.loopStartRight, z.loopEndRight);
    }

    left += l * unisonGain;
    right += r * unisonGain;
}

const SampleZone* SampleInstrument::zoneAt (const Contents& c, int zoneIndex) noexcept
{
    if (c.zones.empty())
        return nullptr;
    return &c.zones[(size_t) juce::jlimit (0, (int) c.zones.size() - 1, zoneIndex)];
}

void SampleInstrument::playZone (double& left, double& right, double (&positions)[2], int zoneIndex, double increment,
                                 float startFraction, bool allowLinear) noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    if (const auto* z = zoneAt (*c, zoneIndex))
        playOne (*c, *z, left, right, positions, increment, startFraction, allowLinear);
}

void SampleInstrument::playZoneVoices (int count, double (*positions)[2], int zoneIndex, double increment,
                                       float startFraction, bool allowLinear, double* lefts, double* rights) noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    const auto* z = zoneAt (*c, zoneIndex);
    for (int i = 0; i < count; ++i)
    {
        lefts[i] = rights[i] = 0.0;
        if (z != nullptr)
            playOne (*c, *z, lefts[i], rights[i], positions[i], increment, startFraction, allowLinear);
    }
}

int SampleInstrument::getNumZones() const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    return static_cast<int> (c->zones.size());
}

SampleZone SampleInstrument::getZone (int zoneIndex) const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    const auto* z = zoneAt (*c, zoneIndex);
    return z != nullptr ? *z : SampleZone();
}

double SampleInstrument::getZoneSampleRate (int zoneIndex) const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    const auto* z = zoneAt (*c, zoneIndex);
    return z != nullptr ? z->sampleRate : 0.0;
}

int SampleInstrument::getZoneRootKey (int zoneIndex) const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    const auto* z = zoneAt (*c, zoneIndex);
    return z != nullptr ? z->rootKey : 60;
}

bool SampleInstrument::isLoopEnabled() const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    return c->loopEnabled;
}

juce::String SampleInstrument::getName() const
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    return c->name;
}

juce::Array<double> SampleInstrument::copyZoneLeft (int zoneIndex) const
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    juce::Array<double> out;
    if (const auto* z = zoneAt (*c, zoneIndex))
    {
        out.ensureStorageAllocated (z->lengthLeft);
        for (int i = 0; i < z->lengthLeft; ++i)
            out.add (c->sampleData[(size_t) z->dataOffsetLeft + (size_t) i]);
    }
    return out;
}
