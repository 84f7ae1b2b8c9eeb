#!/usr/bin/env python3
"""Writes the small ".ks2" seed files of the fuzz corpus (tests/fuzz/seeds/ks2)."""
import os
import struct

def chunk(cid, body):
    out = cid + struct.pack('<I', len(body)) + body
    return out + (b'\0' if len(body) % 2 else b'')

def lst(kind, body):
    return chunk(b'LIST', kind + body)

def bank(samples, gens=(), major=2, prefix=False):
    pool, headers, frame = b'', b'', 0
    for name, data, loop, key, kind, link in samples:
        pool += struct.pack('<%dh' % len(data), *data) + b'\0' * 92
        headers += struct.pack('<20s5IBbHH', name, frame, frame + len(data), frame + loop[0], frame + loop[1],
                               22050, key, 0, link, kind)
        frame += len(data) + 46
    headers += struct.pack('<20s5IBbHH', b'EOS', 0, 0, 0, 0, 0, 0, 0, 0, 0)
    info = chunk(b'ifil', struct.pack('<HH', major, 1)) + chunk(b'INAM', b'Seed\0')
    igen = b''.join(struct.pack('<HH', op, amount) for op, amount in gens)
    pdta = (chunk(b'phdr', b'\0' * 76) + chunk(b'pbag', b'\0' * 4) + chunk(b'pmod', b'\0' * 10)
            + chunk(b'pgen', b'\0' * 4) + chunk(b'inst', b'\0' * 44) + chunk(b'ibag', b'\0' * 4)
            + chunk(b'imod', b'\0' * 10) + chunk(b'igen', igen) + chunk(b'shdr', headers))
    body = b'sfbk' + lst(b'INFO', info) + lst(b'sdta', chunk(b'smpl', pool)) + lst(b'pdta', pdta)
    out = chunk(b'RIFF', body)
    return (b'KS2-\x01\x02\x03\x04' + out) if prefix else out

ramp = [i * 900 - 7000 for i in range(16)]
seeds = {
    'mono.ks2': bank([(b'mono', ramp, (4, 12), 60, 1, 0)]),
    'stereo.ks2': bank([(b'L', ramp, (2, 10), 48, 4, 1), (b'R', ramp[::-1], (2, 10), 48, 2, 0)],
                       gens=[(54, 1)]),
    'prefixed.ks2': bank([(b'mono', ramp, (0, 0), 255, 1, 0)], prefix=True),
    'ranges.ks2': bank([(b'a', ramp, (3, 9), 72, 1, 0), (b'b', ramp, (9, 3), 40, 1, 0)],
                       gens=[(43, 60 | 96 << 8), (44, 0 | 100 << 8), (53, 0), (43, 36 | 59 << 8), (53, 1), (54, 1)]),
}
seeds['truncated.ks2'] = seeds['stereo.ks2'][:150]

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'seeds', 'ks2')
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)
