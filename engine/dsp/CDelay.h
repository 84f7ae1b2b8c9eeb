#pragma once

#include <cstddef>
#include <vector>

// A reverb delay line: lengths are counted at 44.1 samples per millisecond whatever the host
// rate. Writes pass through (x + 0.1) - 0.1 in single precision, which flushes tiny values to 0
// and keeps denormals out of the recirculating combs.
class CDelay
{
public:
    // Allocates a zeroed buffer of the given size (on the preparing thread).
    void allocate (int samples);

    // gain and delaySamples from attenuationDb and timeMs; the delay is bounded to the buffer.
    void cook() noexcept;

    float readInterpolated() const noexcept
    {
        const int previous = readIndex == 0 ? length - 1 : readIndex - 1;
        const float f = fraction;
        return f * buffer[(std::size_t) previous] + (1.0f - f) * buffer[(std::size_t) readIndex];
    }

    void write (float x) noexcept
    {
        buffer[(std::size_t) writeIndex] = (x + 0.1f) - 0.1f;
        if (++writeIndex == length) writeIndex = 0;
        if (++readIndex == length) readIndex = 0;
    }

    // Block steps (the reverb's block path). Whether count steps of read-then-write only read slots
    // written before them, so that all the reads may come first: the reads trail the writes by at
    // least count slots and the writes never come round to the slots still to be read.
    bool readsPrecedeWrites (int count) const noexcept
    {
        return readDistance() >= count && readDistance() + count + 1 <= length;
    }

    // Whether count steps may write first and read after: the reads trail the writes by at least
    // one slot (a read never wants the slot its own step overwrites) and never reach round to the
    // slots written later in the run.
    bool writesMayPrecedeReads (int count) const noexcept
    {
        return readDistance() >= 1 && readDistance() + count + 1 <= length;
    }

    // The next count interpolated reads (as count readInterpolated calls between writes would
    // give them), without moving the indices.
    void readBlock (float* out, int count) const noexcept;

    // count writes, moving both indices as count write calls do.
    void writeBlock (const float* in, int count) noexcept;

    float delaySamples = 0.0f;
    float gain = 0.0f;
    std::vector<float> buffer;
    int length = 0;
    int readIndex = 0, writeIndex = 0;
    int sampleRateInt = 0;
    float timeMs = 0.0f, attenuationDb = 0.0f;
    float coefficient = 0.0f;
    float state = 0.0f;

private:
    int readDistance() const noexcept { return writeIndex >= readIndex ? writeIndex - readIndex : writeIndex - readIndex + length; }

    float fraction = 0.0f;           // of delaySamples, kept by cook()
    float cookedAttenuationDb = -1.0e30f;
};
