// Bad input under BDEC and CSC: random bytes and real streams cut short,
// with random command fields and IPU_CTRL bits. Every command completes
// (with or without ECD) or waits for input; a completed BDEC outputs one
// macroblock or, with ECD, none; nothing crashes (the sanitizers watch).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "support/ipu_bench.h"
#include "support/process.h"

namespace {

using namespace testing_support;

constexpr int kStreams = 300;
constexpr int kCommandsPerStream = 16;

TEST(IpuDecodeBadInput, RandomAndTruncatedStreamsUnderBdecAndCsc) {
  std::ifstream file(fixture("ipu-ipb.m2v"), std::ios::binary);
  const std::vector<u8> real{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_GT(real.size(), 10'000u);
  std::mt19937 rng(58);
  IpuBench b;
  int completed = 0, ecd = 0, starved = 0;
  for (int s = 0; s < kStreams; ++s) {
    b.setChannel(dma::kIpuTo, 0x00, 0);
    b.reset((rng() & 0x07FF) << 16);
    b.ipu.dcPred = {static_cast<s32>(rng()), static_cast<s32>(rng()), static_cast<s32>(rng())};  // any value wraps
    std::vector<u8> bytes;
    if (s % 2 == 0) {
      bytes.resize(16 * (1 + rng() % 40));
      for (u8& v : bytes) v = static_cast<u8>(rng() % 3 == 0 ? 0 : rng());
    } else {
      // A piece of the real stream from a random byte, cut at a random length.
      const size_t at = rng() % (real.size() - 1024);
      bytes.assign(real.begin() + static_cast<std::ptrdiff_t>(at),
                   real.begin() + static_cast<std::ptrdiff_t>(at + 16 * (1 + rng() % 64)));
    }
    b.put(0x10000, bytes);
    b.startNormal(0x10000, static_cast<u32>(bytes.size() / 16));
    for (int c = 0; c < kCommandsPerStream && !b.busy(); ++c) {
      const u64 before = b.ipu.macroblocks;
      const size_t outBefore = b.ipu.output.size() - b.ipu.outPos;
      const bool csc = rng() % 4 == 0;
      const u32 word = csc ? ipucmd::csc(1 + rng() % 3, rng() % 2 == 0)
                           : ipucmd::bdec({.intra = rng() % 2 == 0, .resetDc = rng() % 4 == 0, .fieldDct = rng() % 2 == 0,
                                           .quantiserScale = static_cast<u32>(rng() % 32), .skip = static_cast<u32>(rng() % 64)});
      b.command(word);
      ASSERT_LE(b.ipu.bitPos, b.ipu.input.size() * 128) << s << " " << c;
      if (b.busy()) {
        ++starved;
        break;
      }
      ++completed;
      if (!csc) {
        if (b.ecd()) {
          ++ecd;
          ASSERT_EQ(b.ipu.macroblocks, before) << s << " " << c;
        } else {
          ASSERT_EQ(b.ipu.macroblocks, before + 1) << s << " " << c;
          ASSERT_EQ(b.ipu.output.size() - b.ipu.outPos, outBefore + 768) << s << " " << c;
        }
      }
      b.takeOutput();
    }
  }
  EXPECT_GT(completed, kStreams);
  EXPECT_GT(ecd, kStreams / 4);
  EXPECT_GT(starved, kStreams / 4);
}

}  // namespace
