#!/bin/sh
# Builds the ".ks2" reader fuzzer and the arpeggiator's MIDI-file reader fuzzer with clang and
# runs them for a bounded time (FUZZ_SECONDS, default 60, half that for the MIDI reader) on
# scratch copies of the committed seeds. Exits non-zero when the fuzzer finds a
# crash, a sanitizer report or a failed build.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-4}"

corpus=$(mktemp -d)
midiCorpus=$(mktemp -d)
trap 'rm -rf "$corpus" "$midiCorpus"' EXIT
cp "$root"/tests/fuzz/seeds/ks2/* "$corpus"/
cp "$root"/tests/fuzz/seeds/midi/* "$midiCorpus"/

cd "$build"
./ks2_fuzzer -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 "$corpus"
# The MIDI-file reader of the arpeggiator's note list is small: half the time is plenty.
./arp_midi_fuzzer -max_total_time="$(( (seconds + 1) / 2 ))" -rss_limit_mb=2048 -max_len=16384 "$midiCorpus"
