#!/usr/bin/env bash
# Installs the factory library (built into build/factory-library) into the default data directory,
# Documents/Brennivale/Orvantine/data, but only when that folder holds no file yet: a user's own
# library is never touched, and no existing file is ever overwritten.
# Usage: scripts/install-library.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
library="${1:-build}/factory-library"
[ -d "$library" ] || { echo "No factory library in $library: build first." >&2; exit 1; }

# The Documents folder as the plug-in finds it: XDG_DOCUMENTS_DIR when it names a folder, else ~/Documents.
documents="$HOME/Documents"
if [ -f "$HOME/.config/user-dirs.dirs" ]; then
    named=$(sed -n 's/^XDG_DOCUMENTS_DIR=//p' "$HOME/.config/user-dirs.dirs" | head -n 1 | tr -d '"')
    named="${named//\$HOME/$HOME}"
    if [ -n "$named" ] && [ -d "$named" ]; then documents="$named"; fi
fi
data="$documents/Brennivale/Orvantine/data"

if [ -d "$data" ] && [ -n "$(find "$data" -mindepth 1 -print -quit 2>/dev/null)" ]; then
    echo "Library: $data already holds files; the factory library was not installed there."
    exit 0
fi

mkdir -p "$data"
cp -R -n "$library"/. "$data"/
echo "Library installed: $data"
