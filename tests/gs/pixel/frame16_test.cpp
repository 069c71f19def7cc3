// Drawing into PSMCT16 and PSMCT16S frames: the widening and the packing of a
// pixel, the frame steps of each form (per-pixel function, span groups, the
// span's scalar pipeline, the constant fill) on known values, the halfword
// that shares a pixel's word, the last halfword of the memory, the two 16-bit
// layouts, the span's groups, and the word-pair stores of whole groups against
// the scalar pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "gs/pixel/colour16.h"
#include "gs/pixel/draw_pixel.h"
#include "span_kit.h"
#include "support/guarded_gs.h"

namespace {

using namespace testing_support;

TEST(Colour16, WidenAndPack) {
  const struct {
    u32 in, out;
  } widened[] = {{0xFFFF, 0x80F8F8F8}, {0x7FFF, 0x00F8F8F8}, {0x8000, 0x80000000}, {0x0000, 0},
                 {0x0421, 0x00080808}, {0x7C20, 0x00F80800}, {0xFFFF0001, 0x00000008}};  // only bits 0-15 count
  for (const auto& c : widened) EXPECT_EQ(from16(c.in), c.out) << std::hex << c.in;
  const struct {
    u32 in;
    u16 out;
  } packed[] = {{0x80FFFFFF, 0xFFFF}, {0x7F070707, 0x0000}, {0x00080808, 0x0421},
                // Frame masks.
                {0x80F8F8F8, 0xFFFF}, {0x07070707, 0x0000}, {0x80000000, 0x8000}, {0x00F8F8F8, 0x7FFF}};
  for (const auto& c : packed) EXPECT_EQ(to16(c.in), c.out) << std::hex << c.in;
}

// Every halfword survives the round trip, and every bit of it lands in its own
// bit of the word: a merge of widened words under a mask is the merge of the
// halfwords under the packed mask.
TEST(Colour16, EveryHalfwordSurvivesTheRoundTrip) {
  for (u32 d = 0; d <= 0xFFFF; ++d) {
    ASSERT_EQ(to16(from16(d)), d);
    ASSERT_EQ(from16(d) & ~0x80F8F8F8u, 0u) << d;
  }
}

constexpr int kY = 5, kX0 = 10, kX1 = 20;

// The ways a pixel reaches a 16-bit frame.
enum class Form { kPixel, kSpanGroups, kSpanScalar };
constexpr Form kForms[] = {Form::kPixel, Form::kSpanGroups, Form::kSpanScalar};
const char* name(Form f) {
  return f == Form::kPixel ? "per-pixel" : f == Form::kSpanGroups ? "span groups" : "span scalar";
}

// Scalar reference spans of the 16-bit keys that the cases use.
SpanFunction scalarSpan(PixelKey key) {
  switch (key) {
    case 0x40: return kScalarSpan<0x40>;
    case 0x48: return kScalarSpan<0x48>;
    case 0x50: return kScalarSpan<0x50>;
    case 0x58: return kScalarSpan<0x58>;
    case 0x60: return kScalarSpan<0x60>;
    case 0x70: return kScalarSpan<0x70>;
    default: return nullptr;
  }
}

// Pixels kX0 to kX1 of row kY in colour c and depth z: one call each through
// the per-pixel function, or one span whose depth step is too small to change
// z but keeps the span off the constant fill. The pixels drawn.
u64 drawRun(PixelGs& g, const GsPrimitive& p, Form form, u32 c, u32 z) {
  const u64 before = pixelsWritten;
  if (form == Form::kPixel) {
    for (int x = kX0; x <= kX1; ++x) g.draw(p, x, kY, c, z);
  } else {
    SpanStart s = constantStart(c, z);
    s.dz = 1e-9;
    const GsVertex flat = flatVertex(c);
    const SpanFunction f = form == Form::kSpanGroups ? p.spanFunction : scalarSpan(pixelKeyOf(p));
    EXPECT_NE(f, nullptr);
    if (f != nullptr) f(g.gs.get(), &p, kY, kX0, kX1, &s, &flat);
  }
  return pixelsWritten - before;
}

DrawRegisters frame16(u32 fbmsk = 0) {
  DrawRegisters r;
  r.frame = {.fbp = 0, .fbw = 1, .psm = kPsmCt16, .fbmsk = fbmsk};
  return r;
}
DrawRegisters depth16(u32 zpsm) {
  DrawRegisters r = frame16();
  r.zbuf = {.psm = zpsm};
  r.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
  return r;
}
DrawRegisters date16(u32 datm) {
  DrawRegisters r = depth16(kPsmZ32);
  r.test.date = 1;
  r.test.datm = datm;
  return r;
}
DrawRegisters blend16(u32 a, u32 b, u32 c, u32 d) {
  DrawRegisters r = frame16();
  r.prim = kPrimAbe;
  r.alpha = {a, b, c, d, 0};
  return r;
}
DrawRegisters alphaFails16(u32 afail, u32 fba = 0) {
  DrawRegisters r = depth16(kPsmZ32);
  r.test.ate = 1;
  r.test.atst = GsTest::kAtstNever;
  r.test.afail = afail;
  r.fba = fba;
  return r;
}

struct Case {
  const char* what;
  DrawRegisters regs;
  u32 colour;
  u32 frameBefore, frame;  // the halfword of every pixel of the run
  bool counted;
  u32 z = 0, depthBefore = 0, depth = 0;  // the depth element
};

constexpr u32 kZ = 0x00123456, kOldZ = 0x5A5A5A5A;
constexpr u32 kCs = 0x00408000 | 0xFF;  // R 0xFF, G 0x80, B 0x40, A 0

const Case kCases[] = {
    // R 7 and the low bits of G are dropped: G 1, B 31.
    {"pack", frame16(), rgba(7, 8, 0xFF, 0x7F), 0x1234, 0x7C20, true},
    {"pack, alpha 0x80", frame16(), rgba(7, 8, 0xFF, 0x80), 0x1234, 0xFC20, true},
    {"FBMSK bit 31 keeps bit 15 set", frame16(0x80000000), rgba(7, 8, 0xFF, 0), 0x8000, 0xFC20, true},
    {"FBMSK bit 31 keeps bit 15 clear", frame16(0x80000000), rgba(7, 8, 0xFF, 0x80), 0x0000, 0x7C20, true},
    {"FBMSK 0x00F8F8F8: only bit 15", frame16(0x00F8F8F8), rgba(0, 0, 0, 0x80), 0x1234, 0x9234, true},
    {"FBMSK 0x07070707 writes all", frame16(0x07070707), rgba(7, 8, 0xFF, 0x80), 0xFFFF, 0xFC20, true},
    {"FBMSK 0xF8F8F8F8 stores and counts", frame16(0xF8F8F8F8), rgba(0xFF, 0xFF, 0xFF, 0xFF), 0x1234, 0x1234, true},
    {"FBMSK 0xFFFFFFFF stores and counts", frame16(0xFFFFFFFF), 0, 0x9234, 0x9234, true},
    {"FBMSK keeps the stored bits", frame16(0x00000018), rgba(0xF8, 0, 0, 0), 0x0002, 0x001E, true},
    {"FBA", with(frame16(), [](auto& r) { r.fba = 1; }), rgba(8, 0, 0, 0), 0, 0x8001, true},
    {"DATM 0 over 0x7FFF", date16(0), rgba(0xF8, 0, 0, 0), 0x7FFF, 0x001F, true, kZ, kOldZ, kZ},
    {"DATM 0 over 0x8000", date16(0), rgba(0xF8, 0, 0, 0), 0x8000, 0x8000, false, kZ, kOldZ, kOldZ},
    {"DATM 1 over 0x8000", date16(1), rgba(0xF8, 0, 0, 0), 0x8000, 0x001F, true, kZ, kOldZ, kZ},
    {"DATM 1 over 0x7FFF", date16(1), rgba(0xF8, 0, 0, 0), 0x7FFF, 0x7FFF, false, kZ, kOldZ, kOldZ},
    // Cs x Ad: Ad is 0x80 (1.0) over bit 15 set, 0 over bit 15 clear.
    {"Cs x Ad over 0x8000", blend16(Alpha::kCs, Alpha::kZero, Alpha::kAd, Alpha::kZero), kCs, 0x8000, 0x221F, true},
    {"Cs x Ad over 0x7FFF", blend16(Alpha::kCs, Alpha::kZero, Alpha::kAd, Alpha::kZero), kCs, 0x7FFF, 0x0000, true},
    {"(Cs - Cd) Ad + Cd over 0x8000", blend16(Alpha::kCs, Alpha::kCd, Alpha::kAd, Alpha::kCd), kCs, 0x8000, 0x221F,
     true},
    {"(Cs - Cd) Ad + Cd over 0x0000", blend16(Alpha::kCs, Alpha::kCd, Alpha::kAd, Alpha::kCd), kCs, 0x0000, 0x0000,
     true},
    {"(Cs - Cd) Ad + Cd over 0x7FFF", blend16(Alpha::kCs, Alpha::kCd, Alpha::kAd, Alpha::kCd), kCs, 0x7FFF, 0x7FFF,
     true},
    // Cd is the widened destination: 0x1F gives 0xF8, and 0xF8 + 0xF8 wraps to 0xF0.
    {"Cd + Cd without COLCLAMP",
     with(blend16(Alpha::kCd, Alpha::kZero, Alpha::kFix, Alpha::kCd), [](auto& r) { r.alpha.fix = 0x80; }), 0, 0x001F,
     0x001E, true},
    {"Cd + Cd with COLCLAMP",
     with(blend16(Alpha::kCd, Alpha::kZero, Alpha::kFix, Alpha::kCd), [](auto& r) { r.alpha.fix = 0x80; r.colclamp = 1; }),
     0, 0x001F, 0x001F, true},
    {"RGB_ONLY over 0x8000", alphaFails16(GsTest::kAfailRgbOnly), 0xFF, 0x8000, 0x801F, true, kZ, kOldZ, kOldZ},
    {"RGB_ONLY over 0x0000", alphaFails16(GsTest::kAfailRgbOnly), 0xFF, 0x0000, 0x001F, true, kZ, kOldZ, kOldZ},
    {"RGB_ONLY with FBA over 0x8000", alphaFails16(GsTest::kAfailRgbOnly, 1), 0xFF, 0x8000, 0x801F, true, kZ, kOldZ,
     kOldZ},
    {"RGB_ONLY with FBA over 0x0000", alphaFails16(GsTest::kAfailRgbOnly, 1), 0xFF, 0x0000, 0x001F, true, kZ, kOldZ,
     kOldZ},
    {"ZB_ONLY", alphaFails16(GsTest::kAfailZbOnly), 0xFF, 0x1234, 0x1234, false, kZ, kOldZ, kZ},
    {"FB_ONLY", alphaFails16(GsTest::kAfailFbOnly), 0xFF, 0x1234, 0x001F, true, kZ, kOldZ, kOldZ},
    // The depth buffer keeps its own format under a 16-bit frame.
    {"over PSMZ32", depth16(kPsmZ32), 0xFF, 0, 0x001F, true, 0x89ABCDEF, kOldZ, 0x89ABCDEF},
    {"over PSMZ24", depth16(kPsmZ24), 0xFF, 0, 0x001F, true, 0x89ABCDEF, 0xAB000000, 0xABFFFFFF},
    {"over PSMZ24, top byte kept", depth16(kPsmZ24), 0xFF, 0, 0x001F, true, kZ, 0xAB000000, 0xAB123456},
    {"over PSMZ16", depth16(kPsmZ16), 0xFF, 0, 0x001F, true, 0x1234, 0xFFFF, 0x1234},
};

TEST(Frame16, Cases) {
  PixelGs g;
  for (const Case& c : kCases) {
    const GsPrimitive p = c.regs.primitive();
    ASSERT_TRUE(p.fb16) << c.what;
    for (Form form : kForms) {
      for (int x = kX0 - 1; x <= kX1 + 1; ++x) {
        g.setFrameElement(p, x, kY, c.frameBefore);
        if (p.ztest) g.setDepthElement(p, x, kY, c.depthBefore);
      }
      EXPECT_EQ(drawRun(g, p, form, c.colour, c.z), c.counted ? u64{kX1 - kX0 + 1} : 0) << c.what << ", " << name(form);
      for (int x = kX0 - 1; x <= kX1 + 1; ++x) {
        const bool inside = x >= kX0 && x <= kX1;
        EXPECT_EQ(g.frameElement(p, x, kY), inside ? c.frame : c.frameBefore)
            << c.what << ", " << name(form) << ", x " << x;
        if (p.ztest) {
          EXPECT_EQ(g.depthElement(p, x, kY), inside ? c.depth : c.depthBefore)
              << c.what << ", " << name(form) << ", x " << x;
        }
      }
    }
  }
}

// The halfword index of 16-bit frame pixel (x, y) by GsMemory's own rule.
u32 halfwordOf(const GsPrimitive& p, int x, int y) {
  return pixelAddress(psmLayout(p.fpsm), static_cast<u16>(p.fbp), static_cast<u16>(p.fbw), static_cast<u32>(x),
                      static_cast<u32>(y));
}

// One pixel at a time over random memory, at columns of both halves of their
// words: the pixel's halfword takes the colour, no other byte changes.
TEST(Frame16, OnlyThePixelsHalfwordChanges) {
  PixelGs g;
  std::mt19937 rng(0x46);
  std::generate_n(g.words(), kGsMemoryWords + 1, rng);
  std::vector<u32> before(g.words(), g.words() + kGsMemoryWords + 1);
  constexpr u32 kColour = 0x80402010;  // packs to 0xA082
  for (u32 psm : {kPsmCt16, kPsmCt16s}) {
    DrawRegisters regs = frame16();
    regs.frame.psm = psm;
    const GsPrimitive p = regs.primitive();
    for (Form form : kForms) {
      for (int x = 0; x < 16; ++x) {
        const int y = 3 + x % 5;
        const u32 h = halfwordOf(p, x, y);
        if (form == Form::kPixel) {
          g.draw(p, x, y, kColour);
        } else {
          SpanStart s = constantStart(kColour, 0);
          s.dz = 1e-9;
          const GsVertex flat = flatVertex(kColour);
          const SpanFunction f = form == Form::kSpanGroups ? p.spanFunction : kScalarSpan<0x40>;
          f(g.gs.get(), &p, y, x, x, &s, &flat);
        }
        u16 drawn;
        std::memcpy(&drawn, reinterpret_cast<const u8*>(g.words()) + 2 * h, 2);
        EXPECT_EQ(drawn, 0xA082) << name(form) << ", x " << x;
        std::memcpy(reinterpret_cast<u8*>(g.words()) + 2 * h, reinterpret_cast<const u8*>(before.data()) + 2 * h, 2);
        ASSERT_TRUE(std::equal(before.begin(), before.end(), g.words())) << name(form) << ", x " << x;
      }
    }
  }
}

// The pixel at halfword 0x1FFFFF, the last of the memory, drawn by every form:
// its value lands, the spare word after the memory stays. The memory ends at a
// closed page: the kernel's gathers, which AddressSanitizer does not see, would
// fault reading past the spare word.
TEST(Frame16, LastHalfwordOfTheMemory) {
  GuardedGs g;
  DrawRegisters regs = frame16();
  regs.frame.fbp = 511;
  const GsPrimitive p = regs.primitive();
  int lastX = -1, lastY = -1;
  for (int y = 0; y < 64 && lastX < 0; ++y)
    for (int x = 0; x < 64 && lastX < 0; ++x)
      if (halfwordOf(p, x, y) == 0x1FFFFF) lastX = x, lastY = y;
  ASSERT_GE(lastX, 0);
  g.words()[kGsMemoryWords] = 0x13572468;
  constexpr u32 kColour = 0x80F8F8F8;
  const GsVertex flat = flatVertex(kColour);
  const SpanStart filled = constantStart(kColour, 0);
  SpanStart stepped = filled;
  stepped.dz = 1e-9;
  const struct {
    const char* what;
    SpanFunction span;
    const SpanStart* start;
  } spans[] = {{"span groups", p.spanFunction, &stepped},
               {"span scalar", kScalarSpan<0x40>, &stepped},
               {"constant fill", p.spanFunction, &filled}};
  auto expectLastDrawn = [&](const char* what) {
    EXPECT_EQ(g.words()[kGsMemoryWords - 1] >> 16, 0xFFFFu) << what;
    EXPECT_EQ(g.words()[kGsMemoryWords], 0x13572468u) << what;
    g.words()[kGsMemoryWords - 1] = 0;
  };
  for (int x = 0; x < 64; ++x) g.gs->drawPoint(p, x, lastY, PixelValues{.R = 0xF8, .G = 0xF8, .B = 0xF8, .A = 0x80});
  expectLastDrawn("per-pixel");
  for (const auto& s : spans) {
    s.span(g.gs.get(), &p, lastY, 0, 63, s.start, &flat);
    expectLastDrawn(s.what);
  }
}

// The same drawing into a PSMCT16 and a PSMCT16S frame at one base: the same
// functions, the same value at every pixel (x, y), each at the halfword of
// its own layout.
TEST(Frame16, BothLayoutsStoreTheSameValues) {
  PixelGs a, b;
  DrawRegisters regs = frame16();
  regs.prim = kPrimIip;
  regs.frame.fbw = 2;
  const GsPrimitive p16 = regs.primitive();
  regs.frame.psm = kPsmCt16s;
  const GsPrimitive p16s = regs.primitive();
  EXPECT_EQ(p16.pixelFunction, p16s.pixelFunction);
  EXPECT_EQ(p16.spanFunction, p16s.spanFunction);
  SpanStart s{};
  s.dz = 1.0;
  s.R = 3.0f, s.dR = 1.9f;
  s.G = 250.0f, s.dG = -1.7f;
  s.B = 40.0f, s.dB = 0.8f;
  s.A = 0.0f, s.dA = 1.1f;
  const GsVertex flat{};
  for (int y = 0; y < 64; ++y) {
    s.R = static_cast<float>(y);
    a.gs->drawPoint(p16, y, 64 + y, PixelValues{.R = y * 3, .G = 255 - y, .B = y, .A = 2 * y});
    b.gs->drawPoint(p16s, y, 64 + y, PixelValues{.R = y * 3, .G = 255 - y, .B = y, .A = 2 * y});
    p16.spanFunction(a.gs.get(), &p16, y, 0, 127, &s, &flat);
    p16s.spanFunction(b.gs.get(), &p16s, y, 0, 127, &s, &flat);
  }
  int moved = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      ASSERT_EQ(a.frameElement(p16, x, y), b.frameElement(p16s, x, y)) << x << ", " << y;
      moved += halfwordOf(p16, x, y) != halfwordOf(p16s, x, y);
    }
  EXPECT_GT(moved, 0);
  EXPECT_NE(a.frameElement(p16, 5, 5), 0u);
}

