// The library's costs: constructing a processor with the factory library present (index walk,
// preset database, "Init.kt2" load), writing and applying the state chunk, each factory preset's
// load, and the index build of a 10 000-file library. Each benchmark runs in a home of its own;
// a home for the whole binary keeps every other benchmark off the user's own library too.
#include <benchmark/benchmark.h>
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/LibraryIndex.h"
#include "BenchHome.h"

#include <cstdlib>
#include <memory>

namespace
{
// Before main: no benchmark in this binary sees the real home.
const BenchHome wholeRun ("run");

juce::Array<juce::File> factoryPresets()
{
    auto presets = benchFactoryLibrary().findChildFiles (juce::File::findFiles, true, "*.kt2");
    presets.sort();
    return presets;
}

void BM_ConstructWithFactoryLibrary (benchmark::State& state)
{
    BenchHome home ("construct");
    installFactory (home);

    for (auto _ : state)
    {
        auto p = std::make_unique<KestraneV2AudioProcessor>();
        benchmark::DoNotOptimize (p.get());
        state.PauseTiming();
        if (p->loadState.load() != 1)
            state.SkipWithError ("Init.kt2 was not loaded");
        p.reset();
        state.ResumeTiming();
    }
}

void BM_ConstructWithoutLibrary (benchmark::State& state)
{
    BenchHome home ("empty");

    for (auto _ : state)
    {
        auto p = std::make_unique<KestraneV2AudioProcessor>();
        benchmark::DoNotOptimize (p.get());
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}

// The library's share of construction: index walk and mirror, preset database, "Init.kt2" lookup.
void BM_LibraryStartupWithFactoryLibrary (benchmark::State& state)
{
    BenchHome home ("startup");
    installFactory (home);
    auto p = std::make_unique<KestraneV2AudioProcessor>();

    for (auto _ : state)
    {
        p->rebuildLibraryIndex();
        p->updatePresetDatabase();
        benchmark::DoNotOptimize (p->findLibraryFile ("Init.kt2"));
    }
}

void BM_GetStateInformation (benchmark::State& state)
{
    BenchHome home ("get");
    installFactory (home);
    auto p = std::make_unique<KestraneV2AudioProcessor>();

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        p->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

void BM_SetStateInformationOfFactoryPreset (benchmark::State& state)
{
    BenchHome home ("set");
    installFactory (home);
    const auto preset = factoryPresets()[(int) state.range (0)];
    state.SetLabel (preset.getFileNameWithoutExtension().toStdString());
    juce::MemoryBlock bytes;
    preset.loadFileAsData (bytes);
    auto p = std::make_unique<KestraneV2AudioProcessor>();

    for (auto _ : state)
        p->setStateInformation (bytes.getData(), (int) bytes.getSize());

    p->waitForPendingVoiceRebuild (5000);
}

void BM_IndexBuildOf10000Files (benchmark::State& state)
{
    BenchHome home ("index");
    for (int folder = 0; folder < 100; ++folder)
    {
        const auto dir = home.data().getChildFile ("Folder " + juce::String (folder));
        dir.createDirectory();
        for (int file = 0; file < 100; ++file)
            dir.getChildFile ("Preset " + juce::String (file) + (file % 10 == 0 ? ".ktw" : ".kt2")).create();
    }

    LibraryIndex index;
    for (auto _ : state)
    {
        index.rebuild();
        if (index.entries()->size() != 10000)
            state.SkipWithError ("not every file was indexed");
    }
}
} // namespace

BENCHMARK (BM_ConstructWithFactoryLibrary)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_ConstructWithoutLibrary)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_LibraryStartupWithFactoryLibrary)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GetStateInformation)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SetStateInformationOfFactoryPreset)->Unit (benchmark::kMillisecond)->DenseRange (0, 14)->Iterations (5);
BENCHMARK (BM_IndexBuildOf10000Files)->Unit (benchmark::kMillisecond)->Iterations (5);
