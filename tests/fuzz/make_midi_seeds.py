#!/usr/bin/env python3
"""Writes the small standard MIDI seed files of the fuzz corpus (tests/fuzz/seeds/midi)."""
import os
import struct

def vlq(n):
    out = [n & 0x7f]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7f))
        n >>= 7
    return bytes(out)

def track(events):
    body = b''.join(vlq(delta) + data for delta, data in events) + b'\x00\xff\x2f\x00'
    return b'MTrk' + struct.pack('>I', len(body)) + body

def smf(fmt, division, tracks):
    return b'MThd' + struct.pack('>IHHH', 6, fmt, len(tracks), division) + b''.join(tracks)

melody = track([(0, b'\x90\x3c\x64'), (480, b'\x80\x3c\x00'), (0, b'\x90\x40\x50'), (240, b'\x90\x40\x00'),
                (0, b'\xff\x51\x03\x07\xa1\x20'), (240, b'\x90\x43\x7f'), (960, b'\x80\x43\x40')])
bass = track([(0, b'\xc0\x05'), (0, b'\x91\x24\x70'), (1920, b'\x81\x24\x00'), (10, b'\xb1\x07\x64')])
running = track([(0, b'\x90\x3c\x64'), (120, b'\x3e\x64'), (120, b'\x3c\x00'), (120, b'\x3e\x00')])

seeds = {
    'type0.mid': smf(0, 480, [melody]),
    'type1.mid': smf(1, 96, [melody, bass]),
    'running-status.mid': smf(0, 480, [running]),
    'smpte.mid': smf(0, 0xE728, [melody]),
    'truncated.mid': smf(1, 480, [melody, bass])[:-9],
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'seeds', 'midi')
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)
