#include "gs/gif.h"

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
      gs.appendImage(q.ud);
      if (--loops == 0) active = 0;
      break;
  }
}

void Gif::feedRecord(unsigned path, const u128* data, u32 quadwords) {
  GifPath& p = paths_[path & 3];
  if (path == kPath1) p.active = 0;
  for (u32 i = 0; i < quadwords; ++i) {
    p.feed(data[i], *gs_, packets);
    if (path == kPath1 && p.packetEnded()) break;
  }
}
