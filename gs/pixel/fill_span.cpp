/*
 * Fills one row span with a single colour and depth. It clamps the depth to zmax when the depth
 * test is on, runs the alpha test once for the whole span, writes the colour to every frame
 * element, then writes the depth to every depth element. forEachColumn walks a row half's
 * addresses a page at a time.
 */
#include "gs/pixel/fill_span.h"

#include <algorithm>

#include "gs/gs.h"
#include "gs/pixel/alpha_test.h"
#include "gs/pixel/colour16.h"
#include "gs/pixel/colour_output.h"
#include "gs/pixel/depth.h"
#include "gs/pixel/gs_words.h"

namespace {

// Columns x0 to x1 of a row half, each given to visit with its element index.
// The page's part of the address is worked out once per 64 columns.
template <typename Visit>
[[gnu::always_inline]] inline void forEachColumn(const RowAddress::Half& half, u32 x0, u32 x1, Visit visit) {
  constexpr u32 kPageColumns = 64;
  for (u32 x = x0; x <= x1;) {
    const u32 page = half.base + (x / kPageColumns) * half.stride;
    // The page's last column or x1, whichever is first; x 60 to x1 130 runs 60..63, 64..127, then
    // 128..130.
    const u32 end = std::min(x1, x | (kPageColumns - 1));
    for (; x <= end; ++x) visit((page + half.columns[x % kPageColumns]) & half.mask);
  }
}

}  // namespace

void fillSpan(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x0, int x1, u32 z, int R, int G, int B,
              int A) {
  u32* words = gs->memory.words();
  const auto first = static_cast<u32>(x0), last = static_cast<u32>(x1);
  if (prim->ztest) z = std::min(z, prim->zmax);
  WriteFlags flags{.writeZ = prim->zwrite != 0};
  // A failed alpha test drops the whole span, colour and depth alike.
  if (prim->ate && !alphaTest(*prim, A, flags)) return;

  if (flags.writeFb) {
    const u32 colour = packColour(*prim, {R, G, B, A});
    const u32 keep = keptBits(*prim, flags.writeAlpha);
    if (prim->fb16) {
      const u16 colour16 = to16(colour), keep16 = to16(keep);
      // Nothing is kept, so the destination need not be read before the store.
      if (keep16 == 0) {
        forEachColumn(row->frame, first, last, [&](u32 h) { storeHalfword(words, h, colour16); });
      } else {
        forEachColumn(row->frame, first, last, [&](u32 h) {
          storeHalfword(words, h, static_cast<u16>((loadHalfword(words, h) & keep16) | (colour16 & ~keep16)));
        });
      }
    } else if (keep == 0) {
      forEachColumn(row->frame, first, last, [&](u32 i) { words[i] = colour; });
    } else {
      forEachColumn(row->frame, first, last, [&](u32 i) { words[i] = (words[i] & keep) | (colour & ~keep); });
    }
    // Each pixel of the inclusive span counts once; x0 3 to x1 7 adds 5.
    pixelsWritten += last - first + 1;
  }
  if (flags.writeZ) {
    const bool z16 = isDepth16(prim->zpsm);
    forEachColumn(row->depth, first, last, [&](u32 i) { writeDepth(words, *prim, {z, i, z16}); });
  }
}
