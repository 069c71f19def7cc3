// One run of an R5900 program on the interpreter's run loop, for
// bench_interpreter, which starts this program and the same source built
// from the sources before the interpreter's speed-up in turn. It uses only
// what both builds have.
// Usage: bench_interpreter_run <program.elf> <scale> <results file>
// Prints "<instructions> <processor seconds of the run loop>" and writes the
// program's result buffer (its count word first) to the results file.
// Processor time, not wall time: on a loaded machine the time the driver
// waits for a processor is not the interpreter's.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ee/cpu.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <program.elf> <scale> <results file>\n", argv[0]);
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<u8> elf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto memory = std::make_unique<Memory>();
  auto cpu = std::make_unique<Cpu>(*memory);
  ElfImage image;
  std::string error;
  if (!loadElf(elf, *memory, image, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  cpu->s.reset(image.entry);
  // The scale goes in a0; the result buffer's address comes back there.
  cpu->s.gpr[r5900::kA0].ud[0] = std::strtoul(argv[2], nullptr, 10);
  const std::clock_t start = std::clock();
  cpu->run(~u64{0});
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  if (cpu->stopReason != StopReason::kBreak) {
    std::fprintf(stderr, "error: the run stopped with %s\n", cpu->stopDetail.c_str());
    return 1;
  }
  const u32 buffer = cpu->s.gpr[r5900::kA0].uw[0];
  const u32 count = memory->read<u32>(buffer);
  const u8* bytes = memory->hostPtr(buffer, 4 * (count + 1));
  if (bytes == nullptr) {
    std::fprintf(stderr, "error: the result buffer is not memory\n");
    return 1;
  }
  std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(bytes), 4 * (count + 1));
  std::printf("%llu %.6f\n", static_cast<unsigned long long>(cpu->executed), seconds);
  return 0;
}
