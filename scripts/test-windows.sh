#!/usr/bin/env bash
# Wine smoke test of the 64-bit Windows plug-ins: builds them and the Windows test host
# (tests/winhost), renders the same notes with the Linux orvantine-render, and runs the host under
# wine64 on a virtual display (Xvfb). The factory library is installed in the Wine user's Documents
# folder (and in the Linux render's home) first. The host loads Orvantine_64.vst3 and
# Orvantine_64.dll, plays a fresh instance as it starts (on the library's Init preset), plays a patch
# set through the host's parameters, saves and restores state, compares every sound with the Linux
# render and opens the editor.
# The 32-bit Orvantine.dll cannot run on this machine; scripts/build-windows.sh builds and checks it.
# Wine's prefix and HOME live in a temporary folder, so no real user folder is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build="${ORV_LINUX_BUILD:-build}"
out=build-win64/deliverables

# The Linux tree's render tool, factory library and image generator (the Windows build draws its
# pictures with it instead of building a generator of its own).
scripts/build.sh "$linux_build" -- orvantine-render factory-library orvantine-imagegen
ORV_LINUX_BUILD="$linux_build" ORV_WIN_ARCHS=x86_64 ORV_WIN_EXTRA_TARGETS=orvantine_winhost \
    scripts/build-windows.sh "$out"
winhost=$(find build-win64/tests/winhost -name orvantine_winhost.exe | head -n1)

tmp=$(mktemp -d /tmp/orvantine-wine-XXXXXX)
export WINEPREFIX="$tmp/wine" HOME="$tmp/home" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko install prompts in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$HOME"
# The Linux render's home holds the factory library too, in its default data directory.
linux_home="$tmp/linux-home"
mkdir -p "$linux_home"
HOME="$linux_home" scripts/install-library.sh "$linux_build" >/dev/null

# A plain patch: one oscillator, the filter with its envelope, the amplitude envelope. The values
# are normalised, as a host sends them.
settings=(
    "Osc Active 0=1" "Osc Volume 0=0.6"
    "FILTYP=0.2" "FILCUT=0.55" "FILRES=0.25"
    "ADSRAttack=0.2" "ADSRDecay=0.4" "ADSRSustain=0.6" "ADSRRelease=0.35"
    "FADSRAmt=0.5" "FADSRAttack=0.15" "FADSRDecay=0.4" "FADSRSustain=0.3" "FADSRRelease=0.3"
)
notes=("57:100:0.1:0.6" "60:90:0.8:0.7" "64:110:0.8:0.7" "67:70:1.0:0.5")
common=(--rate 48000 --block 512 --seconds 2.2 --tempo 120)
for s in "${settings[@]}"; do common+=(--set-normalised "$s"); done
for n in "${notes[@]}"; do common+=(--note "$n"); done

render() { HOME="$linux_home" "$linux_build/tools/orvantine-render" "$@"; }
render --out "$tmp/reference.wav" "${common[@]}"
# A fresh instance with nothing set: the library's Init preset.
fresh=(--rate 48000 --block 512 --seconds 2.2 --tempo 120)
for n in "${notes[@]}"; do fresh+=(--note "$n"); done
render --out "$tmp/fresh.wav" "${fresh[@]}"

wine wineboot --init >/dev/null 2>&1 || true
winpath() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }
reference=$(winpath "$tmp/reference.wav")
fresh_reference=$(winpath "$tmp/fresh.wav")
# The factory library in the Wine user's Documents folder, where the plug-in looks for it.
profile=$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')
documents=$(wine winepath -u "$profile\\Documents" 2>/dev/null | tr -d '\r')
[ -d "$documents" ] || { echo "no Documents folder in the Wine prefix ($profile)" >&2; exit 1; }
mkdir -p "$documents/Brennivale/Orvantine/data"
cp -R "$linux_build/factory-library/." "$documents/Brennivale/Orvantine/data/"
vst3=$(winpath "$PWD/$out/Orvantine_64.vst3")
vst2=$(winpath "$PWD/$out/Orvantine_64.dll")
# The prefix's wineserver must end before the host starts: one started without a display stays
# without one, and Direct3D (which JUCE's windows ask for) then fails inside the host.
wineserver -w
echo "== Windows host under Wine"
# Note 57 (220 Hz) plays alone from 0.1 s to 0.7 s.
xvfb-run -a -s "-screen 0 1280x1024x24" wine "$winhost" \
    --reference "$reference" --fresh-reference "$fresh_reference" --vst3 "$vst3" --vst2 "$vst2" \
    --pitch 220:0.3:0.65 "${common[@]}" 2>&1 | tr -d '\r' | tee "$tmp/host.log"
# A crash under Wine does not always reach the exit status: the host's own last line decides.
grep -q "^All Windows host checks passed" "$tmp/host.log"
