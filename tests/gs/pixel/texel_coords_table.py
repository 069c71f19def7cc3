#!/usr/bin/env python3
"""Writes texel_coords_table.inc: texel coordinates from S, T, Q worked out in
single precision by Python's struct packing, apart from the C++ code.

  q = 1 / Q (1 when Q is +-0); s = (S * q) * tw; u = floor(s) as i32, where
  NaN and 2^31 or more give -2^31 and values below -2^31 give 2^31 - 1.

Each operation is done in double and rounded once to single precision, which
gives the correctly rounded single-precision result for products and
quotients of single-precision values.

  texel_coords_table.py          print the table
  texel_coords_table.py --check FILE   exit 1 when FILE differs from it
"""
import math
import random
import struct
import sys

INT_MIN = -(2**31)
INT_MAX = 2**31 - 1


def f32(x):
    if math.isnan(x) or math.isinf(x):
        return x
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def of_bits(b):
    return struct.unpack('<f', struct.pack('<I', b))[0]


def mul(a, b):
    if (math.isinf(a) and b == 0) or (math.isinf(b) and a == 0):
        return math.nan
    return f32(a * b)


def floor_to_int(x):
    if math.isnan(x) or x >= 2.0**31:
        return INT_MIN
    if x < -(2.0**31):
        return INT_MAX
    return int(math.floor(x))


def coordinate(s, q_in, size):
    q = 1.0 if q_in == 0 else (math.nan if math.isnan(q_in) else f32(1.0 / q_in))
    return floor_to_int(mul(mul(s, q), float(size)))


def next_up(x):
    b = bits(x)
    return of_bits(b + 1) if x > 0 else of_bits(b - 1) if x < 0 else of_bits(1)


def next_down(x):
    return -next_up(-x)


def cases():
    nan = math.nan
    inf = math.inf
    fixed = [
        (0.5, 0.25, 1.0, 256, 256),
        (-0.001, 0.25, 1.0, 256, 256),
        (0.5, 0.5, 0.0, 64, 64),
        (0.5, 0.5, -0.0, 64, 64),
        (41.0, 41.0, 41.0, 256, 256),
        (0.5, 0.5, nan, 256, 256),
        (nan, 0.5, 1.0, 256, 256),
        (3.0e9 / 256, -3.0e9 / 256, 1.0, 256, 256),
        (3.0e9, -3.0e9, 1.0, 1, 1),
        (inf, -inf, 1.0, 64, 64),
        (1.0, 1.0, inf, 64, 64),
        (inf, 1.0, inf, 64, 64),
        (1.0e38, -1.0e38, 1.0e-38, 1024, 1024),
        (2147483520.0, -2147483648.0, 1.0, 1, 1),
        (2147483648.0, -2147483904.0, 1.0, 1, 1),
        (-0.0, 0.0, -1.0, 512, 512),
        (1.0, -1.0, -3.0, 16, 16),
        (7.0, 7.0, 7.0, 1024, 2),
        (1.0, 3.0, 3.0, 1024, 1024),
    ]
    rows = [tuple(f32(v) if isinstance(v, float) else v for v in c) for c in fixed]
    rng = random.Random(20261215)
    sizes = [1 << n for n in range(11)]
    # Values that land next to integers: S chosen so that S / Q x tw is a whole
    # number, then one unit in the last place either side of it.
    for _ in range(60):
        tw = rng.choice(sizes)
        th = rng.choice(sizes)
        q = f32(rng.choice([1.0, -1.0]) * rng.uniform(0.01, 100.0))
        u = rng.randint(-2048, 2048)
        v = rng.randint(-2048, 2048)
        s = f32(u * q / tw)
        t = f32(v * q / th)
        for ds, dt in ((lambda x: x, lambda x: x), (next_up, next_down), (next_down, next_up)):
            rows.append((ds(s), dt(t), q, tw, th))
    # Plain random values over a wide range of magnitudes.
    for _ in range(60):
        tw = rng.choice(sizes)
        th = rng.choice(sizes)
        s = f32(rng.uniform(-4.0, 4.0) * 10.0 ** rng.randint(-3, 3))
        t = f32(rng.uniform(-4.0, 4.0) * 10.0 ** rng.randint(-3, 3))
        q = f32(rng.uniform(-4.0, 4.0) * 10.0 ** rng.randint(-3, 3))
        rows.append((s, t, q, tw, th))
    return rows


def table():
    lines = ['// Written by texel_coords_table.py: S, T, Q (float bits), tw, th, u, v.']
    for s, t, q, tw, th in cases():
        u = coordinate(s, q, tw)
        v = coordinate(t, q, th)
        lines.append('{0x%08X, 0x%08X, 0x%08X, %d, %d, %d, %d},' % (bits(s), bits(t), bits(q), tw, th, u, v))
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    text = table()
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        with open(sys.argv[2]) as f:
            if f.read() != text:
                print('%s differs from what texel_coords_table.py writes' % sys.argv[2])
                sys.exit(1)
        sys.exit(0)
    sys.stdout.write(text)
