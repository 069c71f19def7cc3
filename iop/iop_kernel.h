#pragma once
// The IOP's operating system, emulated at the level of its services: threads
// scheduled by priority, interrupt-style callbacks on a stack of their own,
// hardware timers, the RPC servers that IRX modules register, and IOP time,
// which follows the EE clock and drives the SPU2 mix at 48 kHz.
//
// Threads and their scheduling are in iop/iop_threads.cpp, interrupt-style
// callbacks and IOP time in iop/iop_time.cpp, the module loader in
// iop/irx_loader.cpp, the binding of host functions to imports in
// iop/iop_link.cpp, the service of IRX modules' RPC servers in
// iop/iop_rpc.cpp, the report in iop/iop_report.cpp and the library calls
// in the *_handlers.cpp files.
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/types.h"

class Sif;
class Spu2;

// The R3000 register set: the live one of the current thread, and each
// thread's saved copy.
struct IopRegs {
  static constexpr int kV0 = 2, kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kGp = 28, kSp = 29, kRa = 31;
  std::array<u32, 32> gpr{};  // gpr[0] reads as 0
  u32 hi = 0;
  u32 lo = 0;
  u32 pc = 0;
  u32 npc = 4;
};

enum class IopThreadState : u8 { kReady, kSleep, kDelay, kSema, kVblank, kRpcLoop, kDormant };

struct IopThread {
  bool used = false;
  u32 entry = 0;
  u32 stack = 0;
  u32 stackSize = 0;
  u32 gp = 0;
  s32 priority = 0;  // smaller runs first
  IopThreadState state = IopThreadState::kDormant;
  u32 waitId = 0;
  u64 wakeTime = 0;    // EE cycle at which a delayed thread becomes ready
  u64 readyStamp = 0;  // order of becoming ready, among equal priorities
  s32 wakeupCount = 0;
  IopRegs context;
  IopRegs rpcLoopContext;
  std::function<void(u32)> continuation;  // completion of the RPC call being served
};

// A counting semaphore; its waiters in the order they began to wait.
struct IopSemaphore {
  bool used = false;
  s32 count = 0;
  s32 max = 0;
  std::deque<int> waiters;  // thread indexes
};

struct IopTimer {
  bool active = false;
  u32 handler = 0;
  u32 argument = 0;
  u32 gp = 0;
  u32 compare = 0;
  u32 prescale = 1;
  u64 nextFire = 0;  // EE cycle
};

// A callback waiting to run: handler, gp and its two arguments.
struct IopInterrupt {
  u32 handler = 0;
  u32 gp = 0;
  u32 a0 = 0;
  u32 a1 = 0;
};

// An RPC server an IRX module registered: the id EE code binds, the module's
// server record (the handle the EE gets), its handler and receive buffer,
// and the queue it was added to.
struct IopRpcServer {
  u32 serverId = 0;
  u32 serverData = 0;
  u32 handler = 0;
  u32 buffer = 0;
  u32 queueData = 0;
};

// A call from the EE waiting for a thread of the IRX server it is for.
struct IopRpcRequest {
  u64 server = 0;  // position in IopKernel::rpcServers
  u32 function = 0;
  u32 sendSize = 0;
  std::function<void(u32)> completion;  // receives the handler's v0, the answer's IOP address
};

// A loaded IRX module: the name its path ends in, and where it lies.
struct IopModule {
  std::string name;
  u32 base = 0;
  u32 size = 0;  // bytes in memory
};

// A file of the disc image that IOP code opened with the file library; it
// is only read.
struct IopOpenFile {
  u32 firstSector = 0;  // 2,048-byte sectors of the image
  u32 size = 0;         // bytes
  u32 position = 0;     // bytes from the start
};

// A host function bound into IOP code.
struct HleEntry {
  std::string name;
  std::function<void()> function;
  u64 calls = 0;
};

