#include "engine/dsp/CDelay.h"

#include <algorithm>
#include <cmath>

void CDelay::allocate (int samples)
{
    length = std::max (samples, 2);
    buffer.assign ((size_t) length, 0.0f);
    readIndex = writeIndex = 0;
}

void CDelay::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    readIndex = 0;
    cook();
}

void CDelay::cook() noexcept
{
    if (attenuationDb != cookedAttenuationDb)
    {
        cookedAttenuationDb = attenuationDb;
        gain = std::pow (10.0f, attenuationDb / 20.0f);
    }
    delaySamples = timeMs * 44.1f;

    // Reads (the sample and its older neighbour) must stay inside the buffer at any host rate.
    if (! (delaySamples >= 0.0f))
        delaySamples = 0.0f;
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
