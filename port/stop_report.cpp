#include "port/stop_report.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/utf8_path.h"
#include "ee/cpu.h"
#include "ee/ee_kernel.h"
#include "ee/memory.h"
#include "ee/vu_block_collection.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "port/machine.h"
#include "port/sample_profiler.h"

namespace {

constexpr double kEeCyclesPerSecond = 294'912'000.0;  // the EE clock
constexpr double kNsPerSecond = 1e9;
constexpr size_t kCallStackLines = 16;                // innermost calls shown
constexpr size_t kProfileLines = 25;                  // hottest blocks shown

using ull = unsigned long long;  // the printf width of the 64-bit counters

// Why and where the run ended, and how fast it ran.
void printHeader(const Machine& m, std::FILE* out) {
  const Cpu& cpu = m.cpu;
  std::fprintf(out, "== stopped: %s\n   %s\n", stopReasonText(cpu.stopReason), cpu.stopDetail.c_str());
  // A run too short for the clock to see has no rate.
  const double mips = m.runSeconds > 0 ? static_cast<double>(cpu.executed) / m.runSeconds / 1e6 : 0.0;
  std::fprintf(
      out, "   %llu instructions in %.2f s (%.1f MIPS), %llu of them interpreted, %zu distinct functions called\n\n",
      static_cast<ull>(cpu.executed), m.runSeconds, mips, static_cast<ull>(cpu.interpreted), cpu.firstCalls.size());
}

// Hands everything queued to the graphics threads and the GS workers and
// waits until they are done, so that every figure read after it is final.
void finishGraphics(Machine& m) {
  m.graphics.drain();
  m.graphics.gs.waitIdle();
}

// Where the host's CPU time went, and how often the emulation waited for the graphics threads.
void printCpuTime(Machine& m, std::FILE* out) {
  std::fprintf(out,
               "   CPU time: emulated CPUs (main thread) %.2f s, VU1 thread %.2f s, GS thread %.2f s, whole process "
               "%.2f s\n",
               platform::threadCpuSeconds(platform::currentThreadQueryHandle()),
               platform::threadCpuSeconds(m.graphics.vu1Thread.handle()),
               platform::threadCpuSeconds(m.graphics.gsThread.handle()), platform::processCpuSeconds());
  std::fprintf(out, "   the emulated CPUs waited for the graphics thread %llu times\n",
               static_cast<ull>(m.graphics.waitCount));
}

// Emulated time and the interrupts the kernel delivered.
void printTime(const Machine& m, std::FILE* out) {
  const EeTimers& t = m.memory.timers;
  std::fprintf(out, "   PS2 time: %.2f s, %llu frames\n", static_cast<double>(t.cycles) / kEeCyclesPerSecond,
               static_cast<ull>(t.frames));
  std::string causes;
  for (size_t cause = 0; cause < m.kernel.interrupts.size(); ++cause) {
    if (m.kernel.interrupts[cause] != 0) causes += text::format(" cause{}={}", cause, m.kernel.interrupts[cause]);
  }
  std::fprintf(out, "   interrupts delivered:%s\n\n", causes.empty() ? " none" : causes.c_str());
}

void printCallStack(const Machine& m, std::FILE* out) {
  std::fputs("== call stack (innermost last)\n", out);
  const std::vector<CallRecord>& stack = m.cpu.s.callStack;
  const size_t first = stack.size() > kCallStackLines ? stack.size() - kCallStackLines : 0;
  for (size_t i = first; i < stack.size(); ++i) {
    std::fprintf(out, "   0x%08X  (returns to 0x%08X)\n", stack[i].target, stack[i].returnAddress);
  }
}

void printSyscalls(const Machine& m, std::FILE* out) {
  std::fputs("\n== last syscalls\n", out);
  for (const std::string& line : m.kernel.recentSyscalls()) std::fprintf(out, "   %s\n", line.c_str());
}

void printSifLog(const Machine& m, std::FILE* out) {
  std::fputs("\n== last SIF commands\n", out);
  for (const std::string& line : m.sif.logLines) std::fprintf(out, "   %s\n", line.c_str());
}

// The graphics side: transfers, commands, drawing and where its time went.
void printGraphics(const Machine& m, std::FILE* out) {
  const Graphics& g = m.graphics;
  const Gs& gs = g.gs;
  const u64 vif1Commands = g.vif1.commands, vu1Programs = g.vif1.programs;
  std::fprintf(out, "\n== graphics\n   DMA transfers: VIF1 %llu, GIF %llu; VIF1 commands %llu, VU1 programs %llu; GIF packets %llu\n",
               static_cast<ull>(g.dmac.transfers[dma::kVif1]), static_cast<ull>(g.dmac.transfers[dma::kGif]),
               static_cast<ull>(vif1Commands), static_cast<ull>(vu1Programs), static_cast<ull>(g.gif.packets));
  std::fprintf(out, "   GS drawing %.2f s (%llu primitives in %llu batches, %llu pixels), VU1 %.2f s (%llu instructions)\n",
               static_cast<double>(gs.idleWaitTime) / kNsPerSecond, static_cast<ull>(gs.primitiveCount),
               static_cast<ull>(gs.batchCount), static_cast<ull>(gs.pixelCount),
               static_cast<double>(g.vu1.busyNs) / kNsPerSecond, static_cast<ull>(g.vu1.instructions));
  std::fprintf(out, "   of which XGKICK (copying the packets out) %.2f s; GS events: SIGNAL %llu, FINISH %llu\n",
               static_cast<double>(g.xgkickTime) / kNsPerSecond, static_cast<ull>(gs.signalCount),
               static_cast<ull>(gs.finishCount));
  std::fputs("   GS workers: drawing", out);
  for (const u64 ns : gs.workerDrawTime) std::fprintf(out, " %.2f", static_cast<double>(ns) / kNsPerSecond);
  if (gs.workerDrawTime.empty()) std::fputs(" 0.00", out);  // no worker has started
  std::fprintf(out, " s; steps %.2f s; emulation waited %.2f s for them\n",
               static_cast<double>(gs.stepTime) / kNsPerSecond, static_cast<double>(gs.backpressureTime) / kNsPerSecond);
  std::fprintf(out, "   batches waiting for others to finish %llu; steps %llu\n",
               static_cast<ull>(gs.dependentBatches), static_cast<ull>(gs.stepBatches));
}

// The MPEG decoder's work: macroblocks and the commands that count.
void printIpu(const Machine& m, std::FILE* out) {
  const Ipu& ipu = m.graphics.ipu;
  const auto count = [&](Ipu::Command c) { return static_cast<ull>(ipu.counters[c]); };
  std::fprintf(out, "   IPU: %llu macroblocks; commands BCLR %llu, BDEC %llu, VDEC %llu, FDEC %llu, SETIQ %llu, CSC %llu\n",
               static_cast<ull>(ipu.macroblocks), count(Ipu::kBclr), count(Ipu::kBdec), count(Ipu::kVdec),
               count(Ipu::kFdec), count(Ipu::kSetiq), count(Ipu::kCsc));
}

// Faults the devices kept without ending the run.
void printProblems(const Machine& m, std::FILE* out) {
  for (const std::string* error :
       {&m.graphics.dmac.error, &m.graphics.vif0.error, &m.graphics.vif1.error, &m.graphics.ipu.error}) {
    if (!error->empty()) std::fprintf(out, "   problem: %s\n", error->c_str());
  }
}

// --profile: the hottest 64-byte blocks of EE code by their share of all samples.
void printProfile(const Machine& m, std::FILE* out) {
  std::vector<std::pair<u32, u64>> blocks(m.profile.begin(), m.profile.end());
  // Ties by address, so that the same run gives the same list.
  std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  u64 total = 0;
  for (const auto& block : blocks) total += block.second;
  std::fputs("\n== profile (64-byte code blocks, share of samples)\n", out);
  const size_t shown = std::min(blocks.size(), kProfileLines);
  for (size_t i = 0; i < shown; ++i) {
    std::fprintf(out, "   0x%08X  %5.1f%%\n", blocks[i].first,
                 static_cast<double>(blocks[i].second) * 100.0 / static_cast<double>(total));
  }
}

void printHandlers(const Machine& m, std::FILE* out) {
  std::fputs("\n== interrupt handlers\n", out);
  for (const EeHandler& h : m.kernel.intcHandlers) {
    std::fprintf(out, "   INTC cause %u -> 0x%08X (arg 0x%08X)\n", h.cause, h.handler, h.arg);
  }
  for (const EeHandler& h : m.kernel.dmacHandlers) {
    std::fprintf(out, "   DMAC channel %u -> 0x%08X (arg 0x%08X)\n", h.cause, h.handler, h.arg);
  }
}

// --peek words, then the --dump-mem files (a range that is not memory, or a
// file that cannot be written, is skipped without a word).
void printPeeksAndDumps(Machine& m, std::FILE* out) {
  for (const u32 address : m.options.peeks) {
    std::fprintf(out, "   peek 0x%08X = 0x%08X\n", address, peekWord(m.memory, address));
  }
  for (const MemoryDumpRequest& dump : m.options.memoryDumps) {
    const u8* bytes = reportBytes(m.memory, dump.address, dump.size);
    if (bytes == nullptr) continue;
    std::error_code ec;
    replaceFileContents(dump.file,
                        std::string_view(reinterpret_cast<const char*>(bytes), dump.size), ec);
  }
}

void printThreads(const Machine& m, std::FILE* out) {
  std::fprintf(out, "\n== threads\n%s", m.kernel.threadReport().c_str());
}

void printRegisters(const Machine& m, std::FILE* out) {
  std::vector<std::pair<u32, RegisterStats>> registers(m.memory.registers.begin(), m.memory.registers.end());
  std::sort(registers.begin(), registers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::fputs("\n== hardware registers touched (address: reads/writes, last value)\n", out);
  for (const auto& [address, stats] : registers) {
    std::fprintf(out, "   0x%08X: %llu/%llu, 0x%llX", address, static_cast<ull>(stats.reads),
                 static_cast<ull>(stats.writes), static_cast<ull>(stats.last));
    if (stats.dropped != 0) std::fprintf(out, ", %llu dropped", static_cast<ull>(stats.dropped));
    std::fputc('\n', out);
  }
}

// --calls: every called function in first-call order with its call count.
void writeCalls(const Machine& m, std::FILE* out) {
  const Cpu& cpu = m.cpu;
  std::string list;
  for (const u32 address : cpu.firstCalls) {
    const auto count = cpu.callCounts.find(address);
    // A text file for the player's editor: the system's own line ends.
    list += text::format("0x{:08X} {}{}", address, count != cpu.callCounts.end() ? count->second : 0,
                         platform::textLineEnd());
  }
  std::error_code ec;
  replaceFileContents(m.options.callsPath, list, ec);  // the line below is written either way
  std::fprintf(out, "\nwrote %zu functions to %s\n", cpu.firstCalls.size(), utf8FromPath(m.options.callsPath).c_str());
}

}  // namespace

const u8* reportBytes(Memory& memory, u32 address, u32 size) {
  // Memory sums the masked address and the size in 64 bits and answers only
  // for a range wholly inside RAM, the 16 KiB scratchpad or VU memory.
  return memory.hostPtr(address, size);
}

u32 peekWord(Memory& memory, u32 address) {
  // The game's own load: memory where there is some, the bytes inside the
  // scratchpad at its end, the register path for everything else.
  return memory.read<u32>(address);
}

void printStopReport(Machine& m, std::FILE* out) {
  printHeader(m, out);
  finishGraphics(m);
  printCpuTime(m, out);
  printTime(m, out);
  printCallStack(m, out);
  printSyscalls(m, out);
  printSifLog(m, out);
  m.graphics.gs.waitIdle();
  printGraphics(m, out);
  writeVuBlockCollection(out);
  writeProfileReport(out);
  printIpu(m, out);
  printProblems(m, out);
  if (m.options.profile) printProfile(m, out);
  printHandlers(m, out);
  printPeeksAndDumps(m, out);
  printThreads(m, out);
  printRegisters(m, out);
  if (!m.options.callsPath.empty()) writeCalls(m, out);
  std::fflush(out);
}
