#!/usr/bin/env bash
# Starts the Standalone where there is no display (DISPLAY unset, then naming a display that does
# not exist), in an empty home: it must say "no display" and exit with status 1, not crash, and
# build no instance (so no settings folder appears).
# Usage: without-display.sh STANDALONE
set -uo pipefail
standalone="$1"
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT

for display in "" ":9999"; do
    if [ -z "$display" ]; then
        err=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" timeout 60 "$standalone" 2>&1 >/dev/null)
    else
        err=$(env -u WAYLAND_DISPLAY DISPLAY="$display" HOME="$home" timeout 60 "$standalone" 2>&1 >/dev/null)
    fi
    status=$?
    if [ "$status" -ne 1 ] || ! printf '%s\n' "$err" | grep -qx "no display"; then
        echo "DISPLAY='$display': exit status $status (expected 1), stderr: $err"
        exit 1
    fi
done

if [ -e "$home/Documents" ]; then
    echo "an instance was built: $(find "$home/Documents")"
    exit 1
fi
echo "no display: exit status 1, as expected"
