#!/usr/bin/env bash
# Renders fixed scenarios through the processor with orvantine-render and prints one sha256 per
# WAV. With no argument the hashes are compared with bench/golden-renders.sha256 (exit 1 on any
# difference); with --update that file is rewritten. Speed work on the voice path must keep
# every hash; the fx_ scenarios cover the effect chain. (The render tool waits for the voice rebuild that a KEYMDE change starts, so the
# mono scenario is repeatable too.)
#   usage: bench/golden-renders.sh [--update] [BUILD_DIR]
#
# Tolerance mode, for work that may reorder floating-point sums (vectorised loops) and so change
# the renders by rounding only: every sample must stay within 1e-5 of full scale (-100 dB) of a
# reference render. References are WAV files in a folder, made by this script from any build:
#   bench/golden-renders.sh --update-reference DIR [BUILD_DIR]   writes the renders into DIR
#   bench/golden-renders.sh --tolerance DIR [BUILD_DIR]          compares with DIR (exit 1 if over)
# For references from a named revision, build orvantine-render there (e.g. in a git worktree of
# that revision) and pass that build folder with --update-reference; then check the current
# build with --tolerance. The reference folder is not committed: the script regenerates it.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
update=0 reference="" tolerance=""
case "${1:-}" in
    --update) update=1; shift ;;
    --update-reference) reference="${2:?--update-reference needs a folder}"; shift 2 ;;
    --tolerance) tolerance="${2:?--tolerance needs a folder}"; shift 2 ;;
