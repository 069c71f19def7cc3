# A second model of the attack turn's step and the mouse camera's turn, in
# float32: every operation's result is rounded to single precision.
# Usage: turn_model.py CASES. Each line of CASES is a letter and float32 bit
# patterns in hexadecimal:
#   A facing playerX playerZ targetX targetZ           -> the new facing
#   C pitch upper lower divisor yawTotal pitchTotal yawIn pitchIn third
#     pivot(x y z) first(x y z) second(x y z)          -> yawIn pitchIn third first(3) second(3)
# Prints one line per case: the results' bit patterns in hexadecimal.
# The elementary functions are the C library's single-precision ones, whose
# last bit a correctly rounded double would not always match (a difference
# that cancellation against the pivot can make large); all the arithmetic
# around them is the model's own.
import ctypes
import ctypes.util
import math
import sys

from float32 import bits, f32, value

libm = ctypes.CDLL(ctypes.util.find_library('m'))
for name in ('atan2f', 'sinf', 'cosf', 'asinf'):
    getattr(libm, name).restype = ctypes.c_float
libm.atan2f.argtypes = [ctypes.c_float, ctypes.c_float]
for name in ('sinf', 'cosf', 'asinf'):
    getattr(libm, name).argtypes = [ctypes.c_float]


PI = value('40490fdb')
TWO_PI = value('40c90fdb')
THREE_PI = value('4116cbe4')
MIN_DIVISOR = value('358637bd')
THIRD_FLOOR = value('3de147ae')
PIVOT_RADIUS = value('3a83126f')


def round_half_away(x):
    if math.isinf(x) or math.isnan(x):
        return x
    return math.copysign(math.floor(abs(x) + 0.5), x)


def fmin(a, b):
    if math.isnan(a):
        return b
    if math.isnan(b):
        return a
    return min(a, b)


def fmax(a, b):
    if math.isnan(a):
        return b
    if math.isnan(b):
        return a
    return max(a, b)


def attack(facing, px, pz, tx, tz):
    want = libm.atan2f(f32(tx - px), f32(tz - pz))
    d = f32(want - facing)
    n = f32(round_half_away(f32(d / TWO_PI)))
    d = f32(d - f32(TWO_PI * n))
    step = fmin(1.0, fmax(-1.0, d))
    return [f32(f32(math.fmod(f32(f32(facing + step) + THREE_PI), TWO_PI)) - PI)]


def turn(point, pivot, yaw_total, dp):
    v = [f32(point[k] - pivot[k]) for k in range(3)]
    r = f32(math.sqrt(f32(f32(f32(v[0] * v[0]) + f32(v[1] * v[1])) + f32(v[2] * v[2]))))
    if r < PIVOT_RADIUS:
        return point
    yaw = f32(libm.atan2f(v[0], v[2]) + yaw_total)
    s = f32(v[1] / r)
    s = 1.0 if s > 1.0 else -1.0 if s < -1.0 else s
    pitch = f32(libm.asinf(s) + dp)
    h = f32(libm.cosf(pitch) * r)
    return [f32(f32(libm.sinf(yaw) * h) + pivot[0]),
            f32(f32(libm.sinf(pitch) * r) + pivot[1]),
            f32(f32(libm.cosf(yaw) * h) + pivot[2])]


def camera(pitch, upper, lower, divisor, yaw_total, pitch_total, yaw_in, pitch_in, third, *points):
    assert divisor > MIN_DIVISOR
    target = f32(pitch + pitch_total)
    new_pitch = upper if target > upper else lower if target < lower else target
    dp = f32(new_pitch - pitch)
    yaw_in = f32(yaw_in - f32(yaw_total / divisor))
    pitch_in = f32(f32(dp / divisor) + pitch_in)
    if dp != 0 and third < THIRD_FLOOR:
        third = THIRD_FLOOR
    pivot, first, second = list(points[0:3]), list(points[3:6]), list(points[6:9])
    return [yaw_in, pitch_in, third] + turn(first, pivot, yaw_total, dp) + turn(second, pivot, yaw_total, dp)


out = []
for line in open(sys.argv[1]):
    words = line.split()
    if not words:
        continue
    args = [value(w) for w in words[1:]]
    results = attack(*args) if words[0] == 'A' else camera(*args)
    out.append(' '.join('%08x' % bits(x) for x in results))
print('\n'.join(out))
