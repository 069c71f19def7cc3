#pragma once
// Builds GIF packets quadword by quadword: tags and the data of the PACKED,
// REGLIST and IMAGE formats. The C twin for R5900 fixture programs is
// tests/fixtures/gs/gif_packets.h; both lay out the same bits.
#include <bit>
#include <initializer_list>
#include <vector>

#include "common/types.h"

namespace testing_support {

namespace gif {
enum Format : u32 { kPacked = 0, kReglist = 1, kImage = 2 };
// PACKED register descriptors.
enum Descriptor : u32 {
  kPrim = 0x0, kRgbaq = 0x1, kSt = 0x2, kUv = 0x3, kXyzf2 = 0x4, kXyz2 = 0x5,
  kTex0_1 = 0x6, kFog = 0xA, kXyzf3 = 0xC, kXyz3 = 0xD, kAd = 0xE, kNop = 0xF,
};
}  // namespace gif

inline u128 quad(u64 lo, u64 hi) {
  u128 q{};
  q.ud[0] = lo;
  q.ud[1] = hi;
  return q;
}
inline u128 quadWords(u32 w0, u32 w1, u32 w2, u32 w3) {
  u128 q{};
  q.uw[0] = w0;
  q.uw[1] = w1;
  q.uw[2] = w2;
  q.uw[3] = w3;
  return q;
}

class GifPacket {
public:
  // A GIFtag; regs lists the descriptors of one loop (NREG = their count, 16 as 0).
  GifPacket& tag(u32 nloop, bool eop, u32 format, std::initializer_list<u32> regs, bool pre = false, u32 prim = 0) {
    u64 descriptors = 0;
    unsigned i = 0;
    for (u32 d : regs) descriptors |= u64{d & 0xF} << (4 * i++);
    const u64 nreg = regs.size() & 0xF;
    const u64 lo = (nloop & 0x7FFF) | u64{eop} << 15 | u64{pre} << 46 | u64{prim & 0x7FF} << 47 |
                   u64{format & 3} << 58 | nreg << 60;
    return push(quad(lo, descriptors));
  }
  GifPacket& push(const u128& q) {
    quads.push_back(q);
    return *this;
  }
  // PACKED data.
  GifPacket& ad(u32 reg, u64 value) { return push(quad(value, reg)); }
  GifPacket& rgbaq(u32 r, u32 g, u32 b, u32 a) { return push(quadWords(r, g, b, a)); }
  GifPacket& st(float s, float t, float q) {
    return push(quadWords(std::bit_cast<u32>(s), std::bit_cast<u32>(t), std::bit_cast<u32>(q), 0));
  }
  GifPacket& uv(u32 u, u32 v) { return push(quadWords(u, v, 0, 0)); }
  GifPacket& xyz2(u32 x, u32 y, u32 z, bool adc = false) { return push(quadWords(x, y, z, u32{adc} << 15)); }
  GifPacket& xyzf2(u32 x, u32 y, u32 z, u32 f, bool adc = false) {
    return push(quadWords(x, y, z << 4, f << 4 | u32{adc} << 15));
  }
  GifPacket& fog(u32 f) { return push(quadWords(0, 0, 0, f << 4)); }
  // REGLIST or IMAGE data: two 64-bit words.
  GifPacket& words(u64 lo, u64 hi) { return push(quad(lo, hi)); }

  std::vector<u128> quads;
};

}  // namespace testing_support
