#!/usr/bin/env bash
# Builds the three Windows plug-in files with Debian's MinGW-w64 cross compilers and checks their
# exports and imports:
#   OUT/Orvantine_64.vst3   64-bit VST3 bundle (Contents/x86_64-win/Orvantine_64.vst3)
#   OUT/Orvantine_64.dll    64-bit VST2
#   OUT/Orvantine.dll       32-bit VST2
# Usage: scripts/build-windows.sh [OUT]   (OUT defaults to out/windows)
# ORV_WIN_ARCHS="x86_64" builds the 64-bit files only; ORV_JOBS limits the parallel jobs.
# ORV_LINUX_BUILD names a built Linux tree whose image generator draws the pictures (otherwise each
# Windows tree builds one for the build machine).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-out/windows}"
archs="${ORV_WIN_ARCHS:-x86_64 i686}"
scripts/install-deps.sh

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
jobs="${ORV_JOBS:-$(nproc)}"
# Debian's JUCE package config lives in the x86-64 Linux library folder.
juce_config=$(ls /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake | head -n1)
imagegen=""
if [ -n "${ORV_LINUX_BUILD:-}" ]; then
    imagegen=$(find "$(cd "$ORV_LINUX_BUILD" && pwd)/resources/imagegen" -type f -name orvantine-imagegen -perm -u+x | head -n1)
fi

mkdir -p "$out"
for arch in $archs; do
    case "$arch" in
        x86_64) dir=build-win64; targets=(Orvantine_VST3 Orvantine_VST) ;;
        i686)   dir=build-win32; targets=(Orvantine_VST) ;;
        *) echo "unknown architecture $arch" >&2; exit 2 ;;
    esac
    echo "== Windows $arch build in $dir"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/plugin/windows/mingw-$arch.cmake" \
        -DJUCE_DIR="$(dirname "$juce_config")" -DORV_BUILD_TESTS=OFF -DORV_IMAGEGEN_EXECUTABLE="$imagegen"
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}" ${ORV_WIN_EXTRA_TARGETS:-}
    artefacts="$dir/Orvantine_artefacts/Release"
    if [ "$arch" = x86_64 ]; then
        rm -rf "$out/Orvantine_64.vst3"
        cp -r "$artefacts/VST3/Orvantine_64.vst3" "$out/"
        cp "$artefacts/VST/Orvantine_64.dll" "$out/"
    else
        cp "$artefacts/VST/Orvantine.dll" "$out/"
    fi
done

ORV_WIN_ARCHS="$archs" scripts/check-windows-exports.sh "$out"
echo "Windows plug-ins in $out"
