// The IPU channels: 4 (IPU_TO) feeds the IPU's input, 3 (IPU_FROM) takes its
// output. The IPU moves the data itself, as far as its commands need it, and
// a channel stays running (STR set) until these reads or writes finish it.
#include <algorithm>
#include <cstring>

#include "ee/dma_address.h"
#include "ee/dmac.h"
#include "common/format.h"

void Dmac::startDevice(int channel) {
  DmaChannel& c = channels[channel];
  const bool chain = c.chcr.mode() == DmaMode::kChain;
  c.callDepth = 0;
  if (chain && c.qwc > 0) {
    // Resuming after a tag: the chain ends after this data when that tag said so.
    c.tagEnd = c.chcr.chainEndsAfterData();
  } else {
    c.tagEnd = 0;
    if (chain && !readTag(channel)) {
      finish(channel);
      return;
    }
  }
  if (DmaDevice* device = devices[channel]) {
    device->start(static_cast<unsigned>(channel));
  } else {
    finish(channel);  // nothing is there to move the data
  }
}

unsigned Dmac::readIpuInput(u128* buffer, unsigned capacity) {
  constexpr int kChannel = dma::kIpuTo;
  DmaChannel& c = channels[kChannel];
  const bool chain = c.chcr.mode() == DmaMode::kChain;
  unsigned n = 0;
  u32 tags = 0;
  while (n < capacity) {
    if (!c.chcr.str()) break;
    if (c.qwc == 0) {
      // Tags with QWC 0 move nothing, so the walk is bounded by the tags it
      // reads: a self-linked tag would otherwise never let this call return.
      if (chain && !c.tagEnd && tags < kMaxChainTags) {
        ++tags;
        if (readTag(kChannel)) continue;
      }
      finish(kChannel);
      return n;
    }
    const u32 k = std::min(capacity - n, c.qwc);
    if (chain && !withinStartBound(kChannel, k)) {
      finish(kChannel);
      return n;
    }
    const u8* data = hostRun(c.madr, k);
    if (!data) {
      fail(text::format("DMA ch{} reads unmapped 0x{:08X}", kChannel, c.madr));
      finish(kChannel);
      return n;
    }
    std::memcpy(buffer + n, data, std::size_t{k} * dma::kQword);
    c.madr += k * dma::kQword;
    c.qwc -= k;
    n += k;
    qwords[kChannel] += k;
    if (c.qwc == 0 && (!chain || c.tagEnd)) finish(kChannel);
  }
  return n;
}

unsigned Dmac::writeIpuOutput(const u128* data, unsigned count) {
  constexpr int kChannel = dma::kIpuFrom;
  DmaChannel& c = channels[kChannel];
  if (!c.chcr.str()) return 0;
  const u32 k = std::min(count, c.qwc);
  if (k > 0) {
    u8* out = hostRun(c.madr, k);
    if (!out) {
      fail(text::format("DMA ch{} writes unmapped 0x{:08X}", kChannel, c.madr));
      finish(kChannel);
      return 0;
    }
    std::memcpy(out, data, std::size_t{k} * dma::kQword);
    c.madr += k * dma::kQword;
    c.qwc -= k;
    qwords[kChannel] += k;
  }
  if (c.qwc == 0) finish(kChannel);
  return k;
}
