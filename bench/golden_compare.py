#!/usr/bin/env python3
"""Compares the golden renders in a folder with references of the same names: every sample of
every channel must lie within the limit of the reference (default 1e-5 of full scale, -100 dB).
Reads the 32-bit float WAV files the render tool writes (and 16/24-bit PCM). Prints the largest
difference per file; exit 1 if any file is over the limit, missing, or of another length.
   usage: golden_compare.py RENDER_DIR REFERENCE_DIR [LIMIT]"""
import math
import struct
import sys
from array import array
from pathlib import Path


def read_wav(path):
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE and len(body) >= 26:  # extensible: the sub-format's first word
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, bits = fmt
    if tag == 3 and bits == 32:
        values = array("f")
        values.frombytes(samples[:len(samples) // 4 * 4])
    elif tag == 1 and bits in (16, 24):
        width, scale = bits // 8, float(1 << (bits - 1))
        values = array("d", (int.from_bytes(samples[i:i + width], "little", signed=True) / scale
                             for i in range(0, len(samples) - width + 1, width)))
    else:
        raise ValueError(f"{path}: unsupported format {tag}/{bits} bits")
    if sys.byteorder != "little" and values.typecode == "f":
        values.byteswap()
    return channels, values


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    renders, references = Path(sys.argv[1]), Path(sys.argv[2])
    limit = float(sys.argv[3]) if len(sys.argv) == 4 else 1e-5
    failed = 0
    for render in sorted(renders.glob("*.wav")):
        reference = references / render.name
        if not reference.is_file():
            print(f"{render.name}: no reference")
            failed += 1
            continue
        ch_a, a = read_wav(render)
        ch_b, b = read_wav(reference)
        if ch_a != ch_b or len(a) != len(b):
            print(f"{render.name}: {ch_a} channels x {len(a) // max(ch_a, 1)} samples, reference "
                  f"{ch_b} x {len(b) // max(ch_b, 1)}")
            failed += 1
            continue
        worst = 0.0
        for x, y in zip(a, b):
            d = abs(x - y)
            if not d <= worst:  # also catches NaN
                worst = d if d == d else math.inf
        db = "identical" if worst == 0.0 else f"{20.0 * math.log10(worst):.1f} dB" if math.isfinite(worst) else "non-finite"
        over = not worst <= limit
        print(f"{render.name}: max difference {worst:.3g} ({db}){'  OVER THE LIMIT' if over else ''}")
        failed += over
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
