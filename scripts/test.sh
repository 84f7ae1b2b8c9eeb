#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit and integration tests,
# the VST3 host test, the 64-bit Windows builds under Wine, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded fuzzing run of the file readers (".ks2", MIDI files, state
# chunk, ".ktw", presetdb.kt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export CTEST_OUTPUT_ON_FAILURE=1
jobs="${ORV_JOBS:-$(nproc)}"

echo "== Release build and tests"
scripts/build.sh build
ctest --test-dir build -j "$jobs"

echo "== Windows 64-bit builds and the Wine smoke test"
ORV_LINUX_BUILD=build scripts/test-windows.sh

echo "== Sanitizer build and tests"
# Light optimisation and line tables only: the sanitizers need no more, and the build stays quick.
scripts/build.sh build-asan -DORV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Sanitize "-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -g1" "-DCMAKE_C_FLAGS_SANITIZE=-O1 -g1" -- orvantine_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j "$jobs"

if [ -x scripts/fuzz.sh ]; then
    echo "== Fuzzing the file readers"
    scripts/fuzz.sh
fi
echo "== All tests passed"
