// The shader library: GS memory as the graphics card keeps it, read and written
// by pixel-storage mode exactly as GsMemory does on the CPU.
//
// This text is both HLSL and C++: every program that works on GS memory carries
// it, and the host compiles it too (gs/gpu/shader_twin.h) so that tests can
// hold each function against GsMemory. It keeps to the subset that means the
// same in both languages (gs/gpu/shader_prelude.h lists the rules). Before it
// stand the memory-binding header, which makes MEM the GS memory buffer (and
// defines WRITABLE where programs may write it), "#define SCALE n" and
// library_resources.hlsl (the swizzle buffer and gLayer).

// Pixel-storage modes.
static const uint PSMCT32 = 0x00;
static const uint PSMCT24 = 0x01;
static const uint PSMCT16 = 0x02;
static const uint PSMCT16S = 0x0A;
static const uint PSMT8 = 0x13;
static const uint PSMT4 = 0x14;
static const uint PSMT8H = 0x1B;
static const uint PSMT4HL = 0x24;
static const uint PSMT4HH = 0x2C;
static const uint PSMZ32 = 0x30;
static const uint PSMZ24 = 0x31;
static const uint PSMZ16 = 0x32;
static const uint PSMZ16S = 0x3A;

// The GS memory copy: LAYERS layers of 4 MiB, layer L holding the sample at
// column L mod SCALE and row L / SCALE of every pixel; layer 0 is the GS
// memory at 1x. Word w of the current layer lies at byte gLayer x LAYER_BYTES + 4w.
static const uint MEM_WORDS = 1048576u;
static const uint LAYER_BYTES = 4194304u;
static const uint LAYERS = SCALE * SCALE;

// First entries of the sub-tables of the swizzle buffer: the offset of every
// pixel of a page inside that page, in the unit of its layout.
static const uint SWIZZLE_T32 = 0u;      // 64 x 32 words
static const uint SWIZZLE_T32Z = 2048u;  // depth formats
static const uint SWIZZLE_T16 = 4096u;   // 64 x 64 halfwords
static const uint SWIZZLE_T16S = 8192u;
static const uint SWIZZLE_T16Z = 12288u;
static const uint SWIZZLE_T16SZ = 16384u;
static const uint SWIZZLE_T8 = 20480u;   // 128 x 64 bytes
static const uint SWIZZLE_T4 = 28672u;   // 128 x 128 nibbles

// Entry e of the swizzle tables: 16-bit entries, two to a word, low half first.
uint swizzle(uint e) {
  return (swizzleBuffer.Load((e >> 1) * 4u) >> ((e & 1u) * 16u)) & 0xFFFFu;
}

// Addresses of pixel (x, y) of the buffer at base block bp, bw x 64 pixels wide,
// in the unit of the layout. A page is 32 blocks of 256 bytes; the sum wraps at
// the end of the 4 MiB, so only the page number modulo 512 counts.
uint addr32With(uint table, uint bp, uint bw, uint x, uint y) {
  uint page = (x >> 6) + (y >> 5) * bw;
  return ((bp + page * 32u) * 64u + swizzle(table + (y & 31u) * 64u + (x & 63u))) & (MEM_WORDS - 1u);
}
uint addr32(uint bp, uint bw, uint x, uint y) { return addr32With(SWIZZLE_T32, bp, bw, x, y); }
uint addr32z(uint bp, uint bw, uint x, uint y) { return addr32With(SWIZZLE_T32Z, bp, bw, x, y); }

// Halfword; table SWIZZLE_T16, _T16S, _T16Z or _T16SZ.
uint addr16(uint table, uint bp, uint bw, uint x, uint y) {
  uint page = (x >> 6) + (y >> 6) * bw;
  return ((bp + page * 32u) * 128u + swizzle(table + (y & 63u) * 64u + (x & 63u))) & (2u * MEM_WORDS - 1u);
}

// Byte; a row of 8-bit pages is bw / 2 pages (bw 0 and 1 give 0).
uint addr8(uint bp, uint bw, uint x, uint y) {
  uint page = (x >> 7) + (y >> 6) * (bw >> 1);
  return ((bp + page * 32u) * 256u + swizzle(SWIZZLE_T8 + (y & 63u) * 128u + (x & 127u))) & (4u * MEM_WORDS - 1u);
}

// Nibble; a row of 4-bit pages is bw / 2 pages.
uint addr4(uint bp, uint bw, uint x, uint y) {
  uint page = (x >> 7) + (y >> 7) * (bw >> 1);
  return ((bp + page * 32u) * 512u + swizzle(SWIZZLE_T4 + (y & 127u) * 128u + (x & 127u))) & (8u * MEM_WORDS - 1u);
}

bool isPsm16(uint psm) { return psm == PSMCT16 || psm == PSMCT16S || psm == PSMZ16 || psm == PSMZ16S; }

uint swizzleTable16(uint psm) {
  if (psm == PSMCT16S) return SWIZZLE_T16S;
  if (psm == PSMZ16) return SWIZZLE_T16Z;
  if (psm == PSMZ16S) return SWIZZLE_T16SZ;
  return SWIZZLE_T16;
}

// Where a pixel lies: its word in the layer, and the bits of the word that
// hold it (mask applied after the shift). Sub-word elements take the low part
// of their word first: halfword h is bits 16 x (h mod 2) of word h / 2, byte b
// bits 8 x (b mod 4) of word b / 4, nibble n bits 4 x (n mod 8) of word n / 8.
// An undefined mode has the 32-bit colour layout and no bits.
struct PixelField {
  uint word;
  uint shift;
  uint mask;
};

