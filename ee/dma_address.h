#pragma once
// How the DMA controller reads an address (MADR, TADR or a tag's ADDR): bit 31
// selects the scratchpad, the VU memory window is reached as it is, and
// everything else is main RAM, wrapping at 32 MiB. Transfers move whole
// quadwords, so the low four bits are dropped.
#include "common/types.h"

namespace dma {

inline constexpr u32 kScratchpadSelect = 0x80000000;
inline constexpr u32 kScratchpadBase = 0x70000000;
inline constexpr u32 kScratchpadOffsetMask = 0x3FF0;
inline constexpr u32 kPhysicalMask = 0x1FFFFFF0;
inline constexpr u32 kVuMemoryBase = 0x11000000;
inline constexpr u32 kVuMemoryEnd = 0x11010000;
inline constexpr u32 kRamMask = 0x01FFFFF0;
inline constexpr u32 kQword = 16;

constexpr bool isScratchpad(u32 address) { return (address & kScratchpadSelect) != 0; }

// The EE address that a DMA address stands for.
constexpr u32 eeAddress(u32 address) {
  if (isScratchpad(address)) return kScratchpadBase | (address & kScratchpadOffsetMask);
  const u32 physical = address & kPhysicalMask;
  if (physical >= kVuMemoryBase && physical < kVuMemoryEnd) return physical;
  return address & kRamMask;
}

static_assert(eeAddress(0x80003FF8) == 0x70003FF0);
static_assert(eeAddress(0x8000400F) == 0x70000000);
static_assert(eeAddress(0x1100C010) == 0x1100C010);
static_assert(eeAddress(0x11010000) == 0x01010000);
static_assert(eeAddress(0x02100008) == 0x00100000);

}  // namespace dma
