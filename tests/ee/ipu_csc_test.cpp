// CSC on hand-made RAW8 macroblocks: the conversion's known answers, the
// alpha thresholds, RGB16, the byte alignment of its input and a count that
// runs over several input writes; and the output limit that holds BDEC and
// CSC until output is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/files.h"
#include "support/ipu_bench.h"
#include "support/mpeg_player.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// A RAW8 macroblock of one colour.
std::vector<u8> flatRaw(u8 y, u8 cb, u8 cr) {
  std::vector<u8> raw(384, y);
  std::fill(raw.begin() + 256, raw.begin() + 320, cb);
  std::fill(raw.begin() + 320, raw.end(), cr);
  return raw;
}

struct Pixel {
  u8 r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

TEST(IpuCsc, FlatColoursAndAlpha) {
  struct Case {
    const char* what;
    u8 y, cb, cr;
    u32 th0, th1;
    Pixel rgba;
  };
  const Case cases[] = {
      // (235 - 16) x 1.164 = 254.916 rounds to 255.
      {"white", 235, 128, 128, 0, 0, {255, 255, 255, 0x80}},
      {"black under TH0", 16, 128, 128, 0x20, 0, {0, 0, 0, 0}},
      {"black at TH0 0", 16, 128, 128, 0, 0, {0, 0, 0, 0x80}},
      // (60 - 16) x 1.164 = 51.216: under TH1 0x40, not under TH0 0x20.
      {"grey under TH1", 60, 128, 128, 0x20, 0x40, {51, 51, 51, 0x40}},
      {"grey at TH1", 60, 128, 128, 0x20, 51, {51, 51, 51, 0x80}},
      // Y' 116.4; R = 60 x 1.596 + Y' = 212.16; G = 116.4 - 48.78 + 19.55 = 87.17; B = -100.9 + 116.4 = 15.5.
      {"colour", 116, 78, 188, 0, 0, {212, 87, 16, 0x80}},
      // R = 112 x 1.596 + 254.916 clamps to 255; G = 254.916 - 91.056 + 43.792 = 207.652.
      {"clamped high", 235, 16, 240, 0, 0, {255, 208, 29, 0x80}},
      // Y' 0: R = 178.752; G = -91.056 + 43.792 and B = -226.016 clamp to 0.
      {"clamped low", 16, 16, 240, 0, 0, {179, 0, 0, 0x80}},
  };
  for (const Case& c : cases) {
    IpuBench b;
    b.run(ipucmd::setth(c.th0, c.th1));
    b.feed(flatRaw(c.y, c.cb, c.cr));
    b.run(ipucmd::csc(1));
    const std::vector<u8> out = b.takeOutput();
    ASSERT_EQ(out.size(), 1024u) << c.what;
    for (size_t p = 0; p < 256; ++p) {
      ASSERT_EQ((Pixel{out[4 * p], out[4 * p + 1], out[4 * p + 2], out[4 * p + 3]}), c.rgba) << c.what << " " << p;
    }
  }
}

// RGB16: five bits a channel, bit 15 only for alpha 0x80.
TEST(IpuCsc, Rgb16) {
  struct Case {
    u8 y, cb, cr;
    u32 th0, th1;
    u16 pixel;
  };
  const Case cases[] = {
      {235, 128, 128, 0, 0, 0xFFFF},
      {60, 128, 128, 0x20, 0x40, 6 | 6 << 5 | 6 << 10},  // alpha 0x40: no bit 15
      {16, 128, 128, 0x20, 0, 0},                        // alpha 0
      {116, 78, 188, 0, 0, 0x8000 | 26 | 10 << 5 | 2 << 10},
  };
  for (const Case& c : cases) {
    IpuBench b;
    b.run(ipucmd::setth(c.th0, c.th1));
    b.feed(flatRaw(c.y, c.cb, c.cr));
    b.run(ipucmd::csc(1, true));
    const std::vector<u8> out = b.takeOutput();
    ASSERT_EQ(out.size(), 512u);
    for (size_t p = 0; p < 256; ++p) ASSERT_EQ(out[2 * p] | out[2 * p + 1] << 8, c.pixel) << std::hex << c.pixel << " " << p;
  }
}

// Each pixel takes the chroma of its 2x2 quad; rows and columns in raster order.
TEST(IpuCsc, ChromaOfEachQuadAndRasterOrder) {
  std::vector<u8> raw(384);
  for (int k = 0; k < 256; ++k) raw[k] = static_cast<u8>(16 + k % 200);
  for (int k = 0; k < 64; ++k) {
    raw[256 + k] = static_cast<u8>(64 + 2 * k);
    raw[320 + k] = static_cast<u8>(200 - k);
  }
  IpuBench b;
  b.feed(raw);
  b.run(ipucmd::csc(1));
  const std::vector<u8> out = b.takeOutput();
  ASSERT_EQ(out.size(), 1024u);
  // The blue channel depends on Y and Cb only: B = (Cb - 128) x 2.018 + (Y - 16) x 1.164.
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const double blue = (raw[256 + (r / 2) * 8 + c / 2] - 128.0) * 2.018 + (raw[r * 16 + c] - 16) * 1.164;
      const double expected = std::clamp(std::floor(blue + 0.5), 0.0, 255.0);
      EXPECT_EQ(out[(r * 16 + c) * 4 + 2], expected) << r << " " << c;
    }
  }
}

