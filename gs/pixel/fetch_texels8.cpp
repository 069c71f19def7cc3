#include "gs/pixel/fetch_texels8.h"

#include <immintrin.h>

#include "gs/gs.h"
#include "gs/gs_primitive.h"
#include "gs/pixel/texel_address_lanes.h"
#include "gs/pixel/wrap_coord_lanes.h"

namespace {

using texel_address::addressLanes;

__m256i splat(u32 value) { return _mm256_set1_epi32(static_cast<s32>(value)); }

// The 32 bits at each lane's byte address: a byte or nibble read this way
// takes up to three bytes past it, which the spare word after GS memory holds
// for the last bytes.
__m256i gatherBytes(const u32* words, __m256i byteAddress) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(words), byteAddress, 1);
}

__m256i gatherWords(const u32* words, __m256i wordAddress) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(words), wordAddress, sizeof(u32));
}

// The CLUT entries at eight indices (0..255).
__m256i lookUp(const u32* clut, __m256i index) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(clut), index, sizeof(u32));
}

// The CLUT entries of 4-bit indices n (0..15), counted from CSA x 16 and kept
// to 8 bits (texel_decode.h). The sixteen entries from CSA x 16 lie in two
// vectors and are picked by permutes, unless they run past entry 255.
__m256i lookUp4(const u32* clut, __m256i n, u32 csa) {
  constexpr u32 kEntries = 256;
  constexpr u32 kWindow = 16;
  const u32 first = csa % kEntries;
  if (first > kEntries - kWindow) return lookUp(clut, _mm256_and_si256(_mm256_add_epi32(n, splat(csa)), splat(0xFF)));
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(clut + first));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(clut + first + kWindow / 2));
  // A permute takes the low three bits of each index; bit 3 chooses the vector.
  const __m256 fromHigh = _mm256_castsi256_ps(_mm256_slli_epi32(n, 28));
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, n)),
                                              _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, n)), fromHigh));
}

// texaColour24 of each lane.
__m256i texaColour24(__m256i w, u32 aem, u32 ta0) {
  const __m256i rgb = _mm256_and_si256(w, splat(0xFFFFFF));
  __m256i alpha = splat(ta0 << 24);
  if (aem) alpha = _mm256_andnot_si256(_mm256_cmpeq_epi32(rgb, _mm256_setzero_si256()), alpha);
  return _mm256_or_si256(rgb, alpha);
}

// The texel colours of the 32-bit layouts' words.
__m256i decodeWords(const GsPrimitive& prim, __m256i w) {
  switch (prim.tpsm) {
    case kPsmCt32: return w;
    case kPsmCt24: return texaColour24(w, prim.aem, prim.ta0);
    case kPsmT8h: return lookUp(prim.clut, _mm256_srli_epi32(w, 24));
    case kPsmT4hl: {
      const __m256i n = _mm256_and_si256(_mm256_srli_epi32(w, 24), splat(0xF));
      return lookUp4(prim.clut, n, prim.csa);
    }
    default: return lookUp4(prim.clut, _mm256_srli_epi32(w, 28), prim.csa);  // PSMT4HH
  }
}

bool isWordFormat(u32 psm) {
  return psm == kPsmCt32 || psm == kPsmCt24 || psm == kPsmT8h || psm == kPsmT4hl || psm == kPsmT4hh;
}

}  // namespace

bool fetchTexels8(const Gs* gs, const GsPrimitive* prim, const s32* u, const s32* v, u32* texels, u32* offsets) {
  using namespace texel_address;
  const u32 psm = prim->tpsm;
  if (psm != kPsmT8 && psm != kPsmT4 && !isWordFormat(psm)) return false;

  const __m256i x = wrapCoordLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u)), prim->wms, prim->tw,
                               prim->minu, prim->maxu);
  const __m256i y = wrapCoordLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), prim->wmt, prim->th,
                               prim->minv, prim->maxv);
  const u32* words = gs->memory.words();
  __m256i texel;
  __m256i offset;
  if (psm == kPsmT8) {
    offset = addressLanes<Shape8>(kSwizzle.t8(), prim->tbp, prim->tbw, x, y);
    texel = lookUp(prim->clut, _mm256_and_si256(gatherBytes(words, offset), splat(0xFF)));
  } else if (psm == kPsmT4) {
    const __m256i nibble = addressLanes<Shape4>(kSwizzle.t4(), prim->tbp, prim->tbw, x, y);
    offset = _mm256_srli_epi32(nibble, 1);
    // An odd nibble is the byte's high half.
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(nibble, splat(1)), 2);
    const __m256i n = _mm256_and_si256(_mm256_srlv_epi32(gatherBytes(words, offset), shift), splat(0xF));
    texel = lookUp4(prim->clut, n, prim->csa);
  } else {
    const __m256i word = addressLanes<Shape32>(kSwizzle.t32(), prim->tbp, prim->tbw, x, y);
    offset = _mm256_slli_epi32(word, 2);
    texel = decodeWords(*prim, gatherWords(words, word));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels), texel);
  if (offsets != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets), offset);
  return true;
}
