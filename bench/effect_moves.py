#!/usr/bin/env python3
"""Peaks of a loud chord through each effect while one setting moves, rendered with orvantine-render.

For every setting that filters (and a few that do not), at each host rate: the peaks with the
setting held at either end, jumping between the ends (host automation), swept back and forth
through its range in 50 ms ramps, and modulated by LFO1 through its destination. A jump must stay
within 6 dB of the louder held end; a sweep and a modulation pass every setting in between, so
they are held against the loudest of the ends and the middle. Lines over the bound end in "OVER"
and the exit code is 1.

  usage: bench/effect_moves.py [BUILD_DIR] [RATE...]     (ONLY=WORD keeps the cases naming WORD)
"""
import json, os, subprocess, sys, tempfile

here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
build = args.pop(0) if args and not args[0].isdigit() else os.path.join(here, "..", "build")
rates = [int(r) for r in args] or [22050, 48000, 96000, 192000]
render = os.path.join(build, "tools", "orvantine-render")

chord = ["--set", "Osc Active 0=1", "--source", "0=triangle", "--set", "MAINAMP=1"]
for note in (36, 48, 55, 60, 64):
    chord += ["--note", f"{note}:127:0:3"]

def on(k, *sets):
    out = ["--set", f"FXACTIVE{k}=1"]
    for s in sets:
        out += ["--set", s]
    return out

dist = on(0, "DISTMIX=1", "DISTAMT=1")
# name, parameter, modulation destination (None: not modulated; a scaled setting's route would
# swing it outside its ends), the two ends, setup
cases = [
    ("DISTTONE overdrive", "DISTTONE", 261, -1, 1, dist),
    ("DISTTONE punch", "DISTTONE", 261, -1, 1, dist + ["--set", "DISTSEL=4"]),
    ("DISTTONE all six", "DISTTONE", 261, -1, 1, dist + on(1) + on(2) + on(3) + on(4) + on(5)),
    ("DISTDRIVE punch", "DISTDRIVE", None, 0, 1, dist + ["--set", "DISTSEL=4"]),
    ("REVERBDAMP", "REVERBDAMP", 181, -1, 1, on(4, "REVERBMIX=100")),
    ("REVERBSIZE", "REVERBSIZE", None, 100, 10000, on(4, "REVERBMIX=100")),
    ("REVERBDELAY", "REVERBDELAY", None, 0, 100, on(4, "REVERBMIX=100")),
    ("DELAYFILTER", "DELAYFILTER", 201, -1, 1, on(3, "DELAYMIX=100", "DELAYTIME=100", "DELAYFB=50")),
    ("EQLFREQ", "EQLFREQ", 280, 20, 20000, on(5, "EQLGAIN=12", "EQMIX=100")),
    ("EQMFREQ", "EQMFREQ", 282, 20, 20000, on(5, "EQMGAIN=12", "EQMIX=100")),
    ("EQHFREQ", "EQHFREQ", 284, 20, 20000, on(5, "EQHGAIN=12", "EQMIX=100")),
    ("EQLGAIN", "EQLGAIN", 281, -12, 12, on(5, "EQLFREQ=200", "EQMIX=100")),
    ("EQMGAIN", "EQMGAIN", 283, -12, 12, on(5, "EQMFREQ=1000", "EQMIX=100")),
    ("EQHGAIN", "EQHGAIN", 285, -12, 12, on(5, "EQHFREQ=5000", "EQMIX=100")),
    ("EQLGAIN full", "EQLGAIN", 281, -30, 30, on(5, "EQLFREQ=80", "EQMIX=100")),
    ("EQMGAIN full", "EQMGAIN", 283, -30, 30, on(5, "EQMFREQ=2000", "EQMIX=100")),
    ("EQHGAIN full", "EQHGAIN", 285, -30, 30, on(5, "EQHFREQ=10000", "EQMIX=100")),
    ("EQLFREQ boosted", "EQLFREQ", 280, 20, 20000, on(5, "EQLGAIN=30", "EQMIX=100")),
    ("EQMFREQ boosted", "EQMFREQ", 282, 20, 20000, on(5, "EQMGAIN=30", "EQMIX=100")),
    ("EQHFREQ boosted", "EQHFREQ", 284, 20, 20000, on(5, "EQHGAIN=30", "EQMIX=100")),
    ("Osc HIEQ", "Osc HIEQ 0", None, 0, 1, []),
    ("Osc LOWEQ", "Osc LOWEQ 0", None, 0, 1, []),
    ("CHORUSHP", "CHORUSHP", 221, 500, 10000, on(1, "CHORUSMIX=100")),
    ("CHORUSDEPTH", "CHORUSDEPTH", 220, 0, 100, on(1, "CHORUSMIX=100")),
    ("PHASERFB", "PHASERFB", None, -99, 99, on(2, "PHASERMIX=1", "PHASERDEPTH=100")),
    ("PHASERDEPTH", "PHASERDEPTH", None, 0, 100, on(2, "PHASERMIX=1", "PHASERFB=90")),
]

home = tempfile.mkdtemp()
env = dict(os.environ, HOME=home)

def peak(rate, extra):
    out = subprocess.run([render, "--rate", str(rate), "--seconds", "3.2"] + chord + extra,
                         capture_output=True, text=True, check=True, env=env)
    return max(json.loads(out.stdout)["peak"])

def held(rate, setup, p, v):
    return peak(rate, setup + ["--set", f"{p}={v}"])

over = 0
only = os.environ.get("ONLY")
for name, p, destination, a, b, setup in cases:
    if only and only not in name:
        continue
    for rate in rates:
        ha, hb = held(rate, setup, p, a), held(rate, setup, p, b)
        hm = held(rate, setup, p, (a + b) / 2)
        jump = ["--set", f"{p}={b}"]
        for t, v in ((1.0, a), (1.5, b), (2.0, a), (2.5, b)):
            jump += ["--automate", f"{p}:{t}:{t}:{v}:{v}"]
        sweep = ["--set", f"{p}={a}"]
        for t, v0, v1 in ((1.0, a, b), (1.05, b, a), (1.1, a, b), (1.15, b, a)):
            sweep += ["--automate", f"{p}:{t}:{t + 0.05}:{v0}:{v1}"]
        pj, ps = peak(rate, setup + jump), peak(rate, setup + sweep)
        line = f"{name:20s} {rate:6d}  held {ha:8.4f} {hb:8.4f} mid {hm:8.4f}  jump {pj:8.4f}  sweep {ps:8.4f}"
        bad = pj > 2 * max(ha, hb) or ps > 2 * max(ha, hb, hm)
        if destination is not None:
            # LFO1 at 9 Hz across the whole range: the value sits at one end, the route pulls it
            # to the other.
            lfo = ["--set", f"{p}={a}", "--set", "MODSRC0=2", "--set", f"MODDST0={destination}",
                   "--set", "MODR0=1", "--set", "LFO1VOL=1", "--set", "LFO1SPD=0.3"]
            pl = peak(rate, setup + lfo)
            line += f"  lfo {pl:8.4f}"
            bad = bad or pl > 2 * max(ha, hb, hm)
        over += bad
        print(line + ("  OVER" if bad else ""), flush=True)

print(f"effect moves: {over} over the bound")
sys.exit(1 if over else 0)
