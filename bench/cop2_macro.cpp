// Speed of VU0 macro mode on the interpreter: an R5900 program transforms
// vertices with macro instructions (LQC2, VMULAx, VMADDAy, VMADDAz, VMADDw,
// VDIV, VWAITQ, VMULq, VFTOI4, SQC2) and the same transform as plain C on
// the FPU, and calls a ten-pair VU0 program with VCALLMS in a loop
// (tests/fixtures/cop2/transform.c), each run by Cpu::run in this process.
// Figure: the macro transform's instructions per second at least half the
// FPU transform's. Times are the thread's CPU seconds, each run's fastest
// of five.
// Run a release build: build/release/bench/bench_cop2_macro [rounds]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ee/cpu.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"
#include "fixtures/cop2/transform.h"
#include "platform/threads.h"

namespace {

constexpr unsigned long kDefaultRounds = 10000;  // passes over the vertices
constexpr unsigned long kCallsPerRound = 25;     // VCALLMS per pass of the call run
constexpr int kRepeats = 5;                      // each run's fastest counts: the machine may be busy
constexpr double kFigure = 0.5;                  // macro against FPU instructions per second

struct Result {
  bool ok = false;
  unsigned long long instructions = 0;
  double seconds = 0;
};

Result runOnce(const std::vector<u8>& elf, int mode, unsigned long rounds) {
  auto memory = std::make_unique<Memory>();
  auto cpu = std::make_unique<Cpu>(*memory);
  ElfImage image;
  std::string error;
  if (!loadElf(elf, *memory, image, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return {};
  }
  cpu->s.reset(image.entry);
  cpu->s.gpr[r5900::kA0].ud[0] = static_cast<u64>(mode);
  cpu->s.gpr[r5900::kA1].ud[0] = rounds;
  const platform::ThreadHandle self = platform::currentThreadQueryHandle();
  const double start = platform::threadCpuSeconds(self);
  cpu->run(~u64{0});
  const double seconds = platform::threadCpuSeconds(self) - start;
  if (cpu->stopReason != StopReason::kBreak) {
    std::fprintf(stderr, "error: the run stopped with %s\n", cpu->stopDetail.c_str());
    return {};
  }
  return {true, cpu->executed, seconds};
}

// Keeps the faster of two results of one run.
void keepFaster(Result& best, const Result& r) {
  if (!best.ok || (r.ok && r.seconds < best.seconds)) best = r;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long rounds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : kDefaultRounds;
  const std::string path = std::string(VELMIRE_FIXTURE_DIR) + "/cop2-transform.elf";
  std::ifstream in(path, std::ios::binary);
  const std::vector<u8> elf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (elf.empty()) {
    std::fprintf(stderr, "error: cannot read %s\n", path.c_str());
    return 1;
  }

  // The runs take turns, so that a busy spell of the machine falls on all of them alike.
  const unsigned long calls = rounds * kCallsPerRound;
  Result macro, fpu, called;
  for (int k = 0; k < kRepeats; ++k) {
    keepFaster(macro, runOnce(elf, kTransformMacro, rounds));
    keepFaster(fpu, runOnce(elf, kTransformFpu, rounds));
    keepFaster(called, runOnce(elf, kTransformCalls, calls));
    if (!macro.ok || !fpu.ok || !called.ok) return 1;
  }

  const double vertices = static_cast<double>(rounds) * static_cast<double>(int{kTransformVertices});
  std::printf("%lu passes over %d vertices; %lu calls of a ten-pair program\n", rounds, kTransformVertices, calls);
  std::printf("%-18s %14s %10s %12s %14s\n", "run", "instructions", "CPU s", "Minstr/s", "Mvertices/s");
  const struct {
    const char* name;
    const Result& r;
  } transforms[] = {{"macro transform", macro}, {"FPU transform", fpu}};
  for (const auto& t : transforms) {
    std::printf("%-18s %14llu %10.3f %12.2f %14.3f\n", t.name, t.r.instructions, t.r.seconds,
                static_cast<double>(t.r.instructions) / t.r.seconds / 1e6, vertices / t.r.seconds / 1e6);
  }
  std::printf("%-18s %14llu %10.3f %12.2f %11.0f ns per VCALLMS round trip\n", "VCALLMS", called.instructions,
              called.seconds, static_cast<double>(called.instructions) / called.seconds / 1e6,
              called.seconds / static_cast<double>(calls) * 1e9);
  const double ratio = (static_cast<double>(macro.instructions) / macro.seconds) /
                       (static_cast<double>(fpu.instructions) / fpu.seconds);
  std::printf("macro / FPU instructions per second: %.2f (figure: at least %.2f) %s\n", ratio, kFigure,
              ratio >= kFigure ? "met" : "NOT met");
  return 0;
}
