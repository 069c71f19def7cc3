#pragma once
// The EE kernel, emulated at the level of its services: the game runs without
// the console's own kernel, and this object stands in for it. It owns the EE
// threads and semaphores, runs the game's INTC and DMAC interrupt handlers as
// ordinary EE code, serves the system calls (SYSCALL) and keeps a trace of
// the recent ones. The run loop ticks it every 64 instructions to move the
// rest of the machine forward: the IOP side, idle time, timers and vblank,
// and interrupt delivery.
//
// A few words of EE RAM at 0x1000 hold stub code that threads and handlers
// return through: each loads a private call number into v1 and makes a
// system call.
#include <array>
#include <deque>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "ee/cpu_state.h"
#include "common/types.h"

class Cpu;
class Memory;
class Sif;

struct EeThread {
  // Thread states (EeThread::status).
  static constexpr s32 kRunning = 1;
  static constexpr s32 kReady = 2;
  static constexpr s32 kWaiting = 4;
  static constexpr s32 kDormant = 16;

  u8 used = 0;
  s32 status = 0;
  u8 sleeping = 0;
  s32 waitSema = -1;  // semaphore the thread waits on, -1 when none
  u32 entry = 0;
  u32 stack = 0;
  u32 stackSize = 0;
  u32 gp = 0;
  s32 initPriority = 0;
  s32 priority = 0;  // a lower value runs first
  s32 wakeups = 0;   // wake-ups received while not sleeping
  CpuState context{};  // the thread's registers while it does not run
  // Contexts saved on entry to user system call handlers, innermost last. Kept
  // per thread: a handler that blocks lets other threads run, and their user
  // calls must not return into this thread.
  std::vector<CpuState> userSyscallStack;
};

struct EeSemaphore {
  u8 used = 0;
  s32 count = 0;
  s32 max = 0;  // max, initCount, attr and option are only reported back
  s32 initCount = 0;
  u32 attr = 0;
  u32 option = 0;
  std::deque<int> waiters;  // thread ids, first come first served
};

// A registered INTC or DMAC handler.
struct EeHandler {
  u32 cause = 0;    // INTC cause or DMAC channel
  u32 handler = 0;  // EE address
  u32 arg = 0;
  s32 id = 0;
};
static_assert(sizeof(EeHandler) == 16);

// One traced system call: its name, a {}-format for its arguments and the
// arguments it was made with.
struct SyscallTrace {
  const char* name = "";
  const char* format = "";
  int thread = 0;  // the current thread at the call
  std::array<u64, 4> args{};
};

class EeKernel {
public:
  static constexpr int kIntcCauses = 15;
  static constexpr int kDmacChannels = 16;
  static constexpr size_t kTraceSize = 48;

  // Kernel stub code in EE RAM and the addresses threads and handlers start with.
  static constexpr u32 kStubBase = 0x1000;
  static constexpr u32 kThreadExitStub = 0x80001000;         // ExitThread
  static constexpr u32 kUserSyscallReturnStub = 0x80001010;  // back from a user system call handler
  static constexpr u32 kIdleLoop = 0x80001020;               // where the CPU waits when no thread runs
  static constexpr u32 kHandlerReturnStub = 0x80001030;      // back from an interrupt handler
  static constexpr u32 kHandlerStack = 0x80068000;           // sp of interrupt handlers

  // Private call numbers of the stubs.
  static constexpr u32 kCallHandlerReturn = 0x7FFE;
  static constexpr u32 kCallUserReturn = 0x7FFF;

  // The user system call table: one word per call number below kUserSyscalls.
  static constexpr u32 kUserSyscallTable = 0x2000;
  static constexpr u32 kUserSyscalls = 0x200;

  // COP0 Status: interrupts are taken only with IE = 1, EXL = 0, ERL = 0, EIE = 1.
  static constexpr u32 kStatusInterruptBits =
      r5900::status::kIe | r5900::status::kExl | r5900::status::kErl | r5900::status::kEie;
  static constexpr u32 kStatusInterruptsOn = r5900::status::kIe | r5900::status::kEie;

  std::array<u64, kIntcCauses> interrupts{};  // deliveries per INTC cause; DMAC ones count under cause 1
  Sif* sif = nullptr;
  std::vector<EeHandler> intcHandlers;  // in call order
  std::vector<EeHandler> dmacHandlers;
  std::array<SyscallTrace, kTraceSize> trace{};  // record i in slot i % kTraceSize
  u64 traceCount = 0;
  Cpu* cpu;
  Memory* memory;
  std::vector<EeThread> threads;        // by id; 0 is the idle pseudo-thread, never used
  std::deque<EeSemaphore> semaphores;   // by id; 0 is never handed out
  std::priority_queue<int, std::vector<int>, std::greater<int>> freeSemaphores;  // smallest reused first
  std::deque<int> ready;                // ready and running threads, in arrival order
  int current = 0;                      // running thread; 0 = none (idle)
  u32 heapStart = 0;
  u32 heapEnd = 0;
  u32 stackBase = 0;
  u32 stackSize = 0;
  u32 vsyncFlag = 0;  // EE addresses filled at the next vblank start; 0 = not armed
  u32 vsyncData = 0;
  bool inHandler = false;       // interrupt handlers are being run
  CpuState savedContext{};      // the interrupted context while they run
  std::deque<EeHandler> pendingHandlers;  // still to run in this delivery
  int sifDmaId = 0;
  int handlerId = 0;
  std::string bootPath;

  explicit EeKernel(Cpu& eeCpu);
  EeKernel(const EeKernel&) = delete;
  EeKernel& operator=(const EeKernel&) = delete;

  // Writes the stubs and starts thread 1 at `entry`.
  void boot(u32 entry, std::string path);
  // Every 64 instructions: IOP side, idle skip, timers and vblank, delivery.
  void tick();
  // What SYSCALL does; the call number is in v1.
  void syscall();

  // For the stop report.
  std::vector<std::string> recentSyscalls() const;
  std::string threadReport() const;

  // Scheduling and delivery, shared with the system calls.
  void makeReady(int id);
  void makeWaiting(int id);
  void reschedule();
  void runNextHandler();

  // Helpers of the system calls.
  // Appends a record to the trace ring.
  void traceCall(const char* name, const char* format, u64 a = 0, u64 b = 0, u64 c = 0, u64 d = 0);
  // v0 of the calling context, sign-extended.
  void setResult(s32 value);
  bool validThread(u32 id) const;
  bool validSemaphore(u32 id) const;
  // The registers of thread `id` wherever they live now: the Cpu's for the
  // running thread (the interrupted context while a handler runs), its saved
  // context otherwise.
  CpuState& registersOf(int id);
  // ExitThread and TerminateThread: the thread goes dormant, leaves the waiter
  // list it is on, and with `remove` its record goes out of use.
  void endThread(int id, bool remove);
};
