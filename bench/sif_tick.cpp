// Cost of the SIF link on the run loop: the kernel ticks every 64
// instructions and each tick updates the link (IOP time, the SPU2 mix, the
// reply queue). One of the differential fixture programs runs under the
// booted EE kernel with a SIF link that has nothing due, and again with no
// link at all; the runs alternate and the best of each counts.
// Run a release build: build/release/bench/bench_sif_tick [millions of instructions per run]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/cpu.h"
#include "ee/ee_kernel.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"
#include "iop/sif.h"

namespace {

constexpr u64 kDefaultMillions = 100;
constexpr int kRounds = 5;
constexpr double kRequiredRatio = 0.97;  // speed with the link / speed without
using r5900::kA0;

// Instructions per second of one run; 0 when the program did not end at its BREAK.
double run(const std::vector<u8>& elf, u32 scale, bool withSif, u64& executed) {
  auto memory = std::make_unique<Memory>();
  Cpu cpu(*memory);
  EeKernel kernel(cpu);
  Iso9660 disc;
  Sif sif(cpu, disc);
  ElfImage image;
  std::string error;
  if (!loadElf(elf, *memory, image, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 0;
  }
  cpu.kernel = &kernel;
  kernel.sif = withSif ? &sif : nullptr;
  kernel.boot(image.entry, "cdrom0:\\QRMT_582.19;1");
  cpu.s.gpr[kA0].ud[0] = scale;
  const auto start = std::chrono::steady_clock::now();
  cpu.run(~u64{0});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  executed = cpu.executed;
  if (cpu.stopReason != StopReason::kBreak) {
    std::fprintf(stderr, "error: the run stopped with %s\n", cpu.stopDetail.c_str());
    return 0;
  }
  return static_cast<double>(cpu.executed) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const u64 millions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMillions;
  const std::filesystem::path path = std::filesystem::path(VELMIRE_FIXTURE_DIR) / "differential-switch.elf";
  std::ifstream file(path, std::ios::binary);
  const std::vector<u8> elf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (elf.empty()) {
    std::fprintf(stderr, "error: %s is missing: build the fixtures first\n", path.string().c_str());
    return 1;
  }
  u64 executed = 0;
  if (run(elf, 1, false, executed) == 0 || executed == 0) return 1;
  const u32 scale = static_cast<u32>(std::max<u64>(1, millions * 1'000'000 / executed));

  double with = 0, without = 0;
  for (int round = 0; round < kRounds; ++round) {
    without = std::max(without, run(elf, scale, false, executed));
    with = std::max(with, run(elf, scale, true, executed));
  }
  if (with == 0 || without == 0) return 1;
  const double ratio = with / without;
  std::printf("%llu instructions per run: without the SIF link %.1f M instr/s, with it %.1f M instr/s\n",
              static_cast<unsigned long long>(executed), without / 1e6, with / 1e6);
  std::printf("ratio %.3f (needs %.2f or more): %s\n", ratio, kRequiredRatio, ratio >= kRequiredRatio ? "ok" : "too slow");
  return ratio >= kRequiredRatio ? 0 : 1;
}