// CSC starts at the next byte boundary and leaves the position after the 384 bytes.
TEST(IpuCsc, PositionIsRoundedUpToAByte) {
  std::vector<u8> bytes = {0xFF};
  const std::vector<u8> raw = flatRaw(235, 128, 128);
  bytes.insert(bytes.end(), raw.begin(), raw.end());
  bytes.push_back(0xAB);
  IpuBench b;
  b.feed(bytes);
  b.run(ipucmd::fdec(3));
  b.run(ipucmd::csc(1));
  EXPECT_EQ(b.ipu.bitPos, (1 + 384) * 8u);
  EXPECT_EQ(b.run(ipucmd::fdec(0)) >> 24, 0xABu);
  const std::vector<u8> out = b.takeOutput();
  ASSERT_EQ(out.size(), 1024u);
  EXPECT_EQ(out[0], 255);
}

// A count of n converts n macroblocks; a starve in the middle goes on where it stopped.
TEST(IpuCsc, CountRunsAcrossStarves) {
  const u8 ys[] = {235, 16, 60};
  std::vector<u8> bytes;
  for (const u8 y : ys) {
    const std::vector<u8> raw = flatRaw(y, 128, 128);
    bytes.insert(bytes.end(), raw.begin(), raw.end());
  }
  IpuBench b;
  b.feed(std::span(bytes).first(384 + 192));
  b.command(ipucmd::csc(3));
  EXPECT_TRUE(b.busy());
  EXPECT_EQ(b.ipu.macroblocks, 1u);
  b.feed(std::span(bytes).subspan(384 + 192));
  EXPECT_FALSE(b.busy());
  EXPECT_EQ(b.ipu.macroblocks, 3u);
  const std::vector<u8> out = b.takeOutput();
  ASSERT_EQ(out.size(), 3 * 1024u);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1024], 0);
  EXPECT_EQ(out[2048], 51);
  b.run(ipucmd::csc(0));  // nothing to convert
  EXPECT_EQ(b.ipu.macroblocks, 3u);
}

// With 1 MiB of output unread the next macroblock waits; taking output lets
// it go on, and every macroblock comes out once, in order.
TEST(IpuOutputLimit, HoldsTheNextStepUntilOutputIsTaken) {
  // 1,100 RGB32 macroblocks are more than 1 MiB: a CSC of that count stops at 1,024.
  constexpr u32 kCount = 1100;
  std::vector<u8> bytes;
  for (u32 k = 0; k < kCount; ++k) {
    const std::vector<u8> raw = flatRaw(static_cast<u8>(16 + k % 200), 128, 128);
    bytes.insert(bytes.end(), raw.begin(), raw.end());
  }
  IpuBench b;
  b.put(0x100000, bytes);
  b.startNormal(0x100000, static_cast<u32>(bytes.size() / 16));
  b.command(ipucmd::csc(kCount));
  EXPECT_TRUE(b.busy());
  EXPECT_EQ(b.ipu.macroblocks, Ipu::kOutputLimitBytes / 1024);
  std::vector<u8> out(1024);
  std::vector<u8> firsts;
  while (b.ipu.readOutput(out.data(), 1024) == 1024) firsts.push_back(out[0]);
  EXPECT_FALSE(b.busy());
  ASSERT_EQ(firsts.size(), kCount);
  for (u32 k = 0; k < kCount; ++k) {
    const double y = (16 + k % 200 - 16) * 1.164;
    ASSERT_EQ(firsts[k], static_cast<u8>(std::min(255.0, std::floor(y + 0.5)))) << k;
  }

  // BDEC waits the same way, and channel 3 drains the FIFO as it goes.
  IpuBench d;
  d.ipu.output.assign(Ipu::kOutputLimitBytes, 0);
  BitString s;
  for (int i = 0; i < 4; ++i) s.bits("100 10");
  s.bits("00 10 00 10").zeros(128);
  d.feed(s);
  d.command(ipucmd::bdec({.intra = true, .resetDc = true}));
  EXPECT_TRUE(d.busy());
  d.setChannel(dma::kIpuFrom, 0x10, 0x200000);
  d.setChannel(dma::kIpuFrom, 0x20, 0x8000);
  d.setChannel(dma::kIpuFrom, 0x00, DmaChcr::kStr);
  EXPECT_FALSE(d.busy());
  EXPECT_EQ(d.ipu.macroblocks, 1u);
  EXPECT_FALSE(d.channelRunning(dma::kIpuFrom));  // 512 KiB taken: QWC reached 0
  EXPECT_EQ(d.ipu.output.size() - d.ipu.outPos, Ipu::kOutputLimitBytes - 0x80000 + 768);
}

}  // namespace

