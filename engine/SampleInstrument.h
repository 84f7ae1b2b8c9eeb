#pragma once

#include "engine/DoubleBuffered.h"
#include "engine/RankedLock.h"
#include "engine/SampleZone.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

struct Ks2Bank;
class Ks2Bytes;

// A multi-zone sample instrument read from a ".ks2" file. Every mono or left sample becomes one
// SampleZone normalised to a peak magnitude of 1. Loads and unloads build the new contents aside
// and hand them over atomically: the audio thread never waits, allocates or reads freed memory.
// Asks the system to back a large block with huge pages where it can: a large bank's store is
// written once from end to end, and with small pages most of the load is spent in page faults.
void adviseLargePages (void* data, size_t bytes) noexcept;

// An allocator whose resize leaves new elements uninitialised (for storage about to be written).
template <typename T>
struct DefaultInitAllocator : std::allocator<T>
{
    template <typename U> struct rebind { using other = DefaultInitAllocator<U>; };
    T* allocate (size_t n)
    {
        T* p = std::allocator<T>::allocate (n);
        adviseLargePages (p, n * sizeof (T));
        return p;
    }
    DefaultInitAllocator() noexcept = default;
    template <typename U> DefaultInitAllocator (const DefaultInitAllocator<U>&) noexcept {}
    template <typename U> void construct (U* p) noexcept { ::new (static_cast<void*> (p)) U; }
    template <typename U, typename... Args> void construct (U* p, Args&&... args) { ::new (static_cast<void*> (p)) U (std::forward<Args> (args)...); }
};

class SampleInstrument
{
public:
    // Replaces the contents with the file's. A missing file changes nothing and answers false; a
    // file that is not a SoundFont 2 bank (or is a compressed SF3 bank, is larger than a bank can
    // be, or is no regular file) leaves the instrument empty and answers false. The file is read
    // with ordinary reads, piece by piece into the samples' own storage, never whole into memory:
    // one that shrinks or changes while it is read answers false and leaves the contents as they
    // were. Loader thread only.
    bool loadFile (const juce::String& path);
    bool loadFromMemory (const void* data, size_t size, const juce::String& name);
    // The same from any source of a bank's bytes (loadFile's is a Ks2FileBytes).
    bool loadBytes (Ks2Bytes& bytes, const juce::String& name);

    // Empties the instrument (under its lock).
    void unload();

    // Zone for a key and a velocity 0..1 (0 when nothing matches or nothing is loaded).
    int findZone (int key, float velocity) const noexcept;

    // Adds one stereo sample of a zone, read at positions[0] (left) and positions[1] (right),
    // and advances both by increment. Positions both exactly 0 mean a fresh start at
    // startFraction of the zone.
    void playZone (double& left, double& right, double (&positions)[2], int zoneIndex, double increment,
                   float startFraction, bool allowLinear) noexcept;

    // The same for several voices of one zone at once (the unison path): voice i reads and
    // advances positions[i] and writes its output (times unisonGain) to lefts[i] and rights[i]. Writes zeros when nothing is loaded.
    void playZoneVoices (int count, double (*positions)[2], int zoneIndex, double increment, float startFraction,
                         bool allowLinear, double* lefts, double* rights) noexcept;

    // An instrument without zones counts as not loaded.
    bool isLoaded() const noexcept { return getNumZones() > 0; }
    int getNumZones() const noexcept;
    SampleZone getZone (int zoneIndex) const noexcept;      // index clamped; a default zone when empty
    double getZoneSampleRate (int zoneIndex) const noexcept; // index clamped; 0 when empty
    int getZoneRootKey (int zoneIndex) const noexcept;       // 0..127; 60 when empty
    bool isLoopEnabled() const noexcept;
    juce::String getName() const;

    // The normalised left-channel samples of a zone (empty when nothing is loaded).
    juce::Array<double> copyZoneLeft (int zoneIndex) const;

    float unisonGain = 0.8f;
    int interpolation = 1; // 0 nearest, 1 linear, otherwise cubic
    RankedLock lock { LockRank::sampleInstrument, "a sample instrument's lock" };

private:
    struct Contents
    {
        std::vector<SampleZone> zones;
        // Every zone's normalised channel data. Its storage is taken at the final size and then
        // written once, without being zeroed first.
        std::vector<float, DefaultInitAllocator<float>> sampleData;
        bool loopEnabled = false;
        juce::String name;
    };

    // Publishes the bank's zones (none when bank is nullptr); false, with the live contents kept,
    // when its pool could not be read whole or its bytes changed meanwhile.
    bool replaceContents (Ks2Bytes* bytes, const Ks2Bank* bank, const juce::String& name);
    static bool buildZones (Ks2Bytes& bytes, const Ks2Bank& bank, Contents& out);
    // The zone at an index clamped to the zones; nullptr when there are none.
    static const SampleZone* zoneAt (const Contents& c, int zoneIndex) noexcept;
    float sampleAt (const Contents& c, const SampleZone& z, int channel, int64_t index) const noexcept;
    float readChannel (const Contents& c, const SampleZone& z, int channel, double position, bool allowLinear) const noexcept;
    void playOne (const Contents& c, const SampleZone& z, double& left, double& right, double (&positions)[2],
                  double increment, float startFraction, bool allowLinear) const noexcept;

    DoubleBuffered<Contents> contents;
};
