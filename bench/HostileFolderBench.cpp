// Construction of a processor in data and settings folders that no library holds, beside the same
// construction in an empty home (argument 0). Each should cost about what the empty one does:
//   1 a 500 MB (sparse) Init.kt2          2 DATA_DIR=/ in data.kt
//   3 a damaged 500 MB presetdb.kt        4 names that are not UTF-8, Init.kt2 among them
//   5 folders named preset.kt and presetdb.kt
//   6 a data directory of 60,000 files (the walk stops at its bound)
// Every iteration builds its fixture anew (outside the timing), so a rename of presetdb.kt or a
// rewritten preset.kt does not make later iterations cheaper.
#include <benchmark/benchmark.h>
#include "processor/KestraneV2AudioProcessor.h"
#include "BenchHome.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{
void sparse (const juce::File& file, std::uintmax_t size)
{
    file.getParentDirectory().createDirectory();
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    std::filesystem::resize_file (file.getFullPathName().toStdString(), size);
}

void buildFixture (const BenchHome& home, int kind)
{
    const auto settings = home.data().getParentDirectory();
    home.folder.deleteRecursively();
    home.data().createDirectory();
    home.data().getChildFile ("Lead.kt2").replaceWithText ("x");

    switch (kind)
    {
        case 1: sparse (home.data().getChildFile ("Init.kt2"), 500ull << 20); break;
        case 2: settings.getChildFile ("data.kt").replaceWithText ("DATA_DIR=/"); break;
        case 3: sparse (settings.getChildFile ("presetdb.kt"), 500ull << 20); break;
        case 4:
        {
            const auto data = home.data().getFullPathName().toStdString();
            std::filesystem::create_directories (data + "/\xff");
            std::ofstream (data + "/\xff/Init.kt2") << "x";
            std::ofstream (data + "/Init\xff.kt2") << "x";
            break;
        }
        case 5:
            settings.getChildFile ("preset.kt").createDirectory();
            settings.getChildFile ("presetdb.kt").createDirectory();
            break;
        case 6:
            for (int i = 0; i < 60000; ++i)
                close (open (home.data().getChildFile ("P" + juce::String (i) + ".kt2").getFullPathName().toRawUTF8(),
                             O_CREAT | O_WRONLY, 0644));
            break;
        default: break;
    }
}

void BM_ConstructInHostileFolder (benchmark::State& state)
{
    BenchHome home ("hostile");
    const auto kind = (int) state.range (0);

    // The first instance of a process also builds the tables that every instance shares.
    buildFixture (home, 0);
    std::make_unique<KestraneV2AudioProcessor>();

    for (auto _ : state)
    {
        state.PauseTiming();
        buildFixture (home, kind);
        state.ResumeTiming();

        auto p = std::make_unique<KestraneV2AudioProcessor>();
        benchmark::DoNotOptimize (p.get());

        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}
}

BENCHMARK (BM_ConstructInHostileFolder)->DenseRange (0, 6)->Unit (benchmark::kMillisecond)->Iterations (3);
