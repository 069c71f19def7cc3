#pragma once
// One group of the 8-pixel kernel, drawn by a key's kernel on a guarded GS at
// row kY, for the tests that call the kernel directly; where its frame and
// depth elements lie; host pages closed for a while, to show what a lane must
// not read.
#include <algorithm>
#include <vector>

#include "gs/pixel/gs_words.h"
#include "kernel_forms.h"
#include "support/guarded_gs.h"

namespace testing_support {

inline constexpr int kY = 3;

// The element of column x, row kY of the primitive's frame (words) or depth
// buffer (words, or halfwords for 16-bit depth).
inline u32 frameIndex(const GsPrimitive& p, int x) {
  return pixelAddress(psmLayout(kPsmCt32), static_cast<u16>(p.fbp), static_cast<u16>(p.fbw), static_cast<u32>(x), kY);
}
inline u32 depthIndex(const GsPrimitive& p, int x) {
  const u32 psm = isDepth16(p.zpsm) ? p.zpsm : kPsmZ32;
  return pixelAddress(psmLayout(psm), static_cast<u16>(p.zbp), static_cast<u16>(p.fbw), static_cast<u32>(x), kY);
}

// One group drawn by a key's kernel on a guarded GS.
struct Group {
  GuardedGs g;
  PixelBlock block{};
  GsVertex flat{};
  u64 pixels = 0;  // pixelsWritten by the last draw

  bool draw(const GsPrimitive& p, int x, int count, const RowAddress* row = nullptr) {
    RowAddress own;
    if (!row) row = makeRowAddress(&own, p, kY);
    pixelsWritten = 0;
    const bool done = formsOfKey(pixelKeyOf(p)).kernel(g.gs.get(), &p, row, x, count, &block, &flat);
    pixels = pixelsWritten;
    pixelsWritten = 0;
    return done;
  }
  u32* words() { return g.words(); }
  u32 depth(const GsPrimitive& p, int x) {
    const u32 i = depthIndex(p, x);
    return isDepth16(p.zpsm) ? loadHalfword(words(), i) : words()[i];
  }
  void setAll(float* field, float v) { std::fill_n(field, PixelBlock::kLanes, v); }
};

// Closes the host pages of the given words for the life of the object.
class ClosedPages {
public:
  ClosedPages(GuardedGs& g, std::vector<u32> words) : g_(g), words_(std::move(words)) {
    for (u32 w : words_) g_.protectPageOf(w, true);
  }
  ~ClosedPages() {
    for (u32 w : words_) g_.protectPageOf(w, false);
  }
  bool holds(u32 word) const {
    return std::any_of(words_.begin(), words_.end(), [&](u32 w) { return g_.samePage(w, word); });
  }

private:
  GuardedGs& g_;
  std::vector<u32> words_;
};

}  // namespace testing_support
