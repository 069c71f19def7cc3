#include "gs/pixel/fetch_texels8.h"

#include "gs/pixel/fetch_texel_lanes.h"

bool fetchTexels8(const Gs* gs, const GsPrimitive* prim, const s32* u, const s32* v, u32* texels, u32* offsets) {
  Lanes texel, offset;
  if (!fetchTexelLanes(gs, *prim, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), texel, offset)) {
    return false;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels), texel);
  if (offsets != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets), offset);
  return true;
}
