// The constant-colour span fill: the alpha test once for the span with each
// AFAIL, the colour word (COLCLAMP, FBA, PSMCT24, frame mask, 16-bit
// packing), the depth formats, and against the per-pixel function over the
// same pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gs/pixel/colour16.h"
#include "gs/pixel/fill_span.h"
#include "gs/pixel/source_colour.h"
#include "pixel_kit.h"

namespace {

using namespace testing_support;

// The span covers row 3, columns 5 to 12, so eight pixels. The tests also seed and check one
// column beyond each end, which shows the fill stays inside the span.
constexpr int kY = 3, kX0 = 5, kX1 = 12;

// The fill builds the row address for y from the primitive and fills columns x0 to x1 inclusive.
// It returns only this call's growth of the global pixelsWritten counter. For example, columns 5
// to 12 count 8 when the pixels count.
u64 fill(PixelGs& f, const GsPrimitive& p, int y, int x0, int x1, u32 z, SourceColour c) {
  RowAddress row;
  makeRowAddress(&row, p, static_cast<u32>(y));
  const u64 before = pixelsWritten;
  fillSpan(f.gs.get(), &p, &row, x0, x1, z, c.R, c.G, c.B, c.A);
  return pixelsWritten - before;
}

// Each case is one table row. The fill seeds frameBefore and depthBefore into every checked pixel.
// frame and depth are the elements expected inside the span afterwards. counted chooses between
// all eight pixels counted and none.
struct Case {
  const char* what;
  DrawRegisters regs;
  SourceColour colour;
  u32 z;
  u32 frameBefore, depthBefore;
  u32 frame, depth;  // each pixel's elements afterwards
  bool counted;
};

// This depth test always passes, so depth writes depend only on ZMSK, AFAIL and the depth format
// zpsm.
DrawRegisters depthAlways(u32 zpsm = kPsmZ32) {
  DrawRegisters r;
  r.zbuf = {.psm = zpsm};
  r.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
  return r;
}
// ATST NEVER fails every pixel's alpha test, so afail alone decides what is written, on top of
// depthAlways.
DrawRegisters alphaFails(u32 afail) {
  DrawRegisters r = depthAlways();
  r.test.ate = 1;
  r.test.atst = GsTest::kAtstNever;
  r.test.afail = afail;
  return r;
}

constexpr SourceColour kColour{0x11, 0x22, 0x33, 0x44};
// kWord is kColour with R in the low byte: 0x11 | 0x22 << 8 | 0x33 << 16 | 0x44 << 24. kOld and
// kOldZ are the seeded frame and depth.
constexpr u32 kWord = 0x44332211, kOld = 0xA5A5A5A5, kOldZ = 0x5A5A5A5A, kZ = 0x123456;

// Worked expectations: RGB_ONLY keeps the old alpha byte, giving 0xA5332211. Adding FBMSK
// 0x0000FF00 also keeps the old G, giving 0xA533A511. FBA sets bit 7 of alpha 0x10, giving 0x90.
// Without COLCLAMP each channel keeps its low byte: 0x1FF gives 0xFF, 0x100 gives 0, and -1 gives
// 0xFF. With COLCLAMP, channels clamp to 0..255. PSMZ24 keeps the old top byte 0xAB and caps z at
// 0xFFFFFF. PSMZ16 caps z at 0xFFFF. In PSMCT16S, FBMSK 0x800000F8 keeps old bit 15 and the old
// low five bits 0x15, giving 0xC035.
const Case kCases[] = {
    {"plain", depthAlways(), kColour, kZ, kOld, kOldZ, kWord, kZ, true},
    {"no depth test", DrawRegisters{}, kColour, kZ, kOld, kOldZ, kWord, kOldZ, true},
    {"ZMSK", with(depthAlways(), [](auto& r) { r.zbuf.zmsk = 1; }), kColour, kZ, kOld, kOldZ, kWord, kOldZ, true},
    {"KEEP", alphaFails(GsTest::kAfailKeep), kColour, kZ, kOld, kOldZ, kOld, kOldZ, false},
    {"FB_ONLY", alphaFails(GsTest::kAfailFbOnly), kColour, kZ, kOld, kOldZ, kWord, kOldZ, true},
    {"ZB_ONLY", alphaFails(GsTest::kAfailZbOnly), kColour, kZ, kOld, kOldZ, kOld, kZ, false},
    {"RGB_ONLY", alphaFails(GsTest::kAfailRgbOnly), kColour, kZ, kOld, kOldZ, 0xA5332211, kOldZ, true},
    {"RGB_ONLY under FBMSK", with(alphaFails(GsTest::kAfailRgbOnly), [](auto& r) { r.frame.fbmsk = 0x0000FF00; }),
     kColour, kZ, kOld, kOldZ, 0xA533A511, kOldZ, true},
    {"alpha passes", with(alphaFails(GsTest::kAfailKeep), [](auto& r) { r.test.atst = GsTest::kAtstEqual; r.test.aref = 0x44; }),
     kColour, kZ, kOld, kOldZ, kWord, kZ, true},
    {"FBMSK all", with(depthAlways(), [](auto& r) { r.frame.fbmsk = 0xFFFFFFFF; }), kColour, kZ, kOld, kOldZ, kOld, kZ,
     true},
    {"PSMCT24", with(depthAlways(), [](auto& r) { r.frame.psm = kPsmCt24; }), kColour, kZ, kOld, kOldZ, 0xA5332211, kZ,
     true},
    {"FBA", with(depthAlways(), [](auto& r) { r.fba = 1; }), {1, 2, 3, 0x10}, kZ, kOld, kOldZ, 0x90030201, kZ, true},
    {"COLCLAMP off", DrawRegisters{}, {0x1FF, 0x100, -1, 0}, kZ, kOld, kOldZ, 0x00FF00FF, kOldZ, true},
    {"COLCLAMP on", with(DrawRegisters{}, [](auto& r) { r.colclamp = 1; }), {0x1FF, -5, 7, 0}, kZ, kOld, kOldZ,
     0x000700FF, kOldZ, true},
    {"PSMZ24", depthAlways(kPsmZ24), kColour, kZ, kOld, 0xAB000000, kWord, 0xAB123456, true},
    {"PSMZ24 above zmax", depthAlways(kPsmZ24), kColour, 0x01234567, kOld, 0xAB000000, kWord, 0xABFFFFFF, true},
    {"PSMZ16", depthAlways(kPsmZ16), kColour, 0x1234, kOld, 0xFFFF, kWord, 0x1234, true},
    {"PSMZ16 above zmax", depthAlways(kPsmZ16), kColour, 0x12345, kOld, 0, kWord, 0xFFFF, true},
    {"PSMZ16S", depthAlways(kPsmZ16s), kColour, 0xFFFFFF00, kOld, 0, kWord, 0xFFFF, true},
    // 16-bit frames: 0xF8, 0x08, 0x80, 0x80 pack to 0x1F | 1 << 5 | 0x10 << 10 | 1 << 15.
    {"PSMCT16", with(depthAlways(), [](auto& r) { r.frame.psm = kPsmCt16; }), {0xF8, 0x08, 0x80, 0x80}, kZ, 0x1234,
     kOldZ, 0xC03F, kZ, true},
    {"PSMCT16S FBMSK", with(DrawRegisters{}, [](auto& r) { r.frame.psm = kPsmCt16s; r.frame.fbmsk = 0x800000F8; }),
     {0xF8, 0x08, 0x80, 0x00}, kZ, 0x8015, kOldZ, 0xC035, kOldZ, true},
    {"PSMCT16 RGB_ONLY", with(alphaFails(GsTest::kAfailRgbOnly), [](auto& r) { r.frame.psm = kPsmCt16; }),
     {0xF8, 0x08, 0x80, 0x00}, kZ, 0x8000, kOldZ, 0xC03F, kOldZ, true},
    {"PSMCT16 COLCLAMP off", with(DrawRegisters{}, [](auto& r) { r.frame.psm = kPsmCt16; }), {0x1FF, 0, 0, 0x180}, kZ,
     0, kOldZ, 0x801F, kOldZ, true},
};

// Every case must choose the constant fill. The test fills once, then checks the seeded pixels:
// the eight inside take the case's values, and the two outside keep the seed.
TEST(FillSpan, Cases) {
  PixelGs f;
  for (const Case& c : kCases) {
    const GsPrimitive p = c.regs.primitive();
    ASSERT_TRUE(p.constFill) << c.what;
    for (int x = kX0 - 1; x <= kX1 + 1; ++x) {
      f.setFrameElement(p, x, kY, c.frameBefore);
      f.setDepthElement(p, x, kY, c.depthBefore);
    }
    EXPECT_EQ(fill(f, p, kY, kX0, kX1, c.z, c.colour), c.counted ? u64{kX1 - kX0 + 1} : 0) << c.what;
    for (int x = kX0 - 1; x <= kX1 + 1; ++x) {
      const bool inside = x >= kX0 && x <= kX1;
      EXPECT_EQ(f.frameElement(p, x, kY), inside ? c.frame : c.frameBefore) << c.what << " x " << x;
      EXPECT_EQ(f.depthElement(p, x, kY), inside ? c.depth : c.depthBefore) << c.what << " x " << x;
    }
  }
}

TEST(FillSpan, OnePixel) {
  PixelGs f;
  const GsPrimitive p = depthAlways().primitive();
  // With x0 equal to x1, exactly one pixel is drawn and counted.
  EXPECT_EQ(fill(f, p, 40, 77, 77, kZ, kColour), 1u);
  EXPECT_EQ(f.frameWord(p, 77, 40), kWord);
  EXPECT_EQ(f.depthElement(p, 77, 40), kZ);
  // The test expects both neighbours still at 0, so the fill wrote only column 77.
  EXPECT_EQ(f.frameWord(p, 76, 40), 0u);
  EXPECT_EQ(f.frameWord(p, 78, 40), 0u);
}

TEST(FillSpan, To16PacksTheTopBitsOfEachChannel) {
  EXPECT_EQ(to16(0x00000000), 0x0000);
  EXPECT_EQ(to16(0xFFFFFFFF), 0xFFFF);
  EXPECT_EQ(to16(0x80000000), 0x8000);
  // Bits below each channel's top five are dropped, and alpha keeps only bit 31, so 0x7F070707
  // packs to 0.
  EXPECT_EQ(to16(0x7F070707), 0x0000);
  EXPECT_EQ(to16(0x000000F8), 0x001F);
  EXPECT_EQ(to16(0x0000F800), 0x03E0);
  EXPECT_EQ(to16(0x00F80000), 0x7C00);
  EXPECT_EQ(to16(0x00C08040), 0x6208);  // 8 | 16 << 5 | 24 << 10
}

// The last halfword of the memory is a frame pixel's: it is written, and the
// spare word after the memory is not.
TEST(FillSpan, LastHalfwordOfTheMemory) {
  PixelGs f;
  DrawRegisters regs;
  regs.frame = {.fbp = 511, .fbw = 1, .psm = kPsmCt16};
  const GsPrimitive p = regs.primitive();
  const PsmLayout layout = psmLayout(kPsmCt16);
  int lastX = -1, lastY = -1;
  // The search scans the first 64 x 64 pixels for the one whose halfword address is 0x1FFFFF. Both
  // loops stop once it is found.
  for (int y = 0; y < 64 && lastX < 0; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (pixelAddress(layout, static_cast<u16>(p.fbp), 1, static_cast<u32>(x), static_cast<u32>(y)) == 0x1FFFFF) {
        lastX = x, lastY = y;
        break;
      }
    }
  }
  ASSERT_GE(lastX, 0);
  // The word past kGsMemoryWords is read before the fill, so any store beyond the memory shows up
  // as a change.
  const u32 spare = f.words()[kGsMemoryWords];
  EXPECT_EQ(fill(f, p, lastY, 0, 63, 0, {0xFF, 0xFF, 0xFF, 0x80}), 64u);
  // Halfword 0x1FFFFF is the upper half of the last word. White with alpha 0x80 packs to 0xFFFF.
  EXPECT_EQ(f.words()[kGsMemoryWords - 1] >> 16, 0xFFFFu);
  EXPECT_EQ(f.words()[kGsMemoryWords], spare);
}

