/*
 * Reads the picture that the privileged registers put on screen out of GS memory. decodeDisplay
 * turns PMODE, SMODE2 and one circuit's DISPFB and DISPLAY into a DisplayArea; readDisplay sizes
 * the output and picks a reader by storage mode: a gathered path for PSMCT32 and PSMCT24, a
 * swizzle-table path for PSMCT16 and PSMCT16S, and a per-pixel GsMemory::read fallback. Each
 * reader forces alpha to 255. displayReadRange gives the blocks a read-out may touch.
 */
#include "gs/gs_display.h"

#include <immintrin.h>

#include <algorithm>

#include "gs/gs_block_range.h"
#include "gs/gs_registers.h"
#include "gs/pixel/colour16.h"

namespace {

constexpr u32 kOpaque = 0xFF00'0000;
// The read range takes this fixed side rather than the DISPLAY size, so it depends on DISPFB
// alone.
constexpr u32 kReadRangeSide = 1024;
// A page is 32 blocks of 64 words, so 2,048 words.
constexpr u32 kPageWords = 2048;

struct DispFb {
  u64 bits;
  u32 fbp() const { return gsField(bits, 0, 9); }
  u32 fbw() const { return gsField(bits, 9, 6); }
  u32 psm() const { return gsField(bits, 15, 5); }
  u32 dbx() const { return gsField(bits, 32, 11); }
  u32 dby() const { return gsField(bits, 43, 11); }
};

struct Display {
  u64 bits;
  u32 magh() const { return gsField(bits, 23, 4); }
  u32 magv() const { return gsField(bits, 27, 2); }
  u32 dw() const { return gsField(bits, 32, 12); }
  u32 dh() const { return gsField(bits, 44, 11); }
};

// Output row i shows source row y; column j source column dbx + j.
u32 sourceRow(const DisplayArea& a, u32 i) { return a.dby + (a.lineDouble ? i / 2 : i); }

// Column j of a row lies in the page of (dbx + j) / 64; inside one page the
// swizzle table gives the word of each pixel, eight at a time by a gather.
void read32(const GsMemory& memory, const DisplayArea& a, u32* out) {
  const u32* words = memory.words();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
  for (u32 i = 0; i < a.height; ++i) {
    const u32 y = sourceRow(a, i);
    // Pages of 32-bit pixels are 32 rows high and fbw pages wide. With base 0, fbw 10 and y 40,
    // the row of pages starts at 32 x 10 x 64 = 20,480 words, ten pages in.
    const u32 rowBase = (a.base + (y & ~31u) * a.fbw) * 64;
    const u16* columns = kSwizzle.t32() + (y & 31) * 64;
    for (u32 j = 0; j < a.width;) {
      const u32 x = a.dbx + j;
      const u32 column = x & 63;
      const u32 run = std::min(64 - column, a.width - j);
      // The mask wraps a page past the end of memory back to word 0.
      const u32 page = (rowBase + 2048 * (x >> 6)) & (kGsMemoryWords - 1);
      const u16* offsets = columns + column;
      u32 k = 0;
      // The gather reads unmasked offsets, so it runs only when the whole page fits. Otherwise
      // every pixel goes through the masked loop below.
      if (page + kPageWords <= kGsMemoryWords) {  // the page does not wrap past the end of memory
        const int* base = reinterpret_cast<const int*>(words + page);
        for (; k + 8 <= run; k += 8) {
          const __m256i index = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + k)));
          const __m256i pixels = _mm256_or_si256(_mm256_i32gather_epi32(base, index, 4), opaque);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), pixels);
        }
      }
      for (; k < run; ++k) out[k] = words[(page + offsets[k]) & (kGsMemoryWords - 1)] | kOpaque;
      out += run;
      j += run;
    }
  }
}

