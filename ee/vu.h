#pragma once
// One vector unit in micro mode (VuMicro): its code and data memory, the
// decoded instruction pairs, the delayed flag pipeline, the Q and P
// latencies, and the compiled blocks it looks up before interpreting.
//
// Generated VU code includes this header (through "ee/vu_ops.h") and calls
// the members below by name: the names, the member order and the layouts of
// Pair, FlagSlot and VuBlockEntry are fixed for it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/types.h"

// Operation and operand tags of the upper arithmetic templates; their values
// are in "ee/vu_ops.h".
namespace vuops {
enum Op : int;
enum Source : int;
}  // namespace vuops

// Three pointers into one VU register set that lives elsewhere (VU1's in the
// graphics hub, VU0's in the EE register context).
struct VuRegs {
  u128* vf = nullptr;   // 32 float registers, lane x at the lowest address
  uint32_t* vi = nullptr;  // 32 integer and control registers
  u128* acc = nullptr;  // the accumulator
};

class VuMicro;

// A compiled block: runs the block's pairs and returns the byte address at
// which the program continues.
using VuBlockFn = uint32_t (*)(VuMicro&);

// One compiled block as a recompiled-code library hands it over.
struct VuBlockEntry {
  uint32_t start;  // byte address of the first pair
  uint32_t pairs;  // pairs covered
  uint64_t hash;   // vuBlockHash of the block's code
  VuBlockFn fn;
};

class VuMicro {
public:
  struct Pair;
  using UpperHandler = void (*)(VuMicro&, const Pair&);
  using LowerHandler = void (*)(VuMicro&, const Pair&, uint32_t pc);

  // A decoded pair. Generated code writes constexpr literals of it that give
  // hi ... imm by designated initialisers in this order.
  struct Pair {
    UpperHandler upperOp = nullptr;
    LowerHandler lowerOp = nullptr;
    uint32_t hi = 0;          // the upper word
    uint32_t lo = 0;          // the lower word (the I immediate when iBit is set)
    uint64_t generation = 0;  // the code version it was decoded from; 0 is never current
    uint8_t fs = 0;           // upper bits 11-15
    uint8_t ft = 0;           // upper bits 16-20
    uint8_t fd = 0;           // upper bits 6-10
    uint8_t dest = 0;         // upper bits 21-24: bit 3 = x ... bit 0 = w
    uint8_t bc = 0;           // upper bits 0-1: broadcast lane, 0 = x
    uint8_t setAside = 0;     // float register whose old value the lower half must see (0: none)
    bool flags = false;       // the upper operation must produce MAC and status flags
    bool iBit = false;        // upper bit 31
    bool eBit = false;        // upper bit 30: the program ends after the next pair
    bool waitQ = false;       // the lower word is WAITQ
    bool waitP = false;       // the lower word is WAITP
    uint8_t is = 0;           // lower bits 11-14
    uint8_t it = 0;           // lower bits 16-19
    uint8_t lfs = 0;          // lower bits 11-15
    uint8_t lft = 0;          // lower bits 16-20
    uint8_t ldest = 0;        // lower bits 21-24
    int32_t imm = 0;          // the lower immediate the handler takes (0: none)
    const char* upperName = nullptr;  // the handlers' names as generated code calls them
    const char* lowerName = nullptr;
  };

  // A MAC value waiting for its latency; generated code writes {due, value, true}.
  struct FlagSlot {
    uint64_t due = 0;  // the cycle_ from which it may be applied
    uint32_t value = 0;
    bool valid = false;
  };

  // The compiled block found for one pair, valid while version is current.
  struct BlockSlot {
    uint64_t version = 0;
    VuBlockFn fn = nullptr;
  };

  static constexpr int kFlagLatency = 4;  // pairs from a MAC write to its readers
  static constexpr int kMaxBlock = 64;    // pairs scanned for a block's end
  // Pairs and block calls one program may take; a runaway program ends here.
  static constexpr uint64_t kStepLimit = 50'000'000;

