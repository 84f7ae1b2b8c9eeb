#!/usr/bin/env bash
# Runs the host test's plug-in lifetime tests (both formats created, shown, played and deleted fifty
# times, and the VST2 deleted with its editor open) again and again, each run on a virtual display
# of its own, several runs at once when asked. A crash that shows in one run of ten needs this rather
# than one ctest run. Prints each failed run's end and how many runs failed; exits 1 when any did.
# Usage: tests/host/stress-loop.sh [BUILD_DIR (build)] [RUNS (20)] [AT_ONCE (1)] [GTEST_FILTER]
set -uo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
runs="${2:-20}"
at_once="${3:-1}"
filter="${4:-*EditorShownPlayedAndDeletedFiftyTimes*:RawVst2.EditorStillOpenWhenDeleted}"

host_test=$(find "$build/tests/host" -type f -name orvantine_host_test -perm -u+x | head -n 1)
probe="$build/tests/window/orvantine-window-probe"
if [ -z "$host_test" ] || [ ! -x "$probe" ]; then
    echo "build orvantine_host_test and orvantine-window-probe in $build first" >&2
    exit 2
fi

logs=$(mktemp -d)
export host_test probe filter logs

# One run: its own display number (xvfb-run -a would race the other runs for a free one).
run_one() {
    local n="$1"
    if ORV_UNDER_XVFB=1 xvfb-run -n "$((400 + n))" -s "-screen 0 1280x1024x24 -noreset" \
           tests/window/under-xvfb.sh "$probe" "$host_test" --gtest_filter="$filter" >"$logs/$n.log" 2>&1 \
       && grep -q '^\[  PASSED  \]' "$logs/$n.log" && ! grep -q '^\[  \(FAILED\|SKIPPED\) \]' "$logs/$n.log"; then
        echo "run $n: passed"
    else
        echo "run $n: FAILED"
        touch "$logs/$n.failed"
    fi
}
export -f run_one

seq 1 "$runs" | xargs -P "$at_once" -I{} bash -c 'run_one {}'

failed=0
for f in "$logs"/*.failed; do
    [ -e "$f" ] || continue
    failed=$((failed + 1))
    log="${f%.failed}.log"
    echo "---- $(basename "$log")"
    grep -v 'THREAD \(ALIVE\|DEAD\)\|Preset Loaded\|VST' "$log" | tail -n 15
done
echo "$failed of $runs runs failed (logs in $logs)"
[ "$failed" -eq 0 ] && rm -rf "$logs"
[ "$failed" -eq 0 ]
