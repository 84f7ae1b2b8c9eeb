#!/usr/bin/env bash
# Builds the static MinGW libraries the Windows plug-ins link (Debian's JUCE leaves out JUCE's own
# copies): libpng, libjpeg-turbo and FLAC from Debian's source packages; zlib comes ready-made from
# libz-mingw-w64-dev. Usage: scripts/build-windows-libs.sh ARCH PREFIX   (ARCH: x86_64 or i686)
# Nothing is rebuilt when PREFIX already holds a finished build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch="$1"
prefix="$2"
triple="$arch-w64-mingw32"
toolchain="$root/plugin/windows/mingw-$arch.cmake"
[ -f "$toolchain" ] || { echo "unknown architecture $arch" >&2; exit 2; }
stamp="$prefix/.orvantine-libs-1"
[ -f "$stamp" ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
sources="${ORV_WIN_SOURCES:-$root/.cache/windows-sources}"
packages=(libpng1.6 libjpeg-turbo flac)

# apt-get source needs deb-src lines; add them beside the deb lines when the machine has none.
ensure_deb_src() {
    if apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Package:'; then return; fi
    echo "Adding deb-src entries for apt-get source"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $SUDO tee /etc/apt/sources.list.d/orvantine-deb-src.sources >/dev/null
    else
        grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | sed 's/^deb /deb-src /' |
            $SUDO tee /etc/apt/sources.list.d/orvantine-deb-src.list >/dev/null
    fi
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update
}

mkdir -p "$sources"
have_all=1
for p in "${packages[@]}"; do
    ls "$sources/${p}"_*.orig.tar.* >/dev/null 2>&1 || have_all=0
done
if [ "$have_all" = 0 ]; then
    ensure_deb_src
    # Only the upstream tarballs are used; a missing Debian part on the mirror does not matter.
    (cd "$sources" && apt-get source --download-only "${packages[@]}") || true
    for p in "${packages[@]}"; do
        ls "$sources/${p}"_*.orig.tar.* >/dev/null 2>&1 || { echo "could not fetch the source of $p" >&2; exit 2; }
    done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack() { # package -> prints the unpacked source folder
    local tarball
    tarball=$(ls "$sources/$1"_*.orig.tar.* | head -n1)
    mkdir -p "$work/$1"
    tar -xf "$tarball" -C "$work/$1"
    find "$work/$1" -mindepth 1 -maxdepth 1 -type d | head -n1
}
cmake_lib() { # source-dir build-name extra-args...
    local src="$1" name="$2"; shift 2
    cmake -S "$src" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >/dev/null
    cmake --build "$work/build-$name" -j "${ORV_JOBS:-$(nproc)}" >/dev/null
    cmake --install "$work/build-$name" >/dev/null
}

rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
# zlib: the static library only (the system folder also holds an import library for zlib1.dll).
[ -f "/usr/$triple/lib/libz.a" ] || { echo "missing /usr/$triple/lib/libz.a: install libz-mingw-w64-dev" >&2; exit 2; }
cp "/usr/$triple/lib/libz.a" "$prefix/lib/"
cp "/usr/$triple/include/zlib.h" "/usr/$triple/include/zconf.h" "$prefix/include/"
cat > "$prefix/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
Name: zlib
Description: zlib compression library (static MinGW)
Version: 1.2.13
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
PC
zlib_lib="$prefix/lib/libz.a"

echo "Building libpng for $triple"
png_src=$(unpack libpng1.6)
cmake_lib "$png_src" png -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$zlib_lib" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DCMAKE_INSTALL_LIBDIR=lib
[ -f "$prefix/lib/pkgconfig/libpng.pc" ] || cp "$prefix/lib/pkgconfig/libpng16.pc" "$prefix/lib/pkgconfig/libpng.pc"

echo "Building libjpeg-turbo for $triple"
jpeg_src=$(unpack libjpeg-turbo)
cmake_lib "$jpeg_src" jpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
# JUCE's JPEG reader defines JPEG_INTERNALS, which reaches for the internal header.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# JUCE includes jpeglib.h inside its own namespace after windows.h; the Windows jconfig.h would then
# skip its boolean, leaving the namespace without one. Declare it always.
sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1/' "$prefix/include/jconfig.h"

echo "Building FLAC for $triple"
flac_src=$(unpack flac)
cmake_lib "$flac_src" flac -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF \
    -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF \
    -DINSTALL_CMAKE_CONFIG_MODULE=OFF -DCMAKE_INSTALL_LIBDIR=lib

touch "$stamp"
echo "Windows libraries for $triple in $prefix"