  // The unit's state. Generated code, the VIF, the graphics hub and the stop
  // report read and write these directly.
  const uint64_t* codeWrites_ = nullptr;  // writes to code memory by other means; null: none
  std::function<void(uint32_t)> xgkick_;  // XGKICK target, given vi[is] & 0xFFFF
  std::function<uint32_t()> top_;         // read by XTOP; empty: 0
  std::function<uint32_t()> itop_;        // read by XITOP; empty: 0
  std::string error_;                     // the first fault; empty while all is well
  uint64_t stepLimit = kStepLimit;        // tests give a runaway program a smaller budget
  uint64_t programs = 0;                  // micro programs started
  uint64_t instructions = 0;              // pairs executed, interpreted or compiled
  uint64_t busyNs = 0;                    // time spent running programs
  uint32_t endPc_ = 0;                    // where the last program ended
  std::vector<Pair> pairs_;               // decode cache, one record per pair once made
  std::vector<BlockSlot> blockCache_;     // compiled block per pair
  bool blockEnded_ = false;               // set by a compiled block whose program ended
  uint64_t codeVersion_ = 1;              // raised whenever the code may have changed
  uint64_t seenCodeWrites_ = 0;           // *codeWrites_ when last looked at
  int seenBlockGeneration_ = 0;           // registry generation when last looked at
  std::array<FlagSlot, 4> pendingFlags_{};  // delayed MAC and status writes, slot cycle & 3
  uint64_t cycle_ = 0;                    // pair clock
  VuRegs r_;
  uint8_t* code_ = nullptr;  // code memory, codeSize_ bytes (a power of two)
  uint32_t codeSize_ = 0;
  uint8_t* data_ = nullptr;  // data memory, dataSize_ bytes (a power of two)
  uint32_t dataSize_ = 0;
  uint32_t pendingQ_ = 0;  // float bits waiting for the Q latency
  uint32_t pendingP_ = 0;  // float bits waiting for the P latency
  uint32_t p_ = 0;         // the P register
  int qDelay_ = 0;         // pairs until pendingQ_ reaches Q; 0: nothing pending
  int pDelay_ = 0;         // pairs until pendingP_ reaches p_
  bool branchPending_ = false;  // the current pair's lower branch was taken
  uint32_t branchTarget_ = 0;   // and goes here
  // Set on the COP2 macro machine, whose EE side reads Q with no latency: a
  // program that ends normally lands its pending Q and P at once instead of
  // leaving them to count down in the next program.
  bool landQpAtEnd_ = false;

  // The memories stay the caller's; nothing runs until run().
  VELMIRE_EXPORT VuMicro(VuRegs regs, uint8_t* code, uint32_t codeSize, uint8_t* data, uint32_t dataSize);
  VuMicro(const VuMicro&) = delete;
  VuMicro& operator=(const VuMicro&) = delete;

  VELMIRE_EXPORT void setRegs(VuRegs regs);
  // Code memory may have changed: every decoded pair and block lookup is redone.
  VELMIRE_EXPORT void codeChanged();

  // The decoded record of the pair at byte address pc (wrapped into code
  // memory). It lives as long as the unit; its content changes only when the
  // same address is decoded again after the code changed.
  VELMIRE_EXPORT const Pair& decode(uint32_t pc);
  // Whether the flags of the upper operation at pc can still be observed.
  VELMIRE_EXPORT bool flagsNeeded(uint32_t pc) const;

  // Upper handlers. The templates are defined in "ee/vu_ops.h".
  template <vuops::Op op, vuops::Source source, bool toAcc>
  static void upperArith(VuMicro& m, const Pair& p);
  template <vuops::Op op, vuops::Source source, bool toAcc>
  static uint32_t upperArithMac(VuMicro& m, const Pair& p);  // returns the MAC value, queues nothing
  template <int fractionBits>
  static void upperItof(VuMicro& m, const Pair& p);
  template <int fractionBits>
  static void upperFtoi(VuMicro& m, const Pair& p);
  VELMIRE_EXPORT static void upperAbs(VuMicro& m, const Pair& p);
  VELMIRE_EXPORT static void upperClip(VuMicro& m, const Pair& p);
  VELMIRE_EXPORT static void upperNop(VuMicro& m, const Pair& p);
  VELMIRE_EXPORT static void upperGeneric(VuMicro& m, const Pair& p);
  VELMIRE_EXPORT static uint32_t upperGenericMac(VuMicro& m, const Pair& p);

  // Lower handlers, given the pair's byte address.
  VELMIRE_EXPORT static void lowerLq(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerSq(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerLqi(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerSqi(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerIaddiu(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerIsubiu(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerIadd(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerIaddi(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerMove(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerMfir(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerMtir(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerInteger(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerBranch(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerDiv(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerXgkick(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerNop(VuMicro& m, const Pair& p, uint32_t pc);
  VELMIRE_EXPORT static void lowerGeneric(VuMicro& m, const Pair& p, uint32_t pc);
  // Evaluates any lower word at pc.
  VELMIRE_EXPORT void lower(uint32_t lo, uint32_t pc);
  VELMIRE_EXPORT void branchTo(uint32_t target);

  // The flag pipeline and the Q and P latencies, at pair boundaries.
  VELMIRE_EXPORT void delayFlags(uint32_t mac);
  VELMIRE_EXPORT void settleDue();
  // The write in slot cycle & 3, if it is due by then; inline, as compiled
  // blocks check it at each of their first pairs.
  void settleAt(uint64_t cycle) {
    FlagSlot& slot = pendingFlags_[cycle & 3];
    if (slot.valid && slot.due <= cycle) applyFlags(slot);
  }
  VELMIRE_EXPORT void applyFlags(FlagSlot& slot);
  VELMIRE_EXPORT void settleUpTo(uint64_t cycle);
  VELMIRE_EXPORT void settleFlags(bool force);
  VELMIRE_EXPORT void pairStart();
  VELMIRE_EXPORT void pairStall(bool waitQ, bool waitP);
  VELMIRE_EXPORT static int qLatency(uint32_t lo);
  VELMIRE_EXPORT static int pLatency(uint32_t lo);

  // Runs one micro program from start until its end bit has taken effect.
  VELMIRE_EXPORT void run(uint32_t start);

  // Compiled blocks.
  VELMIRE_EXPORT int blockLength(uint32_t pc) const;
  VELMIRE_EXPORT VuBlockFn findBlock(uint32_t pc);
};

