#include "engine/SampleInstrument.h"

#include "engine/Ks2Reader.h"

#include <cmath>
#include <limits>
#include <map>

void SampleInstrument::Contents::clear()
{
    zones.clear();
    zones.shrink_to_fit();
    sampleData.clear();
    sampleData.shrink_to_fit();
    zoneSampleRates.clear();
    zoneSampleRates.shrink_to_fit();
    zoneRootKeys.clear();
    zoneRootKeys.shrink_to_fit();
    loopEnabled = false;
    name = {};
}

bool SampleInstrument::loadFile (const juce::String& path)
{
    const juce::File file (path);
    if (path.isEmpty() || ! file.existsAsFile())
        return false;

    juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);
    if (mapped.getData() != nullptr)
        return loadFromMemory (mapped.getData(), mapped.getSize(), path);

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        replaceContents (nullptr, {});
        return false;
    }
    return loadFromMemory (bytes.getData(), bytes.getSize(), path);
}

bool SampleInstrument::loadFromMemory (const void* data, size_t size, const juce::String& name)
{
    Ks2Bank bank;
    if (readKs2 (data, size, bank) != Ks2Result::ok)
    {
        replaceContents (nullptr, {});
        return false;
    }
    replaceContents (&bank, name);
    return true;
}

void SampleInstrument::unload()
{
    replaceContents (nullptr, {});
}

void SampleInstrument::replaceContents (const Ks2Bank* bank, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    Contents& next = contents.beginWrite();
    next.clear();
    if (bank != nullptr)
    {
        buildZones (*bank, next);
        next.name = name;
    }
    contents.publish().clear();
}

void SampleInstrument::buildZones (const Ks2Bank& bank, Contents& out)
{
    out.loopEnabled = bank.loopEnabled;

    const auto& headers = bank.headers;
    auto usable = [&] (size_t i) {
        const auto& h = headers[i];
        return ! h.endOfSamples && h.end <= bank.poolSamples && h.start < h.end;
    };

    // Normalised data is stored once per sample range, and the store never grows past twice the
    // pool, whatever the headers claim.
    const size_t budget = bank.poolSamples * 2;
    std::map<std::pair<uint32_t, uint32_t>, int> stored;
    auto storeRange = [&] (const Ks2SampleHeader& h) -> int {
        const auto key = std::make_pair (h.start, h.end);
        if (auto found = stored.find (key); found != stored.end())
            return found->second;
        const size_t length = h.end - h.start;
        if (out.sampleData.size() + length > budget || out.sampleData.size() + length > (size_t) std::numeric_limits<int>::max())
            return -1;

        float peak = 0.0f;
        for (size_t i = h.start; i < h.end; ++i)
            peak = std::max (peak, std::abs (bank.poolSample (i)));
        // A near-silent sample keeps its level rather than being blown up to full scale. The gain
        // is a double so that the peak lands on exactly 1.
        const double gain = peak > 1.0e-5f ? 1.0 / static_cast<double> (peak) : 1.0;

        const int offset = static_cast<int> (out.sampleData.size());
        for (size_t i = h.start; i < h.end; ++i)
            out.sampleData.push_back (static_cast<float> (static_cast<double> (bank.poolSample (i)) * gain));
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

        for (const auto& r : bank.keyRanges)
            if (r.sampleId == (int) i && r.high != 0)
            {
                z.lowKey = static_cast<int8_t> (r.low);
                z.highKey = static_cast<int8_t> (r.high);
                break;
            }
        for (const auto& r : bank.velocityRanges)
            if (r.sampleId == (int) i)
            {
                z.lowVelocity = r.low;
                z.highVelocity = r.high;
                break;
            }

        out.zones.push_back (z);
        out.zoneSampleRates.push_back (z.sampleRate);
        out.zoneRootKeys.push_back (z.rootKey);
    }
}

int SampleInstrument::findZone (int key, float velocity) const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    const auto& zones = c->zones;
    const float x = velocity * 127.0f;

    for (size_t n = 0; n < zones.size(); ++n)
    {
        const auto& z = zones[n];
        const bool anyVelocity = z.lowVelocity == 0.0f && z.highVelocity == 0.0f;
        if (z.lowKey <= key && key <= z.highKey && (anyVelocity || (z.lowVelocity <= x && x <= z.highVelocity)))
            return static_cast<int> (n);
    }

    // Keys between or above the zones take the next zone upwards.
    for (int k = key; k < 127; ++k)
        for (size_t n = 0; n < zones.size(); ++n)
        {
            const auto& z = zones[n];
            const bool anyVelocity = z.lowVelocity == 0.0f && z.highVelocity == 0.0f;
            const bool inVelocity = (float) (int) z.lowVelocity <= x && x <= (float) (int) z.highVelocity;
            if (z.lowKey <= k && k <= z.highKey && (anyVelocity || inVelocity))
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

void SampleInstrument::playZone (double& left, double& right, double (&positions)[2], int zoneIndex, double increment,
                                 float startFraction, bool allowLinear) noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    if (c->zones.empty())
        return;
    const SampleZone& z = c->zones[(size_t) juce::jlimit (0, (int) c->zones.size() - 1, zoneIndex)];
    playOne (*c, z, left, right, positions, increment, startFraction, allowLinear);
}

void SampleInstrument::playZoneVoices (int count, double (*positions)[2], int zoneIndex, double increment,
                                       float startFraction, bool allowLinear, double* lefts, double* rights) noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    for (int i = 0; i < count; ++i)
        lefts[i] = rights[i] = 0.0;
    if (c->zones.empty())
        return;
    const SampleZone& z = c->zones[(size_t) juce::jlimit (0, (int) c->zones.size() - 1, zoneIndex)];
    for (int i = 0; i < count; ++i)
        playOne (*c, z, lefts[i], rights[i], positions[i], increment, startFraction, allowLinear);
}

int SampleInstrument::getNumZones() const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    return static_cast<int> (c->zones.size());
}

SampleZone SampleInstrument::getZone (int zoneIndex) const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    if (c->zones.empty())
        return {};
    return c->zones[(size_t) juce::jlimit (0, (int) c->zones.size() - 1, zoneIndex)];
}

double SampleInstrument::getZoneSampleRate (int zoneIndex) const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    if (c->zoneSampleRates.empty())
        return 0.0;
    return c->zoneSampleRates[(size_t) juce::jlimit (0, (int) c->zoneSampleRates.size() - 1, zoneIndex)];
}

int SampleInstrument::getZoneRootKey (int zoneIndex) const noexcept
{
    DoubleBuffered<Contents>::ReadScope c (contents);
    if (c->zoneRootKeys.empty())
        return 60;
    return c->zoneRootKeys[(size_t) juce::jlimit (0, (int) c->zoneRootKeys.size() - 1, zoneIndex)];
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
    if (c->zones.empty())
        return out;
    const auto& z = c->zones[(size_t) juce::jlimit (0, (int) c->zones.size() - 1, zoneIndex)];
    out.ensureStorageAllocated (z.lengthLeft);
    for (int i = 0; i < z.lengthLeft; ++i)
        out.add (c->sampleData[(size_t) z.dataOffsetLeft + (size_t) i]);
    return out;
}
