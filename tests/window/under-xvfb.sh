#!/usr/bin/env bash
# Runs a command on its own virtual X display, after creating the window-manager atoms that a bare
# server lacks and that programs look up only if they exist (the display keeps them: -noreset).
# Usage: under-xvfb.sh PROBE COMMAND [ARGS...]
set -euo pipefail
if [ -z "${ORV_UNDER_XVFB:-}" ]; then
    export ORV_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi
probe="$1"; shift
"$probe" atoms
exec "$@"
