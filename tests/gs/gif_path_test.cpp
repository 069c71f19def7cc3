// The GIF path parser: tags, the three data formats and the order of the paths.
#include <gtest/gtest.h>

#include <string>

#include "gs/gs_primitive.h"
#include "gs_recorder.h"

namespace {

using namespace testing_support;
using namespace testing_support::gif;

constexpr u32 kPoint = 0, kLine = 1, kSprite = 6;

// The primitives drawn, as "kind@x" with x the newest vertex's pixel column.
std::string summary(const std::vector<GsPrimitive>& records) {
  static const char* const kNames[] = {"point", "line", "strip", "tri", "tristrip", "fan", "sprite", "undef"};
  std::string s;
  for (const GsPrimitive& p : records) {
    const int newest = p.kind == GsPrimitiveKind::kTriangle ? 2 : p.kind == GsPrimitiveKind::kPoint ? 0 : 1;
    if (!s.empty()) s += ' ';
    s += kNames[static_cast<u32>(p.kind)] + std::string("@") + std::to_string(p.v[newest].x / 16);
  }
  return s;
}

struct PacketCase {
  const char* name;
  GifPacket packet;
  const char* drawn;
  u64 packets;
};

class GifPacketTable : public testing::TestWithParam<PacketCase> {};

TEST_P(GifPacketTable, DrawsAndCounts) {
  const PacketCase& c = GetParam();
  RecordingGs r;
  r.feed3(c.packet);
  EXPECT_EQ(summary(r.drawn()), c.drawn);
  EXPECT_EQ(r.gif.packets, c.packets);
}

const u64 kAnyJunk = 0x0123'4567'89AB'CDEFull;

INSTANTIATE_TEST_SUITE_P(
    Packets, GifPacketTable,
    testing::Values(
        // A tag without loops is followed by another tag, with or without EOP.
        PacketCase{"Nloop0NoEop",
                   GifPacket().tag(0, false, kPacked, {kAd}).tag(1, true, kPacked, {kPrim, kXyz2})
                       .ad(0, kPoint).xyz2(160, 0, 0),
                   "point@10", 2},
        PacketCase{"Nloop0Eop",
                   GifPacket().tag(0, true, kPacked, {kAd}).tag(1, true, kPacked, {kPrim, kXyz2})
                       .ad(0, kPoint).xyz2(320, 0, 0),
                   "point@20", 2},
        // PRE writes PRIM before any data, also without loops.
        PacketCase{"PreWithNloop0",
                   GifPacket().tag(0, false, kPacked, {}, true, kLine).tag(2, true, kPacked, {kXyz2})
                       .xyz2(0, 0, 0).xyz2(480, 0, 0),
                   "line@30", 2},
        // Three registers in all: the upper half of the second quadword is
        // not a register, and the quadword after it is a tag.
        PacketCase{"ReglistOddCount",
                   GifPacket().tag(1, false, kReglist, {kPrim, kXyz2, kXyz2})
                       .words(kLine, xyz(16, 0)).words(xyz(64, 0), xyz(800, 0))
                       .tag(1, true, kReglist, {kPrim, kXyz2}).words(kPoint, xyz(96, 0)),
                   "line@4 point@6", 2},
        // 0xE and 0xF are counted as registers but write nothing: the XYZ2
        // is the fourth word.
        PacketCase{"ReglistAdAndNopSkipped",
                   GifPacket().tag(1, true, kReglist, {kPrim, kAd, kNop, kXyz2})
                       .words(kPoint, kAnyJunk).words(kAnyJunk, xyz(112, 0)),
                   "point@7", 1},
        // Bit 111 makes XYZF2 an XYZF3: the queue moves, nothing is drawn.
        PacketCase{"XyzfWithAdcDoesNotKick",
                   GifPacket().tag(1, true, kPacked, {kPrim, kXyzf2, kXyzf2, kXyzf2})
                       .ad(0, kPoint).xyzf2(16, 0, 0, 0, true).xyzf2(32, 0, 0, 0).xyzf2(48, 0, 0, 0, true),
                   "point@2", 1},
        PacketCase{"TwoLoopsOfASprite",
                   GifPacket().tag(2, true, kPacked, {kPrim, kXyz2, kXyz2})
                       .ad(0, kSprite).xyz2(0, 0, 0).xyz2(16, 16, 0)
                       .ad(0, kSprite).xyz2(32, 0, 0).xyz2(64, 16, 0),
                   "sprite@1 sprite@4", 1}),
    [](const testing::TestParamInfo<PacketCase>& p) { return std::string(p.param.name); });

TEST(GifPacked, StSetsQAndRgbaqKeepsIt) {
  RecordingGs r;
  r.feed3(GifPacket().tag(1, true, kPacked, {kPrim, kSt, kRgbaq, kXyz2})
              .ad(0, kPoint).st(0.25f, 0.5f, 2.0f).rgbaq(0x111, 0x22, 0x33, 0x44).xyz2(16, 32, 7));
  const auto& drawn = r.drawn();
  ASSERT_EQ(drawn.size(), 1u);
  const GsVertex& v = drawn[0].v[0];
  EXPECT_EQ(v.S, 0.25f);
  EXPECT_EQ(v.T, 0.5f);
  EXPECT_EQ(v.Q, 2.0f);
  // Only the low byte of each colour word reaches RGBAQ.
  EXPECT_EQ((std::vector<int>{v.R, v.G, v.B, v.A}), (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(v.z, 7u);
}

TEST(GifPacked, UvFogAndXyzf2Fields) {
  RecordingGs r;
  r.feed3(GifPacket().tag(1, true, kPacked, {kPrim, kUv, kFog, kXyzf2})
              .ad(0, kPoint).uv(0xFFFF'C123, 0x1234'5678).fog(0xAB).xyzf2(0x1'0010, 0x20, 0xFFF'FFFF, 0x3CD));
  const GsVertex& v = r.drawn().at(0).v[0];
  EXPECT_EQ(v.U, 0x0123u);  // 14 bits each
  EXPECT_EQ(v.V, 0x1678u);
  EXPECT_EQ(v.x, 0x10);  // 16 bits of X
  EXPECT_EQ(v.y, 0x20);
  EXPECT_EQ(v.z, 0xFF'FFFFu);  // XYZF2 carries 24 bits of Z from w2 bits 4-27
  EXPECT_EQ(v.fog, 0xCDu);     // w3 bits 4-11 replace the FOG written before
}

// A 2 x 1 PSMCT32 upload at (0, 0) of a buffer at block 0, 64 pixels wide.
GifPacket uploadSetup(GifPacket packet) {
  return packet.tag(4, false, kPacked, {kAd})
      .ad(0x50, u64{1} << 48)  // BITBLTBUF: DBW 1, DBP 0, PSMCT32
      .ad(0x51, 0)
      .ad(0x52, u64{1} << 32 | 2)  // TRXREG: 2 x 1
      .ad(0x53, 0);
}

TEST(GifImage, WordsPastTheTransferAreDropped) {
  RecordingGs r;
  r.feed3(uploadSetup(GifPacket()).tag(2, true, kImage, {}).words(0x2222'2222'1111'1111, 0).words(0x4444, 0x5555));
  EXPECT_EQ(r.gs.memory.read(kPsmCt32, 0, 1, 0, 0), 0x1111'1111u);
  EXPECT_EQ(r.gs.memory.read(kPsmCt32, 0, 1, 1, 0), 0x2222'2222u);
  EXPECT_FALSE(r.gs.transfer().isOpen());
  // The surplus did not reach any other pixel.
  for (int x = 2; x < 8; ++x) EXPECT_EQ(r.gs.memory.read(kPsmCt32, 0, 1, x, 0), 0u) << x;
  EXPECT_EQ(r.gif.packets, 2u);
}

TEST(GifImage, WordsWithoutATransferAreDropped) {
  RecordingGs r;
  r.feed3(GifPacket().tag(1, true, kImage, {}).words(0x1111'1111'1111'1111, 0x2222'2222'2222'2222));
  for (u32 w = 0; w < 64; ++w) EXPECT_EQ(r.gs.memory.words()[w], 0u);
  EXPECT_FALSE(r.gif.path(Gif::kPath3).active);
}

TEST(GifPaths, Path3ImageCutByPath1GoesOnAfterIt) {
  RecordingGs r;
  // An 8 x 1 upload (four words in two quadwords); PATH1 comes between them.
  auto pixels = [](u32 x) { return u64{0xA0 + x} | u64{0xA1 + x} << 32; };
  GifPacket head = GifPacket().tag(4, false, kPacked, {kAd})
                       .ad(0x50, u64{1} << 48).ad(0x51, 0).ad(0x52, u64{1} << 32 | 8).ad(0x53, 0)
                       .tag(2, true, kImage, {}).words(pixels(0), pixels(2));
  r.feed(Gif::kPath3, head);
  r.feed(Gif::kPath1, GifPacket().tag(1, true, kPacked, {kPrim, kXyz2}).ad(0, kPoint).xyz2(48, 0, 0));
  EXPECT_TRUE(r.gs.transfer().isOpen());
  r.feed(Gif::kPath3, GifPacket().words(pixels(4), pixels(6)));
  r.gs.waitIdle();  // the upload waits behind the point drawn into its blocks
  for (u32 x = 0; x < 8; ++x) EXPECT_EQ(r.gs.memory.read(kPsmCt32, 0, 1, static_cast<int>(x), 0), 0xA0 + x) << x;
  EXPECT_EQ(summary(r.drawn()), "point@3");
}

TEST(GifPaths, Path1RecordParsesOnlyItsFirstPacket) {
  RecordingGs r;
  GifPacket two = GifPacket().tag(1, true, kPacked, {kPrim, kXyz2}).ad(0, kPoint).xyz2(16, 0, 0)
                      .tag(1, true, kPacked, {kPrim, kXyz2}).ad(0, kPoint).xyz2(32, 0, 0);
  r.feed(Gif::kPath1, two);
  EXPECT_EQ(summary(r.drawn()), "point@1");
  EXPECT_EQ(r.gif.packets, 1u);

  // On PATH3 the same quadwords are two packets.
  RecordingGs p3;
  p3.feed3(two);
  EXPECT_EQ(summary(p3.drawn()), "point@1 point@2");
}

TEST(GifPaths, Path1EndsAtAnEopTagWithoutLoops) {
  RecordingGs r;
  r.feed(Gif::kPath1, GifPacket().tag(0, false, kPacked, {}).tag(0, true, kPacked, {})
                          .tag(1, true, kPacked, {kPrim, kXyz2}).ad(0, kPoint).xyz2(16, 0, 0));
  EXPECT_EQ(r.gif.packets, 2u);
  EXPECT_TRUE(r.drawn().empty());
}

TEST(GifPaths, Path1RecordAfterACutShortPacketStartsWithATag) {
  RecordingGs r;
  // Three loops promised, one given.
  r.feed(Gif::kPath1, GifPacket().tag(3, true, kPacked, {kPrim, kXyz2}).ad(0, kPoint).xyz2(16, 0, 0));
  EXPECT_TRUE(r.gif.path(Gif::kPath1).active);
  r.feed(Gif::kPath1, GifPacket().tag(1, true, kPacked, {kPrim, kXyz2}).ad(0, kPoint).xyz2(80, 0, 0));
  EXPECT_EQ(summary(r.drawn()), "point@1 point@5");

  // PATH2 keeps its state across records: the second record's first
  // quadword is data of the first tag.
  RecordingGs p2;
  p2.feed(Gif::kPath2, GifPacket().tag(2, true, kPacked, {kPrim, kXyz2}).ad(0, kPoint).xyz2(16, 0, 0));
  p2.feed(Gif::kPath2, GifPacket().ad(0, kPoint).xyz2(64, 0, 0));
  EXPECT_EQ(summary(p2.drawn()), "point@1 point@4");
}

}  // namespace
