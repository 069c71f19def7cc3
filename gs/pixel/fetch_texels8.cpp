#include "gs/pixel/fetch_texels8.h"

#include "gs/pixel/fetch_texel_lanes.h"

namespace {

// Which fast form of a primitive set up for it (fetchLanesForm) a fetch takes.
enum class SetUpForm { kNone, kPlain, kWholePages };
using enum SetUpForm;

// One format's whole fetch, in the form SetUp.
template <u32 Psm, SetUpForm SetUp = kNone>
[[gnu::always_inline]] inline bool fetchFormatBody8(const Gs* gs, const GsPrimitive* prim, const s32* u,
                                                    const s32* v, u32* texels, u32* offsets) {
  // The texels go straight to the caller's array: one who reads them one by
  // one would wait for a vector store to leave before each read.
  Lanes offset;
  const Lanes us = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u));
  const Lanes vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
  if constexpr (SetUp != kNone) {
    fetch_lanes::fetchSetUpLanes<Psm, SetUp == kWholePages>(gs, *prim, us, vs, fetch_lanes::TexelArray{texels}, offset);
  } else {
    fetch_lanes::fetchWrappedLanes<Psm>(gs, *prim, us, vs, fetch_lanes::TexelArray{texels}, offset);
  }
  if (offsets != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets), offset);
  return true;
}

// The same, a function of its own: each keeps to the registers that it needs,
// where one body for all formats saves and restores those of the most
// demanding on every call.
template <u32 Psm, SetUpForm SetUp = kNone>
[[gnu::noinline]] bool fetchFormat8(const Gs* gs, const GsPrimitive* prim, const s32* u, const s32* v, u32* texels,
                                    u32* offsets) {
  return fetchFormatBody8<Psm, SetUp>(gs, prim, u, v, texels, offsets);
}

}  // namespace

bool fetchTexels8(const Gs* gs, const GsPrimitive* prim, const s32* u, const s32* v, u32* texels, u32* offsets) {
  // A primitive set up for the fast form first, each format behind one
  // compare; then the formats most textures use, each behind one compare, and
  // the rest through the switch. The fast PSMT4 form, the slowest of the
  // three, is inline: one jump fewer (it needs no register saved).
  constexpr u32 kWhole = GsDrawState::kWholePages;
  const u32 fast = prim->fetchLanesForm;
  if (fast == kPsmT4 + kWhole) return fetchFormatBody8<kPsmT4, kWholePages>(gs, prim, u, v, texels, offsets);
  if (fast == kPsmT8 + kWhole) return fetchFormat8<kPsmT8, kWholePages>(gs, prim, u, v, texels, offsets);
  if (fast == kPsmCt32 + kWhole) return fetchFormat8<kPsmCt32, kWholePages>(gs, prim, u, v, texels, offsets);
  if (fast == kPsmT4) return fetchFormat8<kPsmT4, kPlain>(gs, prim, u, v, texels, offsets);
  if (fast == kPsmT8) return fetchFormat8<kPsmT8, kPlain>(gs, prim, u, v, texels, offsets);
  if (fast == kPsmCt32) return fetchFormat8<kPsmCt32, kPlain>(gs, prim, u, v, texels, offsets);
  const u32 psm = prim->tpsm;
  if (psm == kPsmCt32) return fetchFormat8<kPsmCt32>(gs, prim, u, v, texels, offsets);
  if (psm == kPsmT8) return fetchFormat8<kPsmT8>(gs, prim, u, v, texels, offsets);
  if (psm == kPsmT4) return fetchFormat8<kPsmT4>(gs, prim, u, v, texels, offsets);
  switch (psm) {
    case kPsmCt24: return fetchFormat8<kPsmCt24>(gs, prim, u, v, texels, offsets);
    case kPsmT8h: return fetchFormat8<kPsmT8h>(gs, prim, u, v, texels, offsets);
    case kPsmT4hl: return fetchFormat8<kPsmT4hl>(gs, prim, u, v, texels, offsets);
    case kPsmT4hh: return fetchFormat8<kPsmT4hh>(gs, prim, u, v, texels, offsets);
    default: return false;
  }
}
