/*
 * Implements the delay line's buffer, the cooking of time and attenuation into a delay and a gain,
 * and block versions of the per-sample read and write. The read index trails the write index by
 * the whole part of delaySamples. Both indices advance together, so that distance holds until cook
 * sets it again.
 */
#include "engine/dsp/CDelay.h"

#include <algorithm>
#include <cmath>

void CDelay::allocate (int samples)
{
    // At least two slots, so a read and its older neighbour are always different slots.
    length = std::max (samples, 2);
    buffer.assign ((size_t) length, 0.0f);
    readIndex = writeIndex = 0;
}

void CDelay::cook() noexcept
{
    // The pow runs only when the level has changed; the -1e30 start forces it on the first cook.
    if (attenuationDb != cookedAttenuationDb)
    {
        cookedAttenuationDb = attenuationDb;
        gain = std::pow (10.0f, attenuationDb / 20.0f);
    }
    // For example, 10.01 ms gives about 441.44 samples: the read sits 441 slots behind the write,
    // with a weight of about 0.44 on the older neighbour.
    delaySamples = timeMs * 44.1f;

    // Reads (the sample and its older neighbour) must stay inside the buffer at any host rate.
    if (! (delaySamples >= 0.0f))
        delaySamples = 0.0f;
    // The negated test above also sends NaN to 0, and the length - 2 bound keeps the older
    // neighbour inside the buffer.
    delaySamples = std::min (delaySamples, (float) (length - 2));
    if (delaySamples < 0.0f)
        delaySamples = 0.0f;

    fraction = delaySamples - (float) (int) delaySamples;
    readIndex = writeIndex - (int) delaySamples;
    if (readIndex < 0)
        readIndex += length;
    if (readIndex < 0 || readIndex >= length)
        readIndex = 0;
}

void CDelay::readBlock (float* out, int count) const noexcept
{
    const float f = fraction;
    int read = readIndex;
    for (int t = 0; t < count;)
    {
        // Runs in which neither the slot read nor its older neighbour wraps.
        const int previous = read == 0 ? length - 1 : read - 1;
        // Each run ends where the read slot or its neighbour reaches the buffer's end. With read =
        // 0 the neighbour is the last slot, so that run is one sample long.
        const int n = std::min ({ count - t, length - read, length - previous });
        const float* older = buffer.data() + previous;
        const float* newer = buffer.data() + read;
        for (int k = 0; k < n; ++k)
            out[t + k] = f * older[k] + (1.0f - f) * newer[k];
        t += n;
        read += n;
        if (read == length)
            read = 0;
    }
}

void CDelay::writeBlock (const float* in, int count) noexcept
{
    for (int t = 0; t < count;)
    {
        const int n = std::min (count - t, length - writeIndex);
        float* slots = buffer.data() + writeIndex;
        for (int k = 0; k < n; ++k)
            slots[k] = (in[t + k] + 0.1f) - 0.1f;
        t += n;
        writeIndex += n;
        if (writeIndex == length)
            writeIndex = 0;
    }
    // Advances the read index by count modulo length, as count write calls would.
    readIndex += count % length;
    if (readIndex >= length)
        readIndex -= length;
}
