#pragma once
// A primitive textured from GS memory for the texel-fetch tests: REPEAT over
// a 1,024 x 1,024 texture unless a test sets otherwise, a CLUT of its own, and
// an expected texel worked out from GsMemory::read and the format's rules as
// a second model, apart from the fetch's own address functions.
#include <algorithm>
#include <memory>

#include "gs/gs.h"
#include "gs/pixel/fetch_texel.h"

namespace testing_support {

// Entry i of the test CLUTs: the identity (i) or a colour whose every byte
// tells i apart from the others.
inline u32 identityEntry(u32 i) { return i; }
inline u32 colourEntry(u32 i) { return i | (255 - i) << 8 | ((i * 7) & 0xFF) << 16 | (i ^ 0x5A) << 24; }

// The nine texture formats.
inline constexpr u32 kTextureFormats[] = {kPsmCt32, kPsmCt24, kPsmCt16, kPsmCt16s, kPsmT8,
                                          kPsmT4,   kPsmT8h,  kPsmT4hl, kPsmT4hh};

// One Gs for every test of the program: building one costs more than the
// fetches a test makes. Each test writes what it reads.
inline Gs& sharedGs() {
  static const std::unique_ptr<Gs> gs = std::make_unique<Gs>();
  return *gs;
}

// A region bound: a CLAMP register's 10 bits, or any value.
template <typename Rng>
u32 randomBound(Rng& rng) {
  return rng() % 2 ? rng() % 1024 : rng();
}

// Wrap modes wms and wmt over a random power-of-two size up to 1,024 on each
// axis, with random region bounds.
template <typename Rng>
void setRandomWrap(GsPrimitive& p, u32 wms, u32 wmt, Rng& rng) {
  p.wms = wms;
  p.wmt = wmt;
  p.tw = 1 << (rng() % 11);
  p.th = 1 << (rng() % 11);
  p.minu = randomBound(rng);
  p.maxu = randomBound(rng);
  p.minv = randomBound(rng);
  p.maxv = randomBound(rng);
}

inline void clearMemory(Gs& gs) { std::fill_n(gs.memory.words(), kGsMemoryWords, 0u); }

// Every word of GS memory from a hash of its index and the seed.
inline void fillMemory(Gs& gs, u32 seed) {
  u32* words = gs.memory.words();
  for (u32 w = 0; w < kGsMemoryWords; ++w) {
    const u32 h = (w ^ seed) * 0x9E3779B1u;
    words[w] = h ^ h >> 15;
  }
}

struct TexturedPrimitive {
  Gs* gs = &sharedGs();
  ClutTable clut{};
  GsPrimitive prim;

  TexturedPrimitive(u32 psm, u32 tbp, u32 tbw, u32 (*entry)(u32) = colourEntry) {
    for (u32 i = 0; i < clut.size(); ++i) clut[i] = entry(i);
    prim.tme = 1;
    prim.tpsm = psm;
    prim.tbp = tbp;
    prim.tbw = tbw;
    prim.tw = prim.th = 1024;
    prim.clut = clut.data();
  }

  u32 fetch(s32 u, s32 v) const { return fetchTexel(gs, &prim, u, v); }

  // Stores the pixel's bits of value at texel (u, v), as an upload would.
  void write(u32 psm, u32 u, u32 v, u32 value) {
    gs->memory.write(psm, static_cast<u16>(prim.tbp), static_cast<u16>(prim.tbw), static_cast<int>(u),
                     static_cast<int>(v), value);
  }
  void write(u32 u, u32 v, u32 value) { write(prim.tpsm, u, v, value); }

  // The texel colour of the already wrapped texel (u, v) by the rules of each
  // format, read through GsMemory::read.
  u32 expected(u32 u, u32 v) const {
    const u32 raw = gs->memory.read(prim.tpsm, static_cast<u16>(prim.tbp), static_cast<u16>(prim.tbw),
                                    static_cast<int>(u), static_cast<int>(v));
    switch (prim.tpsm) {
      case kPsmCt32: return raw;
      case kPsmCt24: return prim.aem && raw == 0 ? 0 : raw | prim.ta0 << 24;
      case kPsmCt16:
      case kPsmCt16s: {
        const u32 alpha = (raw & 0x8000) ? prim.ta1 : (prim.aem && raw == 0) ? 0 : prim.ta0;
        return ((raw & 0x1F) << 3) | ((raw >> 5) & 0x1F) << 11 | ((raw >> 10) & 0x1F) << 19 | alpha << 24;
      }
      case kPsmT8:
      case kPsmT8h: return clut[raw];
      case kPsmT4:
      case kPsmT4hl:
      case kPsmT4hh: return clut[(raw + prim.csa) % 256];
      default: return 0;
    }
  }
};

}  // namespace testing_support
