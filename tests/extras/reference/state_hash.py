#!/usr/bin/env python3
"""The minimap's state hash, from its rule alone: 64-bit FNV-1a over whole
values (not bytes), each value taken modulo 2**64 (negative ones as their
two's complement), starting from the offset basis.

    state_hash.py VALUE...

Prints the hash as 16 lower-case hexadecimal digits.
"""
import sys

OFFSET_BASIS = 0xCBF29CE484222325
PRIME = 0x100000001B3
MASK = (1 << 64) - 1


def state_hash(values):
    h = OFFSET_BASIS
    for v in values:
        h = ((h ^ (v & MASK)) * PRIME) & MASK
    return h


if __name__ == '__main__':
    print('%016x' % state_hash(int(a) for a in sys.argv[1:]))
