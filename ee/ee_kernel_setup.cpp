// Set-up and configuration calls: the video mode, the game's exit, the main
// thread's stack and the heap, the console configuration and the user system
// call table.
#include <algorithm>

#include "ee/cpu.h"
#include "ee/ee_kernel_calls.h"
#include "common/format.h"
#include "ee/memory.h"

namespace eekernel {
namespace {

// SetGsCrt's video modes.
constexpr u32 kModeNtsc = 2;
constexpr u32 kModePal = 3;
// SetupThread: a stack base of -1 puts the stack at the top of RAM; the
// returned sp leaves room for the start-up frame.
constexpr u32 kStackAtTop = 0xFFFFFFFF;
constexpr u32 kStackFrameReserve = 0x2A0;
constexpr u32 kStackAlign = ~15u;
// SetupThread's argument block: argc, argv[0], then the boot path.
constexpr u32 kArgCount = 1;
constexpr u32 kArgvOffset = 4;
constexpr u32 kArgTextOffset = 0x44;
constexpr size_t kArgTextMax = 255;  // bytes of the path copied before its terminating 0
// SetupHeap: a size of -1 runs the heap up to the stack.
constexpr u32 kHeapToStack = 0xFFFFFFFF;
// GetOsdConfigParam: the console configuration word the game reads.
constexpr u32 kOsdConfig = 0x12000;

}  // namespace

void setGsCrt(EeKernel& k, const Call& c) {
  k.traceCall("SetGsCrt", "{}, {}, {}", c.a0, c.a1, c.a2);
  if (c.a1 == kModeNtsc || c.a1 == kModePal) k.memory->timers.setVideoMode(c.a1 == kModeNtsc);
}

void exitGame(EeKernel& k, const Call& c) {
  k.traceCall("Exit/LoadExecPS2", "0x{:08X}", c.a0);
  k.cpu->halt(StopReason::kGameExited, text::format("syscall 0x{:02X}", c.number));
}

void setupThread(EeKernel& k, const Call& c) {
  const u32 base = c.a1 == kStackAtTop ? Memory::kRamSize - c.a2 : c.a1;
  k.traceCall("SetupThread", "gp 0x{:08X}, stack 0x{:08X}+0x{:X}, root 0x{:08X}", c.a0, base, c.a2, c.t0);
  k.stackBase = base;
  k.stackSize = c.a2;
  EeThread& boot = k.threads[1];
  boot.gp = c.a0;
  boot.stack = base;
  boot.stackSize = c.a2;
  if (c.a3 != 0) {
    Memory& m = *k.memory;
    const u32 text = c.a3 + kArgTextOffset;
    m.write<u32>(c.a3, kArgCount);
    m.write<u32>(c.a3 + kArgvOffset, text);
    const size_t length = std::min(k.bootPath.size(), kArgTextMax);
    for (size_t i = 0; i < length; ++i) m.write<u8>(text + static_cast<u32>(i), static_cast<u8>(k.bootPath[i]));
    m.write<u8>(text + static_cast<u32>(length), 0);
  }
  k.setResult(static_cast<s32>((base + c.a2 - kStackFrameReserve) & kStackAlign));
}

void setupHeap(EeKernel& k, const Call& c) {
  const u32 stackOrTop = k.stackBase != 0 ? k.stackBase : Memory::kRamSize;
  const u32 end = c.a1 == kHeapToStack ? stackOrTop : c.a0 + c.a1;
  k.traceCall("SetupHeap", "0x{:08X}..0x{:08X}", c.a0, end);
  k.heapStart = c.a0;
  k.heapEnd = end;
  k.setResult(static_cast<s32>(end));
}

void endOfHeap(EeKernel& k, const Call&) { k.setResult(static_cast<s32>(k.heapEnd)); }

void setOsdConfigParam(EeKernel& k, const Call&) { k.traceCall("SetOsdConfigParam", ""); }

void getOsdConfigParam(EeKernel& k, const Call& c) {
  k.traceCall("GetOsdConfigParam", "");
  k.memory->write<u32>(c.a0, kOsdConfig);
}

void getOsdConfigParam2(EeKernel& k, const Call& c) {
  k.traceCall("GetOsdConfigParam2", "{} bytes", c.a1);
  // The length is the game's: stop at the first byte that is not memory.
  Memory& m = *k.memory;
  for (u32 i = 0; i < c.a1 && m.error.empty(); ++i) m.write<u8>(c.a0 + i, 0);
}

void setSyscall(EeKernel& k, const Call& c) {
  k.traceCall("SetSyscall", "0x{:X}, 0x{:08X}", c.a0, c.a1);
  if (c.a0 < EeKernel::kUserSyscalls) k.memory->write<u32>(EeKernel::kUserSyscallTable + 4 * c.a0, c.a1);
}

}  // namespace eekernel
