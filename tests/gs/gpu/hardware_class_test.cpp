// Which path draws a primitive, over tables of draw states: the frame and
// depth formats, masks and blends the graphics card reproduces, textures in
// pages it drew, destination copies, and which primitives share a draw call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gs/gpu/hardware_class.h"
#include "gs/gs_draw_registers.h"
#include "support/blend_states.h"

namespace {

using Change = std::function<void(GsPrimitive&)>;

// An untextured, unblended triangle into a PSMCT32 frame without depth test.
GsPrimitive plainTriangle() {
  // Every other field keeps its GsPrimitive default, and each test applies its change to a fresh
  // copy of this triangle, so the cases don't affect each other.
  GsPrimitive p;
  p.fpsm = kPsmCt32;
  p.fbw = 10;
  p.kind = GsPrimitiveKind::kTriangle;
  return p;
}

// Both fields are set together: a 16-bit frame in these tables is PSMCT16 with fb16 on, and the
// counting and 16-bit rows build on this helper.
void frame16(GsPrimitive& p) {
  p.fpsm = kPsmCt16;
  p.fb16 = 1;
}
using testing_support::setBlend;

// The counting form: (Cs - 0) x FIX + Cd on a 16-bit frame without COLCLAMP, with FIX at 128, the
// factor 1.0, so Cs is added to Cd unclamped; the rows that set COLCLAMP or mask part of green
// expect it to be refused.
void counting(GsPrimitive& p) {
  frame16(p);
  setBlend(p, Alpha::kCs, Alpha::kZero, Alpha::kFix, Alpha::kCd, false);
  p.fix = 128;
}
// Cs over Cd by source alpha, (Cs - Cd) x As + Cd, with COLCLAMP on; the capability rows that
// clear COLCLAMP or set PABE expect this blend to be refused.
void standardBlend(GsPrimitive& p) { setBlend(p, Alpha::kCs, Alpha::kCd, Alpha::kAs, Alpha::kCd, true); }
// A depth test that also writes, comparing with GEQUAL in the given format; callers override ztst
// or zwrite afterwards where a case needs the test or write unused.
void depthTest(GsPrimitive& p, u32 zpsm) {
  p.ztest = 1;
  p.zwrite = 1;
  p.ztst = ::Test::kZtstGequal;
  p.zpsm = zpsm;
  p.zbp = 0x2000;
}
// Whether the texture's pages were drawn or fed back is not part of this state: the class table
// passes that separately as TextureFacts.
void texture(GsPrimitive& p, u32 tpsm) {
  p.tme = 1;
  p.tpsm = tpsm;
  p.tbp = 0x3000;
}
void sprite(GsPrimitive& p) { p.kind = GsPrimitiveKind::kSprite; }
void setDepths(GsPrimitive& p, u32 z) { p.v[0].z = p.v[1].z = p.v[2].z = z; }
// Vertex alphas feed C = As in standardBlend, so the class rows use them to make the factor a
// known value or, with iip set, a varying one.
void alphas(GsPrimitive& p, u8 a0, u8 a1, u8 a2) {
  p.v[0].A = a0;
  p.v[1].A = a1;
  p.v[2].A = a2;
}

// A row of the capability table: a label printed on failure, the change to the plain triangle, and
// the answer expected from hardwareCapable.
struct CapableCase {
  std::string name;
  Change change;
  bool capable;
};

// PSMZ32 is expected to be refused only when depth-tested, varying depth only when the test or
// write would use it, and 16-bit masks only in the combinations the rows list: blue, or alpha and
// red, pass while part of green does not.
TEST(HardwareClass, CapabilityByFrameDepthAndBlend) {
  const CapableCase cases[] = {
      {"plain", [](GsPrimitive&) {}, true},
      {"frame and depth blocks overlap", [](GsPrimitive& p) { p.fbZOverlap = 1; }, false},
      {"PSMZ24", [](GsPrimitive& p) { depthTest(p, kPsmZ24); }, true},
      {"PSMZ16S", [](GsPrimitive& p) { depthTest(p, kPsmZ16s); }, true},
      {"PSMZ32 depth-tested", [](GsPrimitive& p) { depthTest(p, kPsmZ32); }, false},
      {"PSMZ32 without test", [](GsPrimitive& p) { p.zpsm = kPsmZ32; }, true},
      {"PSMZ24 triangle of varying depth", [](GsPrimitive& p) { depthTest(p, kPsmZ24), p.v[2].z = 5; }, false},
      {"PSMZ24 triangle of one depth", [](GsPrimitive& p) { depthTest(p, kPsmZ24), setDepths(p, 7); }, true},
      {"varying depth neither tested against nor written", [](GsPrimitive& p) {
         // The comma operator runs these in order, so ztst ALWAYS and zwrite 0 override what
         // depthTest set, leaving a depth that is neither compared nor stored.
         depthTest(p, kPsmZ24), p.ztst = ::Test::kZtstAlways, p.zwrite = 0, p.v[2].z = 5;
       }, true},
      {"PSMT8 frame", [](GsPrimitive& p) { p.fpsm = kPsmT8; }, false},
      {"mask alpha", [](GsPrimitive& p) { p.fbmsk = 0xFF000000; }, true},
      {"mask colour", [](GsPrimitive& p) { p.fbmsk = 0x00FFFFFF; }, true},
      {"mask one byte", [](GsPrimitive& p) { p.fbmsk = 0x000000FF; }, false},
      {"standard blend", standardBlend, true},
      {"standard blend wrapping", [](GsPrimitive& p) { standardBlend(p), p.colclamp = 0; }, false},
      {"standard blend PABE", [](GsPrimitive& p) { standardBlend(p), p.pabe = 1; }, false},
      {"exact Cs x As + Cd", [](GsPrimitive& p) { setBlend(p, Alpha::kCs, Alpha::kZero, Alpha::kAs, Alpha::kCd, true); },
       true},
      {"C = Ad", [](GsPrimitive& p) { setBlend(p, Alpha::kCd, Alpha::kCs, Alpha::kAd, Alpha::kCs, false); }, true},
      {"(Cd - Cs) x FIX + Cs rounds on the blender",
       [](GsPrimitive& p) { setBlend(p, Alpha::kCd, Alpha::kCs, Alpha::kFix, Alpha::kCs, true); }, false},
      {"16-bit counting", counting, true},
      {"16-bit counting masks blue", [](GsPrimitive& p) { counting(p), p.fbmsk = 0x00F80000; }, true},
      {"16-bit counting masks alpha and red", [](GsPrimitive& p) { counting(p), p.fbmsk = 0x800000F8; }, true},
      {"16-bit counting masks part of green", [](GsPrimitive& p) { counting(p), p.fbmsk = 0x00000800; }, false},
      {"16-bit counting with COLCLAMP", [](GsPrimitive& p) { counting(p), p.colclamp = 1; }, false},
      {"16-bit untextured masked", [](GsPrimitive& p) { frame16(p), p.fbmsk = 0x0000F800; }, true},
      {"16-bit textured masked", [](GsPrimitive& p) { frame16(p), texture(p, kPsmCt32), p.fbmsk = 0x0000F800; },
       false},
      {"16-bit textured", [](GsPrimitive& p) { frame16(p), texture(p, kPsmCt32); }, true},
      {"16-bit standard blend", [](GsPrimitive& p) { frame16(p), standardBlend(p); }, true},
      {"16-bit standard blend masked", [](GsPrimitive& p) { frame16(p), standardBlend(p), p.fbmsk = 0xF8; }, false},
      {"16-bit Cs x As + Cd", [](GsPrimitive& p) {
         frame16(p), setBlend(p, Alpha::kCs, Alpha::kZero, Alpha::kAs, Alpha::kCd, true);
       }, false},
  };
  // Each row is checked twice: once with the flag off against its expected answer, and once with
  // it on, where every row, even the plain triangle, must be refused.
  for (const CapableCase& k : cases) {
    GsPrimitive p = plainTriangle();
    k.change(p);
    EXPECT_EQ(hardwareCapable(p, false), k.capable) << k.name;
    EXPECT_FALSE(hardwareCapable(p, true)) << k.name;  // VELMIRE_GSMEM sends everything to GS memory
  }
}

// A class table row: the texture facts go to drawClass beside the primitive, and the expected
// class is given for the triangle and again after the same state is made a sprite.
struct ClassCase {
  std::string name;
  Change change;
  TextureFacts texture;
  DrawClass triangle;
  DrawClass sprite;
};

TEST(HardwareClass, ClassOfTrianglesAndSprites) {
  using enum DrawClass;
  // Pages the graphics card drew, and pages read unsafely while drawn; a row's {} means neither
  // fact holds.
  const TextureFacts drawn{.drawnPages = true};
  const TextureFacts feedback{.unsafeFeedback = true};
  // In several rows the sprite expects kDestCopy where the triangle expects GS memory: DATE, C =
  // Ad, and factors of 130 or 99; the Gouraud row expects kHardware for its sprite.
  const ClassCase cases[] = {
      {"plain", [](GsPrimitive&) {}, {}, kHardware, kHardware},
      {"DATE", [](GsPrimitive& p) { p.date = 1; }, {}, kGsMemory, kDestCopy},
      {"standard blend untextured", standardBlend, {}, kHardware, kHardware},
      {"standard blend, texture in drawn pages", [](GsPrimitive& p) { standardBlend(p), texture(p, kPsmCt32); },
       drawn, kGsMemory, kDestCopy},
      {"standard blend, texture in GS memory", [](GsPrimitive& p) { standardBlend(p), texture(p, kPsmCt32); }, {},
       kHardware, kHardware},
      {"standard blend, palette texture in drawn pages",
       [](GsPrimitive& p) { standardBlend(p), texture(p, kPsmT8); }, drawn, kHardware, kHardware},
      {"exact blend, texture in drawn pages",
       [](GsPrimitive& p) { setBlend(p, Alpha::kCs, Alpha::kZero, Alpha::kAs, Alpha::kZero, false), texture(p, kPsmCt32); },
       drawn, kHardware, kHardware},
      {"unblended texture in drawn pages", [](GsPrimitive& p) { texture(p, kPsmCt32); }, drawn, kHardware, kHardware},
      {"texture feedback, unsafe", [](GsPrimitive& p) { texture(p, kPsmCt32), p.texFeedback = 1; }, feedback,
       kGsMemory, kGsMemory},
      {"texture feedback, safe", [](GsPrimitive& p) { texture(p, kPsmCt32), p.texFeedback = 1; }, {}, kHardware,
       kHardware},
      {"C = Ad", [](GsPrimitive& p) { setBlend(p, Alpha::kCd, Alpha::kCs, Alpha::kAd, Alpha::kCs, false); }, {},
       kGsMemory, kDestCopy},
      {"C = Ad with PABE", [](GsPrimitive& p) {
         // With PABE on, this row expects GS memory for the sprite too, where the plain C = Ad row
         // above expects a destination copy.
         setBlend(p, Alpha::kCs, Alpha::kCd, Alpha::kAd, Alpha::kCd, false), p.pabe = 1;
       }, {}, kGsMemory, kGsMemory},
      {"16-bit counting", counting, {}, kHardware, kHardware},
      {"16-bit standard blend", [](GsPrimitive& p) { frame16(p), standardBlend(p); }, {}, kGsMemory, kDestCopy},
      {"PSMZ32 depth test", [](GsPrimitive& p) { depthTest(p, kPsmZ32); }, {}, kGsMemory, kGsMemory},
      // The blender weighs by f = C / 128 to the GS's byte only for C known, at
      // most 128 and a multiple of 4.
      {"standard blend, alpha 130", [](GsPrimitive& p) { standardBlend(p), alphas(p, 130, 130, 130); }, {},
       kGsMemory, kDestCopy},
      {"standard blend, alpha 100", [](GsPrimitive& p) { standardBlend(p), alphas(p, 100, 100, 100); }, {},
       kHardware, kHardware},
      {"standard blend, alpha 99", [](GsPrimitive& p) { standardBlend(p), alphas(p, 99, 99, 99); }, {}, kGsMemory,
       kDestCopy},
      {"standard blend, Gouraud alphas", [](GsPrimitive& p) { standardBlend(p), alphas(p, 0, 4, 8), p.iip = 1; }, {},
       kGsMemory, kHardware},
      {"standard blend, texel alpha", [](GsPrimitive& p) { standardBlend(p), texture(p, kPsmCt32), p.tcc = 1; }, {},
       kGsMemory, kDestCopy},
      {"weighted form, FIX 200", [](GsPrimitive& p) {
         // FIX 200 is above 128, outside what the comment above allows; FIX 100 in the next row is
         // a multiple of 4 under 128 and stays on hardware.
         setBlend(p, Alpha::kZero, Alpha::kCd, Alpha::kFix, Alpha::kCd, true), p.fix = 200;
       }, {}, kGsMemory, kDestCopy},
      {"weighted form, FIX 100", [](GsPrimitive& p) {
         setBlend(p, Alpha::kZero, Alpha::kCd, Alpha::kFix, Alpha::kCd, true), p.fix = 100;
       }, {}, kHardware, kHardware},
      {"A = B rows ignore f", [](GsPrimitive& p) {
         // With A = B the difference is 0 whatever f is, so even FIX 201, above 128 and not a
         // multiple of 4, is expected on hardware.
         setBlend(p, Alpha::kCd, Alpha::kCd, Alpha::kFix, Alpha::kCs, true), p.fix = 201;
       }, {}, kHardware, kHardware},
  };
  // The state is classed as a triangle, then made a sprite in place, and that sprite is classed
  // with the flag on, which must give GS memory for every row.
  for (const ClassCase& k : cases) {
    GsPrimitive p = plainTriangle();
    k.change(p);
    EXPECT_EQ(drawClass(p, false, k.texture), k.triangle) << k.name << " triangle";
    sprite(p);
    EXPECT_EQ(drawClass(p, false, k.texture), k.sprite) << k.name << " sprite";
    EXPECT_EQ(drawClass(p, true, k.texture), DrawClass::kGsMemory) << k.name;
  }
}

// The expected answers ignore fields whose feature is off and per-primitive colour, texture and
// kind, while masks, the frame base and turning a feature on count.
TEST(HardwareClass, SameHardwareStateComparesWhatTheStatesUse) {
  struct Case {
    std::string name;
    Change change;
    bool same;
  };
  const Case cases[] = {
      {"identical", [](GsPrimitive&) {}, true},
      {"frame mask", [](GsPrimitive& p) { p.fbmsk = 0xFF000000; }, false},
      {"frame base", [](GsPrimitive& p) { p.fbp = 0x100; }, false},
      {"depth test on", [](GsPrimitive& p) { depthTest(p, kPsmZ24); }, false},
      {"depth base without depth test", [](GsPrimitive& p) { p.zbp = 0x1234; }, true},
      {"blend on", standardBlend, false},
      {"blend selectors without blend", [](GsPrimitive& p) { p.blendA = Alpha::kCd; }, true},
      {"alpha test on", [](GsPrimitive& p) { p.ate = 1; }, false},
      {"alpha test values without alpha test", [](GsPrimitive& p) { p.atst = ::Test::kAtstLess, p.afail = 1; }, true},
      {"colour, texture and kind", [](GsPrimitive& p) { p.v[0].R = 9, texture(p, kPsmT8), sprite(p); }, true},
  };
  // Both argument orders are checked, so a comparison that looks at only one side's enables would
  // fail.
  for (const Case& k : cases) {
    const GsPrimitive a = plainTriangle();
    GsPrimitive b = a;
    k.change(b);
    EXPECT_EQ(sameHardwareState(a, b), k.same) << k.name;
    EXPECT_EQ(sameHardwareState(b, a), k.same) << k.name;
  }
  // With depth test and blend on both, their settings count.
  GsPrimitive a = plainTriangle();
  // With depth test, blend and alpha test all on, each change below alters a field that the first
  // table found ignored while its feature was off, and must now make the states differ.
  depthTest(a, kPsmZ24);
  standardBlend(a);
  a.ate = 1;
  for (const Change& change : std::initializer_list<Change>{
           [](GsPrimitive& p) { p.ztst = ::Test::kZtstAlways; }, [](GsPrimitive& p) { p.zwrite = 0; },
           [](GsPrimitive& p) { p.zbp = 0x1000; }, [](GsPrimitive& p) { p.blendD = Alpha::kZero; },
           [](GsPrimitive& p) { p.atst = ::Test::kAtstGreater; }, [](GsPrimitive& p) { p.afail = ::Test::kAfailFbOnly; }}) {
    GsPrimitive b = a;
    change(b);
    EXPECT_FALSE(sameHardwareState(a, b));
  }
  // Counting against plain 16-bit drawing: the same registers apart from the texture.
  GsPrimitive plain16 = plainTriangle();
  // The 32-bit row above expected a texture change to compare equal; with this 16-bit frame,
  // adding a texture must make the two states differ.
  frame16(plain16);
  GsPrimitive textured16 = plain16;
  texture(textured16, kPsmCt32);
  EXPECT_FALSE(sameHardwareState(plain16, textured16));
}

}  // namespace
