#include "gs/gpu/hardware_class.h"

#include "gs/gpu/hardware_blend.h"
#include "gs/gpu/primitive_rects.h"
#include "gs/gpu/self_copy.h"
#include "gs/gs_draw_registers.h"

namespace {

// Frame masks of 32- and 24-bit frames the write masks express: all, the
// colour only, the alpha only.
constexpr u32 kMaskColour = 0x00FFFFFF;
constexpr u32 kMaskAlpha = 0xFF000000;

// The bits of each 16-bit frame field in a frame mask (5-bit red, green and
// blue, 1-bit alpha): a count surface writes a field whole or not at all.
constexpr u32 kFields16[] = {0x000000F8, 0x0000F800, 0x00F80000, 0x80000000};

bool wholeFields16(u32 fbmsk) {
  for (u32 field : kFields16)
    if ((fbmsk & field) != 0 && (fbmsk & field) != field) return false;
  return true;
}

// The depth formats a depth surface holds exactly. PSMZ32 is not among them:
// its float surface keeps 24 bits, so depths of 2^24 or more, drawn or not,
// would come back rounded.
bool exactDepthFormat(u32 zpsm) { return zpsm == kPsmZ24 || isDepth16(zpsm); }

// A triangle whose depth varies and matters (tested against, or written):
// the GS takes each pixel's depth from its own plane arithmetic, truncated
// and bounded by the format's largest, which the graphics card's
// interpolation of bounded vertex depths misses by one at fractional steps.
bool depthVaries(const GsPrimitive& p) {
  if (p.kind != GsPrimitiveKind::kTriangle && p.kind != GsPrimitiveKind::kTriangleStrip &&
      p.kind != GsPrimitiveKind::kTriangleFan)
    return false;
  const bool matters = p.zwrite || p.ztst == Test::kZtstGequal || p.ztst == Test::kZtstGreater;
  return matters && (p.v[0].z != p.v[1].z || p.v[0].z != p.v[2].z);
}

bool frameCapable(const GsPrimitive& p) {
  if (p.fb16) {
    if (countingDraw(p)) return wholeFields16(p.fbmsk);
    return p.fbmsk == 0 && (!p.blend || weightedForm(p));
  }
  if (!frame32(p)) return false;
  if (p.fbmsk != 0 && p.fbmsk != kMaskColour && p.fbmsk != kMaskAlpha) return false;
  return !p.blend || exactBlend(p) || weightedBlend(p, nullptr);
}

// The alpha of every pixel of p before texturing, when it is one value.
bool constantAlpha(const GsPrimitive& p, u32& alpha) {
  switch (p.kind) {
    case GsPrimitiveKind::kPoint: alpha = p.v[0].A; return true;
    case GsPrimitiveKind::kSprite: alpha = p.v[1].A; return true;
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip:
      alpha = p.v[1].A;
      return !p.iip || p.v[0].A == p.v[1].A;
    default:
      alpha = p.v[2].A;
      return !p.iip || (p.v[0].A == p.v[2].A && p.v[1].A == p.v[2].A);
  }
}

// Whether the blender's weighing by f = C / 128 gives the GS's byte: the
// program takes off what the GS's truncation loses on average, which leaves
// a margin of half the product's smallest step on each side. The SNORM16
// target's own steps (a destination stored, a result rounded) use up a step
// of 2/128, so C must be a multiple of 4, and at most 128, since the target
// cuts f to 1. FIX is known; the source alpha only when no texel gives it
// and it is one value over the primitive.
bool weightExact(const GsPrimitive& p) {
  constexpr u32 kOne = 128;
  constexpr u32 kStep = 4;
  u32 c = 0;
  if (p.blendC == Alpha::kFix) {
    c = static_cast<u32>(p.fix);
  } else if (p.blendC != Alpha::kAs) {
    return true;  // Ad: read from a copy of the destination
  } else if ((p.tme && p.tcc) || !constantAlpha(p, c)) {
    return false;
  }
  return c <= kOne && c % kStep == 0;
}

// A blend the blender weighs by f (rows with A = B do not use it).
bool blenderWeighs(const GsPrimitive& p) { return p.blend && !exactBlend(p) && p.blendA != p.blendB; }

}  // namespace

bool hardwareCapable(const GsPrimitive& p, bool gsMemoryOnly) {
  if (gsMemoryOnly || p.fbZOverlap) return false;
  if (p.ztest && (!exactDepthFormat(p.zpsm) || depthVaries(p))) return false;
  return frameCapable(p);
}

TextureFacts textureFacts(const GsPrimitive& p, const PageSet& drawnPages) {
  if (!p.tme) return {};
  // Only a blend the blender weighs, of a texture read from memory, asks
  // whether its pages were drawn.
  const bool asked = p.blend && !exactBlend(p) && !paletteTexture(p.tpsm) && drawnPages.any();
  return {.unsafeFeedback = p.texFeedback && textureOverlapsTarget(p, pixelRect(p)) && !selfCopySafe(p),
          .drawnPages = asked && pageMask({p.tbp, p.tbw, p.tpsm}, texelRect(p)).intersects(drawnPages)};
}

bool needsDestCopy(const GsPrimitive& p, const TextureFacts& texture) {
  if (p.kind != GsPrimitiveKind::kSprite || (p.blend && p.pabe)) return false;
  if (p.date) return true;
  if (!p.blend) return false;
  if (p.blendC == Alpha::kAd) return true;
  if (!weightedForm(p) || !p.colclamp) return false;
  if (p.fb16 || !weightExact(p)) return true;
  if (!p.tme || paletteTexture(p.tpsm)) return false;
  return texture.drawnPages;  // the blender would read a texture the GS memory copy does not hold
}

bool hardwarePath(const GsPrimitive& p, bool gsMemoryOnly, const TextureFacts& texture) {
  if (!hardwareCapable(p, gsMemoryOnly)) return false;
  if (!p.tme) return true;
  if (p.texFeedback && texture.unsafeFeedback) return false;
  if (!p.blend || exactBlend(p) || needsDestCopy(p, texture) || paletteTexture(p.tpsm)) return true;
  return !texture.drawnPages;
}

DrawClass drawClass(const GsPrimitive& p, bool gsMemoryOnly, const TextureFacts& texture) {
  if (!hardwarePath(p, gsMemoryOnly, texture)) return DrawClass::kGsMemory;
  if (needsDestCopy(p, texture)) return DrawClass::kDestCopy;
  if (blenderWeighs(p) && !weightExact(p)) return DrawClass::kGsMemory;
  const bool needsCopy =
      p.date || (p.blend && p.blendC == Alpha::kAd) || (p.fb16 && p.blend && !countingBlend(p));
  return needsCopy ? DrawClass::kGsMemory : DrawClass::kHardware;
}

bool sameHardwareState(const GsDrawState& a, const GsDrawState& b) {
  if (a.fbp != b.fbp || a.fbw != b.fbw || a.fpsm != b.fpsm || a.fbmsk != b.fbmsk) return false;
  if (a.ztest != b.ztest) return false;
  if (a.ztest && (a.zbp != b.zbp || a.zpsm != b.zpsm || a.ztst != b.ztst || a.zwrite != b.zwrite)) return false;
  if (a.blend != b.blend) return false;
  if (a.blend && (a.blendA != b.blendA || a.blendB != b.blendB || a.blendC != b.blendC || a.blendD != b.blendD))
    return false;
  if (a.ate != b.ate) return false;
  if (a.ate && (a.atst != b.atst || a.afail != b.afail)) return false;
  return countingDraw(a) == countingDraw(b) && exactBlend(a) == exactBlend(b);
}