class IopKernel {
public:
  static constexpr u32 kHleWords = 0x80000;            // one binding per word of IOP RAM
  static constexpr u32 kScratchpadSize = 1024;
  static constexpr u32 kTrampolineSize = 16;           // a return and a no-op
  static constexpr u32 kReturnInstruction = 0x03E00008;  // jr ra
  static constexpr u32 kInterruptStackSize = 0x4000;
  static constexpr u32 kInterruptStackTop = 0x3FC0;    // 64 bytes below the block's end
  static constexpr u64 kMinStep = 4096;                // EE cycles the IOP advances at least
  static constexpr u64 kCyclesPerSample = 6144;        // EE cycles per 48 kHz SPU2 sample
  static constexpr int kChannels = 2;
  static constexpr u32 kRamSegmentMask = 0x1F800000;  // zero in every view of IOP RAM
  static constexpr u32 kPhysicalMask = 0x1FFFFFFF;
  static constexpr u32 kScratchpadBase = 0x1F800000;
  static constexpr u32 kStringLimit = 1024;  // bytes readString takes at most
  static constexpr u64 kIopClockDivider = 8;  // EE cycles per IOP cycle
  static constexpr u64 kMinBudget = 1000;     // steps an update may run beyond the time passed
  static constexpr u64 kMaxUpdateSteps = 2'000'000;
  static constexpr u64 kHandlerStepLimit = 10'000'000;  // an interrupt handler that runs longer has hung
  static constexpr int kTimerRunsPerUpdate = 64;
  static constexpr u64 kTransferCallbacksPerUpdate = 4;
  static constexpr u32 kThreadArgumentSpace = 16;  // below a new thread's stack top
  static constexpr u64 kStartBudget = 200'000'000;  // steps a module's start routine may take

  IopRegs regs;
  bool leaveRun = false;  // ends the current runIop early: a thread switch, a handler's return, a fault
  std::string error;  // the first IOP fault; not empty: the IOP has stopped
  u64 instructions = 0;  // steps runIop made: instructions and host calls
  std::vector<u8>& ram;
  std::vector<u32> hleIndex = std::vector<u32>(kHleWords, 0);  // RAM word -> HleEntry id (0 = none)
  std::array<u8, kScratchpadSize> scratchpad{};
  u64 kernelCalls = 0;  // host calls runIop made
  Sif& sif;
  Spu2& spu2;
  std::vector<HleEntry> hle;  // entry id = position + 1
  std::map<std::string, std::map<s32, u32>> hleLibraries;  // library name -> export number -> entry id
  std::map<std::string, u32> irxLibraries;  // library a loaded module exports -> its export table
  std::vector<IopThread> threads;  // thread id = position + 1
  std::vector<IopSemaphore> semaphores;  // semaphore id = position + 1
  std::vector<IopRpcServer> rpcServers;  // in registration order
  std::map<u32, int> rpcQueues;           // queue-data address -> index of the thread serving it
  std::deque<IopRpcRequest> rpcRequests;  // oldest first
  std::vector<IopModule> modules;         // in load order
  std::vector<IopTimer> timers;    // timer id = position + 1
  std::deque<IopInterrupt> interrupts;
  std::vector<IopOpenFile> openFiles;  // descriptor = position; only appended, never reused
  std::array<u32, kChannels> transferHandler{};  // SPU2 transfer callbacks; 0 = none
  std::array<u32, kChannels> transferArg{};
  std::array<u32, kChannels> transferGp{};
  std::array<u64, kChannels> halfBlocks{};  // half-buffers of each looping transfer already signalled
  u32 spuIrqHandler = 0;
  u32 spuIrqGp = 0;
  u32 spuIrqArg = 0;
  bool spuIrqCallbackForm = false;
  int current = -1;  // index of the current thread, -1 for none
  bool inInterrupt = false;
  bool handlerReturned = false;
  u64 readyStamp = 0;
  u32 threadExitTrampoline = 0;
  u32 callbackReturnTrampoline = 0;
  u32 rpcReturnTrampoline = 0;
  u32 interruptStack = 0;
  u64 lastUpdate = 0;       // EE cycle of the last update that moved IOP time: the IOP time
  u64 sampleRemainder = 0;  // EE cycles not yet mixed

  IopKernel(Sif& owner, std::vector<u8>& iopRam, Spu2& sound);
  IopKernel(const IopKernel&) = delete;
  IopKernel& operator=(const IopKernel&) = delete;

  // Moves the IOP to the EE's current time; called from every SIF update.
  void update();
  // Every thread waiting for vblank becomes ready.
  void wakeVblankWaiters();

