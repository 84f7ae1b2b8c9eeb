#!/usr/bin/env bash
# Builds the static MinGW libraries the Windows plug-ins link (Debian's JUCE leaves out JUCE's own
# copies): libpng, libjpeg-turbo and FLAC from Debian's source packages, unpacked by dpkg-source so
# Debian's patch series (its security fixes among them) is applied; zlib comes ready-made from
# libz-mingw-w64-dev.
# Usage: scripts/build-windows-libs.sh ARCH [PREFIX]   (ARCH: x86_64 or i686)
# Prints the prefix that holds the libraries as its only line on standard output; the rest goes to
# standard error. Without PREFIX the libraries are built once per machine into
#   ${XDG_CACHE_HOME:-~/.cache}/orvantine/windows-libs/KEY/ARCH
# KEY being a hash of this script, the cross toolchain's and zlib's package versions and the source
# package versions apt knows: a change of any of them builds anew, and nothing else does. A build
# that did not finish is never used (it has no stamp), and concurrent runs wait for one another.
# PREFIX/SOURCES lists the source packages built, their versions and the patches applied.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
script="$root/scripts/$(basename "$0")"
arch="$1"
triple="$arch-w64-mingw32"
toolchain="$root/plugin/windows/mingw-$arch.cmake"
[ -f "$toolchain" ] || { echo "unknown architecture $arch" >&2; exit 2; }
exec 3>&1 1>&2 # standard output carries the prefix alone

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
cache="${ORV_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvantine}"
sources="$cache/windows-sources"
packages=(libpng1.6 libjpeg-turbo flac)

# apt-get source needs deb-src lines; add them beside the deb lines when the machine has none.
ensure_deb_src() {
    if apt-cache showsrc libpng1.6 2>/dev/null | grep '^Package:' >/dev/null; then return; fi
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

# The versions of a source package apt knows, newest first.
versions_of() {
    local sorted=() v i
    for v in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -u); do
        i=0
        while [ "$i" -lt "${#sorted[@]}" ] && dpkg --compare-versions "${sorted[$i]}" gt "$v"; do i=$((i + 1)); done
        sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
    done
    printf '%s\n' "${sorted[@]}"
}

ensure_deb_src
known=""
for p in "${packages[@]}"; do
    list=$(versions_of "$p")
    [ -n "$list" ] || { echo "apt knows no source package $p" >&2; exit 2; }
    known+="$p $(echo $list)"$'\n'
done

if [ $# -ge 2 ]; then
    prefix="$2"
else
    key=$( {
        cat "$script"
        "$triple-gcc-posix" --version | head -n1
        dpkg-query -W -f='${Package} ${Version}\n' "gcc-mingw-w64-${arch//_/-}-posix" "mingw-w64-${arch//_/-}-dev" libz-mingw-w64-dev
        printf '%s' "$known"
    } | sha256sum | cut -c1-16)
    prefix="$cache/windows-libs/$key/$arch"
fi
stamp="$prefix/.orvantine-libs-done"
if [ -f "$stamp" ]; then echo "$prefix" >&3; exit 0; fi

mkdir -p "$(dirname "$prefix")" "$sources"
exec 9>"$(dirname "$prefix")/.lock-$arch"
flock 9
if [ -f "$stamp" ]; then echo "$prefix" >&3; exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/SOURCES"

# Fetches and unpacks the newest version of a source package that the mirror serves in full (a
# security update's Debian part can be missing for a while), with Debian's patch series applied.
# Prints the unpacked folder.
unpack() {
    local p="$1" v dsc
    for v in $(printf '%s' "$known" | sed -n "s/^$p //p"); do
        dsc="$sources/${p}_${v#*:}.dsc"
        if (cd "$sources" && apt-get source --download-only "$p=$v" >/dev/null 2>&1) && [ -f "$dsc" ]; then
            dpkg-source -x "$dsc" "$work/$p" >/dev/null 2>"$work/$p.log" || { cat "$work/$p.log" >&2; exit 2; }
            local series="$work/$p/debian/patches/series" patches=""
            [ -f "$series" ] && patches=$(sed -e 's/#.*//' -e '/^\s*$/d' "$series" | tr '\n' ' ')
            echo "$p $v: $(wc -w <<<"$patches") patch(es) of Debian's series applied: $patches" >> "$work/SOURCES"
            printf '%s\n' "$work/$p"
            return
        fi
        echo "warning: the mirror does not serve $p $v in full; trying an older version" >&2
    done
    echo "could not fetch any version of the source package $p" >&2
    exit 2
}
# Configures a library and builds its static library target alone (not its programs, tests or
# benchmarks); the caller copies the files into the prefix.
cmake_lib() { # source-dir build-name target extra-args...
    local src="$1" name="$2" target="$3"; shift 3
    cmake -S "$src" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_POSITION_INDEPENDENT_CODE=ON -Wno-dev "$@" >/dev/null
    cmake --build "$work/build-$name" -j "${ORV_JOBS:-$(nproc)}" --target "$target" >/dev/null
    printf '%s\n' "$work/build-$name"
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
echo "zlib: libz-mingw-w64-dev $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev) (Debian's binary package)" >> "$work/SOURCES"

echo "Building libpng for $triple"
src=$(unpack libpng1.6)
build=$(cmake_lib "$src" png png_static -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DCMAKE_INSTALL_LIBDIR=lib)
mkdir -p "$prefix/include/libpng16"
cp "$src/png.h" "$src/pngconf.h" "$build/pnglibconf.h" "$prefix/include/libpng16/"
cp "$build/libpng16.a" "$prefix/lib/"
cp "$build/libpng16.pc" "$prefix/lib/pkgconfig/libpng.pc"

echo "Building libjpeg-turbo for $triple"
src=$(unpack libjpeg-turbo)
build=$(cmake_lib "$src" jpeg jpeg-static -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" -DCMAKE_INSTALL_LIBDIR="$prefix/lib")
# JUCE's JPEG reader defines JPEG_INTERNALS, which reaches for the internal header jpegint.h.
cp "$src/jpeglib.h" "$src/jerror.h" "$src/jmorecfg.h" "$src/jpegint.h" "$build/jconfig.h" "$prefix/include/"
cp "$build/libjpeg.a" "$prefix/lib/"
cp "$build/pkgscripts/libjpeg.pc" "$prefix/lib/pkgconfig/"
# JUCE includes jpeglib.h inside its own namespace after windows.h; the Windows jconfig.h would then
# skip its boolean, leaving the namespace without one. Declare it always.
sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1/' "$prefix/include/jconfig.h"

echo "Building FLAC for $triple"
src=$(unpack flac)
build=$(cmake_lib "$src" flac FLAC -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF \
    -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DCMAKE_INSTALL_LIBDIR=lib)
mkdir -p "$prefix/include/FLAC"
cp "$src"/include/FLAC/*.h "$prefix/include/FLAC/"
cp "$build/src/libFLAC/libFLAC.a" "$prefix/lib/"
cp "$build/src/libFLAC/flac.pc" "$prefix/lib/pkgconfig/"

cp "$work/SOURCES" "$prefix/SOURCES"
sed 's/^/  /' "$prefix/SOURCES"
touch "$stamp"
echo "Windows libraries for $triple in $prefix"
echo "$prefix" >&3
