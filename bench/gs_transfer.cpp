// Speed of GS-memory pixel access through host-to-local uploads and
// local-to-local copies: millions of pixels per second for each pixel width.
// Run a release build: build/release/bench/bench_gs_transfer
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "gs/gs_transfer.h"

namespace {

constexpr u32 kSide = 1024;
constexpr int kRounds = 20;

// Source format and width go in bits 24 and 16 and destination base 2048, width and format in bits
// 32, 48 and 56, so the copy reads from base 0 and writes from base 2048; the middle register is
// zero and the last gives a kSide by kSide region.
TransferRegisters registers(u32 psm, u16 bw) {
  const u64 buf = u64{psm} << 24 | u64{bw} << 16 | u64{2048} << 32 | u64{bw} << 48 | u64{psm} << 56;
  return {{buf}, {u64{0}}, {u64{kSide} | u64{kSide} << 32}};
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  auto memory = std::make_unique<GsMemory>();
  const struct {
    const char* name;
    u32 psm;
  } modes[] = {{"PSMCT32", kPsmCt32}, {"PSMCT24", kPsmCt24}, {"PSMCT16", kPsmCt16},
               {"PSMT8", kPsmT8},     {"PSMT4", kPsmT4},     {"PSMT8H", kPsmT8h}};
  std::printf("%-8s %12s %12s\n", "format", "upload Mpx/s", "copy Mpx/s");
  for (const auto& mode : modes) {
    // The buffer width is in units of 64 pixels: 1024 / 64 = 16, so each row is exactly as wide as
    // the region.
    const TransferRegisters regs = registers(mode.psm, kSide / 64);
    std::vector<u64> words(uploadWords(regs));
    // A multiplicative pattern gives every word a different value.
    for (size_t i = 0; i < words.size(); ++i) words[i] = i * 0x9E3779B97F4A7C15ull;

    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) uploadImage(*memory, regs, words);
    const double upload = seconds(std::chrono::steady_clock::now() - start);

    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) copyImage(*memory, regs);
    const double copy = seconds(std::chrono::steady_clock::now() - start);

    // Counted in pixels, not bytes: 1024 x 1024 x 20 rounds is about 20.97 million for every
    // format, whatever its width.
    const double pixels = double{kSide} * kSide * kRounds / 1e6;
    std::printf("%-8s %12.1f %12.1f\n", mode.name, pixels / upload, pixels / copy);
  }
  return 0;
}
