#include "gs/gif.h"

#include <algorithm>
#include <span>

#include "gs/gs.h"

namespace {

constexpr u32 kDescriptorAd = 0xE;
constexpr u32 kDescriptorNop = 0xF;

}  // namespace

void GifPath::nextRegister() {
  if (++index < nreg) return;
  index = 0;
  if (--loops == 0) active = 0;
}

void GifPath::feed(const u128& q, Gs& gs, u64& packets) {
  if (!active) {
    const GifTag tag{q.ud[0]};
    loops = tag.nloop();
    eop = tag.eop();
    flg = tag.flg();
    nreg = tag.nreg() == 0 ? 16 : tag.nreg();
    regs = q.ud[1];
    index = 0;
    ++packets;
    if (tag.pre()) gs.writeRegister(gs_reg::kPrim, tag.prim());
    active = loops > 0;  // NLOOP 0 carries no data: a tag follows
    return;
  }
  switch (flg) {
    case GifTag::kPacked:
      gs.writePacked((regs >> (4 * index)) & 0xF, q);
      nextRegister();
      break;
    case GifTag::kReglist:
      // Two registers per quadword; an odd count leaves the upper half unused.
      for (u64 half : q.ud) {
        if (!active) break;
        const u32 d = (regs >> (4 * index)) & 0xF;
        if (d != kDescriptorAd && d != kDescriptorNop) gs.writeRegister(d, half);
        nextRegister();
      }
      break;
    default:  // IMAGE
      feedImage(&q, 1, gs);
      break;
  }
}

u32 GifPath::feedImage(const u128* quadwords, u32 count, Gs& gs) {
  if (!active || flg < GifTag::kImage) return 0;
  const u32 n = std::min(count, loops);
  gs.appendImage(std::span<const u128>(quadwords, n));
  loops -= n;
  if (loops == 0) active = 0;
  return n;
}

void Gif::feedRecord(unsigned path, const u128* data, u32 quadwords) {
  GifPath& p = paths_[path & 3];
  if (path == kPath1) p.active = 0;
  for (u32 i = 0; i < quadwords;) {
    // Image data goes over as a run; everything else a quadword at a time.
    if (const u32 n = p.feedImage(data + i, quadwords - i, *gs_); n != 0) {
      i += n;
    } else {
      p.feed(data[i++], *gs_, packets);
    }
    if (path == kPath1 && p.packetEnded()) break;
  }
}
