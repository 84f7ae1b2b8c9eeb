// Loading ".ks2" sample instruments at scale: time per load, and (in a forked child, so that
// nothing else of the benchmark counts) the resident memory the load peaks at and what stays
// resident afterwards, both above the child's resident size before the load. Banks: synthetic ones
// written here, and the FluidR3 banks wherever they are installed.
#include <benchmark/benchmark.h>
#include "engine/SampleInstrument.h"
#include "tests/engine/Sf2TestWriter.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs fn in a forked child and waits for it: memory that the child allocates and frees never
// reaches this process's heap, so every measurement starts from the same clean heap.
template <typename Fn>
void inChild (Fn&& fn)
{
    const pid_t child = fork();
    if (child == 0)
    {
        fn();
        _exit (0);
    }
    waitpid (child, nullptr, 0);
}

// A bank of `count` samples of `frames` frames each, every sample with its own key-range zone.
juce::File syntheticBank (const char* name, int count, int frames)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    if (file.existsAsFile())
        return file;

    inChild ([&]
    {
        sf2test::Bank bank;
        bank.samples.reserve ((size_t) count);
        for (int s = 0; s < count; ++s)
        {
            sf2test::Sample sample;
            sample.data.resize ((size_t) frames);
            for (int i = 0; i < frames; ++i)
                sample.data[(size_t) i] = static_cast<int16_t> (((i * 37 + s * 101) % 2000 - 1000) * 20);
            sample.key = static_cast<uint8_t> (s % 128);
            sample.loopStart = frames / 4;
            sample.loopEnd = frames / 2;
            bank.samples.push_back (std::move (sample));
            bank.generators.push_back ({ 43, sf2test::range (s % 128, s % 128) });
            bank.generators.push_back ({ 54, 1 });
            bank.generators.push_back ({ 53, static_cast<uint16_t> (s) });
        }
        const auto bytes = sf2test::write (bank);
        file.replaceWithData (bytes.data(), bytes.size());
    });
    return file;
}

long statusKb (const char* field)
{
    std::ifstream in ("/proc/self/status");
    std::string line;
    const std::string key = std::string (field) + ":";
    while (std::getline (in, line))
        if (line.rfind (key, 0) == 0)
            return std::stol (line.substr (key.size()));
    return -1;
}

struct MemoryFigures
{
    double peakMb = 0.0, retainedMb = 0.0;
};

// Loads the bank once in a forked child and reports its resident memory above the start.
MemoryFigures measureMemory (const juce::File& bank)
{
    int fds[2];
    if (pipe (fds) != 0)
        return {};

    const pid_t child = fork();
    if (child == 0)
    {
        close (fds[0]);
        std::ofstream ("/proc/self/clear_refs") << "5"; // restart the peak at the current size
        const long before = statusKb ("VmRSS");
        MemoryFigures figures;
        {
            SampleInstrument instrument;
            instrument.loadFile (bank.getFullPathName());
            figures.peakMb = (double) (statusKb ("VmHWM") - before) / 1024.0;
            figures.retainedMb = (double) (statusKb ("VmRSS") - before) / 1024.0;
        }
        [[maybe_unused]] auto written = write (fds[1], &figures, sizeof (figures));
        _exit (0);
    }

    close (fds[1]);
    MemoryFigures figures;
    [[maybe_unused]] auto got = read (fds[0], &figures, sizeof (figures));
    close (fds[0]);
    waitpid (child, nullptr, 0);
    return figures;
}

juce::File bankFile (int which)
{
    switch (which)
    {
        // 20 000 small samples: the cost of headers and zones.
        case 0:  return syntheticBank ("orvantine-bench-many-headers.ks2", 20000, 48);
        // 400 samples of 96 000 frames: about 77 MB of sample pool.
        case 1:  return syntheticBank ("orvantine-bench-large-pool.ks2", 400, 96000);
        case 2:  return juce::File ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
        default: return juce::File ("/usr/share/sounds/sf2/FluidR3_GS.sf2");
    }
}

// Every bank's memory figures, measured before this process has loaded any bank itself.
const MemoryFigures& memoryFigures (int which)
{
    static const auto figures = []
    {
        std::array<MemoryFigures, 4> result {};
        for (int k = 0; k < 4; ++k)
            if (bankFile (k).existsAsFile())
                result[(size_t) k] = measureMemory (bankFile (k));
        return result;
    }();
    return figures[(size_t) which];
}

void loadBank (benchmark::State& state, int which)
{
    const auto memory = memoryFigures (which);
    const auto bank = bankFile (which);
    if (! bank.existsAsFile())
    {
        state.SkipWithError ("bank not installed");
        return;
    }

    int zones = 0;
    for (auto _ : state)
    {
        SampleInstrument instrument;
        instrument.loadFile (bank.getFullPathName());
        zones = instrument.getNumZones();
        benchmark::DoNotOptimize (zones);
    }
    state.counters["zones"] = zones;
    state.counters["file_MB"] = (double) bank.getSize() / (1024.0 * 1024.0);
    state.counters["peak_MB"] = memory.peakMb;
    state.counters["retained_MB"] = memory.retainedMb;
    state.counters["peak_per_retained"] = memory.retainedMb > 0.0 ? memory.peakMb / memory.retainedMb : 0.0;
}

void BM_Ks2Load_ManyHeaders (benchmark::State& state) { loadBank (state, 0); }
void BM_Ks2Load_LargePool (benchmark::State& state) { loadBank (state, 1); }
void BM_Ks2Load_FluidR3GM (benchmark::State& state) { loadBank (state, 2); }
void BM_Ks2Load_FluidR3GS (benchmark::State& state) { loadBank (state, 3); }
} // namespace

BENCHMARK (BM_Ks2Load_ManyHeaders)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Ks2Load_LargePool)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Ks2Load_FluidR3GM)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Ks2Load_FluidR3GS)->Unit (benchmark::kMillisecond)->Iterations (3);
