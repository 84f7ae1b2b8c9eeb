#include <benchmark/benchmark.h>

#include "editor/KestraneV2AudioProcessorEditor.h"
#include "processor/KestraneV2AudioProcessor.h"

#include <memory>

namespace
{
    // Opening the window: every child built, the page selection restored, laid out.
    void editorConstruction (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        auto processor = std::make_unique<KestraneV2AudioProcessor>();
        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
            benchmark::DoNotOptimize (editor.get());
            processor->editorBeingDeleted (editor.get());
        }
    }
    BENCHMARK (editorConstruction)->Unit (benchmark::kMillisecond);

    // One full paint of the window and all its children into an image.
    void editorFullPaint (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        auto processor = std::make_unique<KestraneV2AudioProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (0, 0));
        }
        processor->editorBeingDeleted (editor.get());
    }
    BENCHMARK (editorFullPaint)->Unit (benchmark::kMillisecond);
}