namespace {

// ffmpeg's decoding of an intra picture, each chroma sample repeated over
// its 2x2 quad, converted by ffmpeg's own converter and by CSC (RAW8
// macroblocks in through channel 4, pixels out through channel 3): RGB32
// within 1 per channel, RGB16 within 1 per 5-bit field.
TEST(IpuCsc, AgreesWithFfmpegsConverter) {
  constexpr int kW = 176, kH = 144, kMbW = kW / 16, kMbH = kH / 16, kMbs = kMbW * kMbH;
  const std::vector<u8> yuv = fileBytes(fixture("ipu-intra.simple.yuv"));
  ASSERT_GE(yuv.size(), size_t{kW * kH * 3 / 2});
  const u8* y = yuv.data();
  const u8* cb = y + kW * kH;
  const u8* cr = cb + kW * kH / 4;
  std::vector<u8> full(kW * kH * 3);
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      full[r * kW + c] = y[r * kW + c];
      full[kW * kH + r * kW + c] = cb[(r / 2) * (kW / 2) + c / 2];
      full[2 * kW * kH + r * kW + c] = cr[(r / 2) * (kW / 2) + c / 2];
    }
  }
  TempDir dir;
  const auto in = dir.write("p.yuv", full);
  const auto out = dir / "p.rgba";
  ASSERT_EQ(runCommand("ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt yuv444p -s 176x144 -i " + shellQuote(in.string()) +
                       " -sws_flags accurate_rnd+bitexact+full_chroma_int -pix_fmt rgba -f rawvideo " +
                       shellQuote(out.string()))
                .exitCode,
            0);
  const std::vector<u8> theirs = fileBytes(out);
  ASSERT_EQ(theirs.size(), size_t{kW * kH * 4});

  const std::vector<u8> raw = raw8Macroblocks(y, cb, cr, kW, kH);
  for (const bool rgb16 : {false, true}) {
    IpuBench b;
    b.put(0x100000, raw);
    b.startNormal(0x100000, static_cast<u32>(raw.size() / 16));
    const u32 bytesPerMb = rgb16 ? 512 : 1024;
    b.setChannel(dma::kIpuFrom, 0x10, 0x200000);
    b.setChannel(dma::kIpuFrom, 0x20, kMbs * bytesPerMb / 16);
    b.setChannel(dma::kIpuFrom, 0x00, DmaChcr::kStr);
    b.run(ipucmd::csc(kMbs, rgb16));
    EXPECT_FALSE(b.channelRunning(dma::kIpuFrom));
    const u8* ours = b.memory.hostPtr(0x200000, kMbs * bytesPerMb);
    int peak = 0;
    for (int m = 0; m < kMbs; ++m) {
      for (int p = 0; p < 256; ++p) {
        const int r = (m / kMbW) * 16 + p / 16, c = (m % kMbW) * 16 + p % 16;
        const u8* t = &theirs[(r * kW + c) * 4];
        for (int ch = 0; ch < 3; ++ch) {
          int mine, reference;
          if (rgb16) {
            const u16 pixel = static_cast<u16>(ours[m * 512 + p * 2] | ours[m * 512 + p * 2 + 1] << 8);
            mine = (pixel >> (5 * ch)) & 0x1F;
            reference = t[ch] >> 3;
          } else {
            mine = ours[m * 1024 + p * 4 + ch];
            reference = t[ch];
          }
          peak = std::max(peak, std::abs(mine - reference));
        }
      }
    }
    EXPECT_LE(peak, 1) << (rgb16 ? "RGB16" : "RGB32");
  }
}

}  // namespace
