#!/bin/sh
# Builds the file-reader fuzzers with clang and runs each for a bounded time on a scratch corpus:
# the ".ks2" reader (FUZZ_SECONDS, default 60) on the committed seeds; the arpeggiator's MIDI-file
# reader (half of FUZZ_SECONDS) and the state chunk (FUZZ_STATE_SECONDS, default 35) on their
# committed seeds; the ".ktw" reader (FUZZ_KTW_SECONDS, default 15) seeded from the factory
# library (ORV_FACTORY_LIBRARY, default build/factory-library, when it is built); the ".oew" wave
# preset reader (FUZZ_OEW_SECONDS, default 10) on seeds written here; the presetdb.kt parser
# (FUZZ_PRESETDB_SECONDS, default 20) on seeds written here; the editor's ".oec" and ".orvmod"
# readers (FUZZ_EDITOR_FILES_SECONDS, default 10); the editor's ".kpa" reader and MIDI import
# (FUZZ_ARPFILES_SECONDS, default 20) on the MIDI seeds and two presets; the wave editor's audio
# import (FUZZ_AUDIO_SECONDS, default 10) on a WAV and an AIFF written here. Exits non-zero when
# a fuzzer finds a crash, a hang, a sanitizer report or a failed build.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
library="${ORV_FACTORY_LIBRARY:-$root/build/factory-library}"

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-4}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/ks2" "$scratch/midi" "$scratch/state" "$scratch/ktw" "$scratch/presetdb" "$scratch/oew" "$scratch/editorfiles" "$scratch/arpfiles" "$scratch/audio"

cp "$root"/tests/fuzz/seeds/ks2/* "$scratch/ks2"/
cp "$root"/tests/fuzz/seeds/midi/* "$scratch/midi"/
cp "$root"/tests/fuzz/seeds/state/* "$scratch/state"/
# The editor's arpeggiator files: the MIDI seeds and ".kpa" presets without and with a note event.
cp "$root"/tests/fuzz/seeds/midi/* "$scratch/arpfiles"/
head -c 648 /dev/zero > "$scratch/arpfiles/empty.kpa"
head -c 658 /dev/zero | tr '\000' '\001' > "$scratch/arpfiles/one-note.kpa"
if [ -d "$library" ]; then
    find "$library" -name '*.ktw' -exec cp {} "$scratch/ktw"/ \;
fi
printf '[\r\n  [\r\n    "Init",\r\n    ""\r\n  ],\r\n  [\r\n    "Warm Pad",\r\n    "warm,soft"\r\n  ]\r\n]' > "$scratch/presetdb/two.kt"
printf '[["a", "b,,c"], 1, {"x": [2]}, ["\\u00e9\\"q", "t"]]' > "$scratch/presetdb/mixed.kt"
printf '[[[[[[[[[[[[[[[[[[["deep"]]]]]]]]]]]]]]]]]]' > "$scratch/presetdb/deep.kt"

# A cycle of zeros, a few values with a short tail, and a value that is not a number.
head -c 16384 /dev/zero > "$scratch/oew/zeros.oew"
printf '\000\000\000\000\000\000\340\077\000\000\000\000\000\000\320\277abcd' > "$scratch/oew/short.oew"
printf '\000\000\000\000\000\000\370\177' > "$scratch/oew/nan.oew"

# Four 16-bit mono samples as WAV and as AIFF, and a WAV header of 3000 channels.
printf 'RIFF\054\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\104\254\000\000\210\130\001\000\002\000\020\000data\010\000\000\000\000\100\000\300\377\177\001\200' > "$scratch/audio/four.wav"
printf 'FORM\000\000\000\066AIFFCOMM\000\000\000\022\000\001\000\000\000\004\000\020\100\016\254\104\000\000\000\000\000\000SSND\000\000\000\020\000\000\000\000\000\000\000\000\100\000\300\000\177\377\200\001' > "$scratch/audio/four.aiff"
printf 'RIFF\054\000\000\000WAVEfmt \020\000\000\000\001\000\270\013\104\254\000\000\000\000\000\000\160\027\020\000data\000\000\001\000\000\100\000\300\377\177\001\200' > "$scratch/audio/channels.wav"

cd "$build"
./ks2_fuzzer -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=2048 -max_len=65536 "$scratch/ks2"
# The MIDI-file reader of the arpeggiator's note list is small: half the time is plenty.
./arp_midi_fuzzer -max_total_time="$(( (${FUZZ_SECONDS:-60} + 1) / 2 ))" -rss_limit_mb=2048 -max_len=16384 "$scratch/midi"
./arp_files_fuzzer -max_total_time="${FUZZ_ARPFILES_SECONDS:-20}" -rss_limit_mb=2048 -max_len=16384 "$scratch/arpfiles"
./state_fuzzer -max_total_time="${FUZZ_STATE_SECONDS:-35}" -rss_limit_mb=2048 -max_len=131072 "$scratch/state"
./ktw_fuzzer -max_total_time="${FUZZ_KTW_SECONDS:-15}" -rss_limit_mb=2048 -max_len=16384 "$scratch/ktw"
./oew_fuzzer -max_total_time="${FUZZ_OEW_SECONDS:-10}" -rss_limit_mb=2048 -max_len=32768 "$scratch/oew"
./presetdb_fuzzer -max_total_time="${FUZZ_PRESETDB_SECONDS:-20}" -rss_limit_mb=2048 -max_len=4096 "$scratch/presetdb"
# The editor's effect-chain and modulation-routing readers (fixed layouts: a short run covers them).
head -c 180 /dev/zero > "$scratch/editorfiles/zeros"
./editor_files_fuzzer -max_total_time="${FUZZ_EDITOR_FILES_SECONDS:-10}" -rss_limit_mb=2048 -max_len=512 "$scratch/editorfiles"
# A reader that spins on a header is a hang: any input over 10 s fails.
./audio_import_fuzzer -max_total_time="${FUZZ_AUDIO_SECONDS:-10}" -timeout=10 -rss_limit_mb=2048 -max_len=8192 "$scratch/audio"