// The groups a 16-bit span hands its kernel, and the redo of a declined one.
TEST(Frame16, SpanGroupsAndTheirRedo) {
  PixelGs g;
  DrawRegisters regs = frame16();
  regs.prim = kPrimIip;
  const GsPrimitive p = regs.primitive();
  SpanStart s{};
  s.R = 8.0f, s.dR = 8.0f;  // pixel x0 + i: R 8 (i + 1)
  s.A = 128.0f;
  const GsVertex flat{};
  RecordKernelCalls record;
  record.log.declined = 0b10;
  for (int x = 9; x <= 21; ++x) g.setFrameElement(p, x, kY, 0x7FFF);
  kRecordedSpan<0x40>(g.gs.get(), &p, kY, 10, 20, &s, &flat);
  ASSERT_EQ(record.log.calls.size(), 2u);
  EXPECT_EQ(record.log.calls[0].x, 10);
  EXPECT_EQ(record.log.calls[0].count, 8);
  EXPECT_EQ(record.log.calls[1].x, 18);
  EXPECT_EQ(record.log.calls[1].count, 3);
  // Only pixels 18 to 20 are drawn, from lanes 0 to 2: R 72, 80, 88 pack to
  // 9, 10, 11, alpha 128 to bit 15.
  for (int x = 9; x <= 21; ++x) {
    EXPECT_EQ(g.frameElement(p, x, kY), x >= 18 && x <= 20 ? 0x8000u | static_cast<u32>(x - 9) : 0x7FFFu) << x;
  }
}

