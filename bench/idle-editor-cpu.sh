#!/usr/bin/env bash
# The CPU an idle open editor costs: the Standalone on a virtual X display (xvfb-run), with a fresh
# home holding the factory library, left alone for a while; its CPU time over that span as a share
# of one core. Nothing plays (the virtual display has no audio device), so what is measured is the
# window: its timer, its repaints and the framework's own work. Aim: under 2 %.
#   usage: bench/idle-editor-cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
seconds="${2:-20}"
app="$build/Orvantine_artefacts/Release/Standalone/Orvantine"
library="$build/factory-library"
[[ -x "$app" ]] || { echo "no $app: build the Orvantine_Standalone target" >&2; exit 2; }
[[ -d "$library" ]] || { echo "no $library: build the factory-library target" >&2; exit 2; }

if [[ -z "${ORV_IDLE_UNDER_XVFB:-}" ]]; then
    export ORV_IDLE_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$seconds"
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Documents/Brennivale/Orvantine"
cp -r "$library" "$home/Documents/Brennivale/Orvantine/data"

HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!
sleep 10 # opened, init preset loaded, meters settled

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
kill "$pid"
wait "$pid" 2>/dev/null || true

awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "idle editor: %.2f %% of a core over %d s\n", 100 * t / hz / s, s }'
