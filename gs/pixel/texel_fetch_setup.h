#pragma once
// The fast form of the one-texel fetch, worked out once when a primitive is
// set up. For REPEAT and REGION_REPEAT the wrap of a coordinate c is
// (c & andMask) | orMask: REPEAT masks by size - 1 (two's complement, so a
// negative c wraps too), REGION_REPEAT masks by MIN and sets MAX. For the
// formats most textures use (PSMCT32, PSMT8, PSMT4) the texture's base and
// its row of pages are kept in the format's unit. The clamp modes and the
// other formats keep the general fetch.
#include <bit>

#include "gs/gs_primitive.h"
#include "gs/pixel/texel_address.h"
#include "gs/pixel/wrap_coord.h"

struct WrapMasks {
  s32 andMask = 0;
  s32 orMask = 0;

  s32 apply(s32 c) const { return (c & andMask) | orMask; }
};

// The masks that wrap a coordinate as wrapCoord(c, mode, size, minBound,
// maxBound) does, or false for the clamp modes, which no mask expresses.
inline bool wrapMasks(u32 mode, s32 size, u32 minBound, u32 maxBound, WrapMasks* out) {
  if (mode == wrap_mode::kRepeat) {
    *out = {size - 1, 0};
    return true;
  }
  if (mode == wrap_mode::kRegionRepeat) {
    *out = {static_cast<s32>(minBound), static_cast<s32>(maxBound)};
    return true;
  }
  return false;
}

// True when the masks only mask (nothing to OR) and every texel that they
// reach lies inside memory by the unmasked sum of its address (a page's
// entries lie below its units): the 8-texel fetch then leaves out the
// address mask. Masks of more than 16 bits (no texture is that large) are
// declined, so that the sum fits in 64 bits.
template <typename Shape>
inline bool masksStayInMemory(u32 base, u32 pagesPerRow, const WrapMasks& u, const WrapMasks& v) {
  constexpr s32 kLargestMask = 0xFFFF;
  if ((u.orMask | v.orMask) != 0 || u.andMask < 0 || v.andMask < 0) return false;
  if (u.andMask > kLargestMask || v.andMask > kLargestMask) return false;
  constexpr u64 kUnitsPerPage = u64{kPageBlocks} * Shape::kUnitsPerBlock;
  const u64 lastPage = u64{static_cast<u32>(v.andMask) >> Shape::kHeightLog2} * pagesPerRow +
                       (static_cast<u32>(u.andMask) >> Shape::kWidthLog2);
  return base + (lastPage + 1) * kUnitsPerPage - 1 <= Shape::kMask;
}

// Chooses the whole-pages form of the 8-texel fetch (GsDrawState::kWholePages)
// where it serves: masks that keep every in-page bit, and a row of pages of
// none or a power of two.
template <typename Shape>
inline void setUpWholePages(GsDrawState& s, const WrapMasks& u, const WrapMasks& v) {
  constexpr u32 kInPageU = (1u << Shape::kWidthLog2) - 1, kInPageV = (1u << Shape::kHeightLog2) - 1;
  constexpr int kUnitsPerPageLog2 = std::countr_zero(kPageBlocks * Shape::kUnitsPerBlock);
  constexpr u32 kNoRows = 32;  // a lane shift by 32 or more gives 0
  const auto andU = static_cast<u32>(u.andMask), andV = static_cast<u32>(v.andMask);
  const u32 pages = s.fetchPagesPerRow;
  if ((andU & kInPageU) != kInPageU || (andV & kInPageV) != kInPageV || (pages != 0 && !std::has_single_bit(pages)))
    return;
  s.fetchLanesForm = s.tpsm + GsDrawState::kWholePages;
  s.fetchRowMask = andV & ~kInPageV;
  s.fetchColumnMask = andU & ~kInPageU;
  s.fetchRowShift =
      pages == 0 ? kNoRows : static_cast<u32>(std::countr_zero(pages) + kUnitsPerPageLog2 - Shape::kHeightLog2);
}

// Fills the fast-fetch fields of s from its texture fields (tpsm, tbp, tbw,
// the wrap modes, sizes and region bounds), or marks it as having none.
inline void setUpTexelFetch(GsDrawState& s) {
  using namespace texel_address;
  s.fetchPsm = s.fetchLanesForm = GsDrawState::kNoFastFetch;
  WrapMasks u, v;
  if (!wrapMasks(s.wms, s.tw, s.minu, s.maxu, &u) || !wrapMasks(s.wmt, s.th, s.minv, s.maxv, &v)) return;
  const auto shapeFields = [&]<typename Shape>(Shape) {
    s.fetchBase = s.tbp * Shape::kUnitsPerBlock;
    s.fetchPagesPerRow = Shape::pagesPerRow(s.tbw);
    s.fetchRowStep = Shape::rowStep(s.tbw);
    if (!masksStayInMemory<Shape>(s.fetchBase, s.fetchPagesPerRow, u, v)) return;
    s.fetchLanesForm = s.tpsm;
    setUpWholePages<Shape>(s, u, v);
  };
  switch (s.tpsm) {
    case kPsmCt32: shapeFields(Shape32{}); break;
    case kPsmT8: shapeFields(Shape8{}); break;
    case kPsmT4: shapeFields(Shape4{}); break;
    default: return;
  }
  s.fetchPsm = s.tpsm;
  s.wrapAndU = u.andMask;
  s.wrapOrU = u.orMask;
  s.wrapAndV = v.andMask;
  s.wrapOrV = v.orMask;
}
