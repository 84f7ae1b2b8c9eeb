#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <cstdint>

// Source numbers as the editor's source menu lists them (menu id = number + 1; 0 = none).
namespace ModSourceId
{
    enum : int
    {
        none = 0,
        lfo1 = 1,
        lfo2 = 2,
        pitchWheel = 3,
        modWheel = 4,
        velocity = 5,
        filterEnv = 6,
        ampEnv = 7,
        arpVelocity = 8,
        modEnv1 = 9, // MOD envelopes 1..4 are 9..12
        modEnv4 = 12
    };
}

// Destination numbers are the editor's destination menu ids (sub-menu first id, then
// consecutive); k is the oscillator 0..3. Numbers that nothing reads are still summed.
namespace ModDestId
{
    enum : int
    {
        none = 0,
        oscsAllPitch = 20,
        oscSemi = 21,      // + 3k
        oscFine = 22,      // + 3k
        oscPitch = 23,     // + 3k
        oscsAllVolume = 40,
        oscVolume = 41,    // + k
        oscsAllPan = 60,
        oscPan = 61,       // + k
        oscFmAmount = 80,  // + 2k
        oscFmRate = 81,    // + 2k
        oscEqLow = 100,    // + 2k
        oscEqHigh = 101,   // + 2k
        oscDetune = 120,   // + k
        filterCutoff = 140,
        filterResonance = 141,
        filterDrive = 142,
        ampGain = 160,
        pan = 161,
        glide = 162,
        reverbSize = 180, reverbDamp = 181, reverbMix = 182,
        delayFeedback = 200, delayFilter = 201, delayMix = 202,
        chorusDepth = 220, chorusFilter = 221, chorusMix = 222,
        phaserDepth = 240, phaserFeedback = 241, phaserMix = 242,
        distDrive = 260, distTone = 261, distAmount = 262, distMix = 263,
        eqLowFreq = 280, eqLowGain = 281, eqMidFreq = 282, eqMidGain = 283,
        eqHighFreq = 284, eqHighGain = 285, eqMix = 286,
        lfo1Amount = 300,
        lfo2Amount = 320
    };
}

struct ModRoute
{
    juce::int32 destination = 0; // 0 none, 1..400
    juce::int32 source = 0;      // 0 none, 1..12
    double amount = 0.0;         // -1..1
};

// A route as the matrix keeps it. Parameter reactions write the fields on the message thread
// while voices read them on the audio thread, so each field is an atomic: a reader sees an old
// or a new value, never a half-written one. Readers load a field once and use that copy.
struct SharedModRoute
{
    SharedModRoute() noexcept {}

    SharedModRoute& operator= (const ModRoute& r) noexcept
    {
        destination.store (r.destination, std::memory_order_relaxed);
        source.store (r.source, std::memory_order_relaxed);
        amount.store (r.amount, std::memory_order_relaxed);
        return *this;
    }

    ModRoute load() const noexcept
    {
        return { destination.load (std::memory_order_relaxed),
                 source.load (std::memory_order_relaxed),
                 amount.load (std::memory_order_relaxed) };
    }

    std::atomic<juce::int32> destination { 0 };
    std::atomic<juce::int32> source { 0 };
    std::atomic<double> amount { 0.0 };
};

// The eight-route modulation matrix. Sources and destinations are indexed by their own
// numbers (index 0 is "none" and never read), so source 12 and destination 400 have slots.
class ModMatrix
{
public:
    static constexpr int numRoutes = 8;
    static constexpr int numSources = 12;
    static constexpr int numDestinations = 400;

    // MODSRC stores the menu id: ids 2..13 are sources 1..12, anything else (the "---" item) none.
    static int modSourceFromChoice (int choice) noexcept;

    // Modulated-value rule, in single precision. The sum is clamped to -1..1; a positive sum moves
    // v towards 1 by that fraction of the distance, a negative one towards 0 (uni) or -1 (bi).
    // Inline: a voice applies them some fifty times per sample.
    static float uni (float value, double sum) noexcept
    {
        const float s = juce::jlimit (-1.0f, 1.0f, (float) sum);
        return s > 0.0f ? value + (1.0f - value) * s
                        : value * (1.0f + s);
    }

    static float bi (float value, double sum) noexcept
    {
        const float s = juce::jlimit (-1.0f, 1.0f, (float) sum);
        return s > 0.0f ? value + (1.0f - value) * s
                        : -1.0f + (value + 1.0f) * (1.0f + s);
    }

    // Stores the rate (single precision) and resets every smoother to a ramp of
    // round(sampleRate x 0.01) samples, jumping to its target.
    void prepare (double newSampleRate) noexcept;

    // Evaluates the routes from sourceValues into destinationSums. Only the routes' own
    // destinations are touched; the rest keep their last sums.
    void process() noexcept;

    // Zeroes every destination sum (done whenever a route's destination changes). Only on the
    // thread that evaluates the matrix; other threads request it.
    void clearDestinationSums() noexcept;

    // Any thread: the sums are to be zeroed before the next evaluation that takes the request
    // (the audio thread's, at its next block start). Lock-free; requests made before a take
    // collapse into one.
    void requestClear() noexcept { clearRequested.store (true); }
    void takeClearRequest() noexcept
    {
        if (clearRequested.load() && clearRequested.exchange (false))
            clearDestinationSums();
    }

    // The routes as one evaluation sees them, taken once so that a caller evaluating many
    // samples in a row reads the routes once: the destinations zeroed and the terms added, in
    // route order.
    struct Snapshot
    {
        struct Term { int destination, source; double amount; };
        int zeroed[numRoutes] {};
        Term terms[numRoutes] {};
        int numZeroed = 0, numTerms = 0;
    };

    void takeSnapshot (Snapshot& snapshot) const noexcept;

    // process() with the routes of a snapshot: the same operations in the same order.
    void process (const Snapshot& snapshot) noexcept
    {
        for (int r = 0; r < snapshot.numZeroed; ++r)
            destinationSums[(size_t) snapshot.zeroed[r]] = 0.0;

        for (int r = 0; r < snapshot.numTerms; ++r)
        {
            const auto& t = snapshot.terms[r];
            destinationSums[(size_t) t.destination] += t.amount * sourceValues[(size_t) t.source];
        }
    }

    // The sum of destination d, 0 for numbers outside 1..400. Inline: voices ask it every sample.
    double sum (int destination) const noexcept
    {
        return destination >= 1 && destination <= numDestinations ? destinationSums[(size_t) destination] : 0.0;
    }

    float uniOf (float value, int destination) const noexcept { return uni (value, sum (destination)); }

    // Feeds value to destination d's smoother as its new target and returns the next smoothed
    // value. These smoothers are the single processor-level set; voices keep their own.
    float smoothed (int destination, float value) noexcept
    {
        if (destination < 1 || destination > numDestinations)
            return value;

        auto& smoother = smoothers[(size_t) destination];
        smoother.setTargetValue (value);
        return smoother.getNextValue();
    }

    std::array<SharedModRoute, numRoutes> routes;
    std::array<double, numSources + 1> sourceValues {};
    std::array<juce::LinearSmoothedValue<float>, numDestinations + 1> smoothers;
    std::array<double, numDestinations + 1> destinationSums {};
    float sampleRate = 44100.0f;

    // Counts the clears: the sums of destinations that no route names move only then.
    std::uint32_t clearCount = 0;

private:
    std::atomic<bool> clearRequested { false };
};
