#pragma once
// The display read-out: which rectangle of GS memory the privileged registers
// put on screen, and its pixels as RGBA words (R bits 0-7, G 8-15, B 16-23,
// alpha 255 in 24-31), rows from the top.
#include <array>
#include <mutex>
#include <vector>

#include "common/types.h"
#include "gs/gs_block_range.h"
#include "gs/gs_memory.h"

// The sixteen GS privileged registers, indexed by address bits 4-7.
using GsPrivilegedRegisters = std::array<u64, 16>;

namespace gs_privileged {
inline constexpr u32 kPmode = 0;
inline constexpr u32 kSmode2 = 2;
inline constexpr u32 kDispfb1 = 7;
inline constexpr u32 kDisplay1 = 8;
inline constexpr u32 kDispfb2 = 9;
inline constexpr u32 kDisplay2 = 10;
}  // namespace gs_privileged

// The decoded display source.
struct DisplayArea {
  u32 base = 0;  // DISPFB.FBP x 32, blocks
  u32 fbw = 0;
  u32 psm = 0;
  u32 dbx = 0;
  u32 dby = 0;
  u32 width = 0;
  u32 height = 0;
  bool lineDouble = false;  // interlaced field mode: each source row shown twice

  bool operator==(const DisplayArea&) const = default;
};

// False when PMODE enables neither circuit; circuit 2 wins when both are on.
bool decodeDisplay(const GsPrivilegedRegisters& regs, DisplayArea& out);

// The displayed picture; false (and nothing changed) when no circuit is on.
bool readDisplay(const GsMemory& memory, const GsPrivilegedRegisters& regs, std::vector<u32>& pixels, u32& width,
                 u32& height);

// The blocks a read-out of DISPFB1 or DISPFB2 may read: a 1,024 x 1,024
// rectangle at its DBX, DBY.
BlockRange displayReadRange(u64 dispfb);

// The last picture the CPU renderer read out, for the presenter on another
// thread; serial grows at every publication.
struct PublishedFrame {
  std::mutex mutex;
  std::vector<u32> pixels;
  u32 width = 0;
  u32 height = 0;
  u64 serial = 0;
};
