#pragma once
// GS local memory: 4 MiB of little-endian 32-bit words holding frame buffers,
// depth buffers, textures and CLUTs in the GS's swizzled layouts, with pixel
// access by storage mode, base block, buffer width and x, y.
//
// Sub-word elements follow the host's little-endian order, which the pixel
// pipeline relies on when it reads halfwords and bytes directly: halfword h is
// bits 16 x (h mod 2) of word h / 2, byte b is bits 8 x (b mod 4) of word b / 4,
// nibble n is the low (n even) or high (n odd) half of byte n / 2.
#include <bit>
#include <cassert>
#include <algorithm>
#include <span>
#include <vector>

#include "common/types.h"
#include "gs/gs_psm.h"
#include "gs/gs_swizzle.h"

static_assert(std::endian::native == std::endian::little, "GS memory is addressed as little-endian host words");

// Element (in the layout's unit) of pixel (x, y) of the buffer at base block bp
// with bw x 64 pixels per row. Only the page number modulo 512 reaches the
// address, so coordinates need no wrapping of their own; x and y are taken as
// unsigned 32-bit values (a negative coordinate is a very large one).
inline u32 pixelAddress(const PsmLayout& layout, u16 bp, u16 bw, u32 x, u32 y) {
  const u32 pagesPerRow = layout.halfWidth ? bw >> 1 : bw;
  const u32 page = pagesPerRow * (y >> layout.pageHeightLog2) + (x >> layout.pageWidthLog2);
  const u32 inPage = ((y & (layout.pageHeight() - 1)) << layout.pageWidthLog2) | (x & (layout.pageWidth() - 1));
  const u32 unitMask = kGsMemoryBytes * 8 / layout.unitBits - 1;
  return ((page * kPageBlocks + bp) * layout.unitsPerBlock() + kSwizzle.entries[layout.table + inPage]) & unitMask;
}

// Block (0 to 16,383) that holds pixel (x, y).
inline u32 pixelBlock(u32 psm, u16 bp, u16 bw, u32 x, u32 y) {
  const PsmLayout layout = psmLayout(psm);
  return pixelAddress(layout, bp, bw, x, y) / layout.unitsPerBlock();
}

class GsMemory {
public:
  static constexpr u32 kWords = kGsMemoryWords;
  // A spare word after the memory keeps a 32-bit read at any halfword or byte
  // address below 4 MiB inside the storage. Pixel accesses never reach it.
  static constexpr u32 kSpareWords = 1;

  GsMemory() : owned_(kWords + kSpareWords, 0), words_(owned_.data()) {}
  // GS memory in the caller's storage of kWords + kSpareWords words, zeroed
  // here, which must outlive this object: for tests that place the memory
  // against a page the processor refuses to read.
  explicit GsMemory(std::span<u32> storage) : words_(storage.data()) {
    assert(storage.size() == kWords + kSpareWords);
    std::fill(storage.begin(), storage.end(), 0u);
  }
  GsMemory(const GsMemory&) = delete;
  GsMemory& operator=(const GsMemory&) = delete;

  // The storage: kWords words of GS memory, then the spare word.
  u32* words() { return words_; }
  const u32* words() const { return words_; }

  // The raw pixel in the mode's own width: PSMCT24 and PSMZ24 give bits 0-23 of
  // the word, PSMT8H bits 24-31, PSMT4HL bits 24-27, PSMT4HH bits 28-31.
  template <u32 Psm>
  u32 read(u16 bp, u16 bw, int x, int y) const {
    constexpr PsmLayout kLayout = psmLayout(Psm);
    static_assert(isKnownPsm(Psm));
    constexpr u32 kPerWord = 32 / kLayout.unitBits;
    const u32 a = pixelAddress(kLayout, bp, bw, static_cast<u32>(x), static_cast<u32>(y));
    const u32 shift = (a % kPerWord) * kLayout.unitBits + kLayout.valueShift;
    return (words_[a / kPerWord] >> shift) & kLayout.valueMask;
  }

  // Stores the pixel's bits of value; every other bit of the memory is kept
  // (PSMCT24 keeps the word's top byte, the H formats the colour under them).
  template <u32 Psm>
  void write(u16 bp, u16 bw, int x, int y, u32 value) {
    constexpr PsmLayout kLayout = psmLayout(Psm);
    static_assert(isKnownPsm(Psm));
    constexpr u32 kPerWord = 32 / kLayout.unitBits;
    const u32 a = pixelAddress(kLayout, bp, bw, static_cast<u32>(x), static_cast<u32>(y));
    const u32 shift = (a % kPerWord) * kLayout.unitBits + kLayout.valueShift;
    u32& word = words_[a / kPerWord];
    word = (word & ~(kLayout.valueMask << shift)) | ((value & kLayout.valueMask) << shift);
  }

  // The same with the mode chosen at run time; an undefined mode reads 0 and
  // writes nothing.
  u32 read(u32 psm, u16 bp, u16 bw, int x, int y) const;
  void write(u32 psm, u16 bp, u16 bw, int x, int y, u32 value);

private:
  std::vector<u32> owned_;  // empty in caller storage
  u32* words_;
};
