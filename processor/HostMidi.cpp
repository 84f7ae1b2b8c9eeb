/*
 * Prepares host MIDI for one block: shapeHostMidi keeps the block's events, moves them to start at
 * 0 and sends note-on velocities through curvedVelocity.
 */
#include "processor/HostMidi.h"

int curvedVelocity (int velocity, float curve) noexcept
{
    const auto lo = (int) (curve * 127.0f);
    const auto hi = (int) (curve * 27.0f + 100.0f);
    // For example, curve 0.5 gives lo 63 and hi 113, so velocity 64 becomes 63 + 50 × 64 / 127 =
    // 63 + 25 = 88.
    return juce::jmin (127, lo + (hi - lo) * velocity / 127);
}

void shapeHostMidi (const juce::MidiBuffer& in, int startSample, int numSamples,
                    juce::MidiBuffer& out, float curve)
{
    for (const auto metadata : in)
    {
        const auto position = metadata.samplePosition - startSample;
        if (position < 0 || position >= numSamples)
            continue;

        const auto* data = metadata.data;
        // Messages shorter than three bytes get status 0, so they are copied unchanged.
        const auto status = metadata.numBytes >= 3 ? (data[0] & 0xf0) : 0;

        if (status == 0x90 && data[2] > 0)
        {
            const uint8_t noteOn[3] { data[0], data[1], (uint8_t) curvedVelocity (data[2], curve) };
            out.addEvent (noteOn, 3, position);
        }
        else if (status == 0x80 || status == 0x90)
        {
            // The note-off keeps the channel nibble, and its velocity becomes 0 whatever the
            // incoming message carried.
            const uint8_t noteOff[3] { (uint8_t) (0x80 | (data[0] & 0x0f)), data[1], 0 };
            out.addEvent (noteOff, 3, position);
        }
        else
        {
            out.addEvent (data, metadata.numBytes, position);
        }
    }
}
