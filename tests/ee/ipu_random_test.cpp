// Bad input: random byte streams, through the port in pieces or through
// channel 4, under random VDEC, FDEC and SETIQ commands. Every command
// either completes, having moved the position by exactly what it read, or
// waits for input with the position where it was; what FDEC returns are
// the stream's own bits.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/ipu_bench.h"

namespace {

using namespace testing_support;

constexpr int kStreams = 2000;
constexpr int kCommandsPerStream = 12;
constexpr u32 kMaxQuadwords = 24;
constexpr u32 kSetiqBits = 512;

TEST(IpuBadInput, RandomStreamsUnderRandomCommands) {
  std::mt19937 rng(20261215);
  IpuBench b;
  int completed = 0, starved = 0, ecd = 0;
  for (int s = 0; s < kStreams; ++s) {
    b.setChannel(dma::kIpuTo, 0x00, 0);  // the last stream's transfer ends
    b.reset((rng() & 0x07FF) << 16);
    std::vector<u8> bytes(16 * (rng() % (kMaxQuadwords + 1)));
    for (u8& v : bytes) v = static_cast<u8>(rng() % 4 == 0 ? 0 : rng());  // zeros make short and missing codes
    const bool byDma = s % 2 == 1;
    const u64 dmaBase = b.dmac.qwords[dma::kIpuTo];
    size_t portFed = 0;  // quadwords
    if (byDma) {
      b.put(0x10000, bytes);
      b.startNormal(0x10000, static_cast<u32>(bytes.size() / 16));
    }
    // The stream position of the reader: what arrived, less what is held, plus the offset in it.
    const auto absolute = [&] {
      const u64 arrived = portFed + (b.dmac.qwords[dma::kIpuTo] - dmaBase);
      return (arrived - b.ipu.input.size()) * 128 + b.ipu.bitPos;
    };
    for (int c = 0; c < kCommandsPerStream; ++c) {
      if (!byDma && portFed < bytes.size() / 16 && rng() % 2 == 0) {
        const size_t n = std::min<size_t>(1 + rng() % 4, bytes.size() / 16 - portFed);
        b.feed(std::span(bytes).subspan(portFed * 16, n * 16));
        portFed += n;
      }
      const u32 skip = rng() % 64;
      const u32 kind = rng() % 3;
      const u32 word = kind == 0 ? ipucmd::vdec(rng() % 4, skip) : kind == 1 ? ipucmd::fdec(skip) : ipucmd::setiq(rng() % 2, skip);
      const u64 before = absolute();
      b.command(word);
      ASSERT_LE(b.ipu.bitPos, b.ipu.input.size() * 128) << s << " " << c;
      if (b.busy()) {
        ++starved;
        ASSERT_EQ(absolute(), before) << s << " " << c;
        continue;
      }
      ++completed;
      const u64 read = kind == 0 ? skip + (b.result() >> 16) : kind == 1 ? skip : skip + kSetiqBits;
      ASSERT_EQ(absolute(), before + read) << s << " " << c << " " << std::hex << word;
      if (kind == 1) {
        ASSERT_EQ(b.result(), bitsAt(bytes, before + skip, 32)) << s << " " << c;
      }
      if (kind == 0 && b.ecd()) ++ecd;
    }
    // A command still waiting completes once enough input arrives.
    if (b.busy()) {
      b.feed(std::vector<u8>(16 * 40, 0xFF));
      ASSERT_FALSE(b.busy()) << s;
    }
  }
  // Each outcome happened often.
  EXPECT_GT(completed, kStreams * 2);
  EXPECT_GT(starved, kStreams);
  EXPECT_GT(ecd, 100);
}

}  // namespace
