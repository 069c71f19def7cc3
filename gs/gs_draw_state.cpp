#include "gs/gs_draw_state.h"

#include <algorithm>

#include "gs/gs_block_range.h"
#include "gs/pixel/texel_fetch_setup.h"
#include "gs/pixel/wrap_coord.h"

namespace {

constexpr u32 kMaxTextureSizeLog2 = 10;
constexpr u32 kDepthPsmBase = 0x30;  // ZBUF.PSM holds the low bits of a PSMZ mode

constexpr u32 depthMax(u32 zpsm) {
  switch (zpsm) {
    case kPsmZ32: return 0xFFFFFFFF;
    case kPsmZ24: return 0xFFFFFF;
    default: return 0xFFFF;
  }
}

// Texels a primitive can read along one axis: the texture's size, and beyond
// it whatever a region mode reaches (REGION_CLAMP up to MAX, REGION_REPEAT up
// to MIN | MAX; at most 1,024). The block range of the texture must cover them
// all, or texturing from blocks that the frame or a batch in flight writes
// would go unnoticed.
u32 reachableTexels(u32 mode, s32 size, u32 minBound, u32 maxBound) {
  const auto texels = static_cast<u32>(size);
  switch (mode) {
    case wrap_mode::kRegionClamp: return std::max(texels, maxBound + 1);
    case wrap_mode::kRegionRepeat: return std::max(texels, (minBound | maxBound) + 1);
    default: return texels;
  }
}

}  // namespace

GsDrawState decodeDrawState(PrimAttributes attributes, const GsContext& context, const GsGeneralRegisters& general,
                            bool textureFilter, GsDrawRanges* ranges) {
  const Frame frame = context.frame;
  const Zbuf zbuf = context.zbuf;
  const Test test = context.test;
  const Alpha alpha = context.alpha;
  const Tex0 tex0 = context.tex0;
  const Clamp clamp = context.clamp;
  const Scissor scissor = context.scissor;

  GsDrawState s;
  s.fbp = frame.fbp() * kPageBlocks;
  s.fbw = frame.fbw();
  s.fpsm = frame.psm();
  s.fbmsk = frame.fbmsk();
  s.fb16 = s.fpsm == kPsmCt16 || s.fpsm == kPsmCt16s;
  s.fb24 = s.fpsm == kPsmCt24;
  s.zbp = zbuf.zbp() * kPageBlocks;
  s.zpsm = zbuf.psm() | kDepthPsmBase;
  s.zmax = depthMax(s.zpsm);
  s.ztest = static_cast<u8>(test.zte());
  s.zwrite = test.zte() && !zbuf.zmsk();
  s.ztst = test.ztst();
  s.ate = static_cast<u8>(test.ate());
  s.date = test.date() && !s.fb24;  // a PSMCT24 frame keeps no alpha to test
  s.datm = static_cast<u8>(test.datm());
  s.atst = test.atst();
  s.afail = test.afail();
  s.aref = static_cast<s32>(test.aref());
  s.blend = static_cast<u8>(attributes.abe());
  s.pabe = general.pabe & 1;
  s.fba = context.fba & 1;
  s.colclamp = general.colclamp & 1;
  s.blendA = alpha.a();
  s.blendB = alpha.b();
  s.blendC = alpha.c();
  s.blendD = alpha.d();
  s.fix = static_cast<s32>(alpha.fix());
  s.tme = static_cast<u8>(attributes.tme());
  s.fst = static_cast<u8>(attributes.fst());
  s.tcc = static_cast<u8>(tex0.tcc());
  s.aem = static_cast<u8>(general.texa.aem());
  s.tbp = tex0.tbp0();
  s.tbw = tex0.tbw();
  s.tpsm = tex0.psm();
  s.tfx = tex0.tfx();
  s.wms = clamp.wms();
  s.wmt = clamp.wmt();
  s.minu = clamp.minu();
  s.maxu = clamp.maxu();
  s.minv = clamp.minv();
  s.maxv = clamp.maxv();
  s.ta0 = general.texa.ta0();
  s.ta1 = general.texa.ta1();
  s.csa = tex0.csa() * 16;
  s.tw = 1 << std::min(tex0.tw(), kMaxTextureSizeLog2);
  s.th = 1 << std::min(tex0.th(), kMaxTextureSizeLog2);
  setUpTexelFetch(s);
  s.fge = static_cast<u8>(attributes.fge());
  s.fogR = static_cast<s32>(gsField(general.fogcol, 0, 8));
  s.fogG = static_cast<s32>(gsField(general.fogcol, 8, 8));
  s.fogB = static_cast<s32>(gsField(general.fogcol, 16, 8));
  s.sx0 = static_cast<s32>(scissor.sx0());
  s.sx1 = static_cast<s32>(scissor.sx1());
  s.sy0 = static_cast<s32>(scissor.sy0());
  s.sy1 = static_cast<s32>(scissor.sy1());
  s.iip = static_cast<u8>(attributes.iip());
  s.constFill = !s.tme && !s.fge && !s.blend && !s.date && (!s.ztest || s.ztst == Test::kZtstAlways);

  // Block ranges: the texture, and the frame and depth buffer under the scissor.
  const u32 width = static_cast<u32>(std::max(s.sx1 - s.sx0 + 1, 1));
  const u32 height = static_cast<u32>(std::max(s.sy1 - s.sy0 + 1, 1));
  const auto sx0 = static_cast<u32>(s.sx0);
  const auto sy0 = static_cast<u32>(s.sy0);
  const BlockRange frameRange =
      blockRange(s.fpsm, static_cast<u16>(s.fbp), static_cast<u16>(s.fbw), sx0, sy0, width, height);
  const BlockRange depthRange =
      blockRange(s.zpsm, static_cast<u16>(s.zbp), static_cast<u16>(s.fbw), sx0, sy0, width, height);
  s.fbZOverlap = s.ztest && blockRangesConflict(frameRange, depthRange);
  // A range that runs past the end of memory is reduced to the whole memory.
  constexpr BlockRange kWholeMemory = makeBlockRange(0, kGsMemoryBlocks);
  s.wrapsMemory = frameRange == kWholeMemory || (s.ztest && depthRange == kWholeMemory);
  BlockRange textureRange = 0;
  if (s.tme) {
    textureRange = blockRange(s.tpsm, static_cast<u16>(s.tbp), static_cast<u16>(s.tbw), 0, 0,
                              reachableTexels(s.wms, s.tw, s.minu, s.maxu),
                              reachableTexels(s.wmt, s.th, s.minv, s.maxv));
    s.texFeedback =
        blockRangesConflict(textureRange, frameRange) || (s.ztest && blockRangesConflict(textureRange, depthRange));
  }
  if (ranges != nullptr) *ranges = {textureRange, frameRange, depthRange};
  const Tex1 tex1 = context.tex1;
  const bool filtered = tex1.mmag() || tex1.mmin() == Tex1::kMinLinear || (tex1.mmin() & 4) != 0;
  s.linear = textureFilter && s.tme && filtered && !s.texFeedback;

  const PixelKey key = pixelKeyOf(s);
  s.pixelFunction = pixelFunctions[key];
  s.spanFunction = spanFunctions[key];
  return s;
}
