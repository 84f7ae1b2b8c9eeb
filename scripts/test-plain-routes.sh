#!/usr/bin/env bash
# Runs the tests of a built tree with the plain (SSE2) routes forced: ORV_PLAIN_ROUTES=1 turns
# every AVX2 and AVX route off, so the routes that processors without them take (and the
# Windows builds always take) are tested here too. Usage: scripts/test-plain-routes.sh
# [BUILD_DIR] [ctest arguments...]   (default build; ORV_JOBS the parallel jobs, default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift $(( $# > 0 ? 1 : 0 ))
ORV_PLAIN_ROUTES=1 exec ctest --test-dir "$dir" -j "${ORV_JOBS:-3}" --output-on-failure "$@"