void read16(const GsMemory& memory, const DisplayArea& a, const u16* table, u32* out) {
  const u32* words = memory.words();
  for (u32 i = 0; i < a.height; ++i) {
    const u32 y = sourceRow(a, i);
    // Here offsets count halfwords: a block holds 128, and a 16-bit page is 64 rows high and 4,096
    // halfwords.
    const u32 rowBase = (a.base + (y >> 6) * a.fbw * 32) * 128;
    const u16* columns = table + (y & 63) * 64;
    for (u32 j = 0; j < a.width; ++j) {
      const u32 x = a.dbx + j;
      // x = 70 lies in page 1 at column 6. The mask is twice the word count because the index
      // counts halfwords.
      const u32 at = (rowBase + columns[x & 63] + 4096 * (x >> 6)) & (kGsMemoryWords * 2 - 1);
      // An odd halfword index takes the upper half of the word.
      const u32 h = words[at >> 1] >> (16 * (at & 1));  // the halfword's own bits 0-14 are used
      *out++ = (from16(h) & kRgbBits) | kOpaque;
    }
  }
}

void readAny(const GsMemory& memory, const DisplayArea& a, u32* out) {
  for (u32 i = 0; i < a.height; ++i) {
    const int y = static_cast<int>(sourceRow(a, i));
    for (u32 j = 0; j < a.width; ++j) {
      *out++ = memory.read(a.psm, static_cast<u16>(a.base), static_cast<u16>(a.fbw), static_cast<int>(a.dbx + j), y) |
               kOpaque;
    }
  }
}

}  // namespace

bool decodeDisplay(const GsPrivilegedRegisters& regs, DisplayArea& out) {
  using namespace gs_privileged;
  const u64 pmode = regs[kPmode];
  const bool en1 = pmode & 1, en2 = (pmode >> 1) & 1;
  if (!en1 && !en2) return false;
  // Circuit 2 takes precedence when both are enabled.
  const DispFb fb{regs[en2 ? kDispfb2 : kDispfb1]};
  const Display display{regs[en2 ? kDisplay2 : kDisplay1]};
  out.base = fb.fbp() * kPageBlocks;
  out.fbw = fb.fbw();
  out.psm = fb.psm();
  out.dbx = fb.dbx();
  out.dby = fb.dby();
  // Magnification divides the width. DW 2,559 with MAGH 3 gives 640 pixels, and a result of 0 is
  // raised to 1.
  out.width = std::max((display.dw() + 1) / (display.magh() + 1), 1u);
  out.lineDouble = (regs[kSmode2] & 3) == 3;
  out.height = std::max((display.dh() + 1) / (display.magv() + 1), 1u);
  // A doubled height is kept even, and at least 2: 5 becomes 4, and 1 becomes 2.
  if (out.lineDouble) out.height = std::max(out.height / 2, 1u) * 2;
  return true;
}

bool readDisplay(const GsMemory& memory, const GsPrivilegedRegisters& regs, std::vector<u32>& pixels, u32& width,
                 u32& height) {
  DisplayArea a;
  if (!decodeDisplay(regs, a)) return false;
  // The readers write width x height pixels row by row from the start of this buffer.
  pixels.resize(size_t{a.width} * a.height);
  switch (a.psm) {
    case kPsmCt32: case kPsmCt24: read32(memory, a, pixels.data()); break;
    case kPsmCt16: read16(memory, a, kSwizzle.t16(), pixels.data()); break;
    case kPsmCt16s: read16(memory, a, kSwizzle.t16s(), pixels.data()); break;
    default: readAny(memory, a, pixels.data()); break;
  }
  width = a.width;
  height = a.height;
  return true;
}

BlockRange displayReadRange(u64 dispfb) {
  const DispFb fb{dispfb};
  return blockRange(fb.psm(), static_cast<u16>(fb.fbp() * kPageBlocks), static_cast<u16>(fb.fbw()), fb.dbx(), fb.dby(),
                    kReadRangeSide, kReadRangeSide);
}
