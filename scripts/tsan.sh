#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer and runs them. Fails on a failed test and on any
# ThreadSanitizer report, even one from a test that passed or from a tool a test started.
# Usage: scripts/tsan.sh [--thread-tests] [ctest arguments...]   (ORV_TSAN_BUILD names the build
# folder, default build-tsan; ORV_JOBS the parallel jobs; extra TSAN_OPTIONS are passed on.)
# --thread-tests builds and runs only the tests in which threads work together (the files below),
# in build-tsan-threads, with the tools, factory library and image generator of the built tree
# ORV_TOOLS_FROM (default build): what scripts/test.sh runs. JUCE is compiled instrumented in
# both forms: its atomics and reference counts must be seen, or frees look like races.
set -euo pipefail
cd "$(dirname "$0")/.."

threadTests="editor/ThreadStressTests.cpp;editor/EditorBehaviourTests.cpp;editor/PresetBarTests.cpp"
threadTests+=";editor/WaveJobLockTests.cpp;editor/WorkerPoolTests.cpp"
threadTests+=";processor/SettingHandOverTests.cpp;processor/VoiceRebuildJobTests.cpp;processor/VoiceRebuildTests.cpp;processor/PresetLoadJobTests.cpp"
threadTests+=";processor/ParameterReactionTests.cpp;engine/ArpeggiatorTests.cpp"

dir="${ORV_TSAN_BUILD:-build-tsan}"
subset=()
if [ "${1:-}" = "--thread-tests" ]; then
    shift
    dir="${ORV_TSAN_BUILD:-build-tsan-threads}"
    subset=("-DORV_TOOLS_FROM=$(realpath "${ORV_TOOLS_FROM:-build}")" "-DORV_TEST_ONLY=$threadTests")
fi
jobs="${ORV_JOBS:-$(nproc)}"

# Light optimisation and line tables only, as for the other sanitizer tree.
scripts/build.sh "$dir" -DORV_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Sanitize \
    "-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -g1" "-DCMAKE_C_FLAGS_SANITIZE=-O1 -g1" "${subset[@]}" -- orvantine_tests

# Every process writes its reports to its own file here, so none is lost in a passing test's output.
reports="$PWD/$dir/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"

status=0
CTEST_OUTPUT_ON_FAILURE=1 \
TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 log_path=$reports/report ${TSAN_OPTIONS:-}" \
    ctest --test-dir "$dir" -j "$jobs" "$@" || status=$?

shopt -s nullglob
files=("$reports"/report*)
if [ "${#files[@]}" -gt 0 ]; then
    cat "${files[@]}"
    echo "ThreadSanitizer: $(cat "${files[@]}" | grep -c '^WARNING: ThreadSanitizer') reports in ${#files[@]} processes"
    exit 1
fi

if [ "$status" -ne 0 ]; then
    echo "ThreadSanitizer run: tests failed"
    exit "$status"
fi
echo "ThreadSanitizer: no reports"
