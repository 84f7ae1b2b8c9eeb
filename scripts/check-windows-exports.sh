#!/usr/bin/env bash
# Checks the Windows plug-in files: each exports its entry points and imports Windows system DLLs
# only (the C and C++ runtimes, zlib, libpng, libjpeg and FLAC are linked in statically).
# Usage: scripts/check-windows-exports.sh FOLDER   (the folder that scripts/build-windows.sh fills)
# A missing file is an error unless ORV_WIN_ARCHS leaves its architecture out.
set -euo pipefail
dir="$1"
archs="${ORV_WIN_ARCHS:-x86_64 i686}"

# Windows system DLLs (lower case) the framework may import.
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comdlg32.dll
comctl32.dll winmm.dll ws2_32.dll wsock32.dll version.dll shlwapi.dll imm32.dll wininet.dll dwmapi.dll
iphlpapi.dll crypt32.dll rpcrt4.dll setupapi.dll opengl32.dll glu32.dll winspool.drv d2d1.dll dwrite.dll
dxgi.dll d3d11.dll shcore.dll bcrypt.dll ntdll.dll uxtheme.dll winhttp.dll mpr.dll netapi32.dll
secur32.dll msvcrt.dll dbghelp.dll psapi.dll usp10.dll msimg32.dll "
system_dlls=" $(echo $system_dlls) "

failures=0
check_file() { # file objdump exports...
    local file="$1" objdump="$2"; shift 2
    if [ ! -f "$file" ]; then
        echo "FAIL  $file is missing"; failures=$((failures + 1)); return
    fi
    local dump before=$failures
    dump=$("$objdump" -p "$file")
    local imports
    imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    for dll in $imports; do
        case "$dll" in
            api-ms-win-*) ;;
            *) if [[ "$system_dlls" != *" $dll "* ]]; then
                   echo "FAIL  $file imports $dll, which is not a Windows system DLL"; failures=$((failures + 1))
               fi ;;
        esac
    done
    # The export table lists "[ordinal] name" rows after "[Ordinal/Name Pointer] Table".
    local exports
    exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
    for name in "$@"; do
        if ! printf '%s\n' "$exports" | grep -qx "$name"; then
            echo "FAIL  $file does not export $name (exports: $(echo $exports))"; failures=$((failures + 1))
        fi
    done
    if [ "$failures" = "$before" ]; then echo "ok    $(basename "$file"): exports $(echo $exports); imports $(echo $imports)"; fi
}

for arch in $archs; do
    case "$arch" in
        x86_64)
            check_file "$dir/Orvantine_64.vst3/Contents/x86_64-win/Orvantine_64.vst3" x86_64-w64-mingw32-objdump \
                GetPluginFactory InitDll ExitDll
            check_file "$dir/Orvantine_64.dll" x86_64-w64-mingw32-objdump VSTPluginMain ;;
        i686)
            check_file "$dir/Orvantine.dll" i686-w64-mingw32-objdump VSTPluginMain main ;;
        *) echo "unknown architecture $arch"; exit 2 ;;
    esac
done

if [ "$failures" -gt 0 ]; then
    echo "$failures Windows file checks failed"; exit 1
fi
echo "Windows files checked: exports and imports as expected"
