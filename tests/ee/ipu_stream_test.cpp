// An MPEG-2 stream that ffmpeg made, fed to the IPU through channel 4 in a
// chain of scattered pieces: FDEC and SCD find every start code, FDEC with
// skips reads the header fields, and they must agree with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/ipu_bench.h"
#include "support/process.h"

namespace {

using namespace testing_support;

constexpr u32 kSequenceHeader = 0xB3;
constexpr u32 kGroupStart = 0xB8;
constexpr u32 kPictureStart = 0x00;

// frame_rate_code as ffprobe writes r_frame_rate.
const char* const kFrameRates[] = {"0/0", "24000/1001", "24/1", "25/1", "30000/1001", "30/1", "50/1", "60000/1001", "60/1"};
const char kPictureTypes[] = "?IPBD";

std::vector<u8> readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// "name=value" lines of ffprobe's flat output, quotes taken off.
std::map<std::string, std::string> probeFields(const std::string& path) {
  std::map<std::string, std::string> fields;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    fields[line.substr(0, eq)] = value;
  }
  return fields;
}

struct Picture {
  u32 temporalReference;
  char type;
};

// The stream in EE RAM as a chain of `ref` tags over 4 KiB pieces placed
// apart from each other and out of order, the first piece shorter so that
// no cut falls where the stream's layout would put it, one piece carried by
// a `cnt` tag, then an `end` tag.
void chainStream(IpuBench& b, const std::vector<u8>& stream, u32 chain) {
  const std::vector<u8> padded = [&] {
    std::vector<u8> p = stream;
    p.resize((p.size() + 15) / 16 * 16, 0);
    return p;
  }();
  constexpr u32 kPiece = 4096;
  constexpr u32 kFirstPiece = 0x5A0;
  constexpr u32 kCntPiece = 3;
  std::vector<std::pair<u32, u32>> pieces;  // offset, size
  for (u32 at = 0; at < padded.size();) {
    const u32 size = std::min<u32>(at == 0 ? kFirstPiece : kPiece, static_cast<u32>(padded.size()) - at);
    pieces.emplace_back(at, size);
    at += size;
  }
  u32 tag = chain;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const auto [offset, size] = pieces[k];
    const std::span<const u8> data(padded.data() + offset, size);
    if (k == kCntPiece) {
      b.putTag(tag, dmaTag(DmaTagId::kCnt, size / 16));
      b.put(tag + 16, data);
      tag += 16 + size;
      continue;
    }
    // Later pieces lower in memory, with gaps between them.
    const u32 address = 0x400000 + static_cast<u32>(pieces.size() - k) * 0x1230;
    b.put(address, data);
    b.putTag(tag, dmaTag(DmaTagId::kRef, size / 16, address));
    tag += 16;
  }
  b.putTag(tag, dmaTag(DmaTagId::kEnd, 0));
}

TEST(IpuStream, StartCodesAndHeadersAgreeWithFfprobe) {
  const std::vector<u8> stream = readFile(fixture("ipu-stream.m2v").string());
  ASSERT_GT(stream.size(), 10'000u);
  auto probe = probeFields(fixture("ipu-stream.probe").string());

  IpuBench b;
  chainStream(b, stream, 0x100000);
  b.startChain(0x100000);

  // FDEC: true when it completed, with its 32 bits.
  u32 word = 0;
  const auto fdec = [&](u32 skip) {
    b.command(ipucmd::fdec(skip));
    if (b.busy()) return false;
    word = b.result();
    return true;
  };
  u32 sequences = 0, groups = 0;
  std::vector<std::vector<Picture>> gops(1);  // pictures before the first GOP header go to the first
  bool ok = fdec(0);
  while (ok) {
    if (!b.scd()) {
      ok = fdec(8);  // the walk moves in whole bytes
      continue;
    }
    ASSERT_EQ(word >> 8, 1u) << "SCD without 00 00 01 at byte " << b.ipu.bitPos / 8;
    const u32 code = word & 0xFF;
    ok = fdec(32);  // past the start code: the header's first 32 bits
    if (!ok) break;
    if (code == kSequenceHeader) {
      ++sequences;
      EXPECT_EQ(std::to_string(word >> 20), probe["streams.stream.0.width"]);
      EXPECT_EQ(std::to_string((word >> 8) & 0xFFF), probe["streams.stream.0.height"]);
      const u32 rate = word & 0xF;
      ASSERT_LT(rate, std::size(kFrameRates));
      EXPECT_EQ(kFrameRates[rate], probe["streams.stream.0.r_frame_rate"]);
    } else if (code == kGroupStart) {
      if (groups++ > 0 || !gops.back().empty()) gops.emplace_back();
    } else if (code == kPictureStart) {
      // temporal_reference (10 bits), picture_coding_type (3 bits).
      gops.back().push_back({word >> 22, kPictureTypes[std::min<u32>((word >> 19) & 7, 4)]});
    }
  }
  EXPECT_TRUE(b.busy());  // the last command waits for input that never comes
  EXPECT_FALSE(b.channelRunning(dma::kIpuTo));
  EXPECT_EQ(b.dmac.qwords[dma::kIpuTo], (stream.size() + 15) / 16);
  EXPECT_GE(sequences, 1u);
  EXPECT_EQ(groups, 2u);

  // Display order: by temporal reference within each GOP.
  std::string ours;
  for (std::vector<Picture>& gop : gops) {
    std::sort(gop.begin(), gop.end(), [](const Picture& x, const Picture& y) { return x.temporalReference < y.temporalReference; });
    for (const Picture& p : gop) ours += p.type;
  }
  std::string theirs;
  for (int n = 0; probe.count("frames.frame." + std::to_string(n) + ".pict_type") != 0; ++n) {
    theirs += probe["frames.frame." + std::to_string(n) + ".pict_type"];
  }
  EXPECT_EQ(theirs.size(), 13u);
  EXPECT_EQ(ours, theirs);
}

}  // namespace