// Random constant-fill primitives with disjoint frame and depth buffers: the
// fill leaves the memory and the count that the per-pixel function leaves
// drawing the same pixels one by one.
TEST(FillSpan, EqualsThePerPixelFunction) {
  const u32 frames[] = {kPsmCt32, kPsmCt24};
  const u32 depths[] = {kPsmZ32, kPsmZ24, kPsmZ16, kPsmZ16s};
  // A fixed seed makes the 300 cases the same on every run.
  std::mt19937 rng(0x42);
  PixelGs a, b;
  // Both fixtures start from identical random memory, so any difference afterwards comes from the
  // drawing.
  std::generate_n(a.words(), kGsMemoryWords, rng);
  std::memcpy(b.words(), a.words(), kGsMemoryWords * sizeof(u32));
  auto below = [&](u32 n) { return static_cast<u32>(rng() % n); };
  for (int i = 0; i < 300; ++i) {
    DrawRegisters regs;
    // The frame is at page 0 and the depth at 256. One case in three gets a random frame mask.
    regs.frame = {.fbp = 0, .fbw = 4, .psm = frames[below(2)], .fbmsk = below(3) == 0 ? below(0xFFFFFFFF) : 0};
    regs.zbuf = {.zbp = 256, .psm = depths[below(4)], .zmsk = below(4) == 0 ? 1u : 0u};
    // ZTST is always ALWAYS, so the depth test never rejects a pixel. ZTE is on in two cases of
    // three, and AFAIL ranges over all four modes.
    regs.test = {.ate = below(2), .atst = below(8), .aref = below(256), .afail = below(4),
                 .zte = below(3) != 0 ? 1u : 0u, .ztst = GsTest::kZtstAlways};
    regs.fba = below(2);
    regs.colclamp = below(2);
    const GsPrimitive p = regs.primitive();
    ASSERT_TRUE(p.constFill);
    const int y = static_cast<int>(below(128));
    const int x0 = static_cast<int>(below(256));
    // The span is clipped at column 255 and is at most 80 pixels wide.
    const int x1 = std::min(255, x0 + static_cast<int>(below(80)));
    const u32 c = below(0xFFFFFFFF), z = below(0xFFFFFF00);
    // The colour channels are the bytes of c. The per-pixel draw takes c itself, so both paths see
    // the same colour.
    const SourceColour colour{static_cast<s32>(c & 0xFF), static_cast<s32>((c >> 8) & 0xFF),
                              static_cast<s32>((c >> 16) & 0xFF), static_cast<s32>(c >> 24)};
    const u64 filled = fill(a, p, y, x0, x1, z, colour);
    const u64 before = pixelsWritten;
    // b is drawn one pixel at a time, and its counter growth must equal the fill's count.
    for (int x = x0; x <= x1; ++x) b.draw(p, x, y, c, z);
    ASSERT_EQ(filled, pixelsWritten - before) << "case " << i;
    // The whole memory must match word for word after every case.
    ASSERT_EQ(std::memcmp(a.words(), b.words(), kGsMemoryWords * sizeof(u32)), 0) << "case " << i;
  }
}

}  // namespace
