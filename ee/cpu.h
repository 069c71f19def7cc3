#pragma once
// The EE processor: its register file, the interpreter and what the run loop,
// the EE kernel and generated code share with it (the stop reason, the
// instruction counter, the call statistics, the recompiled-entry table).
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ee/cpu_state.h"
#include "ee/idle_snapshot.h"
#include "ee/r5900_decode_cache.h"
#include "ee/stop_reason.h"
#include "ee/vu.h"
#include "common/types.h"

class Cpu;
class EeKernel;
class Memory;

namespace rc {
// A recompiled entry or game hook: called with the Cpu and the EE address it
// is entered at, returns the address it left at.
using Function = u32 (*)(Cpu&, u32 entry);
struct Entry {
  u32 address;
  Function function;
};
}  // namespace rc

class Cpu {
public:
  static constexpr u32 kRecompBase = 0x400000;  // EE address of entries[0]
  static constexpr u64 kTickInterval = 64;      // instructions between kernel ticks
  static constexpr int kIdleMaxLoopBytes = 64;  // longest loop idle detection skips
  static constexpr int kIdleRepeats = 32;       // identical passes before the clock jumps
  static constexpr u32 kNoIdleBranch = 1;       // idleBranch between streaks: no branch lies at an odd address
  static constexpr size_t kReturnSearchDepth = 8;  // call records a return is matched against

  std::vector<rc::Function> entries;  // one slot per EE word from kRecompBase; null: interpret
  // The EE kernel's stub code lies below the game's table, in KSEG0: its
  // recompiled forms have slots of their own, one per word from
  // kStubEntryBase, filled with the game's entries (none under --interp).
  static constexpr u32 kStubEntryBase = 0x80001000;
  static constexpr u32 kStubEntrySlots = 16;
  std::array<rc::Function, kStubEntrySlots> stubEntries{};
  u64 nextTick = kTickInterval;       // value of `executed` at which the kernel next ticks
  u64 recompiledCalls = 0;
  u64 interpreted = 0;
  u64 idleSkipped = 0;  // EE cycles skipped by idle detection
  std::unordered_map<u32, u64>* profile = nullptr;  // 64-byte block address -> samples
  CpuState s;
  Memory& mem;
  EeKernel* kernel = nullptr;
  StopReason stopReason = StopReason::kRunning;
  std::string stopDetail;
  u64 executed = 0;  // instructions executed, interpreted or recompiled; COP0 Count reads it
  u32 currentPc = 0;
  std::unordered_map<u32, u64> callCounts;  // calls per target
  std::vector<u32> firstCalls;              // targets in the order of their first call
  // While set, JAL, JALR and JR $31 keep the call statistics (callCounts,
  // firstCalls, the call stack), interpreted or in generated code alike.
  bool callStatistics = true;
  u32 idleBranch = 0;
  u64 idleStores = 0;
  int idleRepeats = 0;
  // The low 64 bits of r1-r31 at the last check of a short loop, by
  // register number (r0 is not compared).
  alignas(32) idle_snapshot::Words idleSnapshot{};
  r5900::DecodeCache decoded;  // the steps of the words interpreted lately
  // VU0 as COP2 VCALLMS and VCALLMSR run it, over this Cpu's VU0 registers
  // and VU0 memory; made on the first call. No callbacks: it is not the VU0
  // that VIF0 drives.
  std::unique_ptr<VuMicro> macroVu;

  explicit Cpu(Memory& memory);
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Carries out the instruction `insn` that lies at `pc`. The caller has
  // already advanced the state (s.pc holds the old npc, s.npc that plus 4),
  // counts the instruction and clears gpr[0] afterwards.
  VELMIRE_EXPORT void execute(u32 insn, u32 pc);

  // The interpreted step of the run loop (and of tests that step EE code):
  // fetch the word at s.pc, interpret it through its decoded step, count it
  // (executed, interpreted, the EE clock). False, with the run stopped, when
  // s.pc is misaligned or not memory. Inline in ee/cpu_step.h, as are the
  // members below.
  inline bool step();
  // Carries out `word` as the instruction at s.pc: advances pc and npc,
  // executes, clears r0. Counts nothing.
  inline void interpret(u32 word);
  // interpret() through `handler`: the main table's dispatch, or the
  // innermost handler of `word`'s decoded step.
  inline void interpret(u32 word, r5900::Handler handler);
  // Counts an interpreted instruction: executed, interpreted, the EE clock.
  inline void countInterpreted();
  // The word at `pc` when pc is aligned and in the plain view of RAM.
  inline bool fetchFromRam(u32 pc, u32& word) const;
  // The recompiled entry the run loop would call at `pc`, or null.
  inline rc::Function entryAt(u32 pc) const;
  // The recompiled kernel stub at `pc`, or null.
  inline rc::Function stubAt(u32 pc) const;

