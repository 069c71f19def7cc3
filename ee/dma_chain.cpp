// Source-chain walks: the tag-driven transfers of channels 0-2, and the tag
// reader of the channels that walk their chains step by step (IPU, SPR_TO).
#include <cstring>

#include "ee/dma_address.h"
#include "ee/dmac.h"
#include "common/format.h"

void Dmac::runSourceChain(int channel) {
  DmaChannel& c = channels[channel];
  // The walk's own call stack: it lives only for this start, and neither the
  // ASR registers nor the channel's returnStack take part.
  u32 stack[dma::kCallStackDepth] = {};
  s32 depth = 0;

  // QWC left from a tag the game stopped at: send it first.
  const bool resumed = c.qwc > 0;
  if (resumed) {
    if (withinStartBound(channel, c.qwc)) send(channel, c.madr, c.qwc);
    c.madr += c.qwc * dma::kQword;
    c.qwc = 0;
  }
  if (!resumed || !c.chcr.chainEndsAfterData()) {
    for (u32 i = 0; i < kMaxChainTags; ++i) {
      const u8* at = hostRun(c.tadr, 1);
      if (!at) {
        fail(text::format("DMA ch{} tag at unmapped 0x{:08X}", channel, c.tadr));
        break;
      }
      DmaTag tag;
      u64 upper = 0;
      std::memcpy(&tag.bits, at, sizeof tag.bits);
      std::memcpy(&upper, at + sizeof tag.bits, sizeof upper);
      if (channel == dma::kVif1 && vif1TagHook) vif1TagHook(c.tadr);
      c.chcr.takeTag(tag);
      if (DmaSink* sink = sinks[channel]; sink && c.chcr.tte()) sink->tag(upper);

      const dma::TagStep step = dma::followTag(tag, c.tadr, stack, depth);
      if (!withinStartBound(channel, tag.qwc())) break;
      send(channel, step.data, tag.qwc());
      c.tadr = step.tadr;
      if ((tag.irq() && c.chcr.tie()) || step.ends) break;
    }
  }
  c.qwc = 0;
}

bool Dmac::readTag(int channel) {
  DmaChannel& c = channels[channel];
  const u8* at = hostRun(c.tadr, 1);
  if (!at) {
    fail(text::format("DMA ch{} tag at unmapped 0x{:08X}", channel, c.tadr));
    return false;
  }
  DmaTag tag;
  std::memcpy(&tag.bits, at, sizeof tag.bits);
  c.chcr.takeTag(tag);
  c.qwc = tag.qwc();
  const dma::TagStep step = dma::followTag(tag, c.tadr, c.returnStack, c.callDepth);
  c.madr = step.data;
  c.tadr = step.tadr;
  c.tagEnd = step.ends || (tag.irq() && c.chcr.tie());
  return true;
}
