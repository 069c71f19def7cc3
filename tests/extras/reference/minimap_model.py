#!/usr/bin/env python3
"""A second model of the minimap's map blocks, written from their description
alone (struct only): it loads areas from a disc image and parses room chunks,
and makes seeded mutations of the fixture blocks for the C++ reader to meet.

    minimap_model.py IMAGE FILEDATA_LBA SEED COUNT CORPUS SECTOR:BYTES...

Reads the blocks at the given sectors of FILEDATA.BIN, writes the cases to
CORPUS and prints, for each case, "case N" and every model it yields:
"model KEY parents P..." (KEY in hex, or "chunk" for a lone chunk) and one
"part ID: X,Y ..." line a part, points as float bits in hex, "nan" for NaN.

A corpus case, little-endian:
  b'L', i32 area, u32 index, u32 record address, u32 word 0, u32 word 1,
        u32 patch sector (from FILEDATA.BIN's first), u32 patch length, bytes
  b'P', u32 length, chunk bytes
An 'L' case writes the index at 0x952CE0 + 4 area, the record address at
0x938C08 + 4 index and the two words at the record address (each only where
the address lies in RAM), patches the image and loads the area.
"""
import random
import struct
import sys

AREA_INDICES = 0x952CE0
BLOCK_RECORDS = 0x938C08
RAM_SIZE = 0x2000000
MAX_BLOCK = 0x2000000
SECTOR = 2048
MAX_COUNT = 4096
U32 = 0xFFFFFFFF


# ---- the reader ------------------------------------------------------------

def field(data, offset, fmt):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        return 0
    return struct.unpack_from('<' + fmt, data, offset)[0]


def u32(data, offset):
    return field(data, offset, 'I')


def f32(x):
    """x rounded to single precision (each operation in double, then rounded,
    is the single-precision result)."""
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return float('inf') if x > 0 else float('-inf')


def parse_chunk(chunk):
    """(parts, parents): parts a list of (id, [(x, y), ...])."""
    parts = []
    items = u32(chunk, 32)
    if items > MAX_COUNT:
        return [], []
    at = u32(chunk, 8)
    matrix = [field(chunk, at + 4 * i, 'f') for i in range(16)]
    start = u32(chunk, 36)
    for _ in range(items):
        length = u32(chunk, start)
        if length == 0 or start + length > len(chunk):
            break
        parts.append(parse_item(chunk, matrix, start, start + length))
        start += length
    parents = []
    count = u32(chunk, 64)
    holder = u32(chunk, 52)
    if holder != 0 and count <= MAX_COUNT:
        base = u32(chunk, holder)
        parents = [field(chunk, base + 2 * i, 'h') for i in range(count)]
    return parts, parents


def place(chunk, m, at):
    g, h, k = (f32(f32(field(chunk, at + 4 * i, 'i')) / 16.0) for i in range(3))

    def column(c):
        s = f32(f32(m[c] * g) + f32(m[4 + c] * h))
        s = f32(s + f32(m[8 + c] * k))
        return f32(s + m[12 + c])
    return column(0), column(2)


def parse_item(chunk, matrix, start, end):
    part_id = field(chunk, start + 67, 'B')
    points, indices = [], []
    at = start + 192
    while at + 4 <= end:
        word = u32(chunk, at)
        command = word >> 24
        if command < 0x60:
            at += {0x20: 8, 0x30: 20, 0x31: 20}.get(command, 4)
            continue
        at += 4
        num = (word >> 16) & 0xFF
        vl = (word >> 24) & 3
        vn = (word >> 26) & 3
        # Only the vertices and indices that lie wholly inside the item count.
        if vn == 2 and vl == 0 and num and not points:
            points = [place(chunk, matrix, at + 12 * i) for i in range(num) if at + 12 * i + 12 <= end]
        elif vn == 3 and vl == 1 and num and (word & 0x3FF) >= 4:
            indices += [field(chunk, at + 2 * i, 'H') for i in range(4 * num) if at + 2 * i + 2 <= end]
        at += (num * (vn + 1) * (32 >> vl) + 31) // 32 * 4
    return part_id, strip(points, indices)


