#include <benchmark/benchmark.h>

#include "BenchHome.h"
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

    // One tick of the window's timer while nothing changes, on the factory library's init preset:
    // what an idle open editor costs itself (the timer runs 30 times a second). The counter gives
    // that as a share of one core; the whole Standalone, framework included, is measured by
    // bench/idle-editor-cpu.sh.
    void editorIdleTick (benchmark::State& state)
    {
        BenchHome home ("idle-tick");
        installFactory (home);
        juce::ScopedJuceInitialiser_GUI gui;
        auto processor = std::make_unique<KestraneV2AudioProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> window (processor->createEditorIfNeeded());
        auto& editor = dynamic_cast<KestraneV2AudioProcessorEditor&> (*window);
        editor.stopTimer();
        editor.dataDirectoryChecked = true;
        for (int settle = 0; settle < 300; ++settle) // the load's refresh, the meters coming to rest
            editor.timerCallback();

        const auto start = juce::Time::getHighResolutionTicks();
        for (auto _ : state)
            editor.timerCallback();
        const auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
        state.counters["core_percent"] = 100.0 * 30.0 * seconds / (double) state.iterations();

        processor->editorBeingDeleted (window.get());
    }
    BENCHMARK (editorIdleTick)->Unit (benchmark::kMicrosecond);
}