  // The main loop: recompiled entries where the table has them, the
  // interpreter elsewhere, the kernel ticked every kTickInterval
  // instructions. Returns once a stop reason is set; `limit` is the
  // instruction count at which the run stops (reason kLimit).
  VELMIRE_EXPORT void run(u64 limit);

  // To be called when `entries` was created or resized while the run loop
  // may be running (inside a frame callback): the loop keeps the table's
  // place and reads it again only when asked through Memory::attention.
  void entriesMoved();

  // Ends the run with `reason` unless a reason is already stored.
  VELMIRE_EXPORT void halt(StopReason reason, std::string detail);

  // Called on every taken backward branch: after kIdleRepeats identical
  // passes of a short loop that stores nothing, moves the EE clock to the
  // next event. The interpreter's branches call the same check inline
  // (checkIdleLoop, in ee/cpu_idle.h).
  VELMIRE_EXPORT void idleCheck(u32 branchPc, int loopBytes);
  inline void checkIdleLoop(u32 branchPc, int loopBytes);

  // Call statistics: a call of `target` that returns to `returnAddress`, and
  // a return to `address`.
  VELMIRE_EXPORT void noteCall(u32 target, u32 returnAddress);
  VELMIRE_EXPORT void noteReturn(u32 address);
  // The same when the statistics are kept: a test of a flag that stays as it
  // is for the whole run, inline in the interpreter and in generated code.
  void trackCall(u32 target, u32 returnAddress) {
    if (callStatistics) noteCall(target, returnAddress);
  }
  void trackReturn(u32 address) {
    if (callStatistics) noteReturn(address);
  }

  // The parts of the interpreter that generated code also calls.
  // A conditional branch at `pc` with its offset in words.
  VELMIRE_EXPORT void branch(bool taken, u32 pc, int offset, bool likely);
  // Multiply and divide on HI/LO lane `half` (0: MULT/DIV, 1: MULT1/DIV1);
  // rs, rt, rd are register numbers.
  VELMIRE_EXPORT void mult(int half, u32 rs, u32 rt, u32 rd, bool isSigned, bool accumulate);
  VELMIRE_EXPORT void div(int half, u32 rs, u32 rt, bool isSigned);
  // Stops the run: "<name> (opcode 0x........ at 0x........)".
  VELMIRE_EXPORT void unimplemented(u32 insn, u32 pc, const char* name);

  // The instruction groups, each dispatched through its decode table.
  VELMIRE_EXPORT void special(u32 insn, u32 pc);
  VELMIRE_EXPORT void regimm(u32 insn, u32 pc);
  VELMIRE_EXPORT void mmi(u32 insn, u32 pc);
  VELMIRE_EXPORT void mmi0(u32 insn, u32 pc);  // MMI funct 8, by sa
  VELMIRE_EXPORT void mmi1(u32 insn, u32 pc);  // MMI funct 40, by sa
  VELMIRE_EXPORT void mmi2(u32 insn, u32 pc);  // MMI funct 9, by sa
  VELMIRE_EXPORT void mmi3(u32 insn, u32 pc);  // MMI funct 41, by sa
  VELMIRE_EXPORT void cop0(u32 insn, u32 pc);
  VELMIRE_EXPORT void cop1(u32 insn, u32 pc);
  VELMIRE_EXPORT void cop2(u32 insn, u32 pc);
  VELMIRE_EXPORT void cop2Macro(u32 insn, u32 pc);
  // SYSCALL: the EE kernel's system call service.
  VELMIRE_EXPORT void syscall(u32 insn, u32 pc);

private:
  // The instruction word at `pc` outside the plain view of RAM (the other
  // views, the scratchpad, VU memory); false, with the run stopped, when pc
  // is misaligned or no memory is there.
  VELMIRE_EXPORT bool fetchSlow(u32 pc, u32& word);
  // The idle check of a pass through the branch of the streak with no store
  // since its last check: compares the registers and counts the pass.
  void idleRepeatedPass();
};
