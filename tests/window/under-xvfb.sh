#!/usr/bin/env bash
# Runs a command on its own virtual X display, after creating the window-manager atoms that a bare
# server lacks and that programs look up only if they exist (the display keeps them: -noreset).
# With --window-manager, openbox runs on the display while the command runs: it reparents the
# windows into frames and stacks them, as a desktop does.
# Usage: under-xvfb.sh PROBE [--window-manager] COMMAND [ARGS...]
set -euo pipefail
if [ -z "${ORV_UNDER_XVFB:-}" ]; then
    export ORV_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi
probe="$1"; shift
"$probe" atoms
if [ "${1:-}" != --window-manager ]; then
    exec "$@"
fi
shift
command -v openbox >/dev/null || { echo "openbox is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
status=0
"$probe" wait-window-manager && "$@" || status=$?
kill "$wm" 2>/dev/null || true
wait "$wm" 2>/dev/null || true
exit "$status"
