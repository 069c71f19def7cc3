// UNPACK: the formats, write cycles, masks, offset modes, VIF1's TOPS and the
// wrap of data memory, each packet fed whole and quadword by quadword.
// Expected lanes are worked out by hand from the packing rules.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/vif_stream.h"

namespace {

using testing_support::VifUnit;
using vifasm::Stream;
using vifasm::Unpack;

constexpr uint32_t kSentinel = 0xDEADBEEF;

// Runs `stream` on a fresh unit fed whole and on one fed quadword by
// quadword, `check` on each.
void bothWays(int unit, const Stream& stream, const std::function<void(VifUnit&)>& check) {
  for (const bool byQuadword : {false, true}) {
    SCOPED_TRACE(byQuadword ? "quadword by quadword" : "whole");
    VifUnit u(unit);
    u.fillData(kSentinel);
    if (byQuadword) {
      u.feedByQuadword(stream);
    } else {
      u.feed(stream);
    }
    EXPECT_EQ(u.vif.error, "");
    EXPECT_TRUE(u.vif.fifo.empty());
    check(u);
  }
}

void expectQuadword(const VifUnit& u, uint32_t q, std::array<uint32_t, 4> lanes) {
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(u.lane(q, k), lanes[k]) << "quadword " << q << " lane " << k;
}

TEST(VifUnpack, V4_32WithNumZeroWrites256QuadwordsFrom1024Words) {
  std::vector<uint32_t> data(1024);
  for (uint32_t i = 0; i < 1024; ++i) data[i] = 0x1000 + i;
  Stream s;
  s.add({Unpack{.vn = 3, .vl = 0, .num = 0, .addr = 0}.word()}).add(data);
  bothWays(1, s, [](VifUnit& u) {
    for (uint32_t q = 0; q < 256; ++q) expectQuadword(u, q, {0x1000 + 4 * q, 0x1001 + 4 * q, 0x1002 + 4 * q, 0x1003 + 4 * q});
    EXPECT_EQ(u.lane(256, 0), kSentinel);
    EXPECT_EQ(u.vif.qwords, 256u);
    EXPECT_EQ(u.vif.commands, 4u);  // the UNPACK and the three NOPs padding the last quadword
  });

  // One word short, the command waits with all its words in the FIFO.
  VifUnit u(1);
  Stream shortOne;
  shortOne.add({Unpack{.vn = 3, .vl = 0, .num = 0}.word()}).add(std::vector<uint32_t>(data.begin(), data.end() - 1));
  u.feed(shortOne);
  EXPECT_EQ(u.vif.commands, 0u);
  EXPECT_EQ(u.vif.fifo.size(), 1024u);
  u.feed(Stream().add({data.back()}));
  EXPECT_EQ(u.vif.qwords, 256u);
}

TEST(VifUnpack, V3_16LeavesEveryWLaneUnchanged) {
  Stream s;
  // Elements -1, 2, 3 and 0x7FFF, -0x8000, 5, packed two halves per word.
  s.add({vifasm::stcycl(4, 4), Unpack{.vn = 2, .vl = 1, .num = 2, .addr = 7}.word(), 0x0002FFFF, 0x7FFF0003,
         0x00058000});
  bothWays(0, s, [](VifUnit& u) {
    expectQuadword(u, 7, {0xFFFFFFFF, 2, 3, kSentinel});
    expectQuadword(u, 8, {0x7FFF, 0xFFFF8000, 5, kSentinel});
  });
}

// CL 2, WL 4, num 8: two groups of four cycles, the last two of each filled
// from R0-R3; four input vectors, contiguous output.
TEST(VifUnpack, V4_8WithFillCyclesTakesFourVectors) {
  Stream s;
  s.add({vifasm::strow(), 100, 101, 102, 103, vifasm::stcycl(2, 4), Unpack{.vn = 3, .vl = 2, .num = 8, .addr = 16}.word(),
         0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D, vifasm::mark(0x77)});
  bothWays(0, s, [](VifUnit& u) {
    expectQuadword(u, 16, {1, 2, 3, 4});
    expectQuadword(u, 17, {5, 6, 7, 8});
    expectQuadword(u, 18, {100, 101, 102, 103});
    expectQuadword(u, 19, {100, 101, 102, 103});
    expectQuadword(u, 20, {9, 10, 11, 12});
    expectQuadword(u, 21, {13, 14, 15, 16});
    expectQuadword(u, 22, {100, 101, 102, 103});
    expectQuadword(u, 23, {100, 101, 102, 103});
    EXPECT_EQ(u.lane(24, 0), kSentinel);
    EXPECT_EQ(u.vif.qwords, 8u);
    EXPECT_EQ(u.vif.mark, 0x77u);  // the stream stayed in step
  });
}

// CL 4, WL 2: two quadwords written, two skipped, per group.
TEST(VifUnpack, V2_16WithSkippingWritesTwoOfEveryFour) {
  Stream s;
  s.add({vifasm::stcycl(4, 2), Unpack{.vn = 1, .vl = 1, .num = 6, .addr = 10}.word(), 0x00020001, 0x00040003,
         0x00060005, 0x00080007, 0x000A0009, 0x000C000B});
  bothWays(1, s, [](VifUnit& u) {
    const uint32_t written[] = {10, 11, 14, 15, 18, 19};
    for (uint32_t i = 0; i < 6; ++i) expectQuadword(u, written[i], {2 * i + 1, 2 * i + 2, 2 * i + 1, 2 * i + 2});
    for (const uint32_t skipped : {12u, 13u, 16u, 17u, 20u}) EXPECT_EQ(u.lane(skipped, 0), kSentinel) << skipped;
  });
}

TEST(VifUnpack, ModeTwoAccumulatesIntoTheRowModeOneOnlyAdds) {
  Stream difference;
  difference.add({vifasm::strow(), 1, 2, 3, 4, vifasm::stmod(2), Unpack{.vn = 0, .vl = 0, .num = 3, .addr = 0}.word(),
                  10, 20, 30});
  bothWays(0, difference, [](VifUnit& u) {
    expectQuadword(u, 0, {11, 12, 13, 14});
    expectQuadword(u, 1, {31, 32, 33, 34});
    expectQuadword(u, 2, {61, 62, 63, 64});
    EXPECT_EQ(u.vif.row, (std::array<uint32_t, 4>{61, 62, 63, 64}));
  });
  Stream offset;
  offset.add({vifasm::strow(), 1, 2, 3, 0xFFFFFFFF, vifasm::stmod(1), Unpack{.vn = 0, .vl = 0, .num = 2, .addr = 0}.word(),
              10, 20});
  bothWays(0, offset, [](VifUnit& u) {
    expectQuadword(u, 0, {11, 12, 13, 9});  // the sum wraps at 32 bits
    expectQuadword(u, 1, {21, 22, 23, 19});
    EXPECT_EQ(u.vif.row, (std::array<uint32_t, 4>{1, 2, 3, 0xFFFFFFFF}));
  });
}

// MASK by cycle, lanes x to w from bit 0: cycle 0 input, row, column, kept;
// cycle 1 kept, column, row, input; cycle 2 columns; cycle 3 (and every later
// cycle) column, row, input, kept. MODE 1 adds the row to input lanes only.
TEST(VifUnpack, MaskFieldsPerCycle) {
  constexpr uint32_t kMask = 0xC6AA1BE4;
  std::vector<uint32_t> input;
  for (uint32_t i = 0; i < 6 * 4; ++i) input.push_back(1000 + i);
  Stream s;
  s.add({vifasm::strow(), 10, 20, 30, 40, vifasm::stcol(), 1, 2, 3, 4, vifasm::stmask(), kMask, vifasm::stcycl(6, 6),
         vifasm::stmod(1), Unpack{.vn = 3, .vl = 0, .num = 6, .addr = 0, .masked = true}.word()})
      .add(input);
  bothWays(0, s, [](VifUnit& u) {
    expectQuadword(u, 0, {1000 + 10, 20, 1, kSentinel});
    expectQuadword(u, 1, {kSentinel, 2, 30, 1007 + 40});
    expectQuadword(u, 2, {3, 3, 3, 3});
    for (uint32_t q = 3; q < 6; ++q) expectQuadword(u, q, {4, 20, 1000 + 4 * q + 2 + 30, kSentinel});
  });
}

// Fill vectors take the row, unless their mask field says otherwise.
TEST(VifUnpack, MaskAppliesToFillVectors) {
  Stream s;
  // Cycle 1 (a fill cycle): x column, y kept, z and w as a fill has them.
  s.add({vifasm::strow(), 10, 20, 30, 40, vifasm::stcol(), 1, 2, 3, 4, vifasm::stmask(), 0x00000E00,
         vifasm::stcycl(1, 2), Unpack{.vn = 0, .vl = 0, .num = 2, .addr = 0, .masked = true}.word(), 77});
  bothWays(0, s, [](VifUnit& u) {
    expectQuadword(u, 0, {77, 77, 77, 77});
    expectQuadword(u, 1, {2, kSentinel, 30, 40});
  });
}

TEST(VifUnpack, FlgAddsTopsOnVif1Only) {
  Stream s;
  s.add({vifasm::base(0x100), vifasm::offset(0x40), Unpack{.vn = 0, .vl = 0, .num = 1, .addr = 5, .flg = true}.word(),
         0x55});
  bothWays(1, s, [](VifUnit& u) {
    EXPECT_EQ(u.vif.tops, 0x100u);
    expectQuadword(u, 0x105, {0x55, 0x55, 0x55, 0x55});
    EXPECT_EQ(u.lane(5, 0), kSentinel);
  });
  bothWays(0, s, [](VifUnit& u) { expectQuadword(u, 5, {0x55, 0x55, 0x55, 0x55}); });
}

TEST(VifUnpack, UsnChoosesZeroOrSignExtension) {
  struct Case {
    uint32_t vl;
    uint32_t word;
    uint32_t signedX;
    uint32_t unsignedX;
  };
  const Case cases[] = {
      {0, 0x80000000, 0x80000000, 0x80000000},  // 32 bits: nothing to extend
      {1, 0x00008001, 0xFFFF8001, 0x8001},
      {2, 0x000000FF, 0xFFFFFFFF, 0xFF},
      {3, 0x00000080, 0xFFFFFF80, 0x80},  // V1 with vl 3 reads bytes as vl 2 does
      {1, 0x00007FFF, 0x7FFF, 0x7FFF},
  };
  for (const Case& c : cases) {
    for (const bool usn : {false, true}) {
      SCOPED_TRACE("vl " + std::to_string(c.vl) + (usn ? " usn" : ""));
      Stream s;
      s.add({Unpack{.vn = 0, .vl = c.vl, .num = 1, .addr = 3, .usn = usn}.word(), c.word});
      const uint32_t x = usn ? c.unsignedX : c.signedX;
      bothWays(0, s, [&](VifUnit& u) { expectQuadword(u, 3, {x, x, x, x}); });
    }
  }
}

TEST(VifUnpack, V4_5SpreadsFiveFiveFiveOneBits) {
  // 0xAAAF: x 0x0F, y 0x15, z 0x0A, w 1; 0x0001: x 1. The third vector
  // starts a second word.
  Stream s;
  s.add({Unpack{.vn = 3, .vl = 3, .num = 3, .addr = 0}.word(), 0x0001AAAF, 0x00007C00, vifasm::mark(9)});
  bothWays(0, s, [](VifUnit& u) {
    expectQuadword(u, 0, {0x78, 0xA8, 0x50, 0x80});
    expectQuadword(u, 1, {0x08, 0, 0, 0});
    expectQuadword(u, 2, {0, 0, 0xF8, 0});
    EXPECT_EQ(u.vif.mark, 9u);
  });
}

TEST(VifUnpack, DestinationsWrapAtTheEndOfDataMemory) {
  for (const int unit : {0, 1}) {
    SCOPED_TRACE(unit);
    const uint32_t quadwords = unit == 0 ? 256 : 1024;
    Stream s;
    s.add({Unpack{.vn = 0, .vl = 0, .num = 4, .addr = 0x3FE}.word(), 1, 2, 3, 4});
    bothWays(unit, s, [&](VifUnit& u) {
      const uint32_t first = 0x3FE % quadwords;
      for (uint32_t i = 0; i < 4; ++i) expectQuadword(u, (first + i) % quadwords, {i + 1, i + 1, i + 1, i + 1});
    });
  }
}

// VIF1 with TOPS near the end: addr + TOPS runs past 1,024 and wraps.
TEST(VifUnpack, FlgDestinationsWrapToo) {
  Stream s;
  s.add({vifasm::base(0x3FF), vifasm::offset(0), Unpack{.vn = 0, .vl = 0, .num = 2, .addr = 0x3FF, .flg = true}.word(),
         7, 8});
  bothWays(1, s, [](VifUnit& u) {
    expectQuadword(u, 0x3FE, {7, 7, 7, 7});
    expectQuadword(u, 0x3FF, {8, 8, 8, 8});
  });
}

// The vl 3 formats but V4-5 consume and write exactly as their 8-bit twins.
// Each packet fills its transfer to the last byte, a heap buffer of exactly
// that size: reading elements of more than 8 bits would run past it (ASan),
// and consuming fewer words would run the rest of the data as commands.
TEST(VifUnpack, Vl3FormatsAreTheirEightBitTwins) {
  struct Case {
    uint32_t vn;
    uint32_t num;  // vectors of vn + 1 bytes filling three words
  };
  for (const Case c : {Case{0, 12}, Case{1, 6}, Case{2, 4}}) {
    SCOPED_TRACE(c.vn);
    const auto run = [&](uint32_t vl, bool byQuadword) {
      auto u = std::make_unique<VifUnit>(0);
      Stream s;
      s.add({Unpack{.vn = c.vn, .vl = vl, .num = c.num, .addr = 0}.word(), 0x84038201, 0x88078605, 0x8C0B8A09});
      const std::vector<u128> packet = s.quadwords();
      EXPECT_EQ(packet.size(), 1u);
      if (byQuadword) {
        u->feedByQuadword(s);
      } else {
        u->vif.write(packet.data(), 1);
      }
      u->feed(Stream().add({vifasm::mark(0x33)}));
      return u;
    };
    for (const bool byQuadword : {false, true}) {
      const auto twin = run(2, byQuadword);
      const auto vl3 = run(3, byQuadword);
      EXPECT_EQ(vl3->vif.error, "");
      EXPECT_EQ(vl3->vif.mark, 0x33u);
      EXPECT_EQ(vl3->vif.qwords, c.num);
      EXPECT_EQ(vl3->vu.data, twin->vu.data);
    }
    // The first two vectors by hand from bytes 01 82 03 84 05 86, sign-extended.
    const auto u = run(3, false);
    const uint32_t bytes[] = {0x01, 0xFFFFFF82, 0x03, 0xFFFFFF84, 0x05, 0xFFFFFF86};
    const uint32_t n = c.vn + 1;
    for (uint32_t v = 0; v < 2; ++v) {
      for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(u->lane(v, k), c.vn == 2 && k == 3 ? 0u : bytes[v * n + k % n]) << v << " " << k;
      }
    }
  }
}

TEST(VifUnpack, DataInTwoTransfersRunsWhenTheSecondArrives) {
  VifUnit u(0);
  Stream first;
  first.add({Unpack{.vn = 3, .vl = 0, .num = 2, .addr = 0}.word(), 1, 2, 3});
  Stream second;
  second.add({4, 5, 6, 7, 8});
  // The first transfer is one quadword; the second starts mid-command.
  u.vif.write(first.quadwords().data(), 1);
  EXPECT_EQ(u.vif.qwords, 0u);
  EXPECT_EQ(u.vif.fifo.size(), 4u);
  const std::vector<u128> q = second.quadwords();
  u.vif.write(q.data(), static_cast<unsigned>(q.size()));
  EXPECT_EQ(u.vif.qwords, 2u);
  expectQuadword(u, 0, {1, 2, 3, 4});
  expectQuadword(u, 1, {5, 6, 7, 8});
  EXPECT_TRUE(u.vif.fifo.empty());
}

}  // namespace
