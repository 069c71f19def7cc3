#!/usr/bin/env python3
"""Writes span_steps_table.inc: the values a span carries from pixel to pixel,
worked out apart from the C++ code. Each value takes one addition of its
step per pixel, rounded on its own: to single precision (by struct packing)
for colour, texture coordinates and fog, to double (Python's own floats) for
depth. The starts are large and the steps tiny, so that the sequences differ
from start + k x step, from a fused multiply-add and from a double
accumulator; the script checks that each of them differs from every one,
and that each changes a converted value of some sequence.

With each value: the colour channel it converts to, trunc(v + 0.5) clamped to
0..255 (the sum rounded to single precision; past the s32 range 0), or the
depth value, z clamped to 0 .. 2^32 - 256 and truncated.

  span_steps_table.py                  print the table
  span_steps_table.py --check FILE     exit 1 when FILE differs from it
"""
import math
import struct
import sys
from fractions import Fraction

DEPTH_LIMIT = 4294967040.0


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits32(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def bits64(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


# A double sum of two floats rounded once more to single precision is the
# correctly rounded single-precision sum.
def add32(a, b):
    return f32(a + b)


def repeated32(start, step, count):
    values, v = [], start
    for _ in range(count):
        values.append(v)
        v = add32(v, step)
    return values


def repeated64(start, step, count):
    values, v = [], start
    for _ in range(count):
        values.append(v)
        v = v + step
    return values


def alternatives32(start, step, count):
    closed = [add32(start, f32(k * step)) for k in range(count)]
    fused = [f32(float(Fraction(start) + k * Fraction(step))) for k in range(count)]
    acc, wide = [], start
    for _ in range(count):
        acc.append(f32(wide))
        wide += step
    return {'start + k x step': closed, 'fused multiply-add': fused, 'double accumulator': acc}


def alternatives64(start, step, count):
    closed = [start + k * step for k in range(count)]
    fused = [float(Fraction(start) + k * Fraction(step)) for k in range(count)]
    return {'start + k x step': closed, 'fused multiply-add': fused}


def colour(v):
    s = f32(v + 0.5)
    if math.isnan(s) or not (-2.0**31 <= s < 2.0**31):
        return 0
    return min(max(int(s), 0), 255)


def depth(z):
    if not z > 0.0:
        return 0
    return int(min(z, DEPTH_LIMIT))


# (start, step, count), each value as written rounded to single precision.
FLOAT_SEQUENCES = [
    (100.4999923706, 1e-7, 64),       # the step is below half an ulp: the value never moves
    (254.4999847412, 4e-6, 40),
    (1000000.0, 0.0312500001, 48),    # just above half an ulp: each addition gains a whole ulp
    (1000000.0, 0.03125, 24),         # exactly half an ulp: ties to even
    (3.0, -0.1, 40),
    (0.49999997, 1.1920929e-08, 32),
    (16777216.0, 0.99999994, 20),
    (-77.7, 0.0037, 96),
]

# (start, step, count) in double.
DOUBLE_SEQUENCES = [
    (4e9 - 2.0**-21, 2e-7, 16),       # below half an ulp of 4e9
    (16777215.999999998, 3.3e-10, 40),
    (4294967039.9999995, 2.3e-7, 12),
    (123456.789, 0.001, 64),
]


def differs(values, alternative):
    return any(bits32(a) != bits32(b) for a, b in zip(values, alternative))


# The pixel paths show only converted values: each alternative must change
# a colour channel or a depth value of some sequence, or they cannot tell.
def check_converted():
    for name in alternatives32(1.0, 1.0, 1):
        if not any([colour(v) for v in repeated32(f32(a), f32(b), n)] !=
                   [colour(v) for v in alternatives32(f32(a), f32(b), n)[name]] for a, b, n in FLOAT_SEQUENCES):
            sys.exit(f'no colour channel shows the {name}')
    for name in alternatives64(1.0, 1.0, 1):
        if not any([depth(v) for v in repeated64(a, b, n)] != [depth(v) for v in alternatives64(a, b, n)[name]]
                   for a, b, n in DOUBLE_SEQUENCES):
            sys.exit(f'no depth value shows the {name}')


def table():
    check_converted()
    lines = ['// Written by span_steps_table.py; do not edit.', '// {start, step, {value bits...}, {colour channel...}}',
             '#define SPAN_FLOAT_STEPS \\']
    for start, step, count in FLOAT_SEQUENCES:
        start, step = f32(start), f32(step)
        values = repeated32(start, step, count)
        for name, alternative in alternatives32(start, step, count).items():
            if not differs(values, alternative):
                sys.exit(f'float sequence {start!r}, {step!r}: {name} gives the same values')
        words = ', '.join(f'0x{bits32(v):08X}' for v in values)
        channels = ', '.join(str(colour(v)) for v in values)
        lines.append(f'  {{0x{bits32(start):08X}, 0x{bits32(step):08X}, {{{words}}}, {{{channels}}}}}, \\')
    lines.append('')
    lines.append('// {start, step, {value bits...}, {depth value...}}')
    lines.append('#define SPAN_DOUBLE_STEPS \\')
    for start, step, count in DOUBLE_SEQUENCES:
        values = repeated64(start, step, count)
        for name, alternative in alternatives64(start, step, count).items():
            if all(bits64(a) == bits64(b) for a, b in zip(values, alternative)):
                sys.exit(f'double sequence {start!r}, {step!r}: {name} gives the same values')
        words = ', '.join(f'0x{bits64(v):016X}' for v in values)
        depths = ', '.join(f'0x{depth(v):08X}' for v in values)
        lines.append(f'  {{0x{bits64(start):016X}, 0x{bits64(step):016X}, {{{words}}}, {{{depths}}}}}, \\')
    lines.append('')
    return '\n'.join(lines) + '\n'


def main():
    text = table()
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        with open(sys.argv[2]) as f:
            if f.read() != text:
                print(f'{sys.argv[2]} is not what span_steps_table.py writes')
                return 1
        return 0
    sys.stdout.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
