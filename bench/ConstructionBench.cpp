// Construction of the processor: the first instance in a fresh process (which also builds the
// tables that every instance shares), each further instance, and the resident memory that one
// instance adds. Argument 0 runs in an empty home, 1 with the factory library installed (the
// constructor then also walks the library and loads "Init.kt2").
//
// A first instance needs a process of its own: the benchmark starts this executable again with
// ORV_CONSTRUCTION_PROBE naming a result file. In that child only the probe is registered; it
// constructs a first and then four further instances (all kept alive) and writes its figures.
//
// Instruction counts, which do not depend on the machine's load, come from callgrind run on the
// probe (one command line):
//   ORV_CONSTRUCTION_PROBE=/tmp/probe.txt valgrind --tool=callgrind --dump-before='*constructInProbe*'
//       build/bench/orvantine_bench --benchmark_filter=^ConstructionProbe/
// Each construction starts a dump file, which then holds everything up to the next one's start,
// in all threads: callgrind.out.PID.2 is the first instance (with its background voice job),
// .3 to .5 further instances; the last file (no number) the fifth instance and the exit.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include "processor/KestraneV2AudioProcessor.h"
#include "BenchHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* probeVariable = "ORV_CONSTRUCTION_PROBE";
constexpr const char* probeLibraryVariable = "ORV_CONSTRUCTION_PROBE_LIBRARY";
constexpr int furtherInstances = 4;

// Resident set size of this process in MB (0 where /proc is missing).
double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Heap in use (small blocks and mapped ones), in MB: what an instance allocates, touched or not.
double heapMegabytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// CPU time (user and system, all threads) this process has used, in ms: on a loaded machine it
// says more about a construction's own cost than the wall time does.
double cpuMilliseconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

struct Construction
{
    std::unique_ptr<KestraneV2AudioProcessor> processor;
    double milliseconds = 0.0;
    double cpuMs = 0.0;
    double addedMegabytes = 0.0;
    double heapAddedMegabytes = 0.0;
};

// Constructs one instance; the resident growth is taken once its background voice job is done.
Construction construct()
{
    Construction c;
    const double before = residentMegabytes();
    const double heapBefore = heapMegabytes();
    const double cpuBefore = cpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    c.processor = std::make_unique<KestraneV2AudioProcessor>();
    c.milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    c.cpuMs = cpuMilliseconds() - cpuBefore;
    c.processor->waitForPendingVoiceRebuild (5000);
    c.addedMegabytes = residentMegabytes() - before;
    c.heapAddedMegabytes = heapMegabytes() - heapBefore;
    return c;
}

// The probe's constructions, in a function of their own so that callgrind can cut its counts at
// each (one function: the compiler folds identical ones into one).
__attribute__ ((noinline)) Construction constructInProbe() { return construct(); }

struct ProbeFigures
{
    double firstMs = 0, firstCpuMs = 0, firstMb = 0, furtherMs = 0, furtherMb = 0;
    bool valid = false;
};

// The child's side: figures of a first and of further instances, written to the named file.
void BM_ConstructionProbe (benchmark::State& state)
{
    BenchHome home ("probe");
    if (std::getenv (probeLibraryVariable) != nullptr)
        installFactory (home);

    std::vector<Construction> instances;
    for (auto _ : state)
    {
        instances.push_back (constructInProbe());
        for (int i = 0; i < furtherInstances; ++i)
            instances.push_back (constructInProbe());
    }

    std::vector<double> furtherMs;
    double furtherMb = 0.0;
    for (size_t i = 1; i < instances.size(); ++i)
    {
        furtherMs.push_back (instances[i].milliseconds);
        furtherMb += instances[i].addedMegabytes;
    }
    std::sort (furtherMs.begin(), furtherMs.end());

    if (auto* f = std::fopen (std::getenv (probeVariable), "w"))
    {
        std::fprintf (f, "%.3f %.3f %.3f %.3f %.3f\n", instances[0].milliseconds, instances[0].cpuMs, instances[0].addedMegabytes,
                      furtherMs[furtherMs.size() / 2], furtherMb / (double) furtherMs.size());
        std::fclose (f);
    }
}