// Spans over random memory whose groups have lanes off (DATE against the
// random bit 15; GEQUAL against random depths): the kernel, which stores a
// whole group's words in pairs, leaves every word of the memory as the scalar
// pipeline does, the halfwords of the lanes off and of the pixels beside the
// span included, at span starts on and off the words' pairing.
TEST(Frame16, WordPairStoresLeaveTheMemoryAsTheScalarPipeline) {
  constexpr PixelKey kKey = pixel_key::kZte | pixel_key::kFrame16;
  constexpr int kSpans[][2] = {{0, 7}, {8, 15}, {0, 15}, {16, 47}, {4, 27}, {3, 30}, {40, 63}, {48, 56}};
  std::mt19937 rng(0x16);
  for (u32 psm : {kPsmCt16, kPsmCt16s}) {
    for (u32 ztst : {GsTest::kZtstAlways, GsTest::kZtstGequal}) {
      DrawRegisters regs = date16(0);
      regs.prim = kPrimIip;
      regs.frame.psm = psm;
      regs.zbuf = {.zbp = 64, .psm = kPsmZ32};
      regs.test.ztst = ztst;
      const GsPrimitive p = regs.primitive();
      ASSERT_EQ(pixelKeyOf(p), kKey);
      ASSERT_FALSE(p.fbZOverlap);
      SpanStart s{};
      s.z = 2147483648.0, s.dz = 1000.0;
      s.R = 8.0f, s.dR = 3.0f, s.G = 200.0f, s.dG = -2.5f, s.B = 16.0f, s.dB = 5.0f, s.A = 128.0f;
      const GsVertex flat{};
      for (const auto& span : kSpans) {
        PixelGs kernel, scalar;
        std::generate_n(kernel.words(), kGsMemoryWords + 1, rng);
        std::copy_n(kernel.words(), kGsMemoryWords + 1, scalar.words());
        for (int y = kY; y <= kY + 1; ++y) {
          p.spanFunction(kernel.gs.get(), &p, y, span[0], span[1], &s, &flat);
          kScalarSpan<kKey>(scalar.gs.get(), &p, y, span[0], span[1], &s, &flat);
        }
        ASSERT_TRUE(std::equal(scalar.words(), scalar.words() + kGsMemoryWords + 1, kernel.words()))
            << "psm " << psm << ", ZTST " << ztst << ", x " << span[0] << " to " << span[1];
      }
    }
  }
}

}  // namespace
