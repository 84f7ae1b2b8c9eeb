#!/usr/bin/env bash
# The CPU an idle open editor costs: the Standalone on a virtual X display (xvfb-run), with a fresh
# home holding the factory library, left alone for a while on one page; its CPU time over that span
# as a share of one core. Nothing plays (the virtual display has no audio device), so what is
# measured is the window: its timers, its repaints and the framework's own work. Aim: under 2 %, and
# no page more than 1 point above the main page (the page the editor opens on).
#   usage: bench/idle-editor-cpu.sh [BUILD_DIR] [SECONDS] [PAGE]
#   PAGE: main (default), fx, mod, arp (as the init preset has it), arp32 (32 steps), arp-notes (the
#   MIDI player's note view), wave, or all (each in turn, each in a fresh Standalone).
# A page other than main is picked by clicking through the window with orvantine-window-probe.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
seconds="${2:-20}"
page="${3:-main}"
app="$build/Orvantine_artefacts/Release/Standalone/Orvantine"
library="$build/factory-library"
probe="$build/tests/window/orvantine-window-probe"
[[ -x "$app" ]] || { echo "no $app: build the Orvantine_Standalone target" >&2; exit 2; }
[[ -d "$library" ]] || { echo "no $library: build the factory-library target" >&2; exit 2; }
if [[ "$page" != main ]]; then
    [[ -x "$probe" ]] || { echo "no $probe: build the orvantine-window-probe target" >&2; exit 2; }
fi

if [[ -z "${ORV_IDLE_UNDER_XVFB:-}" ]]; then
    export ORV_IDLE_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$build" "$seconds" "$page"
fi

# The window-manager atoms a bare server lacks; the probe finds the window by its process id.
[[ -x "$probe" ]] && "$probe" atoms

# Clicks in editor coordinates: the main tabs at (1 + 128 k, 296), 128 x 20; on the ARP page (at 1,
# 317) the mode box at (322, 3), 78 x 22, and the length control at (664, 3), 40 x 22.
tab() { "$probe" click "$1" $((65 + 128 * $2)) 306; }
pick() {
    local pid="$1"
    case "$2" in
        main) ;;
        fx) tab "$pid" 0 ;;
        mod) tab "$pid" 1 ;;
        arp) tab "$pid" 2 ;;
        arp32) tab "$pid" 2; sleep 1; "$probe" click "$pid" 685 331 0 -100 ;;
        arp-notes) tab "$pid" 2; sleep 1; "$probe" click "$pid" 362 331; sleep 1; "$probe" menu "$pid" 1 3 ;; # "MIDI PLAYER"
        wave) tab "$pid" 3 ;;
        *) echo "unknown page $2" >&2; return 2 ;;
    esac
}

measure() {
    local name="$1" home pid before after
    home="$(mktemp -d)"
    mkdir -p "$home/Documents/Brennivale/Orvantine"
    cp -r "$library" "$home/Documents/Brennivale/Orvantine/data"

    HOME="$home" "$app" >/dev/null 2>&1 &
    pid=$!
    sleep 10 # opened, init preset loaded, meters settled
    pick "$pid" "$name" >/dev/null
    sleep 2 # the page drawn

    ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    before=$(ticks)
    sleep "$seconds"
    after=$(ticks)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$home"

    awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" -v p="$name" \
        'BEGIN { printf "idle editor, %s page: %.2f %% of a core over %d s\n", p, 100 * t / hz / s, s }'
}

if [[ "$page" == all ]]; then
    for p in main mod arp arp32 arp-notes wave; do
        measure "$p"
    done
else
    measure "$page"
fi
