#pragma once

#include <cstdint>

// One played sample of a sample instrument: where its normalised left and right data sit in the
// instrument's sample store, its key and velocity range, loop points and pitch. Loop points and
// lengths are in samples, relative to each channel's first sample, and always inside it.
struct SampleZone
{
    int dataOffsetLeft = 0, dataOffsetRight = 0;
    int8_t lowKey = 0, highKey = 0;
    int loopStartLeft = 0, loopStartRight = 0, loopEndLeft = 0, loopEndRight = 0;
    int lengthLeft = 0, lengthRight = 0;
    float highVelocity = 0.0f, lowVelocity = 0.0f; // both 0: any velocity
    int rootKey = 60;
    int sampleRate = 44100;
};
