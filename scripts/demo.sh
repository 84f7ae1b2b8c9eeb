#!/usr/bin/env bash
# Installs what is missing, builds Release, installs the VST3 bundle into ~/.vst3, installs the
# factory library into Documents/Brennivale/Orvantine/data when that holds no library yet, and
# renders a short demo into out/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# What this script installs and runs, nothing more: the plug-ins, the render tool and the factory
# library (scripts/test.sh builds the tests and benchmarks).
scripts/build.sh build -- Orvantine_VST3 Orvantine_VST Orvantine_Standalone orvantine-render factory-library
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Orvantine.vst3"
cp -r build/Orvantine_artefacts/Release/VST3/Orvantine.vst3 "$HOME/.vst3/"
echo "VST3 installed: $HOME/.vst3/Orvantine.vst3"
echo "VST2: build/Orvantine_artefacts/Release/VST/libOrvantine.so"
echo "Standalone: build/Orvantine_artefacts/Release/Standalone/Orvantine"
scripts/install-library.sh build
mkdir -p out
build/tools/orvantine-render --out out/demo.wav --seconds 6 --tempo 120 \
    --set "Osc Active 0=1" --set "Unison Width 0=0.3" --set "Osc Active 1=1" --set "Osc Semi 1=12" --set "Osc Volume 1=0.3" \
    --set "FILTYP=2" --set "FILCUT=2500" --set "FILRES=3" --set "ADSRAttack=30" --set "ADSRRelease=400" \
    --note 57:100:0:1.5 --note 60:100:0:1.5 --note 64:100:0:1.5 \
    --note 55:100:2:1.5 --note 59:100:2:1.5 --note 62:100:2:1.5 \
    --note 57:110:4:1.5 --note 60:110:4:1.5 --note 64:110:4:1.5 --note 69:110:4:1.5
echo "Demo: out/demo.wav"
