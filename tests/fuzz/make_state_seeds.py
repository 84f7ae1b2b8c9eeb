#!/usr/bin/env python3
"""Writes the seed files of the state chunk fuzzer (tests/fuzz/seeds/state): unscrambled chunks
without their custom waves, which the fuzzer puts back in (see StateChunkFuzzer.cpp)."""
import os
import struct

NUM_PARAMETERS = 212

def string(text):
    return text.encode('utf-8') + b'\0'

def i32(*values):
    return struct.pack('<%di' % len(values), *values)

def head(magic=b'KT21', sources=('sine', 'saw', 'Round.ktw', 'Tone.ks2')):
    return magic + b'\0' + b''.join(string(s) for s in sources)

def body(notes=(), note_count=None, parameters=NUM_PARAMETERS, name_length=None):
    out = i32(5, 1, 3, 0, 2, 4)                                     # effect order
    for step in range(32):                                          # octave, semitone, velocity x127, gate x100, on
        out += i32(step % 3 - 1, step % 12, 127 - step, 100 - step, step % 2)
    out += i32(len(notes) if note_count is None else note_count)
    for on, note, time, fmt, velocity in notes:
        out += i32(on, note, time, fmt, velocity)
    for index in range(parameters):                                 # character count, name, index, value
        name = 'P%03d' % index
        out += i32(len(name) if name_length is None else name_length) + string(name) + i32(index)
        out += struct.pack('<f', (index % 11) / 10.0)
    return out

def tail(sections=4):
    parts = [string('Warm Pad'),
             b''.join(i32(mode, voices) + struct.pack('<ff', 0.25, 0.8) for mode, voices in ((0, 7), (1, 3), (2, 16), (0, 1))),
             i32(0, 5, 6, 7, 8, 1, 2, 3, 4),
             i32(1, 2)]
    return b''.join(parts[:sections])

notes = [(1, 60, 0, 96, 100), (0, 60, 48, 96, 0), (1, 67, 96, 96, 127), (0, 67, 200, 96, 64)]
seeds = {
    'full.kt': head() + body(notes) + tail(),
    'no-tail.kt': head() + body(),
    'name-only.kt': head() + body(notes[:2]) + tail(1),
    'two-sections.kt': head() + body() + tail(2),
    'lower-case.kt': head(b'kt21', ('Custom Wavetable', 'noise', 'x/y.wav', '')) + body() + tail(3),
    'negative-count.kt': head() + body(note_count=-3) + tail(),
    'count-too-large.kt': head() + body(notes, note_count=1 << 20) + tail(),
    'short-records.kt': head() + body(parameters=NUM_PARAMETERS - 1),
    'long-names.kt': head() + body(name_length=500) + tail(),
    'before-waves.kt': head()[:9],
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'seeds', 'state')
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)