// Runs the probe in a child process of this executable.
ProbeFigures runProbe (bool withLibrary)
{
    ProbeFigures figures;
    const auto result = juce::File::createTempFile ("construction-probe");
    setenv (probeVariable, result.getFullPathName().toRawUTF8(), 1);
    if (withLibrary)
        setenv (probeLibraryVariable, "1", 1);

    juce::ChildProcess child;
    const juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                      "--benchmark_filter=^ConstructionProbe/" };
    if (child.start (command, 0))
        child.waitForProcessToFinish (120000);

    unsetenv (probeVariable);
    unsetenv (probeLibraryVariable);

    if (auto* f = std::fopen (result.getFullPathName().toRawUTF8(), "r"))
    {
        figures.valid = std::fscanf (f, "%lf %lf %lf %lf %lf", &figures.firstMs, &figures.firstCpuMs, &figures.firstMb,
                                     &figures.furtherMs, &figures.furtherMb) == 5;
        std::fclose (f);
    }
    result.deleteFile();
    return figures;
}

void BM_ConstructFirstInstance (benchmark::State& state)
{
    ProbeFigures sum;
    for (auto _ : state)
    {
        const auto figures = runProbe (state.range (0) != 0);
        if (! figures.valid)
        {
            state.SkipWithError ("the construction probe gave no figures");
            return;
        }
        state.SetIterationTime (figures.firstMs / 1000.0);
        sum.firstMs += figures.firstMs;
        sum.firstCpuMs += figures.firstCpuMs;
        sum.firstMb += figures.firstMb;
        sum.furtherMs += figures.furtherMs;
        sum.furtherMb += figures.furtherMb;
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["first_ms"] = benchmark::Counter (sum.firstMs, average);
    state.counters["first_cpu_ms"] = benchmark::Counter (sum.firstCpuMs, average);
    state.counters["first_resident_MB"] = benchmark::Counter (sum.firstMb, average);
    state.counters["further_ms"] = benchmark::Counter (sum.furtherMs, average);
    state.counters["further_resident_MB"] = benchmark::Counter (sum.furtherMb, average);
}

// A further instance in this process (one instance already exists); the constructed instances
// stay alive until the end, so each one's resident memory is counted.
void BM_ConstructFurtherInstance (benchmark::State& state)
{
    BenchHome home ("further");
    if (state.range (0) != 0)
        installFactory (home);

    std::vector<Construction> instances;
    instances.push_back (construct());
    double addedMegabytes = 0.0, heapAddedMegabytes = 0.0;

    for (auto _ : state)
    {
        auto c = construct();
        state.SetIterationTime (c.milliseconds / 1000.0);
        addedMegabytes += c.addedMegabytes;
        heapAddedMegabytes += c.heapAddedMegabytes;
        instances.push_back (std::move (c));
    }
    state.counters["resident_MB_per_instance"] = benchmark::Counter (addedMegabytes, benchmark::Counter::kAvgIterations);
    state.counters["heap_MB_per_instance"] = benchmark::Counter (heapAddedMegabytes, benchmark::Counter::kAvgIterations);
}

// Only the child registers the probe, so it never shows in an ordinary run.
const bool probeRegistered = std::getenv (probeVariable) != nullptr
                          && benchmark::RegisterBenchmark ("ConstructionProbe", BM_ConstructionProbe)->Iterations (1) != nullptr;
} // namespace

BENCHMARK (BM_ConstructFirstInstance)->Arg (0)->Arg (1)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConstructFurtherInstance)->Arg (0)->Arg (1)->Iterations (8)->UseManualTime()->Unit (benchmark::kMillisecond);
