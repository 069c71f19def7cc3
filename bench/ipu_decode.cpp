// How fast the IPU decodes pictures, against ffmpeg decoding the same
// stream on one thread (its CPU time as a child process, best of 3).
// (a) 300 intra pictures of 640 x 448: the player walks each slice with
//     IPU_CMD (BDEC with channel 4 input and channel 3 output), clamps the
//     samples to 8 bits and converts each picture with CSC to RGB32 through
//     channels 4 and 3; macroblocks per second, target at least 0.5 times
//     ffmpeg's (`-idct simple`, to RGBA).
// (b) an I/P/B stream through the whole player (motion compensation
//     included) and CSC: target at least 0.4 times ffmpeg's.
// Run a release build: build/release/bench/bench_ipu_decode [rounds]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/mpeg_player.h"

namespace {

using namespace testing_support;

constexpr int kDefaultRounds = 3;
constexpr int kReferenceRuns = 3;
constexpr double kIntraTarget = 0.5;
constexpr double kPlayerTarget = 0.4;
constexpr int kWidth = 640, kHeight = 448;
constexpr u32 kRawAddress = 0x100000;
constexpr u32 kRgbAddress = 0x800000;

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double childSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// ffmpeg's CPU time for the stream, best of its runs.
double ffmpegSeconds(const std::string& stream) {
  double best = 1e30;
  for (int r = 0; r < kReferenceRuns; ++r) {
    const double before = childSeconds();
    const std::string command = "ffmpeg -v error -nostdin -threads 1 -idct simple -i '" + stream +
                                "' -pix_fmt rgba -f null - >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      std::printf("ffmpeg failed on %s\n", stream.c_str());
      std::exit(1);
    }
    best = std::min(best, childSeconds() - before);
  }
  return best;
}

// RGB32 of one picture by CSC on an IPU of its own: RAW8 macroblocks in
// through channel 4, pixels out through channel 3.
u64 convert(IpuBench& csc, const YuvPicture& p, int width, int height) {
  const int mbW = width / 16;
  const std::vector<u8> raw = raw8Macroblocks(p.y.data(), p.cb.data(), p.cr.data(), width, height);
  csc.put(kRawAddress, raw);
  csc.startNormal(kRawAddress, static_cast<u32>(raw.size() / 16));
  // A row of macroblocks a command: QWC counts 16 bits.
  u64 converted = 0;
  for (int row = 0; row < height / 16; ++row) {
    csc.setChannel(dma::kIpuFrom, 0x10, kRgbAddress + static_cast<u32>(row * mbW) * 1024);
    csc.setChannel(dma::kIpuFrom, 0x20, static_cast<u32>(mbW) * 1024 / 16);
    csc.setChannel(dma::kIpuFrom, 0x00, DmaChcr::kStr);
    csc.command(ipucmd::csc(static_cast<u32>(mbW)));
    if (!csc.busy() && !csc.channelRunning(dma::kIpuFrom)) converted += static_cast<u64>(mbW);
  }
  return converted;
}

struct Figures {
  double seconds = 1e30;
  u64 macroblocks = 0;
  bool ok = true;
};

Figures decode(const std::string& path, int rounds) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<u8> stream{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  Figures f;
  for (int r = 0; r < rounds; ++r) {
    IpuBench b;
    IpuBench csc;
    MpegPlayer player(b, stream);
    u64 converted = 0, pictures = 0;
    player.onPicture = [&](YuvPicture&& p) {
      ++pictures;
      converted += convert(csc, p, kWidth, kHeight);
    };
    const double start = processSeconds();
    player.play();
    f.seconds = std::min(f.seconds, processSeconds() - start);
    f.macroblocks = player.macroblocks;
    if (!player.error.empty() || converted != player.macroblocks || !b.ipu.error.empty()) {
      std::printf("  decoding failed: %s (%llu of %llu macroblocks converted)\n", player.error.c_str(),
                  static_cast<unsigned long long>(converted), static_cast<unsigned long long>(player.macroblocks));
      f.ok = false;
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  struct Case {
    const char* what;
    const char* file;
    double target;
  };
  const Case cases[] = {
      {"(a) 300 intra pictures", VELMIRE_IPU_BENCH_DIR "/intra-640x448.m2v", kIntraTarget},
      {"(b) I/P/B pictures through the whole player", VELMIRE_IPU_BENCH_DIR "/ipb-640x448.m2v", kPlayerTarget},
  };
  bool met = true;
  for (const Case& c : cases) {
    const Figures f = decode(c.file, rounds);
    const double ours = static_cast<double>(f.macroblocks) / f.seconds;
    const double theirs = static_cast<double>(f.macroblocks) / ffmpegSeconds(c.file);
    const double ratio = ours / theirs;
    std::printf("%s, 640 x 448, %llu macroblocks, best of %d\n", c.what, static_cast<unsigned long long>(f.macroblocks),
                rounds);
    std::printf("  IPU and player %.0f macroblocks/s; ffmpeg -threads 1 %.0f macroblocks/s: ratio %.3f (target at least %.1f)\n",
                ours, theirs, ratio, c.target);
    met = met && f.ok && ratio >= c.target;
  }
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 1;
}
