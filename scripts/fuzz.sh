#!/bin/sh
# Builds the ".ks2" reader fuzzer with clang and runs it for a bounded time (FUZZ_SECONDS,
# default 60) on a scratch copy of the committed seeds. Exits non-zero when the fuzzer finds a
# crash, a sanitizer report or a failed build.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-4}"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$root"/tests/fuzz/seeds/ks2/* "$corpus"/

cd "$build"
./ks2_fuzzer -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 "$corpus"
