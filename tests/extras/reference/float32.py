# Single-precision values for the second models: rounding a result to
# float32, and float32 bit patterns in and out.
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def value(word):
    return struct.unpack('<f', struct.pack('<I', int(word, 16)))[0]