  // A dormant thread in the first free record (or a new one) with a stack of
  // its own; its index.
  int createThread(u32 entry, u32 stackSize, s32 priority, u32 gp);
  // The thread starts afresh at its entry with a0 and a1; returning from its
  // function ends it. It leaves any semaphore it waited on.
  void startThread(int thread, u32 a0, u32 a1);
  // Runs threads until `thread` is dormant (true), for at most `budget`
  // steps; a delayed thread wakes at once when nothing else can run. False
  // when the budget is spent, the IOP faults or every thread waits for ever.
  bool runThreads(u64 budget, int thread);
  // The current thread stops in `state` and another runs.
  void block(IopThreadState state);
  // Takes the thread out of every semaphore's waiters.
  void leaveSemaphores(int thread);

  void makeReady(int thread, u32 result);
  // The thread that should run: the smallest priority among ready threads,
  // the current one first among equals, then the earliest ready. -1 if none.
  int pickThread() const;
  void reschedule();

  // Runs a callback to its return on the interrupt stack, the interrupted
  // thread's registers kept aside; its v0.
  u32 runInterruptHandler(const IopInterrupt& handler);
  // The SPU2 transfer callback of `channel`, when one is set, joins the queue.
  void queueTransferCallback(int channel);

  // Hands waiting RPC requests to idle server threads.
  void serveRpc();
  // The rpc-return trampoline's work: a handler returned.
  void returnFromRpc();
  // A deleted thread serves no queue any more.
  void forgetRpcThread(int thread);
  // Hands an EE call whose handle no host server owns to the IRX server that
  // registered it. False when none did; the completion is then dropped.
  bool callIopServer(u32 handle, u32 function, u32 sendSize, std::function<void(u32)> completion);

  // Loads, links and starts one IRX module; false with the reason when it
  // cannot. A module that got as far as memory keeps it, and its record.
  bool loadModule(const std::vector<u8>& image, const std::string& path, std::string& message);

  // A 16-byte block holding a return, bound to a host function; its address.
  u32 addTrampoline(std::string name, std::function<void()> function);
  // Records a host function standing in for a library's export, named
  // "library#export"; a later one for the same export replaces it. Binds no
  // address: the import linker does.
  void addHle(const std::string& library, s32 exportNumber, std::function<void()> function);
  // Records every library call this program stands in for, library by library.
  void registerHle();
  // One command of a sound-library batch (iop/libsd_handlers.cpp): type,
  // entry code and value; its result.
  u32 sdBatchEntry(u32 type, u32 entry, u32 value);
  // Binds the import stubs in `length` bytes of code from `base`: to the
  // export table of a library a loaded module registered, else to a host
  // function, else to one that stops the IOP naming the missing export.
  void linkImports(u32 base, u32 length);

  // IOP memory as R3000 code sees it (iop/iop_memory.cpp): RAM mirrored
  // through the low 8 MiB of every segment, and the scratchpad. An access
  // elsewhere, or one running past the end of either, is a fault: a read
  // gives 0, a write is dropped, and the first fault's text stays in `error`.
  u8 read8(u32 address);
  u16 read16(u32 address);
  u32 read32(u32 address);
  void write8(u32 address, u8 value);
  void write16(u32 address, u16 value);
  void write32(u32 address, u32 value);
  // The inline forms the interpreter uses (iop/iop_memory.h); T is u8, u16 or u32.
  template <typename T>
  T load(u32 address);
  template <typename T>
  void store(u32 address, T value);
  // The NUL-terminated text at `address`, at most kStringLimit bytes; it ends
  // without a fault at the first byte outside IOP memory.
  std::string readString(u32 address);
  // The host bytes of `size` bytes of IOP memory from `address` when all of
  // them lie in RAM or all in the scratchpad; null otherwise. Reads nothing
  // and never faults.
  u8* hostBlock(u32 address, u32 size);
  // Keeps `text` as the IOP's fault unless one is kept already, and ends the
  // current run.
  void fault(std::string text);

  // An IOP address in messages: "MODULE+0x1C" inside a loaded module, else
  // its eight hexadecimal digits.
  std::string symbolize(u32 address) const;
  // The console text of a printf-style call whose format is at `format`,
  // with the caller's arguments from a1 on (iop/format_printf.cpp).
  std::string formatPrintf(u32 format);
  // How much IOP code ran, where each thread stands and which host
  // functions were called how often, one line each.
  std::vector<std::string> statusReport() const;

private:
  // The steps of update, in their order.
  void queueSpuIrq();
  void queueTransferHalves();
  void runTimers(u64 now);
  void runInterrupts();
  void wakeDelayed(u64 now);
  void runReadyThreads(u64 budget);
  u8* ramBlock(u32 address, u64 size);
};
