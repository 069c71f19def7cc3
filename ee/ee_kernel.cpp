// The kernel's state, its boot, the trace of system calls and the reports.
#include "ee/ee_kernel.h"

#include <algorithm>

#include "ee/cpu.h"
#include "common/format.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"

namespace {

// The stub code at kStubBase, as (address, word) pairs. The idle loop and the
// thread-exit loop branch to themselves.
struct StubWord {
  u32 address;
  u32 word;
};
constexpr StubWord kStubWords[] = {
    {0x1000, 0x24030023},  // addiu v1, zero, 0x23 (ExitThread)
    {0x1004, 0x0000000C},  // syscall
    {0x1008, 0x1000FFFF},  // b . (never reached: the thread is gone)
    {0x100C, 0x00000000},  // nop
    {0x1010, 0x24037FFF},  // addiu v1, zero, 0x7FFF (user system call return)
    {0x1014, 0x0000000C},  // syscall
    {0x1020, 0x1000FFFF},  // b . (the idle loop)
    {0x1024, 0x00000000},  // nop
    {0x1030, 0x24037FFE},  // addiu v1, zero, 0x7FFE (interrupt handler return)
    {0x1034, 0x0000000C},  // syscall
};

constexpr size_t kFirstThreadRecords = 2;  // the idle pseudo-thread and the boot thread
constexpr int kBootThread = 1;

const char* stateText(const EeThread& t) {
  switch (t.status) {
    case EeThread::kRunning: return "running";
    case EeThread::kReady: return "ready";
    case EeThread::kDormant: return "dormant";
    default: return t.sleeping ? "sleeping" : t.waitSema > 0 ? "waiting sema" : "waiting";
  }
}

}  // namespace

EeKernel::EeKernel(Cpu& eeCpu) : cpu(&eeCpu), memory(&eeCpu.mem), threads(kFirstThreadRecords), semaphores(1) {}

void EeKernel::boot(u32 entry, std::string path) {
  bootPath = std::move(path);
  for (const StubWord& w : kStubWords) memory->write<u32>(w.address, w.word);
  cpu->s.reset(entry);
  EeThread& first = threads[kBootThread];
  first.used = 1;
  first.status = EeThread::kRunning;
  first.entry = entry;
  current = kBootThread;
  ready.push_back(kBootThread);
}

void EeKernel::traceCall(const char* name, const char* format, u64 a, u64 b, u64 c, u64 d) {
  trace[traceCount % kTraceSize] = {name, format, current, {a, b, c, d}};
  ++traceCount;
}

void EeKernel::setResult(s32 value) { cpu->s.gpr[r5900::kV0].ud[0] = r5900::sext32(static_cast<u32>(value)); }

bool EeKernel::validThread(u32 id) const { return id > 0 && id < threads.size() && threads[id].used; }

bool EeKernel::validSemaphore(u32 id) const { return id > 0 && id < semaphores.size() && semaphores[id].used; }

CpuState& EeKernel::registersOf(int id) {
  if (id == current) return inHandler ? savedContext : cpu->s;
  return threads[id].context;
}

std::vector<std::string> EeKernel::recentSyscalls() const {
  std::vector<std::string> lines;
  const u64 count = std::min<u64>(traceCount, kTraceSize);
  for (u64 i = traceCount - count; i < traceCount; ++i) {
    const SyscallTrace& r = trace[i % kTraceSize];
    u64 a = r.args[0], b = r.args[1], c = r.args[2], d = r.args[3];
    const std::string args = text::vformat(r.format, text::make_format_args(a, b, c, d));
    lines.push_back(text::format("[t{}] {}({})", r.thread, r.name, args));
  }
  return lines;
}

std::string EeKernel::threadReport() const {
  std::string report = current == 0 ? "cpu idle\n" : "";
  for (size_t id = 1; id < threads.size(); ++id) {
    const EeThread& t = threads[id];
    if (!t.used) continue;
    report += text::format("thread {} prio {} entry 0x{:08X} {}", id, t.priority, t.entry, stateText(t));
    if (t.waitSema > 0) report += text::format(" {}", t.waitSema);
    const u32 pc = static_cast<int>(id) == current ? cpu->s.pc : t.context.pc;
    report += text::format(" pc=0x{:08X}\n", pc);
  }
  return report;
}
