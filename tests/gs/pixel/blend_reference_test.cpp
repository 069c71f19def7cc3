// The colour stage of drawPixel<0x20> (blending into a PSMCT32 frame) against
// a second model written from the hardware's tables alone: a destination word
// and a source colour in, the stored word and whether it was counted out. The
// model divides by 128 and floors where the pipeline shifts, and looks its
// inputs up in tables where the pipeline compares selectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "gs/pixel/draw_pixel.h"
#include "pixel_kit.h"

namespace {

using namespace testing_support;

struct Selectors {
  u32 a, b, c, d, fix;
};

struct Settings {
  Selectors sel;
  bool pabe, colclamp, fba;
};

struct Stored {
  u32 word;
  bool counted;
  bool operator==(const Stored&) const = default;
};

// Source R, G, B, A against destination word dst in a PSMCT32 frame, no DATE,
// no frame mask.
Stored model(const Settings& s, const std::array<int, 4>& src, u32 dst) {
  const int as = src[3];
  const int ad = static_cast<int>(dst >> 24);
  // PABE: only a source alpha with its top bit set is blended.
  const bool blended = !s.pabe || as >= 128;
  u32 word = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const int cs = src[ch];
    const int cd = static_cast<int>((dst >> (8 * ch)) & 0xFF);
    const int abd[4] = {cs, cd, 0, 0};                                          // A, B, D by selector
    const int c[4] = {as, ad, static_cast<int>(s.sel.fix), static_cast<int>(s.sel.fix)};  // C by selector
    int v = cs;
    if (blended) {
      v = static_cast<int>(std::floor((abd[s.sel.a] - abd[s.sel.b]) * c[s.sel.c] / 128.0)) + abd[s.sel.d];
    }
    v = s.colclamp ? std::clamp(v, 0, 255) : ((v % 256) + 256) % 256;
    word |= static_cast<u32>(v) << (8 * ch);
  }
  const int alpha = s.fba ? (as | 128) : as;
  return {word | static_cast<u32>(alpha) << 24, true};
}

TEST(BlendReference, EverySourceAgainstEveryDestination) {
  const Selectors selectorSets[] = {
      {0, 1, 0, 1, 0}, {0, 1, 1, 1, 0}, {0, 1, 2, 1, 0x80}, {1, 0, 0, 2, 0}, {3, 3, 3, 0, 0},
  };
  PixelGs fixture;
  u32* words = fixture.words();
  int failures = 0;
  for (const Selectors& sel : selectorSets) {
    for (int flags = 0; flags < 8; ++flags) {
      const Settings s{sel, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
      DrawRegisters regs;
      regs.prim = kPrimAbe;
      regs.alpha = {sel.a, sel.b, sel.c, sel.d, sel.fix};
      regs.pabe = s.pabe;
      regs.colclamp = s.colclamp;
      regs.fba = s.fba;
      const GsPrimitive p = regs.primitive();
      ASSERT_EQ(p.pixelFunction, &drawPixel<0x20>);
      RowAddress row;
      makeRowAddress(&row, p, 0);
      const u32 address = row.frame.at(0);
      for (int cs = 0; cs < 256 && failures < 10; ++cs) {
        // The other channels and the alpha move with cs and cd, so that every
        // channel and both alphas take every value.
        const std::array<int, 4> src{cs, 255 - cs, cs ^ 0x5A, (cs * 7 + 3) & 0xFF};
        for (u32 cd = 0; cd < 256; ++cd) {
          const u32 dst = cd | (cd ^ 0xA5) << 8 | (255 - cd) << 16 | ((cd * 13 + 1) & 0xFF) << 24;
          words[address] = dst;
          const u64 before = pixelsWritten;
          drawPixel<0x20>(fixture.gs.get(), &p, &row, 0, 0, src[0], src[1], src[2], src[3], 0, 0, 0, 0, 0, 0);
          const Stored got{words[address], pixelsWritten == before + 1};
          const Stored want = model(s, src, dst);
          if (got != want) {
            ADD_FAILURE() << std::hex << "selectors " << sel.a << sel.b << sel.c << sel.d << " flags " << flags
                          << " source " << src[0] << "," << src[1] << "," << src[2] << "," << src[3] << " dst "
                          << dst << ": stored " << got.word << " counted " << got.counted << ", model "
                          << want.word;
            ++failures;
          }
        }
      }
    }
  }
}

}  // namespace