def strip(points, indices):
    triangles = []
    older = previous = None
    for v in indices:
        if v & 0x7FFC == 0:
            continue
        k = (v >> 2) & 0x1FFF
        if k > len(points):
            continue
        current = points[k - 1]
        if not v & 0x8000 and older is not None and previous is not None \
                and older != previous and previous != current and older != current:
            triangles += [older, previous, current]
        older, previous = previous, current
    return triangles


def align(position):
    return (position + 127) & ~127


def parse_block(block):
    """{key: chunk model} as the area's cache holds it."""
    models = {}
    n, d = u32(block, 16), u32(block, 20)
    if n > MAX_COUNT:
        return models
    position = align(d + 16 * n)
    for i in range(n):
        key, length = u32(block, d + 16 * i), u32(block, d + 16 * i + 12)
        if position + length > len(block):
            break
        models[key] = parse_chunk(block[position:position + length])
        position = align(position + length)
    return models


def physical(address):
    if (address - 0x20000000) & U32 < 0x20000000:
        return address & 0x1FFFFFF
    return address & 0x1FFFFFFF


def ee_write(ram, address, value):
    p = physical(address)
    if p + 4 <= RAM_SIZE:
        for i in range(4):
            ram[p + i] = (value >> (8 * i)) & 0xFF


def ee_read(ram, address):
    p = physical(address)
    if p + 4 > RAM_SIZE:
        return 0
    return sum(ram.get(p + i, 0) << (8 * i) for i in range(4))


def load_area(image, filedata, ram, area):
    index = ee_read(ram, (AREA_INDICES + 4 * area) & U32)
    if index == 0:
        return {}
    record = ee_read(ram, (BLOCK_RECORDS + 4 * index) & U32)
    word0, word1 = ee_read(ram, record), ee_read(ram, (record + 4) & U32)
    length = 8 * word1
    if length == 0 or length > MAX_BLOCK:
        return {}
    sectors = (length + SECTOR - 1) // SECTOR
    first = (word0 >> 16) + filedata
    if (first + sectors) * SECTOR > len(image):
        return {}
    return parse_block(bytes(image[first * SECTOR:(first + sectors) * SECTOR]))


# ---- output ----------------------------------------------------------------

def float_text(x):
    if x != x:
        return 'nan'
    return '%08x' % struct.unpack('<I', struct.pack('<f', x))[0]


def model_text(name, model):
    parts, parents = model
    lines = ['model %s parents%s' % (name, ''.join(' %d' % p for p in parents))]
    for part_id, triangles in parts:
        lines.append('part %d:%s' % (part_id, ''.join(' %s,%s' % (float_text(x), float_text(y))
                                                       for x, y in triangles)))
    return lines


# ---- the corpus ------------------------------------------------------------

def chunk_places(block):
    """(key, offset, length) of each chunk of a whole block."""
    places = []
    n, d = u32(block, 16), u32(block, 20)
    position = align(d + 16 * n)
    for i in range(min(n, MAX_COUNT)):
        length = u32(block, d + 16 * i + 12)
        if position + length > len(block):
            break
        places.append((u32(block, d + 16 * i), position, length))
        position = align(position + length)
    return places


def item_starts(chunk):
    starts, start = [], u32(chunk, 36)
    for _ in range(min(u32(chunk, 32), MAX_COUNT)):
        length = u32(chunk, start)
        if length == 0 or start + length > len(chunk):
            break
        starts.append(start)
        start += length
    return starts


def vif_words(chunk):
    """Offsets of the command words of every item's stream."""
    words = []
    for start in item_starts(chunk):
        end, at = start + u32(chunk, start), start + 192
        while at + 4 <= end:
            words.append(at)
            word = u32(chunk, at)
            command = word >> 24
            if command < 0x60:
                at += {0x20: 8, 0x30: 20, 0x31: 20}.get(command, 4)
                continue
            num, vl, vn = (word >> 16) & 0xFF, (word >> 24) & 3, (word >> 26) & 3
            at += 4 + (num * (vn + 1) * (32 >> vl) + 31) // 32 * 4
    return words


