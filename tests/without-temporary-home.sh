#!/usr/bin/env bash
# A test program that cannot make its temporary home (TMPDIR names no folder) must end at once with
# an error, and leave the home it was started in as it was.
# Usage: without-temporary-home.sh PROGRAM [ARGS...]
set -uo pipefail
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
data="$home/Documents/Brennivale/Orvantine/data"
mkdir -p "$data" && touch "$data/keep.kt2"

out=$(HOME="$home" TMPDIR="$home/missing" "$@" 2>&1)
status=$?
if [ "$status" -eq 0 ] || ! printf '%s\n' "$out" | grep -q "cannot make a temporary home"; then
    echo "exit status $status (expected an error), output: $out"
    exit 1
fi
if printf '%s\n' "$out" | grep -q "RUN"; then
    echo "tests ran: $out"
    exit 1
fi
[ -f "$data/keep.kt2" ] || { echo "the home's library was touched"; exit 1; }
[ -z "$(ls -A "$home" | grep -v Documents)" ] || { echo "the program wrote into the home: $(ls -A "$home")"; exit 1; }
echo "refused: $out"
