#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit and integration tests,
# the VST3 and VST2 host test and the window smoke tests, the fixed renders that must stay
# bit-identical, the tests again on the plain (non-AVX2) routes, the 64-bit Windows builds under Wine, the
# unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, the tests of threads working
# together under ThreadSanitizer, and a bounded fuzzing run of the file readers (".ks2", MIDI
# files, state chunk, ".ktw", presetdb.kt).
# Each tree builds only what its tests need: the sanitizer tree instruments our shared code alone and
# links the Release tree's JUCE module and test objects, and uses its tools, factory library and
# image generator; the Windows tree draws its
# pictures with the Release tree's generator; the Windows libraries are built once per machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export CTEST_OUTPUT_ON_FAILURE=1
jobs="${ORV_JOBS:-$(nproc)}"
started=$SECONDS
stage() { echo "== $1 (at $(( (SECONDS - started) / 60 )) min)"; }

stage "Release build and tests"
scripts/build.sh build
ctest --test-dir build -j "$jobs"

stage "Golden renders"
bench/golden-renders.sh build

stage "Tests on the plain routes"
# What processors without AVX2 (and the Windows builds) run: every wide route forced off.
# The lifetime, lock and thread stresses and the tools' output paths compute no sound: they ran
# once above, and running them again here would only lengthen CI.
ORV_JOBS="$jobs" scripts/test-plain-routes.sh build \
    -E 'FiftyTimes|EditorStillOpenWhenDeleted|WaveJobsAndStateLoads|ThreadStress|ToolOutput'

stage "Windows 64-bit builds and the Wine test"
ORV_LINUX_BUILD=build scripts/test-windows.sh

stage "Sanitizer build and unit tests"
# Light optimisation and line tables only: the sanitizers need no more, and the build stays quick.
scripts/build.sh build-asan -DORV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Sanitize \
    "-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -g1" "-DCMAKE_C_FLAGS_SANITIZE=-O1 -g1" \
    -DORV_TOOLS_FROM="$PWD/build" -- orvantine_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j "$jobs"

stage "ThreadSanitizer build and the thread tests"
# JUCE and our code instrumented, only the tests in which threads work together; the tools,
# factory library and image generator are the Release tree's.
ORV_JOBS="$jobs" ORV_TOOLS_FROM="$PWD/build" scripts/tsan.sh --thread-tests

stage "Fuzzing the file readers"
ORV_FACTORY_LIBRARY="$PWD/build/factory-library" FUZZ_JOBS="$jobs" scripts/fuzz.sh

stage "All tests passed"
