#!/usr/bin/env python3
"""Writes the golden renders' source files into a folder: a custom wave (".ktw") and a small
two-zone sample instrument (".ks2", a SoundFont 2 bank). Deterministic: same bytes every run.
   usage: golden_fixtures.py FOLDER"""
import math
import struct
import sys
from pathlib import Path

WAVE_KEY = bytes([0x3C, 0xA7, 0x52, 0xE1, 0x0F, 0x96, 0x7B, 0xD4])


def custom_wave(samples=2048):
    # One cycle: a sine with odd harmonics falling off as 1/n^2, and a small even one.
    cycle = []
    for i in range(samples):
        x = 2.0 * math.pi * i / samples
        v = sum(math.sin(n * x) / (n * n) for n in (1, 3, 5, 7)) + 0.15 * math.sin(2.0 * x)
        cycle.append(0.8 * v)
    raw = bytearray(struct.pack("<%df" % samples, *cycle))
    for i in range(len(raw)):
        raw[i] ^= WAVE_KEY[i % len(WAVE_KEY)]
    return bytes(raw)


def chunk(cid, body):
    out = cid + struct.pack("<I", len(body)) + body
    return out + (b"\0" if len(body) % 2 else b"")


def riff_list(kind, body):
    return chunk(b"LIST", kind + body)


def name(text, width):
    return text.encode("ascii")[:width].ljust(width, b"\0")


def sample_instrument():
    # Two looped zones: keys 0..64 from a root-60 sample, keys 65..127 from a root-72 one.
    rate = 32000
    zones = []
    for root, period, harmonics in ((60, 160, (1, 2, 3)), (72, 80, (1, 3))):
        frames = period * 40
        data = [int(round(12000 * sum(math.sin(2 * math.pi * h * i / period) / h for h in harmonics)))
                for i in range(frames)]
        zones.append((root, data, period * 8, frames))

    smpl, headers, frame = b"", [], 0
    for root, data, loop_start, loop_end in zones:
        smpl += struct.pack("<%dh" % len(data), *data) + b"\0" * 92  # 46 silent frames after each
        headers.append((frame, frame + len(data), frame + loop_start, frame + loop_end, root))
        frame += len(data) + 46

    info = chunk(b"INAM", name("Golden", 7)) + chunk(b"ifil", struct.pack("<HH", 2, 1))
    four, ten = struct.pack("<I", 0), b"\0" * 10
    igen = struct.pack("<HH", 54, 1)
    for k, (low, high) in enumerate(((0, 64), (65, 127))):
        igen += struct.pack("<HBB", 43, low, high) + struct.pack("<HH", 53, k)
    shdr = b""
    for k, (start, end, ls, le, root) in enumerate(headers):
        shdr += name("zone%d" % k, 20) + struct.pack("<IIIIIBbHH", start, end, ls, le, rate, root, 0, 0, 1)
    shdr += name("EOS", 20) + b"\0" * 26
    pdta = (chunk(b"phdr", name("Preset", 20) + b"\0" * 18 + name("EOP", 20) + b"\0" * 18)
            + chunk(b"pbag", four) + chunk(b"pmod", ten) + chunk(b"pgen", four)
            + chunk(b"inst", name("Inst", 20) + b"\0\0" + name("EOI", 20) + b"\0\0")
            + chunk(b"ibag", four) + chunk(b"imod", ten) + chunk(b"igen", igen) + chunk(b"shdr", shdr))
    form = b"sfbk" + riff_list(b"INFO", info) + riff_list(b"sdta", chunk(b"smpl", smpl)) + riff_list(b"pdta", pdta)
    return chunk(b"RIFF", form)


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "golden.ktw").write_bytes(custom_wave())
    (folder / "golden.ks2").write_bytes(sample_instrument())


if __name__ == "__main__":
    main()
