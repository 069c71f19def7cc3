// Whole MPEG-2 streams that ffmpeg made, decoded on the IPU by the test
// player and compared with ffmpeg's own decoding. ffmpeg has no IDCT in
// double precision, so no golden picture matches bit for bit: I pictures
// must agree within 1 (the accuracy any conforming IDCT keeps); P and B
// pictures carry their references' differences, within 3 and a mean
// absolute difference of at most 0.05 (ffmpeg's own `simple` and `faani`
// IDCTs differ by about as much on these streams; the figure is printed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/mpeg_player.h"
#include "support/process.h"

namespace {

using namespace testing_support;

constexpr int kWidth = 176, kHeight = 144;
constexpr size_t kLuma = kWidth * kHeight, kPictureBytes = kLuma * 3 / 2;

std::vector<u8> readFile(const std::string& name) {
  std::ifstream file(fixture(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Difference {
  int peak = 0;
  double mean = 0;
};

Difference compare(std::span<const u8> a, std::span<const u8> b) {
  Difference d;
  u64 sum = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const int e = std::abs(a[k] - b[k]);
    d.peak = std::max(d.peak, e);
    sum += static_cast<u64>(e);
  }
  d.mean = static_cast<double>(sum) / static_cast<double>(a.size());
  return d;
}

std::vector<u8> planes(const YuvPicture& p) {
  std::vector<u8> v = p.y;
  v.insert(v.end(), p.cb.begin(), p.cb.end());
  v.insert(v.end(), p.cr.begin(), p.cr.end());
  return v;
}

struct Stream {
  const char* name;
  bool predicted;      // holds P and B pictures, with a second golden decoding (faani) to print beside ours
  bool interlaced;
  int portPicture = -1;  // taken through the output FIFO port
  bool woven = false;    // each frame two fields of a moving pattern
};

class IpuPictures : public testing::TestWithParam<Stream> {};

TEST_P(IpuPictures, AgreeWithFfmpeg) {
  const Stream& s = GetParam();
  const std::vector<u8> stream = readFile(std::string("ipu-") + s.name + ".m2v");
  const std::vector<u8> golden = readFile(std::string("ipu-") + s.name + ".simple.yuv");
  ASSERT_GT(stream.size(), 1000u);
  // ffprobe's picture types in display order, among its punctuation.
  std::string theirTypes;
  for (const u8 c : readFile(std::string("ipu-") + s.name + ".types")) {
    if (c == 'I' || c == 'P' || c == 'B') theirTypes += static_cast<char>(c);
  }
  const size_t pictures = golden.size() / kPictureBytes;
  ASSERT_EQ(pictures, theirTypes.size());

  IpuBench b;
  MpegPlayer player(b, stream);
  player.portPicture = s.portPicture;
  const std::vector<YuvPicture> shown = player.play();
  ASSERT_EQ(player.error, "") << player.decodeOrder << " " << player.macroblocks << " macroblocks, " << player.slices << " slices, at bit " << b.ipu.bitPos;
  EXPECT_TRUE(b.ipu.error.empty()) << b.ipu.error;
  EXPECT_TRUE(b.dmac.error.empty()) << b.dmac.error;
  EXPECT_EQ(player.ecdMacroblocks, 0u);
  EXPECT_EQ(player.slicesWithoutScd, 0u);
  // Interlaced sequences code 160 rows, progressive ones 144.
  EXPECT_EQ(player.macroblockRows(), s.interlaced ? 10 : 9);
  EXPECT_EQ(player.slices, pictures * player.macroblockRows());
  // ffmpeg chooses field DCT only where two moving fields share a frame.
  EXPECT_EQ(player.fieldDctMacroblocks > 0, s.woven) << player.fieldDctMacroblocks;
  EXPECT_EQ(player.macroblocks, pictures * player.macroblockRows() * (kWidth / 16));
  ASSERT_EQ(shown.size(), pictures);

  std::vector<u8> faani;
  if (s.predicted) faani = readFile(std::string("ipu-") + s.name + ".faani.yuv");
  std::string types;
  for (size_t n = 0; n < pictures; ++n) {
    types += shown[n].type;
    const std::span<const u8> theirs(golden.data() + n * kPictureBytes, kPictureBytes);
    const Difference d = compare(planes(shown[n]), theirs);
    std::string line = std::string(s.name) + " picture " + std::to_string(n) + " " + shown[n].type + ": peak " +
                       std::to_string(d.peak) + ", mean " + std::to_string(d.mean);
    if (!faani.empty()) {
      const Difference f = compare(std::span(faani.data() + n * kPictureBytes, kPictureBytes), theirs);
      line += " (faani against simple: peak " + std::to_string(f.peak) + ", mean " + std::to_string(f.mean) + ")";
    }
    std::printf("%s\n", line.c_str());
    if (shown[n].type == 'I') {
      EXPECT_LE(d.peak, 1) << line;
    } else {
      EXPECT_LE(d.peak, 3) << line;
      EXPECT_LE(d.mean, 0.05) << line;
    }
  }
  EXPECT_EQ(types, theirTypes);
  EXPECT_NE(theirTypes.find(s.predicted ? 'B' : 'I'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Streams, IpuPictures,
                         testing::Values(Stream{"intra", false, false, 1}, Stream{"intra-options", false, true},
                                         Stream{"fine", false, false}, Stream{"ipb", true, false},
                                         Stream{"ipb-field", true, true, -1, true}),
                         [](const testing::TestParamInfo<Stream>& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
