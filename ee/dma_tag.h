#pragma once
// The DMAtag of a source chain: the low 64 bits of a tag quadword tell how many
// quadwords to send, from where, and where the next tag lies. The upper 64 bits
// are data for the unit (VIF commands), handed over when tag transfer is on.
#include <iterator>

#include "ee/dma_address.h"
#include "common/types.h"

enum class DmaTagId : u8 {
  kRefe = 0,  // data at ADDR, then end
  kCnt = 1,   // data follows the tag, next tag after the data
  kNext = 2,  // data follows the tag, next tag at ADDR
  kRef = 3,   // data at ADDR, next tag follows this one
  kRefs = 4,  // as ref (the stall control it asks for is not modelled)
  kCall = 5,  // data follows the tag, push the address after it, go to ADDR
  kRet = 6,   // data follows the tag, pop the next tag address
  kEnd = 7,   // data follows the tag, then end
};

struct DmaTag {
  u64 bits = 0;

  static constexpr u64 kQwcMask = 0xFFFF;
  static constexpr unsigned kIdShift = 28;
  static constexpr u64 kIdMask = 7;
  static constexpr u64 kIrq = u64{1} << 31;
  // Bits 16-31 (PCE, ID, IRQ) are what CHCR bits 16-31 receive.
  static constexpr u32 kChcrBits = 0xFFFF0000;
  // ADDR is bits 32-63 with the quadword offset cleared; bit 63 (SPR) becomes
  // address bit 31, the scratchpad select.
  static constexpr u32 kAddrMask = 0xFFFFFFF0;

  constexpr u32 qwc() const { return static_cast<u32>(bits & kQwcMask); }
  constexpr DmaTagId id() const { return static_cast<DmaTagId>((bits >> kIdShift) & kIdMask); }
  constexpr bool irq() const { return (bits & kIrq) != 0; }
  constexpr u32 addr() const { return static_cast<u32>(bits >> 32) & kAddrMask; }
  constexpr u32 chcrBits() const { return static_cast<u32>(bits) & kChcrBits; }
};

namespace dma {

// Where a tag's data comes from and where the walk goes next.
enum class DataFrom : u8 { kAddr, kNext };
enum class NextTag : u8 { kNext, kAfter, kAddr, kCall, kReturn };

struct TagKind {
  DmaTagId id;
  const char* name;
  DataFrom data;
  NextTag next;
  bool endsChain;  // ret ends the chain too, but only when its stack is empty
};

inline constexpr TagKind kTagKinds[] = {
    {DmaTagId::kRefe, "refe", DataFrom::kAddr, NextTag::kNext, true},
    {DmaTagId::kCnt, "cnt", DataFrom::kNext, NextTag::kAfter, false},
    {DmaTagId::kNext, "next", DataFrom::kNext, NextTag::kAddr, false},
    {DmaTagId::kRef, "ref", DataFrom::kAddr, NextTag::kNext, false},
    {DmaTagId::kRefs, "refs", DataFrom::kAddr, NextTag::kNext, false},
    {DmaTagId::kCall, "call", DataFrom::kNext, NextTag::kCall, false},
    {DmaTagId::kRet, "ret", DataFrom::kNext, NextTag::kReturn, false},
    {DmaTagId::kEnd, "end", DataFrom::kNext, NextTag::kAfter, true},
};

constexpr bool tagKindsInIdOrder() {
  for (unsigned i = 0; i < std::size(kTagKinds); ++i)
    if (static_cast<unsigned>(kTagKinds[i].id) != i) return false;
  return std::size(kTagKinds) == DmaTag::kIdMask + 1;
}
static_assert(tagKindsInIdOrder(), "one row per tag ID, in ID order");

// The call stack holds two return addresses; a third nested call is not pushed.
inline constexpr s32 kCallStackDepth = 2;

struct TagStep {
  u32 data;     // DMA address of the tag's QWC quadwords
  u32 tadr;     // the next TADR
  bool ends;    // the chain ends after this tag's data
};

// One tag at TADR: where its data lies, the next TADR, whether the chain ends.
// A ret with an empty stack ends the chain and leaves TADR at itself.
constexpr TagStep followTag(DmaTag tag, u32 tadr, u32 (&stack)[kCallStackDepth], s32& depth) {
  const TagKind& kind = kTagKinds[static_cast<unsigned>(tag.id())];
  const u32 next = tadr + kQword;
  const u32 after = next + tag.qwc() * kQword;
  TagStep step{kind.data == DataFrom::kAddr ? tag.addr() : next, next, kind.endsChain};
  switch (kind.next) {
    case NextTag::kNext: step.tadr = next; break;
    case NextTag::kAfter: step.tadr = after; break;
    case NextTag::kAddr: step.tadr = tag.addr(); break;
    case NextTag::kCall:
      if (depth >= 0 && depth < kCallStackDepth) stack[depth++] = after;
      step.tadr = tag.addr();
      break;
    case NextTag::kReturn:
      if (depth > 0 && depth <= kCallStackDepth) {
        step.tadr = stack[--depth];
      } else {
        step.tadr = tadr;
        step.ends = true;
      }
      break;
  }
  return step;
}

}  // namespace dma
