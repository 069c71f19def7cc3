// UNPACK's fast kernels against the general path and a plain reference:
// every format, both signs, several write cycles with CL >= WL, random data.
// The general path's twin of a packet sets m with MASK 0, which changes
// nothing but the path.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ee/vif_unpack.h"
#include "support/vif_stream.h"

namespace {

using testing_support::VifUnit;
using vifasm::Stream;
using vifasm::Unpack;

// Data memory after the packet, by the packing rule alone: vector i goes to
// first + g + CL * (i / WL); lane k takes element k mod (vn + 1) of its
// vector (V3 keeps w), or the 5:5:5:1 spread of V4-5.
std::vector<uint8_t> reference(std::vector<uint8_t> memory, const Unpack& u, uint32_t cl, uint32_t wl,
                               const std::vector<uint8_t>& bytes) {
  // A num of 0 means 256 vectors, and the test sizes its data the same way; for example,
  // below(257) can return 0, which gives 256.
  const uint32_t n = u.num == 0 ? 256 : u.num;
  // Destinations are taken modulo the size of data memory, so a group that runs past the last
  // quadword continues from quadword 0.
  const uint32_t quadwords = static_cast<uint32_t>(memory.size() / 16);
  const uint32_t elements = u.vn + 1;
  const uint32_t width = u.vl == 0 ? 4 : u.vl == 1 ? 2 : 1;
  for (uint32_t i = 0; i < n; ++i) {
    // Vector i lands at addr, plus its place in its write group, plus CL quadwords for each group
    // already done. For example, with CL 4, WL 2 and i 5: 5 % 2 = 1 and 4 * (5 / 2) = 8, so it
    // lands at addr + 9. Because every case here has CL >= WL, no fill vectors are computed.
    const uint32_t q = (u.addr + i % wl + cl * (i / wl)) % quadwords;
    for (uint32_t k = 0; k < 4; ++k) {
      uint32_t value;
      if (u.vn == 3 && u.vl == 3) {
        // A V4-5 vector is one little-endian halfword, at byte 2i of the packed data.
        const uint32_t h = bytes[2 * i] | bytes[2 * i + 1] << 8;
        const uint32_t shifts[] = {0, 5, 10};
        // Each 5-bit field is shifted left 3 into the top of a byte, and bit 15 alone becomes w;
        // for example, h 0x8000 gives x, y and z 0 and w 0x80.
        value = k < 3 ? ((h >> shifts[k]) & 31) << 3 : (h >> 15) << 7;
      } else {
        // V3 never writes w, so the copied starting memory stays in that lane.
        if (u.vn == 2 && k == 3) continue;
        // Lanes cycle through the vector's elements: for V2, lanes x, y, z, w read elements 0, 1,
        // 0, 1. The byte offset is (i * (vn + 1) + k % (vn + 1)) * width.
        const size_t at = (size_t{i} * elements + k % elements) * width;
        int64_t v = 0;
        for (uint32_t b = 0; b < width; ++b) v |= int64_t{bytes[at + b]} << (8 * b);
        // The sign bit is the top bit of the element. For example, the byte 0x80 is negative, so v
        // becomes 0x80 - 0x100 = -128, which is stored as 0xFFFFFF80.
        const bool negative = (v >> (8 * width - 1)) & 1;
        // 32-bit elements are never adjusted; the cast below keeps their 32 bits either way.
        if (!u.usn && negative && width < 4) v -= int64_t{1} << (8 * width);
        value = static_cast<uint32_t>(v);
      }
      // The lane is copied in host byte order, so the result can be compared byte for byte with
      // the unit's data vector.
      std::memcpy(memory.data() + q * 16 + k * 4, &value, 4);
    }
  }
  return memory;
}

TEST(VifFastKernels, AgreeWithTheGeneralPathAndTheReference) {
  // A fixed seed makes any failure reproducible; the scoped trace below records the random num and
  // addr.
  std::mt19937 random(20);
  const auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  struct Cycle {
    uint32_t cl;
    uint32_t wl;
  };
  // Every pair keeps CL >= WL, so writes are either contiguous or skipping. The {0, 0} pair goes
  // to STCYCL as written, and the reference treats it as 1, 1.
  const Cycle cycles[] = {{1, 1}, {4, 4}, {4, 2}, {3, 1}, {0, 0}};  // 0 counts as 1
  for (uint32_t vn = 0; vn < 4; ++vn) {
    for (uint32_t vl = 0; vl < 4; ++vl) {
      for (const bool usn : {false, true}) {
        for (const Cycle& c : cycles) {
          // addr ranges over the 1,024 quadwords of unit 1, so groups near the end exercise the
          // wrap.
          const Unpack fast{.vn = vn, .vl = vl, .num = below(257), .addr = below(1024), .usn = usn};
          Unpack general = fast;
          general.masked = true;
          SCOPED_TRACE(testing::Message() << "vn " << vn << " vl " << vl << " usn " << usn << " CL " << c.cl
                                          << " WL " << c.wl << " num " << fast.num << " addr " << fast.addr);
          const uint32_t n = fast.num == 0 ? 256 : fast.num;
          // Bits per vector: V4-5 takes 16, and every other format takes its element count times
          // the element width. For example, V3-16 takes 3 * 16 = 48 bits.
          const uint32_t bits = vn == 3 && vl == 3 ? 16 : (vn + 1) * (vl == 0 ? 32 : vl == 1 ? 16 : 8);
          // The size rounds up to whole words: five V3-16 vectors take 240 bits, and (240 + 31) /
          // 32 = 8 words.
          std::vector<uint32_t> data((n * bits + 31) / 32);
          for (uint32_t& w : data) w = static_cast<uint32_t>(random());
          std::vector<uint8_t> bytes(data.size() * 4);
          std::memcpy(bytes.data(), data.data(), bytes.size());

          VifUnit a(1);
          VifUnit b(1);
          for (VifUnit* u : {&a, &b}) {
            for (uint8_t& byte : u->vu.data) byte = static_cast<uint8_t>(random());
          }
          // Both units start from identical random memory, so skipped quadwords and untouched w
          // lanes must match too.
          b.vu.data = a.vu.data;
          // A snapshot taken before feeding, so that the reference starts from the same memory.
          const std::vector<uint8_t> before = a.vu.data;
          a.feed(Stream().add({vifasm::stcycl(c.cl, c.wl), fast.word()}).add(data));
          // MASK is written as 0 before the masked UNPACK, so every lane still takes its input and
          // only the path chosen differs.
          b.feed(Stream().add({vifasm::stcycl(c.cl, c.wl), vifasm::stmask(), 0, general.word()}).add(data));
          EXPECT_TRUE(vif::unpackIsFast(a.vif, vif::Code{fast.word()}));
          EXPECT_FALSE(vif::unpackIsFast(b.vif, vif::Code{general.word()}));
          EXPECT_EQ(a.vif.qwords, n);
          EXPECT_EQ(b.vif.qwords, n);
          // STCYCL's 0 counts as 1 in the reference's stride arithmetic.
          const uint32_t cl = c.cl == 0 ? 1 : c.cl;
          const uint32_t wl = c.wl == 0 ? 1 : c.wl;
          // ASSERT ends the whole sweep at the first mismatch instead of reporting every later
          // case.
          ASSERT_EQ(a.vu.data, reference(before, fast, cl, wl, bytes));
          ASSERT_EQ(b.vu.data, a.vu.data);
        }
      }
    }
  }
}

TEST(VifFastKernels, ChosenOnlyWithoutMaskModeOrFill) {
  VifUnit u(0);
  const vif::Code plain{Unpack{.vn = 3, .vl = 0}.word()};
  const vif::Code masked{Unpack{.vn = 3, .vl = 0, .masked = true}.word()};
  EXPECT_TRUE(vif::unpackIsFast(u.vif, plain));
  EXPECT_FALSE(vif::unpackIsFast(u.vif, masked));
  // Any nonzero offset mode rules the fast path out.
  u.vif.mode = 1;
  EXPECT_FALSE(vif::unpackIsFast(u.vif, plain));
  u.vif.mode = 0;
  // CL 1 below WL 2 means fill cycles, which the fast kernels do not take.
  u.vif.cl = 1;
  u.vif.wl = 2;
  EXPECT_FALSE(vif::unpackIsFast(u.vif, plain));
  // With CL 3 >= WL 2 the writes only skip, which is fast again.
  u.vif.cl = 3;
  EXPECT_TRUE(vif::unpackIsFast(u.vif, plain));
}

}  // namespace