PixelField pixelField(uint psm, uint bp, uint bw, uint x, uint y) {
  PixelField f;
  f.word = 0u;
  f.shift = 0u;
  f.mask = 0u;
  if (psm == PSMT4) {
    uint n = addr4(bp, bw, x, y);
    f.word = n >> 3;
    f.shift = (n & 7u) * 4u;
    f.mask = 0xFu;
  } else if (psm == PSMT8) {
    uint b = addr8(bp, bw, x, y);
    f.word = b >> 2;
    f.shift = (b & 3u) * 8u;
    f.mask = 0xFFu;
  } else if (isPsm16(psm)) {
    uint h = addr16(swizzleTable16(psm), bp, bw, x, y);
    f.word = h >> 1;
    f.shift = (h & 1u) * 16u;
    f.mask = 0xFFFFu;
  } else if (psm == PSMZ32 || psm == PSMZ24) {
    f.word = addr32z(bp, bw, x, y);
    f.mask = psm == PSMZ32 ? 0xFFFFFFFFu : 0xFFFFFFu;
  } else {
    f.word = addr32(bp, bw, x, y);
    if (psm == PSMCT32) f.mask = 0xFFFFFFFFu;
    if (psm == PSMCT24) f.mask = 0xFFFFFFu;
    if (psm == PSMT8H) { f.shift = 24u; f.mask = 0xFFu; }
    if (psm == PSMT4HL) { f.shift = 24u; f.mask = 0xFu; }
    if (psm == PSMT4HH) { f.shift = 28u; f.mask = 0xFu; }
  }
  return f;
}

// Byte address of word w of the current layer.
uint layerByte(uint w) { return gLayer * LAYER_BYTES + w * 4u; }

uint loadWord(uint w) { return MEM.Load(layerByte(w)); }

// The raw pixel in the mode's own width; an undefined mode reads 0.
uint readPixel(uint psm, uint bp, uint bw, uint x, uint y) {
  PixelField f = pixelField(psm, bp, bw, x, y);
  return (loadWord(f.word) >> f.shift) & f.mask;
}

#ifdef WRITABLE
// Stores the pixel's bits of value. A narrower field is cleared by an atomic
// AND and set by an atomic OR, since other invocations may write the other
// parts of the word at the same time. An undefined mode writes nothing.
void writePixel(uint psm, uint bp, uint bw, uint x, uint y, uint value) {
  PixelField f = pixelField(psm, bp, bw, x, y);
  uint at = layerByte(f.word);
  if (f.mask == 0xFFFFFFFFu) {
    MEM.Store(at, value);
  } else if (f.mask != 0u) {
    MEM.InterlockedAnd(at, ~(f.mask << f.shift));
    MEM.InterlockedOr(at, (value & f.mask) << f.shift);
  }
}
#endif

// Whether the 8 KiB page that holds the pixel is in the page set: 512 bits as
// four groups of four words, page p being bit p mod 32 of word (p / 32) mod 4
// of group p / 128. A page is 2,048 words (4,096 halfwords) of a layer.
bool pageMarked(uint4 pages[4], uint psm, uint bp, uint bw, uint x, uint y) {
  uint p = (pixelField(psm, bp, bw, x, y).word >> 11) & 511u;
  return ((pages[p >> 7][(p >> 5) & 3u] >> (p & 31u)) & 1u) != 0u;
}

// A 16-bit colour (R bits 0-4, G 5-9, B 10-14, A bit 15) as a 32-bit one: each
// channel's five bits at the top of its byte, alpha bit 15 as 0x80.
uint from16(uint c) {
  return ((c & 0x1Fu) << 3) | ((c & 0x3E0u) << 6) | ((c & 0x7C00u) << 9) | ((c & 0x8000u) << 16);
}

// The inverse: the top five bits of R, G and B and bit 31 as bit 15.
uint to16(uint c) {
  return ((c >> 3) & 0x1Fu) | ((c >> 6) & 0x3E0u) | ((c >> 9) & 0x7C00u) | ((c >> 16) & 0x8000u);
}

// Float to integer as the CPU pixel pipeline converts: the processor's
// truncation, whose value for NaN and out of range is -2147483648. The
// conversions of both languages leave those cases undefined, so they are
// never reached.
int truncateToInt(float f) {
  if (f >= -2147483648.0f && f < 2147483648.0f) return int(f);
  return int(0x80000000u);
}

// The floor: truncate, then subtract 1 (wrapping) when the integer is above
// the value. NaN and 2^31 or more give -2147483648, below -2^31 2147483647.
int floorToInt(float f) {
  int t = truncateToInt(f);
  if (float(t) > f) return int(uint(t) - 1u);
  return t;
}

// Toward zero into 0 .. 0xFFFFFFFF: NaN and negatives give 0, 2^32 and more
// 0xFFFFFFFF.
uint truncToU32(float f) {
  if (f >= 4294967296.0f) return 0xFFFFFFFFu;
  if (f > 0.0f) return uint(f);
  return 0u;
}

// A depth of 0 .. 2^32 - 256 as u32, with compares in place of min and max and
// the conversions through float (shader model 5.0 has none from double):
// hi = z / 65,536 by the exact reciprocal, corrected until 0 <= lo < 65,536,
// then lo truncated.
uint depthOfDouble(double z) {
  double limit = double(4294967040u);
  if (z >= limit) z = limit;
  if (z > double(0)) {
  } else {
    z = double(0);  // also NaN
  }
  uint hi = truncToU32(float(z * double(0.0000152587890625f)));
  double lo = z - double(float(hi)) * double(65536);
  if (lo < double(0)) {
    hi = hi - 1u;
    lo = lo + double(65536);
  }
  if (lo >= double(65536)) {
    hi = hi + 1u;
    lo = lo - double(65536);
  }
  uint li = truncToU32(float(lo));
  if (double(float(li)) > lo) li = li - 1u;
  return (hi << 16u) + li;
}
