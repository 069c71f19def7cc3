// The scratchpad channels: 8 (SPR_FROM) copies scratchpad to memory, 9 (SPR_TO)
// memory to scratchpad, SADR wrapping inside the 16 KiB. A run is copied in
// spans that end where SADR wraps.
#include <algorithm>
#include <cstring>

#include "ee/dma_address.h"
#include "ee/dmac.h"
#include "common/format.h"
#include "ee/memory.h"

namespace {

u8* scratchpadAt(Memory& memory, u32 sadr) { return &memory.scratchpad[sadr & dma::kScratchpadOffsetMask]; }

void advance(u32& sadr, u32 count) { sadr = (sadr + count * dma::kQword) & dma::kScratchpadOffsetMask; }

// Quadwords from SADR to the end of the scratchpad.
u32 untilWrap(u32 sadr) { return (Memory::kSprSize - (sadr & dma::kScratchpadOffsetMask)) / dma::kQword; }

}  // namespace

bool Dmac::moveScratchpad(int channel, u32 count) {
  DmaChannel& c = channels[channel];
  for (u32 left = count; left > 0;) {
    // A memory side in the scratchpad itself may overlap the other side: it
    // moves one quadword at a time, so each copy sees the ones before it.
    u32 span = dma::isScratchpad(c.madr) ? 1 : std::min(left, untilWrap(c.sadr));
    u8* mem = hostRun(c.madr, span);
    if (!mem && span > 1) {
      // The span leaves memory somewhere: go on by single quadwords up to the
      // first one that is not memory.
      span = 1;
      mem = hostRun(c.madr, span);
    }
    if (!mem) {
      // Abandons the rest of this run; its quadwords are not counted.
      fail(text::format("SPR DMA ch{} at unmapped 0x{:08X}", channel, c.madr));
      return false;
    }
    u8* spr = scratchpadAt(*memory, c.sadr);
    const size_t bytes = size_t{span} * dma::kQword;
    if (channel == dma::kSprFrom) {
      std::memmove(mem, spr, bytes);
    } else {
      std::memmove(spr, mem, bytes);
    }
    c.madr += span * dma::kQword;
    advance(c.sadr, span);
    left -= span;
  }
  qwords[channel] += count;
  return true;
}

void Dmac::runScratchpad(int channel) {
  DmaChannel& c = channels[channel];
  const DmaMode mode = c.chcr.mode();
  if (mode == DmaMode::kNormal) {
    moveScratchpad(channel, c.qwc);
  } else if (mode == DmaMode::kChain && channel == dma::kSprTo) {
    c.callDepth = 0;
    if (withinStartBound(channel, c.qwc)) moveScratchpad(channel, c.qwc);
    for (u32 i = 0; i < kMaxChainTags; ++i) {
      const u32 tagAt = c.tadr;
      if (!readTag(channel)) break;
      if (c.chcr.tte()) {
        // readTag found the tag mapped, so this look-up cannot fail.
        if (const u8* tag = hostRun(tagAt, 1)) std::memmove(scratchpadAt(*memory, c.sadr), tag, dma::kQword);
        advance(c.sadr, 1);
      }
      if (!withinStartBound(channel, c.qwc)) break;
      moveScratchpad(channel, c.qwc);
      if (c.tagEnd) break;
    }
  } else if (mode == DmaMode::kChain) {
    // SPR_FROM reads its tags from the scratchpad itself; only their low half
    // is a tag, and ADDR cannot select the scratchpad (bit 31 is dropped).
    constexpr u32 kDestinationMask = 0x7FFFFFF0;
    for (u32 i = 0; i < kMaxChainTags; ++i) {
      DmaTag tag;
      std::memcpy(&tag.bits, scratchpadAt(*memory, c.sadr), sizeof tag.bits);
      advance(c.sadr, 1);
      c.chcr.takeTag(tag);
      c.madr = static_cast<u32>(tag.bits >> 32) & kDestinationMask;
      if (!withinStartBound(channel, tag.qwc())) break;
      moveScratchpad(channel, tag.qwc());
      if (tag.id() == DmaTagId::kEnd || (tag.irq() && c.chcr.tie())) break;
    }
  } else {
    fail(text::format("SPR DMA ch{} in mode {}", channel, static_cast<u32>(mode)));
  }
  c.qwc = 0;
}