HUGE = [0xFFFFFFF0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFC, 0x10000, 0x2000001]


def put32(data, offset, value):
    if 0 <= offset and offset + 4 <= len(data):
        struct.pack_into('<I', data, offset, value & U32)


class Corpus:
    def __init__(self, image, filedata, blocks, rng):
        self.image, self.filedata, self.blocks, self.rng = image, filedata, blocks, rng
        self.cases = []  # (bytes for the corpus, lines)
        self.chunks = [bytes(block[o:o + n]) for _, block in blocks for _, o, n in chunk_places(block)]

    def area_case(self, sector, patch, word0, word1, area=3, index=1, record=0xA00000):
        image = self.image
        at = (self.filedata + sector) * SECTOR
        saved = bytes(image[at:at + len(patch)])
        image[at:at + len(patch)] = patch
        ram = {}
        ee_write(ram, (AREA_INDICES + 4 * area) & U32, index)
        ee_write(ram, (BLOCK_RECORDS + 4 * index) & U32, record)
        ee_write(ram, record, word0)
        ee_write(ram, (record + 4) & U32, word1)
        models = load_area(image, self.filedata, ram, area)
        image[at:at + len(patch)] = saved
        lines = []
        for key in sorted(models):
            lines += model_text('%08x' % key, models[key])
        record_bytes = b'L' + struct.pack('<iIIIIII', area, index, record, word0, word1, sector, len(patch)) + patch
        self.cases.append((record_bytes, lines))

    def chunk_case(self, chunk):
        self.cases.append((b'P' + struct.pack('<I', len(chunk)) + bytes(chunk),
                           model_text('chunk', parse_chunk(bytes(chunk)))))

    # Mutations of a chunk (returned) or of a whole block's area case.
    def mutate_chunk(self):
        rng = self.rng
        chunk = bytearray(rng.choice(self.chunks))
        kind = rng.randrange(8)
        items, words = item_starts(chunk), vif_words(chunk)
        if kind == 0:  # byte flips, most in the headers and command words
            for _ in range(rng.randint(1, 8)):
                spots = [rng.randrange(len(chunk)), rng.randrange(68)]
                if words:
                    spots.append(rng.choice(words) + rng.randrange(4))
                if items:
                    spots.append(rng.choice(items) + rng.choice([0, 1, 2, 3, 67]))
                chunk[rng.choice(spots)] ^= rng.randrange(1, 256)
        elif kind == 1:  # cut
            chunk = chunk[:rng.randrange(len(chunk) + 1)]
        elif kind == 2:  # counts
            put32(chunk, rng.choice([32, 64]), rng.choice([4096, 4097, 0, 1, 5000]))
        elif kind == 3:  # huge offsets and lengths
            spots = [8, 36, 52, u32(chunk, 52)] + items
            put32(chunk, rng.choice(spots), rng.choice(HUGE))
        elif kind == 4 and words:  # UNPACK num 0
            unpacks = [w for w in words if u32(chunk, w) >> 24 >= 0x60]
            if unpacks:
                at = rng.choice(unpacks)
                put32(chunk, at, u32(chunk, at) & 0xFF00FFFF)
        elif kind == 5 and items:  # overlong item
            at = rng.choice(items)
            put32(chunk, at, len(chunk) - at + rng.choice([1, 4, 200]))
        elif kind == 6 and words:  # another command byte
            chunk[rng.choice(words) + 3] = rng.randrange(256)
        elif kind == 7 and words:  # another address or num
            at = rng.choice(words)
            chunk[at + rng.choice([0, 1, 2])] = rng.randrange(256)
        self.chunk_case(chunk)

    def mutate_area(self):
        rng = self.rng
        sector, block = rng.choice(self.blocks)
        patch = bytearray(block)
        word0, word1 = sector << 16 | rng.randrange(0x10000), (len(block) + 7) // 8
        area, index, record = rng.randrange(-4, 64), rng.randrange(1, 300), 0xA00000 + 8 * rng.randrange(64)
        places = chunk_places(block)
        kind = rng.randrange(8)
        if kind == 0:  # byte flips
            for _ in range(rng.randint(1, 12)):
                patch[rng.choice([rng.randrange(len(patch)), rng.randrange(min(len(patch), 128))])] ^= \
                    rng.randrange(1, 256)
        elif kind == 1:  # cut lengths: the record's or a directory entry's
            if rng.randrange(2) or not places:
                word1 = rng.randrange(word1 + 2)
            else:
                entry = 32 + 16 * rng.randrange(len(places)) + 12
                put32(patch, entry, rng.randrange(u32(patch, entry) + 300))
        elif kind == 2:  # chunk counts
            put32(patch, 16, rng.choice([4096, 4097, 0, len(places) + 1, 65536]))
        elif kind == 3:  # huge offsets and lengths
            choice = rng.randrange(4)
            if choice == 0:
                put32(patch, 20, rng.choice(HUGE))
            elif choice == 1 and places:
                put32(patch, 32 + 16 * rng.randrange(len(places)) + 12, rng.choice(HUGE))
            elif choice == 2:
                word1 = rng.choice([0xFFFFFFF0, 0x20000000 + word1, 0x400001, 0x400000, 0x1FFFFFFF])
            else:
                word0 = rng.choice([0xFFFF0000, 0xFFF00000, 0x01000000]) | (word0 & 0xFFFF)
        elif kind == 4:  # the tables
            choice = rng.randrange(4)
            if choice == 0:
                index = 0
            elif choice == 1:
                record = rng.choice([0x10003000, 0x12000000, 0xFFFFFFFC, 0x1FFFFFFE])
            elif choice == 2:
                area = rng.choice([(0x10000000 - AREA_INDICES) // 4, -0x20000000, 0x7FFFFFFF])
            else:
                index = rng.choice([0x3FFFFFFF, 0x40000000, 0xFFFFFFFF])
        elif kind == 5:  # a directory offset into the chunks
            put32(patch, 20, rng.randrange(len(patch)))
        elif kind == 6 and places:  # a mutated chunk inside the block
            _, offset, length = rng.choice(places)
            for _ in range(rng.randint(1, 6)):
                patch[offset + rng.randrange(length)] ^= rng.randrange(1, 256)
        elif kind == 7 and places:  # duplicate keys
            first = u32(patch, 32)
            for i in range(len(places)):
                if rng.randrange(2):
                    put32(patch, 32 + 16 * i, first)
        self.area_case(sector, bytes(patch), word0, word1, area, index, record)


def main():
    image_path, filedata, seed, count, corpus_path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), \
        int(sys.argv[4]), sys.argv[5]
    with open(image_path, 'rb') as f:
        image = bytearray(f.read())
    blocks = []
    for spec in sys.argv[6:]:
        sector, size = (int(x) for x in spec.split(':'))
        at = (filedata + sector) * SECTOR
        blocks.append((sector, bytes(image[at:at + size])))
    corpus = Corpus(image, filedata, blocks, random.Random(seed))
    for sector, block in blocks:  # the fixture blocks as they are, and their chunks
        corpus.area_case(sector, b'', sector << 16, (len(block) + 7) // 8)
    for chunk in corpus.chunks:
        corpus.chunk_case(chunk)
    for _ in range(count):
        if corpus.rng.randrange(2):
            corpus.mutate_chunk()
        else:
            corpus.mutate_area()
    out = []
    with open(corpus_path, 'wb') as f:
        for number, (record, lines) in enumerate(corpus.cases):
            f.write(record)
            out.append('case %d' % number)
            out += lines
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
