#pragma once
// A VIF command word (VIFcode) and its fields. Bits 0-15 imm, 16-23 num,
// 24-30 cmd; bit 31 asks for an interrupt, which these units ignore. The
// UNPACK commands (cmd 0x60-0x7F) carry their format in cmd itself.
#include "common/types.h"

namespace vif {

enum Command : u32 {
  kNop = 0x00,
  kStcycl = 0x01,
  kOffset = 0x02,
  kBase = 0x03,
  kItop = 0x04,
  kStmod = 0x05,
  kMskpath3 = 0x06,
  kMark = 0x07,
  kFlushe = 0x10,
  kFlush = 0x11,
  kFlusha = 0x13,
  kMscal = 0x14,
  kMscalf = 0x15,
  kMscnt = 0x17,
  kStmask = 0x20,
  kStrow = 0x30,
  kStcol = 0x31,
  kMpg = 0x4A,
  kDirect = 0x50,
  kDirectHl = 0x51,
  kUnpack = 0x60,  // 0x60-0x7F
};

inline constexpr u32 kCommandCount = 0x80;

// Element width of UNPACK by vl; vl 3 is 8 bits like vl 2 (V4-5 aside).
enum ElementSize : u32 { kVl32 = 0, kVl16 = 1, kVl8 = 2, kVl5 = 3 };
// Elements per vector minus one.
enum VectorSize : u32 { kV1 = 0, kV2 = 1, kV3 = 2, kV4 = 3 };

struct Code {
  u32 bits = 0;

  constexpr u32 imm() const { return bits & 0xFFFF; }
  constexpr u32 num() const { return (bits >> 16) & 0xFF; }
  constexpr u32 cmd() const { return (bits >> 24) & 0x7F; }

  // UNPACK fields.
  constexpr u32 addr() const { return bits & 0x3FF; }         // first destination quadword
  constexpr bool usn() const { return (bits & (1u << 14)) != 0; }  // elements are unsigned
  constexpr bool flg() const { return (bits & (1u << 15)) != 0; }  // VIF1: relative to TOPS
  constexpr u32 vl() const { return (bits >> 24) & 3; }
  constexpr u32 vn() const { return (bits >> 26) & 3; }
  constexpr bool masked() const { return (bits & (1u << 28)) != 0; }
};

// A count field where 0 stands for the largest value: MPG and UNPACK num
// (256), DIRECT imm (65,536).
constexpr u32 countOf(u32 field, u32 zeroMeans) { return field == 0 ? zeroMeans : field; }
inline constexpr u32 kNumZero = 256;
inline constexpr u32 kImmZero = 65536;

}  // namespace vif
