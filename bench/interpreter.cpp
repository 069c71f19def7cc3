// Speed of the R5900 interpreter on the run loop: interpreted instructions
// per second on three of the differential fixture programs (branchy
// integer, load/store heavy, floating point), next to the same C compiled
// for this machine and to qemu-mipsel running the program's MIPS II build,
// all timed in this run.
// Run a release build: build/release/bench/bench_interpreter [millions of instructions per program]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ee/cpu.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"

namespace {

namespace fs = std::filesystem;

struct Workload {
  const char* program;
  const char* kind;
};
constexpr Workload kWorkloads[] = {
    {"switch", "branchy integer"},
    {"sort", "load/store"},
    {"float", "floating point"},
};

constexpr u64 kDefaultMillions = 200;  // instructions per program, about a second each
constexpr double kNativeSeconds = 0.25;  // the host build repeats its run about this long

const fs::path kFixtures = VELMIRE_FIXTURE_DIR;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string quote(const fs::path& path) {
  std::string quoted = "'";
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A path from differential-tools.txt.
std::string tool(const std::string& name) {
  std::ifstream file(kFixtures / "differential-tools.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
  }
  return name;
}

struct InterpreterRun {
  bool ok = false;
  u64 instructions = 0;
  double seconds = 0;
  std::string results;  // the result buffer's bytes, count word first
};

InterpreterRun interpret(const std::vector<u8>& elf, u32 scale) {
  InterpreterRun run;
  auto memory = std::make_unique<Memory>();
  Cpu cpu(*memory);
  ElfImage image;
  std::string error;
  if (!loadElf(elf, *memory, image, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return run;
  }
  cpu.s.reset(image.entry);
  cpu.s.gpr[r5900::kA0].ud[0] = scale;  // the scale goes in a0; the result buffer comes back there
  const auto start = std::chrono::steady_clock::now();
  cpu.run(~u64{0});
  run.seconds = secondsSince(start);
  run.instructions = cpu.executed;
  run.ok = cpu.stopReason == StopReason::kBreak;
  if (!run.ok) std::fprintf(stderr, "error: the run stopped with %s\n", cpu.stopDetail.c_str());
  const u32 buffer = cpu.s.gpr[r5900::kA0].uw[0];
  const u32 count = memory->read<u32>(buffer);
  if (const u8* bytes = memory->hostPtr(buffer, 4 * (count + 1))) {
    run.results.assign(reinterpret_cast<const char*>(bytes), 4 * (count + 1));
  }
  return run;
}

// Runs a shell command with its standard output in `output`; the seconds it took.
double timedCommand(const std::string& command, const fs::path& output) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system((command + " > " + quote(output) + " 2>&1").c_str());
  const double seconds = secondsSince(start);
  if (status != 0) std::fprintf(stderr, "error: '%s' failed\n", command.c_str());
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const u64 millions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMillions;
  const fs::path scratch = fs::temp_directory_path() / "velmire-bench-interpreter.out";
  const std::string qemu = tool("qemu-mipsel");

  std::printf("%-16s %8s %13s %8s %10s %10s %13s %10s %11s\n", "program", "scale", "instructions", "seconds",
              "M instr/s", "native s", "interp/native", "qemu s", "interp/qemu");
  for (const Workload& w : kWorkloads) {
    const std::string name = std::string("differential-") + w.program;
    const std::string elfBytes = readFile(kFixtures / (name + ".elf"));
    const std::vector<u8> elf(elfBytes.begin(), elfBytes.end());
    if (elf.empty()) {
      std::fprintf(stderr, "error: %s.elf is missing: build the fixtures first\n", name.c_str());
      return 1;
    }

    // One pass tells the scale that makes the requested instruction count.
    const InterpreterRun probe = interpret(elf, 1);
    if (!probe.ok || probe.instructions == 0) return 1;
    const u32 scale = static_cast<u32>(std::max<u64>(1, millions * 1'000'000 / probe.instructions));
    const InterpreterRun run = interpret(elf, scale);
    if (!run.ok) return 1;

    // The host build: its results must agree; then it times itself.
    const fs::path native = kFixtures / (name + "-native");
    const std::string scaleText = std::to_string(scale);
    timedCommand(quote(native) + " " + scaleText, scratch);
    const bool agrees = readFile(scratch) == run.results;
    const double nativeOnce = timedCommand(quote(native) + " " + scaleText + " 1", scratch);
    const long repeats = std::max(1L, static_cast<long>(kNativeSeconds / std::max(nativeOnce, 1e-6)));
    timedCommand(quote(native) + " " + scaleText + " " + std::to_string(repeats), scratch);
    const double nativeSeconds = std::strtod(readFile(scratch).c_str(), nullptr);

    const double qemuSeconds =
        timedCommand(quote(qemu) + " -cpu 24Kf " + quote(kFixtures / (name + "-mips2")) + " " + scaleText, scratch);

    std::printf("%-16s %8u %13llu %8.3f %10.1f %10.5f %13.1f %10.3f %11.2f%s\n", w.kind, scale,
                static_cast<unsigned long long>(run.instructions), run.seconds, run.instructions / run.seconds / 1e6,
                nativeSeconds, run.seconds / nativeSeconds, qemuSeconds, run.seconds / qemuSeconds,
                agrees ? "" : "  (results differ from the host's!)");
  }
  fs::remove(scratch);
  return 0;
}
