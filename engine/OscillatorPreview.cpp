#include "engine/OscillatorPreview.h"

OscillatorPreview::OscillatorPreview() : copy (std::make_unique<WaveSource>())
{
    // Until a block has run, the voices' settings are a fresh layer's.
    publishVoiceSettings (*copy);
}

OscillatorPreview::~OscillatorPreview() = default;

void OscillatorPreview::publishVoiceSettings (const WaveSource& layer) noexcept
{
    // Each value stands alone, so no order between them is needed.
    constexpr auto order = std::memory_order_relaxed;
    published.carrierGain.store (layer.carrierSet.gain, order);
    published.wavetableGain.store (layer.wavetable.gain, order);
    published.fmAmount.store (layer.modulatorSet.gain, order);
    published.fmWave.store (layer.modulatorSet.selectedTable, order);
    published.fmMode.store (layer.fmMode, order);
    published.fmRate.store (layer.fmRate, order);
    published.sampleRate.store (layer.sampleRate, order);
}

juce::Array<double>& OscillatorPreview::render (const WaveSource& layer, juce::Array<double>& out)
{
    // The layer's own fields follow its choices on the audio thread: the preview reads the choices.
    if (layer.chosen().kind == WaveSource::sampleInstrumentKind)
        return layer.previewInstrument (out);

    copySettings (layer);
    return copy->renderPreview (out);
}

void OscillatorPreview::copySettings (const WaveSource& layer)
{
    auto& source = *copy;
    constexpr auto order = std::memory_order_relaxed;

    // What loads and the editor choose, off the audio thread: the latest choices, which the layer
    // itself takes at its next block start.
    const auto choice = layer.chosen();
    source.sourceKind = choice.kind;
    source.waveIndex = choice.wave;
    source.rawTableMode = layer.rawTableMode;
    source.enabled = layer.enabled;
    source.carrierSet.enabled = layer.carrierSet.enabled;
    source.carrierSet.quality = choice.oscQuality;
    source.wavetable.quality = choice.oscQuality;
    if (source.carrierSet.selectedTable != choice.table)
    {
        source.carrierSet.selectedTable = choice.table;
        source.carrierSet.updateNoiseFilter();
    }

    // A load may replace the custom wave while this copies it: the count read first then differs
    // from the next one, and the next preview copies again.
    const auto load = layer.wavetable.generation();
    if (! tableCopied || load != copiedLoad)
    {
        source.wavetable.copyTableFor (layer.wavetable, WaveSource::previewIncrement * layer.wavetable.sampleRate);
        copiedLoad = load;
        tableCopied = true;
    }

    // What the voices last wrote.
    source.carrierSet.gain = published.carrierGain.load (order);
    source.wavetable.gain = published.wavetableGain.load (order);
    source.modulatorSet.gain = published.fmAmount.load (order);
    const auto fmWave = published.fmWave.load (order);
    if (source.modulatorSet.selectedTable != fmWave)
    {
        source.modulatorSet.selectedTable = fmWave;
        source.modulatorSet.updateNoiseFilter();
    }
    source.fmMode = published.fmMode.load (order);
    source.fmRate = published.fmRate.load (order);
    source.sampleRate = published.sampleRate.load (order);
}
