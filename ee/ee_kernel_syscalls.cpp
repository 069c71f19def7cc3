// System call dispatch: the private returns of the kernel stubs, the game's
// own calls from the user table, then the built-in calls by number. Calls the
// game never makes are not carried out: they stop the run with their number
// and address, so that a missing service shows at once.
#include <array>

#include "ee/cpu.h"
#include "ee/ee_kernel.h"
#include "ee/ee_kernel_calls.h"
#include "common/format.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"

using r5900::sext32;

namespace eekernel {
namespace {

constexpr u32 kBuiltinCalls = 128;  // built-in numbers are 2 to 127

struct Row {
  u8 number;
  Handler handler;
};

// Built-in calls. Several numbers serve one call: the forms made from
// interrupt handlers (which do not reschedule) and older aliases.
constexpr Row kRows[] = {
    {0x02, setGsCrt},
    {0x04, exitGame},
    {0x06, exitGame},
    {0x07, exitGame},
    {0x10, addHandler<false>},
    {0x11, removeHandler<false>},
    {0x12, addHandler<true>},
    {0x13, removeHandler<true>},
    {0x14, setInterruptMask<false, true>},
    {0x15, setInterruptMask<false, false>},
    {0x16, setInterruptMask<true, true>},
    {0x17, setInterruptMask<true, false>},
    {0x1A, setInterruptMask<false, true>},
    {0x1B, setInterruptMask<false, false>},
    {0x1C, setInterruptMask<true, true>},
    {0x1D, setInterruptMask<true, false>},
    {0x20, createThread},
    {0x21, deleteThread},
    {0x22, startThread},
    {0x23, exitThread<false>},
    {0x24, exitThread<true>},
    {0x25, terminateThread},
    {0x26, terminateThread},
    {0x29, changeThreadPriority<true>},
    {0x2A, changeThreadPriority<false>},
    {0x2B, rotateThreadReadyQueue<true>},
    {0x2C, rotateThreadReadyQueue<false>},
    {0x2F, getThreadId},
    {0x30, referThreadStatus},
    {0x31, referThreadStatus},
    {0x32, sleepThread},
    {0x33, wakeupThread<true>},
    {0x34, wakeupThread<false>},
    {0x35, cancelWakeupThread},
    {0x36, cancelWakeupThread},
    {0x3C, setupThread},
    {0x3D, setupHeap},
    {0x3E, endOfHeap},
    {0x40, createSema},
    {0x41, deleteSema},
    {0x42, signalSema<true>},
    {0x43, signalSema<false>},
    {0x44, waitSema},
    {0x45, pollSema},
    {0x46, pollSema},
    {0x47, referSemaStatus},
    {0x48, referSemaStatus},
    {0x4A, setOsdConfigParam},
    {0x4B, getOsdConfigParam},
    {0x64, noEffect},
    {0x68, noEffect},
    {0x6B, sifStopDma},
    {0x6E, getOsdConfigParam2},
    {0x6F, setOsdConfigParam},
    {0x70, gsGetImr},
    {0x71, gsPutImr},
    {0x73, armVsyncFlag},
    {0x74, setSyscall},
    {0x76, returnConstant<-1>},
    {0x77, sifSetDma},
    {0x78, noEffect},
    {0x79, sifSetReg},
    {0x7A, sifGetReg},
    {0x7C, returnConstant<-1>},
    {0x7E, returnConstant<0>},
    {0x7F, returnConstant<0x2000000>},  // the EE RAM size
};

// Numbers from 2 to 127 that stop the run.
constexpr u8 kUnimplemented[] = {
    0x03, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x18, 0x19, 0x1E, 0x1F, 0x27, 0x28, 0x2D, 0x2E,
    0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3F, 0x49, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56,
    0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x65, 0x66, 0x67, 0x69, 0x6A,
    0x6C, 0x6D, 0x72, 0x75, 0x7B, 0x7D,
};

constexpr u32 kFirstBuiltin = 2;

// The table by number; a row outside 2-127, a number listed twice or one
// neither implemented nor listed as unimplemented does not compile.
consteval std::array<Handler, kBuiltinCalls> makeTable() {
  std::array<Handler, kBuiltinCalls> table{};
  std::array<bool, kBuiltinCalls> listed{};
  for (const Row& row : kRows) {
    if (row.number < kFirstBuiltin || row.number >= kBuiltinCalls || listed[row.number]) throw "bad call row";
    listed[row.number] = true;
    table[row.number] = row.handler;
  }
  for (u8 number : kUnimplemented) {
    if (number < kFirstBuiltin || number >= kBuiltinCalls || listed[number]) throw "bad unimplemented number";
    listed[number] = true;
  }
  for (u32 number = kFirstBuiltin; number < kBuiltinCalls; ++number) {
    if (!listed[number]) throw "call number neither implemented nor listed";
  }
  return table;
}

constexpr std::array<Handler, kBuiltinCalls> kBuiltins = makeTable();

}  // namespace
}  // namespace eekernel

void EeKernel::syscall() {
  using namespace eekernel;
  CpuState& s = cpu->s;
  const u32 v1 = s.gpr[kV1].uw[0];
  // Calls made from interrupt handlers use the negative number. The magnitude
  // is taken in 64 bits: 0x80000000 has none in 32.
  const s64 signedNumber = static_cast<s32>(v1);
  const u64 number = static_cast<u64>(signedNumber < 0 ? -signedNumber : signedNumber);

  if (number == kCallHandlerReturn && inHandler) {
    if (!pendingHandlers.empty()) {
      runNextHandler();
      return;
    }
    s = savedContext;
    inHandler = false;
    reschedule();
    return;
  }

  std::vector<CpuState>& userCalls = threads[current].userSyscallStack;
  if (number == kCallUserReturn && !userCalls.empty()) {
    const u128 result = s.gpr[kV0];
    s = std::move(userCalls.back());
    userCalls.pop_back();
    s.gpr[kV0] = result;
    return;
  }

  if (number < kUserSyscalls) {
    // A call the game installed replaces the built-in one of the same number.
    const u32 n = static_cast<u32>(number);
    const u32 target = memory->read<u32>(kUserSyscallTable + 4 * n);
    if (target != 0) {
      traceCall("UserSyscall", "0x{:02X} -> 0x{:08X}", n, target);
      userCalls.push_back(s);
      s.gpr[kRa].ud[0] = sext32(kUserSyscallReturnStub);
      s.pc = target;
      s.npc = target + 4;
      return;
    }
  }

  if (number < kBuiltinCalls && kBuiltins[number] != nullptr) {
    const Call call{static_cast<u32>(number), s.gpr[kA0].uw[0], s.gpr[kA1].uw[0],
                    s.gpr[kA2].uw[0],         s.gpr[kA3].uw[0], s.gpr[kT0].uw[0]};
    kBuiltins[number](*this, call);
    return;
  }
  cpu->halt(StopReason::kUnimplemented,
            text::format("syscall 0x{:02X} (v1=0x{:08X}) at pc=0x{:08X}", number, v1, cpu->currentPc));
}
