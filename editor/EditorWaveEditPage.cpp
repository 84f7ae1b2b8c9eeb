// The WAVE EDIT page: the wave editor, its target and the edits that reach the sound.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "processor/KestraneV2AudioProcessor.h"

namespace
{
    constexpr int customLfoWaveId = 5; // "CUSTOM" in the LFO wave selectors
}

void KestraneV2AudioProcessorEditor::createWaveEditPage()
{
    waveEditor = std::make_unique<WaveEditor>();
    waveEditor->addActionListener (this);
    waveEditor->setLookAndFeel (mainLook.get());
    waveEditor->setBounds (0, 0, 777, 249);
    mainPage[3]->addAndMakeVisible (*waveEditor);
    waveEditor->selectTarget (wholeValue (ParamId::WVSRC));
}

int KestraneV2AudioProcessorEditor::waveEditTarget() const
{
    const int v = waveEditor != nullptr ? waveEditor->targetDropdown->getSelectedId() : 0;
    return juce::isPositiveAndNotGreaterThan (v, 6) ? v : 0;
}

void KestraneV2AudioProcessorEditor::showWaveEditTarget()
{
    const int v = waveEditTarget();
    if (v == 0)
        return;

    assign (ParamId::WVSRC, (float) (v - 1));
    waveEditor->wave = processor->getCustomWave (CustomWave::firstFixedId - 1 + v);
    waveEditor->surface->setWave (waveEditor->wave);
    waveEditor->surface->repaint();
}

void KestraneV2AudioProcessorEditor::applyWaveEdit()
{
    const int v = waveEditTarget();
    if (v == 0)
        return;

    assign (ParamId::WVSRC, (float) (v - 1));

    // Nothing to store before the target's wave has arrived: an empty wave would silence the slot.
    const auto& wave = waveEditor->wave;
    if (wave.isEmpty())
        return;

    const int bankId = CustomWave::firstFixedId - 1 + v;
    juce::Array<float> samples;
    samples.ensureStorageAllocated (wave.size());
    for (auto sample : wave)
        samples.add ((float) sample);
    processor->setCustomWave (bankId, std::move (samples));

    if (v <= 4)
    {
        loadOscillatorWave (v - 1, bankId, processor->countSourceChange (v - 1));
        return;
    }

    // The LFO's layer loads its table on the processor's own job, which the processor waits for
    // when it goes, so the load never needs this window. The view follows only while the LFO
    // plays its custom wave.
    const int l = v - 5;
    processor->loadLfoCustomWave (l);
    if (lfoWaveBox[l]->getSelectedId() == customLfoWaveId)
        lfoView[l]->setWave (processor->getCustomWave (bankId));
}
