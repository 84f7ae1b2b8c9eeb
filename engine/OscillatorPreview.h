#pragma once

#include "engine/WaveSource.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The wave views' picture of one oscillator layer: what WaveSource::renderPreview gives, rendered
// from the preview's own copy of the layer's settings and tables. The voices rewrite the layer's
// gain and FM settings at every sample on the audio thread, and reading noise moves a set's
// filter, so the preview never renders the layer itself. The voices' settings reach the copy as a
// snapshot that the audio thread publishes after each block; a custom wave's table is copied
// once per load.
class OscillatorPreview
{
public:
    OscillatorPreview();
    ~OscillatorPreview();

    // Audio thread, after the voices have rendered (or before any block): keeps what they last
    // wrote into the layer. Lock-free; allocates nothing.
    void publishVoiceSettings (const WaveSource& layer) noexcept;

    // One cycle of the layer, as WaveSource::renderPreview gives it for the layer with the
    // published voice settings. Off the audio thread; the caller serialises it with the loads that
    // change the layer's source (the processor's presetLock) and with other calls.
    juce::Array<double>& render (const WaveSource& layer, juce::Array<double>& out);

private:
    void copySettings (const WaveSource& layer);

    struct VoiceSettings
    {
        std::atomic<double> carrierGain { 0.0 }, wavetableGain { 0.0 }, fmAmount { 0.0 };
        std::atomic<int> fmWave { 0 }, fmMode { 0 };
        std::atomic<float> fmRate { 0.0f }, sampleRate { 0.0f };
    } published;

    std::unique_ptr<WaveSource> copy;
    bool tableCopied = false;
    uint32_t copiedLoad = 0;

    JUCE_DECLARE_NON_COPYABLE (OscillatorPreview)
};
