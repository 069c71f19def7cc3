// Speed of the GIF and the primitive kick: a PACKED triangle strip under one
// draw state against the same stream decoding the state at every kick (the
// cached state must give at least 1.5 times the kicks per second), and IMAGE
// data through PATH3 into a PSMCT32 upload against the upload step alone on
// the same words (at least 0.6 times as fast).
// Run a release build: build/release/bench/bench_gif_kick
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"

namespace {

constexpr u32 kVertices = 1 << 20;
constexpr u32 kSide = 1024;
constexpr int kRounds = 8;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

u128 quad(u64 lo, u64 hi) {
  u128 q{};
  q.ud[0] = lo;
  q.ud[1] = hi;
  return q;
}

constexpr u32 kMaxLoops = 0x7FFF;  // NLOOP is 15 bits

// A+D state, then strip tags of at most kMaxLoops loops: each loop an RGBAQ and
// an XYZ2 quadword. `tags` receives the index of every strip tag.
std::vector<u128> stripStream(u32 vertices, std::vector<size_t>& tags) {
  constexpr u64 kAd = 0xE, kRgbaq = 0x1, kXyz2 = 0x5, kPacked = 0;
  std::vector<u128> q;
  q.push_back(quad(3 | u64{kPacked} << 58 | u64{1} << 60, kAd));
  q.push_back(quad(u64{1} << 16, 0x4C));                     // FRAME_1
  q.push_back(quad(u64{639} << 16 | u64{447} << 48, 0x40));  // SCISSOR_1
  q.push_back(quad(4 | 1 << 3, 0x00));                       // PRIM: Gouraud strip
  for (u32 i = 0; i < vertices; ++i) {
    if (i % kMaxLoops == 0) {
      tags.push_back(q.size());
      const u64 loops = std::min(kMaxLoops, vertices - i);
      q.push_back(quad(loops | u64{kPacked} << 58 | u64{2} << 60, kRgbaq | kXyz2 << 4));
    }
    q.push_back(quad(u64{i & 0xFF} | u64{(i >> 8) & 0xFF} << 32, 0x80'0000'0000ull | 0x40));
    const u32 x = (i * 37) % 640 * 16, y = (i & 1) * 256 + (i * 13) % 200 * 16;
    q.push_back(quad(x | u64{y} << 32, 0x1000));
  }
  return q;
}

// Kicks per second, the stream fed tag by tag and loop by loop; forced
// decodes at every kick.
double kicksPerSecond(const std::vector<u128>& stream, const std::vector<size_t>& tags, bool decodeEveryKick) {
  auto gs = std::make_unique<Gs>();
  Gif gif(*gs);
  gif.feedRecord(Gif::kPath3, stream.data(), static_cast<u32>(tags[0]));
  const auto start = std::chrono::steady_clock::now();
  size_t nextTag = 0;
  for (size_t i = tags[0]; i < stream.size();) {
    if (nextTag < tags.size() && i == tags[nextTag]) {
      gif.feedRecord(Gif::kPath3, &stream[i++], 1);
      ++nextTag;
      continue;
    }
    if (decodeEveryKick) gs->stateDirty = true;
    gif.feedRecord(Gif::kPath3, &stream[i], 2);
    i += 2;
  }
  gs->flushDraws();
  return static_cast<double>(gs->primitiveCount) / seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main() {
  std::vector<size_t> tags;
  const std::vector<u128> strip = stripStream(kVertices, tags);
  // Each way twice, alternating, the better of the two counted.
  double cached = 0, fresh = 0;
  for (int round = 0; round < 2; ++round) {
    fresh = std::max(fresh, kicksPerSecond(strip, tags, true));
    cached = std::max(cached, kicksPerSecond(strip, tags, false));
  }
  std::printf("kicks/s: cached state %.1f M, decoded every kick %.1f M, ratio %.2f (at least 1.5)\n", cached / 1e6,
              fresh / 1e6, cached / fresh);

  // A 1024 x 1024 PSMCT32 upload: BITBLTBUF, TRXPOS, TRXREG, TRXDIR by A+D,
  // then one IMAGE tag per 32,767 quadwords.
  const u64 words = u64{kSide} * kSide / 2;
  std::vector<u128> image;
  image.push_back(quad(4 | u64{1} << 60, 0xE));
  image.push_back(quad(u64{kSide / 64} << 48, 0x50));
  image.push_back(quad(0, 0x51));
  image.push_back(quad(kSide | u64{kSide} << 32, 0x52));
  image.push_back(quad(0, 0x53));
  std::vector<u64> data(words);
  for (u64 i = 0; i < words; ++i) data[i] = i * 0x9E37'79B9'7F4A'7C15ull;
  for (u64 i = 0; i < words / 2;) {
    const u64 n = std::min<u64>(words / 2 - i, 0x7FFF);
    image.push_back(quad(n | u64{2} << 58, 0));
    for (u64 k = 0; k < n; ++k, ++i) image.push_back(quad(data[2 * i], data[2 * i + 1]));
  }
  auto gs = std::make_unique<Gs>();
  Gif gif(*gs);
  const TransferRegisters regs{{u64{kSide / 64} << 48}, {0}, {kSide | u64{kSide} << 32}};
  // Each way twice, alternating, the better of the two counted.
  double throughGif = 1e9, alone = 1e9;
  for (int round = 0; round < 2; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) gif.feedRecord(Gif::kPath3, image.data(), static_cast<u32>(image.size()));
    throughGif = std::min(throughGif, seconds(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) uploadImage(gs->memory, regs, data);
    alone = std::min(alone, seconds(std::chrono::steady_clock::now() - start));
  }
  const double pixels = double{kSide} * kSide * kRounds / 1e6;
  std::printf("PSMCT32 upload Mpx/s: through PATH3 %.1f, upload step alone %.1f, ratio %.2f (at least 0.6)\n",
              pixels / throughGif, pixels / alone, alone / throughGif);
  return 0;
}
