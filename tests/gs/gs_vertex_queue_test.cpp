// The vertex queue: which register writes kick which primitives with which
// vertices, the attribute source, and the 16:9 UI-layer squeeze.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gs_recorder.h"

namespace {

using namespace testing_support;
using namespace gs_reg;

enum : u32 { kPoint = 0, kLine = 1, kLineStrip = 2, kTriangle = 3, kStrip = 4, kFan = 5, kSprite = 6, kType7 = 7 };

// Each record as the pixel x of its vertices in queue order, e.g. "0,1,2".
std::vector<std::string> vertexColumns(const std::vector<GsPrimitive>& records, int count) {
  std::vector<std::string> out;
  for (const GsPrimitive& p : records) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? "," : "") + std::to_string(p.v[i].x / 16);
    out.push_back(s);
  }
  return out;
}

struct QueueCase {
  const char* name;
  std::vector<std::pair<u32, u64>> writes;  // register, value; XYZ values by pixel column
  int verticesShown;
  std::vector<std::string> drawn;
};

class VertexQueue : public testing::TestWithParam<QueueCase> {};

TEST_P(VertexQueue, Kicks) {
  RecordingGs r;
  for (auto [reg, value] : GetParam().writes) {
    const bool vertex = reg == kXyz2 || reg == kXyz3 || reg == kXyzf2 || reg == kXyzf3;
    r.gs.writeRegister(reg, vertex ? xyz(static_cast<u32>(value) * 16, 0) : value);
  }
  EXPECT_EQ(vertexColumns(r.drawn(), GetParam().verticesShown), GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VertexQueue,
    testing::Values(
        QueueCase{"PrimDropsAHalfBuiltPrimitive",
                  {{kPrim, kTriangle}, {kXyz2, 1}, {kXyz2, 2}, {kPrim, kTriangle}, {kXyz2, 3}, {kXyz2, 4}, {kXyz2, 5}},
                  3, {"3,4,5"}},
        QueueCase{"FiveStripVerticesKickThree",
                  {{kPrim, kStrip}, {kXyz2, 0}, {kXyz2, 1}, {kXyz2, 2}, {kXyz2, 3}, {kXyz2, 4}},
                  3, {"0,1,2", "1,2,3", "2,3,4"}},
        QueueCase{"FanKeepsItsFirstVertex",
                  {{kPrim, kFan}, {kXyz2, 0}, {kXyz2, 1}, {kXyz2, 2}, {kXyz2, 3}, {kXyz2, 4}},
                  3, {"0,1,2", "0,2,3", "0,3,4"}},
        QueueCase{"LineStripKeepsTheLastVertex",
                  {{kPrim, kLineStrip}, {kXyz2, 0}, {kXyz2, 1}, {kXyz2, 2}}, 2, {"0,1", "1,2"}},
        QueueCase{"Xyz3MovesTheQueueWithoutAKick",
                  {{kPrim, kStrip}, {kXyz3, 0}, {kXyz3, 1}, {kXyz3, 2}, {kXyzf3, 3}, {kXyz2, 4}},
                  3, {"2,3,4"}},
        QueueCase{"SpriteAndPointAndTriangle",
                  {{kPrim, kSprite}, {kXyz2, 1}, {kXyz2, 2}, {kPrim, kPoint}, {kXyzf2, 7},
                   {kPrim, kTriangle}, {kXyz2, 3}, {kXyz2, 4}, {kXyz2, 5}},
                  1, {"1", "7", "3"}},
        QueueCase{"Type7IsRecorded", {{kPrim, kType7}, {kXyz2, 9}}, 1, {"9"}}),
    [](const testing::TestParamInfo<QueueCase>& p) { return std::string(p.param.name); });

TEST(VertexQueue, Type7KeepsItsKind) {
  RecordingGs r;
  r.gs.writeRegister(kPrim, kType7);
  r.gs.writeRegister(kXyz2, xyz(16, 16));
  ASSERT_EQ(r.drawn().size(), 1u);
  EXPECT_EQ(r.records[0].kind, GsPrimitiveKind::kUndefined);
}

TEST(VertexQueue, XyzfKeeps24BitsOfZAndXyzKeeps32) {
  RecordingGs r;
  r.gs.writeRegister(kPrim, kPoint);
  r.gs.writeRegister(kXyzf2, 0xAB12'3456'0020'0010ull);
  r.gs.writeRegister(kXyz2, 0xAB12'3456'0020'0010ull);
  const auto& drawn = r.drawn();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].v[0].z, 0x12'3456u);
  EXPECT_EQ(drawn[0].v[0].fog, 0xABu);
  EXPECT_EQ(drawn[1].v[0].z, 0xAB12'3456u);
  EXPECT_EQ(drawn[1].v[0].fog, 0xABu);  // FOG stays as XYZF2 left it
  EXPECT_EQ(drawn[0].v[0].x, 0x10);
  EXPECT_EQ(drawn[0].v[0].y, 0x20);
}

TEST(VertexQueue, AttributesComeFromPrmodeWithoutAcTypeFromPrim) {
  RecordingGs r;
  constexpr u64 kAllAttributes = 1 << 3 | 1 << 4 | 1 << 5 | 1 << 6 | 1 << 8 | 1 << 9;  // IIP TME FGE ABE FST CTXT
  r.gs.writeRegister(kXyOffset2, u64{0x100} << 32 | 0x200);  // context 2 offset: 32, 16 pixels
  r.gs.writeRegister(kFrame2, u64{kPsmCt16} << 24 | 5);
  r.gs.writeRegister(kPrmodecont, 0);
  r.gs.writeRegister(kPrmode, kAllAttributes | kSprite);  // PRMODE's type is not used
  r.gs.writeRegister(kPrim, kPoint);
  r.gs.writeRegister(kXyz2, xyz(0x300, 0x180));
  r.gs.writeRegister(kPrmodecont, 1);  // back to PRIM: no attributes, context 1
  r.gs.writeRegister(kXyz2, xyz(0x300, 0x180));
  const auto& drawn = r.drawn();
  ASSERT_EQ(drawn.size(), 2u);
  const GsPrimitive& a = drawn[0];
  EXPECT_EQ(a.kind, GsPrimitiveKind::kPoint);
  EXPECT_EQ((std::vector<int>{a.iip, a.tme, a.fge, a.blend, a.fst}), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(a.v[0].x, 0x100);
  EXPECT_EQ(a.v[0].y, 0x80);
  EXPECT_EQ(a.fbp, 5u * 32);
  EXPECT_EQ(a.fb16, 1);
  const GsPrimitive& b = drawn[1];
  EXPECT_EQ((std::vector<int>{b.iip, b.tme, b.fge, b.blend, b.fst}), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(b.v[0].x, 0x300);
  EXPECT_EQ(b.fbp, 0u);
}

TEST(VertexQueue, OffsetIsSubtractedAsSignedValues) {
  RecordingGs r;
  r.gs.writeRegister(kXyOffset1, u64{0x8000} << 32 | 0x8000);
  r.gs.writeRegister(kPrim, kPoint);
  r.gs.writeRegister(kXyz2, xyz(0x7F00, 0x8100));
  EXPECT_EQ(r.drawn().at(0).v[0].x, -0x100);
  EXPECT_EQ(r.records[0].v[0].y, 0x100);
}

// 16:9 UI layer: x squeezed by 3/4 around 4,096 (pixel 256), rounding toward
// zero; a sprite 360 pixels or wider after squeezing gets its x back.
TEST(UiLayer, SqueezesAndUnsqueezesWideSprites) {
  RecordingGs r;
  r.gs.uiLayer = true;
  r.gs.writeRegister(kPrim, kSprite);
  // 400 pixels wide after squeezing: from 56 to 589.33 pixels before.
  const s32 left = 56 * 16, right = 589 * 16 + 5;
  r.gs.writeRegister(kXyz2, xyz(left, 0));
  r.gs.writeRegister(kXyz2, xyz(right, 16));
  // 300 pixels wide after squeezing.
  r.gs.writeRegister(kXyz2, xyz(256 * 16 - 200 * 16, 0));
  r.gs.writeRegister(kXyz2, xyz(256 * 16 + 200 * 16, 16));
  // A point left of x = 256 whose squeeze rounds toward zero: x = 1.
  r.gs.writeRegister(kPrim, kPoint);
  r.gs.writeRegister(kXyz2, xyz(1, 0));
  const auto& drawn = r.drawn();
  ASSERT_EQ(drawn.size(), 3u);
  // Squeezed 896 -> 1696 and 9429 -> 8095 (6,399 apart, about 400 pixels);
  // unsqueezed 1696 -> 896 and 8095 -> 9428.
  EXPECT_EQ(drawn[0].v[0].x, 896);
  EXPECT_EQ(drawn[0].v[1].x, 9428);
  // 4096 -/+ 3200 squeezed to 4096 -/+ 2400: 4,800 apart, stays squeezed.
  EXPECT_EQ(drawn[1].v[0].x, 4096 - 150 * 16);
  EXPECT_EQ(drawn[1].v[1].x, 4096 + 150 * 16);
  EXPECT_EQ(drawn[2].v[0].x, 1025);  // (1 - 4096) x 3 = -12285, / 4 = -3071 (not -3072)
}

}  // namespace
