// The draw state a kick decodes from the registers, the cached state, and the
// registers with side effects (TEX2, SIGNAL, FINISH, LABEL).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gs/gs_bands.h"
#include "gs/gs_draw_state.h"
#include "gs_recorder.h"

namespace {

using namespace testing_support;
using namespace gs_reg;

// The decoded state of one point kicked after the writes.
GsPrimitive kickAfter(std::initializer_list<std::pair<u32, u64>> writes, bool textureFilter = false) {
  RecordingGs r;
  r.gs.textureFilter = textureFilter;
  for (auto [reg, value] : writes) r.gs.writeRegister(reg, value);
  r.gs.writeRegister(kPrim, r.gs.regs.prim.bits);
  r.gs.writeRegister(kXyz2, 0);
  return r.drawn().at(0);
}

constexpr u64 kTme = 1 << 4, kFge = 1 << 5, kAbe = 1 << 6, kFst = 1 << 8;
constexpr u64 kZte = u64{1} << 16, kAte = 1, kDate = 1 << 14;
constexpr u64 kZtstAlways = u64{1} << 17, kZtstGreater = u64{3} << 17;

TEST(DrawState, DestinationAlphaTestIsOffForPsmct24) {
  EXPECT_EQ(kickAfter({{kTest1, kDate}, {kFrame1, u64{kPsmCt24} << 24}}).date, 0);
  EXPECT_EQ(kickAfter({{kTest1, kDate}, {kFrame1, u64{kPsmCt24} << 24}}).fb24, 1);
  EXPECT_EQ(kickAfter({{kTest1, kDate}, {kFrame1, u64{kPsmCt32} << 24}}).date, 1);
}

TEST(DrawState, TextureSizeIsCappedAt1024) {
  const GsPrimitive p = kickAfter({{kTex0_1, u64{11} << 26 | u64{3} << 30}});
  EXPECT_EQ(p.tw, 1024);
  EXPECT_EQ(p.th, 8);
}

TEST(DrawState, DepthFormats) {
  struct Row { u32 psm, zpsm, zmax; };
  for (Row row : {Row{0x0, 0x30, 0xFFFFFFFF}, Row{0x1, 0x31, 0xFFFFFF}, Row{0x2, 0x32, 0xFFFF}, Row{0xA, 0x3A, 0xFFFF}}) {
    const GsPrimitive p = kickAfter({{kZbuf1, u64{row.psm} << 24 | 7}});
    EXPECT_EQ(p.zpsm, row.zpsm) << row.psm;
    EXPECT_EQ(p.zmax, row.zmax) << row.psm;
    EXPECT_EQ(p.zbp, 7u * 32);
  }
  // ZMSK stops depth writes; without ZTE nothing is written either.
  EXPECT_EQ(kickAfter({{kTest1, kZte}}).zwrite, 1);
  EXPECT_EQ(kickAfter({{kTest1, kZte}, {kZbuf1, u64{1} << 32}}).zwrite, 0);
  EXPECT_EQ(kickAfter({{kTest1, 0}}).zwrite, 0);
}

TEST(DrawState, ConstantFill) {
  struct Row { u64 prim, test; int constFill; };
  const Row rows[] = {
      {0, 0, 1},
      {0, kAte | 5 << 1, 1},  // the alpha test does not stop it
      {kTme, 0, 0},
      {kFge, 0, 0},
      {kAbe, 0, 0},
      {0, kDate, 0},
      {0, kZte | kZtstAlways, 1},
      {0, kZte | kZtstGreater, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(kickAfter({{kPrim, row.prim}, {kTest1, row.test}}).constFill, row.constFill)
        << std::hex << row.prim << " " << row.test;
  }
  // A PSMCT24 frame has no destination alpha to test.
  EXPECT_EQ(kickAfter({{kTest1, kDate}, {kFrame1, u64{kPsmCt24} << 24}}).constFill, 1);
}

// A 64 x 64 scissor, frame at page 0, 1 page wide; depth and texture placed apart.
constexpr u64 kScissor64 = u64{63} << 16 | u64{63} << 48;
constexpr u64 kFrameAtPage0 = u64{1} << 16;

TEST(DrawState, FeedbackAndOverlap) {
  struct Row { u64 prim, test; u64 zbuf; u64 tex0; int texFeedback, fbZOverlap; };
  const u64 zbufPage4 = 4;                          // blocks 128 on
  const u64 texAt0 = u64{1} << 14 | u64{6} << 26 | u64{6} << 30;     // 64 x 64 at block 0
  const u64 texAt128 = 128 | u64{1} << 14 | u64{6} << 26 | u64{6} << 30;
  const u64 texAt512 = 512 | u64{1} << 14 | u64{6} << 26 | u64{6} << 30;
  const Row rows[] = {
      {kTme, 0, zbufPage4, texAt0, 1, 0},        // texture is the frame
      {kTme, 0, zbufPage4, texAt128, 0, 0},      // texture is the depth buffer, no ZTE
      {kTme, kZte, zbufPage4, texAt128, 1, 0},   // with ZTE it counts
      {kTme, kZte, zbufPage4, texAt512, 0, 0},   // elsewhere
      {0, 0, zbufPage4, texAt0, 0, 0},           // no texture, no feedback
      {0, kZte, 0, texAt512, 0, 1},              // depth over the frame
      {0, 0, 0, texAt512, 0, 0},                 // only with ZTE
  };
  for (const Row& row : rows) {
    const GsPrimitive p = kickAfter({{kPrim, row.prim}, {kTest1, row.test}, {kZbuf1, row.zbuf}, {kTex0_1, row.tex0},
                                     {kFrame1, kFrameAtPage0}, {kScissor1, kScissor64}});
    EXPECT_EQ(p.texFeedback, row.texFeedback) << std::hex << row.prim << " " << row.test << " " << row.tex0;
    EXPECT_EQ(p.fbZOverlap, row.fbZOverlap) << std::hex << row.prim << " " << row.test << " " << row.zbuf;
  }
}

// Rows of different bands share words when the scissor reaches past the
// buffer's width (column x lies in the pages of a row 32 x (x / 64 / FBW)
// lower) or the frame, or with ZTE the depth buffer, runs past the end of GS
// memory; such a record reads across its bands.
TEST(DrawState, RowsShareWordsPastTheWidthAndTheEndOfMemory) {
  struct Row {
    const char* what;
    u64 frame, zbuf, test, scissor;
    bool shares;
  };
  auto frame = [](u64 page, u64 fbw, u64 psm = kPsmCt32) { return page | fbw << 16 | psm << 24; };
  auto scissor = [](u64 x1, u64 y1) { return x1 << 16 | y1 << 48; };
  constexpr u64 kLastPage = 511, kZbufPage256 = 256;
  const Row rows[] = {
      {"640 columns, FBW 10", frame(0, 10), kZbufPage256, 0, scissor(639, 447), false},
      {"641 columns, FBW 10", frame(0, 10), kZbufPage256, 0, scissor(640, 447), true},
      {"FBW 0", frame(0, 0), kZbufPage256, 0, scissor(0, 447), true},
      {"65 columns of a 16-bit frame, FBW 1", frame(0, 1, kPsmCt16), kZbufPage256, 0, scissor(64, 63), true},
      {"64 columns of a 16-bit frame, FBW 1", frame(0, 1, kPsmCt16), kZbufPage256, 0, scissor(63, 2047), false},
      {"frame past the end of memory", frame(kLastPage, 10), kZbufPage256, 0, scissor(639, 447), true},
      {"frame in the last page", frame(kLastPage, 1), kZbufPage256, 0, scissor(63, 31), false},
      {"depth past the end, ZTE", frame(0, 10), kLastPage, kZte | kZtstAlways, scissor(639, 447), true},
      {"depth past the end, no ZTE", frame(0, 10), kLastPage, 0, scissor(639, 447), false},
  };
  for (const Row& row : rows) {
    const GsPrimitive p =
        kickAfter({{kFrame1, row.frame}, {kZbuf1, row.zbuf}, {kTest1, row.test}, {kScissor1, row.scissor}});
    EXPECT_EQ(rowsShareWords(p), row.shares) << row.what;
    EXPECT_EQ(readsAcrossBands(p), row.shares) << row.what;
  }
}

// A region mode reaches texels beyond the texture's size: up to MAX with
// REGION_CLAMP, up to MIN | MAX with REGION_REPEAT. An 8 x 8 texture at block
// 0, one page wide, under a frame at page 4 (blocks 128-191): rows from 128
// on lie in the frame, and so do columns from 256 on (page 4 of the row).
TEST(DrawState, RegionModesWidenTheTextureRange) {
  constexpr u64 kWmsRegionClamp = 2, kWmsRegionRepeat = 3, kWmtRegionClamp = 2 << 2, kWmtRegionRepeat = 3 << 2;
  auto minu = [](u64 v) { return v << 4; };
  auto maxu = [](u64 v) { return v << 14; };
  auto minv = [](u64 v) { return v << 24; };
  auto maxv = [](u64 v) { return v << 34; };
  const struct {
    const char* what;
    u64 clamp;
    int texFeedback;
  } cases[] = {
      {"REPEAT", 0, 0},
      {"REGION_CLAMP rows to 127", kWmtRegionClamp | maxv(127), 0},
      {"REGION_CLAMP rows to 128", kWmtRegionClamp | maxv(128), 1},
      {"REGION_REPEAT rows fixed at 128", kWmtRegionRepeat | minv(0) | maxv(128), 1},
      {"REGION_REPEAT rows masked by 128", kWmtRegionRepeat | minv(128) | maxv(0), 1},
      {"REGION_REPEAT rows within the texture", kWmtRegionRepeat | minv(7) | maxv(0), 0},
      {"REGION_CLAMP columns to 255", kWmsRegionClamp | maxu(255), 0},
      {"REGION_CLAMP columns to 1023", kWmsRegionClamp | maxu(1023), 1},
      {"REGION_REPEAT columns to 256", kWmsRegionRepeat | minu(0x100) | maxu(0x0FF), 1},
  };
  GsContext context;
  context.tex0.bits = u64{1} << 14 | u64{3} << 26 | u64{3} << 30;
  context.frame.bits = 4 | kFrameAtPage0;
  context.scissor.bits = kScissor64;
  for (const auto& c : cases) {
    context.clamp.bits = c.clamp;
    GsDrawRanges ranges;
    const GsDrawState s = decodeDrawState(PrimAttributes{kTme}, context, GsGeneralRegisters{}, false, &ranges);
    EXPECT_EQ(s.texFeedback, c.texFeedback) << c.what;
    EXPECT_EQ(blockRangesConflict(ranges.texture, ranges.frame), c.texFeedback != 0) << c.what;
  }
}

TEST(DrawState, LinearFiltering) {
  const u64 texAt512 = 512 | u64{1} << 14 | u64{6} << 26 | u64{6} << 30;
  auto linear = [&](bool filter, u64 prim, u64 tex1, u64 tex0) {
    return kickAfter({{kPrim, prim}, {kTex1_1, tex1}, {kTex0_1, tex0}, {kFrame1, kFrameAtPage0}, {kScissor1, kScissor64}},
                     filter).linear;
  };
  EXPECT_EQ(linear(true, kTme, 1 << 5, texAt512), 1);       // MMAG
  EXPECT_EQ(linear(true, kTme, 1 << 6, texAt512), 1);       // MMIN 1
  EXPECT_EQ(linear(true, kTme, 4 << 6, texAt512), 1);       // MMIN 4-7
  EXPECT_EQ(linear(true, kTme, 2 << 6, texAt512), 0);       // MMIN 2
  EXPECT_EQ(linear(false, kTme, 1 << 5, texAt512), 0);      // setting off
  EXPECT_EQ(linear(true, 0, 1 << 5, texAt512), 0);          // no texture
  EXPECT_EQ(linear(true, kTme, 1 << 5, 1 << 14 | 6 << 26), 0);  // feedback
}

TEST(DrawState, FieldsAndPixelKey) {
  const GsPrimitive p = kickAfter({
      {kPrim, kTme | kFst | kFge | kAbe | 1 << 3},
      {kTest1, kAte | 6 << 1 | 0x80 << 4 | 2 << 12 | kDate | 1 << 15 | kZte | kZtstGreater},
      {kFrame1, 0xFFFF'0000ull << 32 | u64{kPsmCt16s} << 24 | u64{10} << 16 | 3},
      {kAlpha1, u64{0x55} << 32 | 2 << 6 | 1 << 4 | 2 << 2 | 1},
      {kClamp1, u64{0x3FF} << 34 | u64{0x200} << 24 | u64{0x100} << 14 | 0x80 << 4 | 2 << 2 | 3},
      {kTexa, u64{0x40} << 32 | 1 << 15 | 0x20},
      {kFogcol, 0x332211},
      {kFba1, 1}, {kPabe, 1}, {kColclamp, 0},
      {kTex0_1, u64{7} << 56 | u64{1} << 35 | u64{1} << 34 | u64{kPsmT8} << 20 | u64{4} << 14 | 300},
      {kScissor1, u64{400} << 48 | u64{300} << 32 | u64{200} << 16 | 100},
  });
  EXPECT_EQ(p.fbp, 96u);
  EXPECT_EQ(p.fbw, 10u);
  EXPECT_EQ(p.fpsm, kPsmCt16s);
  EXPECT_EQ(p.fbmsk, 0xFFFF'0000u);
  EXPECT_EQ(p.fb16, 1);
  EXPECT_EQ(p.atst, 6u);
  EXPECT_EQ(p.aref, 0x80);
  EXPECT_EQ(p.afail, 2u);
  EXPECT_EQ(p.datm, 1);
  EXPECT_EQ(p.ztst, 3u);
  EXPECT_EQ((std::vector<u32>{p.blendA, p.blendB, p.blendC, p.blendD}), (std::vector<u32>{1, 2, 1, 2}));
  EXPECT_EQ(p.fix, 0x55);
  EXPECT_EQ((std::vector<u32>{p.wms, p.wmt, p.minu, p.maxu, p.minv, p.maxv}),
            (std::vector<u32>{3, 2, 0x80, 0x100, 0x200, 0x3FF}));
  EXPECT_EQ((std::vector<u32>{p.ta0, p.ta1, p.aem}), (std::vector<u32>{0x20, 0x40, 1}));
  EXPECT_EQ((std::vector<s32>{p.fogR, p.fogG, p.fogB}), (std::vector<s32>{0x11, 0x22, 0x33}));
  EXPECT_EQ((std::vector<int>{p.fba, p.pabe, p.colclamp}), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ((std::vector<u32>{p.tbp, p.tbw, p.tpsm, p.tfx, p.tcc, p.csa}), (std::vector<u32>{300, 4, kPsmT8, 1, 1, 112}));
  EXPECT_EQ((std::vector<s32>{p.sx0, p.sx1, p.sy0, p.sy1}), (std::vector<s32>{100, 200, 300, 400}));
  EXPECT_EQ(p.iip, 1);
  // Every key bit set: TME FST FGE ATE ZTE ABE and the 16-bit frame.
  EXPECT_EQ(pixelKeyOf(p), 0x7Fu);
  EXPECT_EQ(p.pixelFunction, pixelFunctions[0x7F]);
  EXPECT_EQ(p.spanFunction, spanFunctions[0x7F]);
  EXPECT_EQ(pixelKeyOf(kickAfter({{kPrim, kFge}, {kTest1, kZte}})), 0x14u);
  EXPECT_EQ(pixelKeyOf(kickAfter({{kPrim, kTme}, {kFrame1, u64{kPsmCt16} << 24}})), 0x41u);
}

TEST(DrawState, Tex2MergesIntoTex0) {
  RecordingGs r;
  const u64 tex0 = 0x0123'4567'89AB'CDEFull;
  const u64 tex2 = 0xFEDC'BA98'7654'3210ull;
  r.gs.writeRegister(kTex0_2, tex0);
  r.gs.writeRegister(kTex2_2, tex2);
  // TEX0 keeps bits 0-19 and 26-36, TEX2 gives 20-25 and 37-63.
  const u64 keep = 0xFFFFFull | 0x7FFull << 26;
  EXPECT_EQ(r.gs.contexts[1].tex0.bits, (tex0 & keep) | (tex2 & ~keep));
  EXPECT_EQ(r.gs.contexts[1].tex0.bits, 0xFEDC'BA87'8A5B'CDEFull);
  EXPECT_EQ(r.gs.contexts[0].tex0.bits, 0u);
}

TEST(DrawState, Tex2LoadsTheClutOfTheMergedTex0) {
  RecordingGs r;
  // Palette at block 64: PSMCT32 colour (0, 0) = 0x11223344.
  r.gs.memory.write(kPsmCt32, 64, 1, 0, 0, 0x1122'3344);
  r.gs.writeRegister(kTex0_1, u64{kPsmT4} << 20);  // CLD 0: no load
  EXPECT_EQ((*r.gs.currentClut())[0], 0u);
  r.gs.writeRegister(kTex2_1, u64{1} << 61 | u64{64} << 37 | u64{kPsmT4} << 20);  // CLD 1
  EXPECT_EQ((*r.gs.currentClut())[0], 0x1122'3344u);
}

TEST(GsRegisters, SignalFinishLabel) {
  Gs gs;
  gs.writeRegister(kSignal, 0x0000'FFFF'1234'5678ull);  // IDMSK 0xFFFF
  EXPECT_EQ(gs.sigLblId, 0x5678u);
  gs.writeRegister(kSignal, 0xFF00'0000'ABCD'EF01ull);  // only the top byte
  EXPECT_EQ(gs.sigLblId, 0xAB00'5678u);
  EXPECT_EQ(gs.events, Gs::kEventSignal);
  EXPECT_EQ(gs.signalCount, 2u);
  gs.writeRegister(kLabel, 0x0F0F'0F0F'FFFF'FFFFull);
  EXPECT_EQ(gs.sigLblId, 0x0F0F'0F0F'AB00'5678ull);
  gs.writeRegister(kFinish, 0);
  EXPECT_EQ(gs.events, Gs::kEventSignal | Gs::kEventFinish);
  EXPECT_EQ(gs.finishCount, 1u);
}

// The settings change texture filtering on another thread: the next kick sees
// it without any register write.
TEST(DrawState, TextureFilterChangeDecodesAfresh) {
  RecordingGs r;
  r.gs.writeRegister(kTex1_1, 1 << 5);
  r.gs.writeRegister(kTex0_1, 512 | u64{1} << 14 | u64{6} << 26 | u64{6} << 30);
  r.gs.writeRegister(kFrame1, kFrameAtPage0);
  r.gs.writeRegister(kScissor1, kScissor64);
  r.gs.writeRegister(kPrim, kTme);
  r.gs.writeRegister(kXyz2, 0);
  r.gs.textureFilter = true;
  r.gs.writeRegister(kXyz2, 0);
  r.gs.textureFilter = false;
  r.gs.writeRegister(kXyz2, 0);
  const auto& drawn = r.drawn();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ((std::vector<int>{drawn[0].linear, drawn[1].linear, drawn[2].linear}), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(r.batchSizes, std::vector<size_t>{3});
}

// The cached state must equal a fresh decode at every kick: a random stream of
// register writes with and without forcing the decode gives equal records.
TEST(DrawState, CachedStateEqualsAFreshDecode) {
  const u32 registers[] = {kPrim, kRgbaq, kSt, kUv, kXyz2, kXyzf2, kXyz3, kFog, kTest1, kTest2, kFrame1, kFrame2,
                           kZbuf1, kZbuf2, kAlpha1, kAlpha2, kScissor1, kScissor2, kXyOffset1, kPrmode, kPrmodecont,
                           kTex0_1, kTex0_2, kTex1_1, kClamp1, kTexa, kFogcol, kPabe, kFba1, kColclamp, kTexclut};
  std::mt19937_64 random(29);
  RecordingGs cached, fresh;
  for (int i = 0; i < 20000; ++i) {
    // Vertices more often than state, so that many kicks share one state.
    const bool vertex = random() % 3 != 0;
    const u32 reg = vertex ? kXyz2 : registers[random() % std::size(registers)];
    u64 value = random();
    if (reg == kPrim || reg == kPrmode) value &= 0x7FF;
    if (reg == kSt || reg == kRgbaq) value &= 0x3FFF'FFFF'3FFF'FFFFull;  // finite floats
    if (reg == kPrmodecont) value &= 1;
    fresh.gs.stateDirty = true;
    cached.gs.writeRegister(reg, value);
    fresh.gs.writeRegister(reg, value);
  }
  auto a = cached.drawn();
  auto b = fresh.drawn();
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 1000u);
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_NE(a[i].clut, nullptr);
    ASSERT_TRUE(std::equal(a[i].clut, a[i].clut + 256, b[i].clut)) << i;
    a[i].clut = b[i].clut = nullptr;
    ASSERT_EQ(a[i], b[i]) << "record " << i;
  }
  EXPECT_LT(cached.batchSizes.size(), a.size());
}

TEST(DrawBatch, The16384thRecordHandsTheBatchOver) {
  RecordingGs r;
  r.gs.writeRegister(kPrim, 0);
  for (int i = 0; i < 16383; ++i) r.gs.writeRegister(kXyz2, 0);
  EXPECT_TRUE(r.batchSizes.empty());
  r.gs.writeRegister(kXyz2, 0);
  EXPECT_EQ(r.batchSizes, std::vector<size_t>{16384});
  EXPECT_TRUE(r.gs.openBatch.empty());
  r.gs.writeRegister(kXyz2, 0);
  EXPECT_EQ(r.gs.openBatch.records.size(), 1u);
  EXPECT_EQ(r.gs.batchCount, 1u);
}

// A batch keeps every CLUT table its records point at alive.
TEST(DrawBatch, KeepsTheCluts) {
  RecordingGs r;
  std::vector<const u32*> used;
  r.gs.drawSink = [&](GsDrawBatch& batch) {
    std::vector<GsPrimitive> records;
    batch.records.appendTo(records);
    for (const GsPrimitive& p : records) {
      used.push_back(p.clut);
      const bool kept = std::any_of(batch.cluts.begin(), batch.cluts.end(),
                                    [&](const auto& table) { return table->data() == p.clut; });
      EXPECT_TRUE(kept);
    }
  };
  r.gs.writeRegister(kPrim, 0);
  r.gs.writeRegister(kXyz2, 0);
  r.gs.writeRegister(kTex0_1, u64{1} << 61 | u64{kPsmT8} << 20);  // a load: a new table
  r.gs.writeRegister(kXyz2, 0);
  r.gs.writeRegister(kXyz2, 0);
  r.gs.flushDraws();
  ASSERT_EQ(used.size(), 3u);
  EXPECT_NE(used[0], used[1]);
  EXPECT_EQ(used[1], used[2]);
}

}  // namespace