esac
build="${1:-$here/../build}"
render="$build/tools/orvantine-render"
[[ -x "$render" ]] || { echo "no $render: build the orvantine-render target" >&2; exit 2; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# A home of its own: an installed library (its Init.kt2) must not change the renders.
mkdir -p "$out/home"
export HOME="$out/home"

# Options as arrays so parameter names with spaces stay single words.
osc() { local name="$1" value="$2"; shift 2; for k in "$@"; do printf -- '--set\n%s %s=%s\n' "$name" "$k" "$value"; done; }
mapfile -t all4 < <(osc "Osc Active" 1 0 1 2 3)
semis=(--set "Osc Semi 1=7" --set "Osc Semi 2=12" --set "Osc Semi 3=-5")
chord=(); for n in 48 51 55 58 60 63 67 70; do chord+=(--note "$n:100:0:1.2"); done
lfoCut=(--set MODSRC0=2 --set MODDST0=140 --set MODR0=0.5 --set LFO1VOL=1 --set LFO1SPD=0.8)

scenario()
{
    local name="$1"; shift
    "$render" --out "$out/$name.wav" --rate 48000 --block 256 --seconds 1.5 "$@" > /dev/null
}

scenario sine69 --set "Osc Active 0=1" --note 69:100:0:1
mapfile -t uni < <(osc "Osc Detune" 0.6 0 1 2 3; osc "Unison Voices" 12 0 1 2 3; osc "Unison Width" 0.6 0 1 2 3)
scenario unison8x4 "${all4[@]}" "${semis[@]}" "${uni[@]}" --set "Unison Mode 1=1" --set "Unison Mode 2=2" "${chord[@]}"
for t in 0 1 2 3 4 5 6 7 8 9 10; do
    scenario "filter$t" "${all4[@]}" "${semis[@]}" "${lfoCut[@]}" --set FILTYP=$t --set FILCUT=1500 --set FILRES=6 \
        --set FILOD=1.5 --set FADSRAmt=0.3 --note 45:100:0:1 --note 57:90:0.2:0.9 --note 64:80:0.4:0.8
done
scenario glide --set "Osc Active 0=1" --set "Osc Active 1=1" --set "Osc Semi 1=12" --set GLIDE=0.3 \
    --note 48:100:0:0.4 --note 60:100:0.3:0.4 --note 55:100:0.6:0.6 --note 72:100:1.0:0.4
scenario monoglide --set "Osc Active 0=1" --set KEYMDE=1 --set GLIDE=0.3 \
    --note 48:100:0:0.5 --note 60:100:0.3:0.5 --note 55:100:0.6:0.6 --note 72:100:1.0:0.4
scenario fm --set "Osc Active 0=1" --set "Osc Active 1=1" --set "Osc Active 2=1" \
    --set "Osc FM 0=0.7" --set "Osc FM MODE 0=1" --set "Osc FMRATE 0=0.3" \
    --set "Osc FM 1=0.5" --set "Osc FM MODE 1=2" --set "Osc FMRATE 1=0.6" \
    --set "Osc FM 2=0.4" --set "Osc FM MODE 2=4" --set "Osc FMRATE 2=0.5" \
    --set MODSRC1=3 --set MODDST1=80 --set MODR1=0.4 --set LFO2VOL=1 --note 57:100:0:1 --note 64:100:0.2:1
scenario eqpan "${all4[@]}" "${semis[@]}" --set "Osc LOWEQ 0=0.3" --set "Osc HIEQ 1=0.6" --set "Osc LOWEQ 2=0.1" \
    --set "Osc HIEQ 2=0.8" --set "Osc PAN 0=-0.7" --set "Osc PAN 1=0.5" --set MAINPAN=0.3 \
    --set MODSRC0=2 --set MODDST0=100 --set MODR0=0.6 --set MODSRC1=3 --set MODDST1=103 --set MODR1=-0.5 \
    --set MODSRC2=2 --set MODDST2=61 --set MODR2=0.4 --set LFO1VOL=1 --set LFO2VOL=1 --note 50:100:0:1 --note 62:100:0.1:1
scenario pitchmod "${all4[@]}" --set "Osc Fine 0=0.3" --set "Osc Detune 1=0.2" --set "Unison Voices 1=4" \
    --set MODSRC0=2 --set MODDST0=23 --set MODR0=0.1 --set MODSRC1=3 --set MODDST1=121 --set MODR1=0.5 \
    --set MODSRC2=2 --set MODDST2=41 --set MODR2=-0.5 --set LFO1VOL=1 --set LFO2VOL=1 --note 60:100:0:1 --note 67:100:0:1
scenario arpup --set "Osc Active 0=1" --set ARPACTIVE=1 --set ARPMODE=1 --set ARPOCT=2 --set ARPSYNC=11 \
    --set ADSRRelease=20 --note 60:100:0.1:1.2 --note 64:90:0.1:1.2 --note 67:80:0.1:1.2

# The host's block size must not change the sound: one scenario with routed smoothed destinations
# (velocity to gain, EQ and all-pan, LFO to cutoff), opposite oscillator pans, drive and notes
# that start, end and reuse a voice off the block boundaries, at blocks 1, 64, 512 and 4096. All
# four hashes are the same.
blockArgs=(--set "Osc Active 0=1" --set "Osc Active 1=1" --set "Osc Semi 1=7" --set "Osc PAN 0=-1" --set "Osc PAN 1=1"
    --set MODSRC0=6 --set MODDST0=160 --set MODR0=-0.4 --set MODSRC1=2 --set MODDST1=140 --set MODR1=0.4
    --set MODSRC2=6 --set MODDST2=100 --set MODR2=0.3 --set MODSRC3=6 --set MODDST3=60 --set MODR3=0.2
    --set LFO1VOL=1 --set LFO1SPD=0.2 --set FILTYP=6 --set FILCUT=2500 --set FILOD=1.5 --set ADSRRelease=30
    --note 57:90:0.0021:0.3 --note 64:50:0.0623:0.5 --note 60:127:0.3541:0.4 --note 67:70:0.5007:0.6)
for b in 1 64 512 4096; do scenario "blocks$b" "${blockArgs[@]}" --block "$b"; done

# Effects: each alone on a short chord (so tails sound), then all six with every effect
# destination modulated.
fxNotes=(--note 57:100:0:0.5 --note 64:90:0.1:0.4 --note 69:80:0.2:0.3)
fxSynth=(--set "Osc Active 0=1" --set "Osc Active 1=1" --set "Osc Semi 1=12" --set "Osc Volume 1=0.3")
fx() { local name="$1"; shift; scenario "fx_$name" "${fxSynth[@]}" "${fxNotes[@]}" "$@"; }
fx reverb --set FXACTIVE4=1 --set REVERBMIX=40 --set REVERBSIZE=2500 --set REVERBDAMP=0.3 --set REVERBDELAY=20
fx cathedral --set FXACTIVE4=1 --set REVSEL=1 --set REVERBMIX=60 --set REVERBDAMP=-0.4
fx delay --set FXACTIVE3=1 --set DELAYTIME=320 --set DELAYFB=60 --set DELAYFILTER=0.3 --set DELAYMIX=40
fx pingpong --set FXACTIVE3=1 --set DELAYSEL=1 --set DELAYTIME=180 --set DELAYFB=-70 --set DELAYFILTER=-0.5 --set DELAYMIX=50
fx delaysync --set FXACTIVE3=1 --set DELAYSYNC=1 --set DELAYTIME=400 --set DELAYFB=40 --set DELAYMIX=50
for t in 0 1 2; do
    fx "chorus$t" --set FXACTIVE1=1 --set CHRSEL=$t --set CHORUSMIX=60 --set CHORUSDEPTH=80 --set CHORUSRATE=1.5 --set CHORUSHP=2000
    fx "phaser$t" --set FXACTIVE2=1 --set PHRSEL=$t --set PHASERMIX=0.8 --set PHASERDEPTH=100 --set PHASERRATE=2 --set PHASERFB=80
done
for t in 0 1 2 3 4; do
    fx "dist$t" --set FXACTIVE0=1 --set DISTSEL=$t --set DISTDRIVE=0.6 --set DISTMIX=0.8 --set DISTAMT=0.7 --set DISTTONE=-0.3
done
fx eq --set FXACTIVE5=1 --set EQLFREQ=150 --set EQLGAIN=9 --set EQMFREQ=1200 --set EQMGAIN=-12 --set EQHFREQ=6000 \
    --set EQHGAIN=6 --set EQMIX=80
mapfile -t fxAll < <(for k in 0 1 2 3 4 5; do printf -- '--set\nFXACTIVE%s=1\n' "$k"; done)
fx chain "${fxAll[@]}" --set REVERBMIX=30 --set DELAYMIX=30 --set DELAYTIME=250 --set CHORUSMIX=40 --set PHASERMIX=0.5 \
    --set DISTSEL=3 --set DISTMIX=0.5 --set DISTAMT=0.9 --set DISTDRIVE=0.3 --set EQMGAIN=5 \
    --set LFO1VOL=1 --set LFO1SPD=0.2 --set LFO2VOL=1 --set LFO2SPD=0.1 \
    --set MODSRC0=2 --set MODDST0=181 --set MODR0=0.7 --set MODSRC1=3 --set MODDST1=201 --set MODR1=-0.6 \
    --set MODSRC2=2 --set MODDST2=220 --set MODR2=0.5 --set MODSRC3=3 --set MODDST3=241 --set MODR3=0.5 \
    --set MODSRC4=2 --set MODDST4=261 --set MODR4=-0.8 --set MODSRC5=3 --set MODDST5=282 --set MODR5=0.9 \
    --set MODSRC6=2 --set MODDST6=180 --set MODR6=-0.3 --set MODSRC7=3 --set MODDST7=200 --set MODR7=0.4

# Other sources: basic waves by name, and a custom wave and a sample instrument written here.
python3 "$here/golden_fixtures.py" "$out/fixtures"
scenario saw --source 0=saw --set "Osc Active 0=1" --note 45:100:0:1 --note 57:90:0.3:0.9
scenario square --source 0=square --source 1=saw --set "Osc Active 0=1" --set "Osc Active 1=1" --set "Osc Semi 1=12" \
    --set FILTYP=0 --set FILCUT=2500 --note 48:100:0:1 --note 55:100:0.2:0.8
scenario noise --source 2=noise --set "Osc Active 2=1" --set FILTYP=2 --set FILCUT=3000 --note 60:100:0:1
scenario customwave --source 1="$out/fixtures/golden.ktw" --set "Osc Active 1=1" --note 57:100:0:1 --note 64:80:0.4:0.8
scenario sampleinstrument --source 0="$out/fixtures/golden.ks2" --set "Osc Active 0=1" \
    --note 48:100:0:0.6 --note 60:100:0.2:0.6 --note 76:100:0.5:0.8

if [[ -n "$reference" ]]; then
    mkdir -p "$reference"
    cp "$out"/*.wav "$reference"/
    echo "golden renders: $(ls "$out"/*.wav | wc -l) references written to $reference"
    exit 0
fi
if [[ -n "$tolerance" ]]; then
    if python3 "$here/golden_compare.py" "$out" "$tolerance" 1e-5; then
        echo "golden renders: all within -100 dB of the references"
        exit 0
    fi
    echo "golden renders: OVER THE TOLERANCE" >&2
    exit 1
fi

cd "$out"
sums="$(sha256sum *.wav | sort -k2)"
if [[ $update == 1 ]]; then
    printf '%s\n' "$sums" > "$here/golden-renders.sha256"
    printf '%s\n' "$sums"
    exit 0
fi
printf '%s\n' "$sums"
if diff <(printf '%s\n' "$sums") "$here/golden-renders.sha256" > /dev/null; then
    echo "golden renders: all identical"
else
    echo "golden renders: DIFFERENT" >&2
    diff <(printf '%s\n' "$sums") "$here/golden-renders.sha256" >&2 || true
    exit 1
fi
