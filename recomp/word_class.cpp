#include "recomp/word_class.h"

#include "ee/r5900_types.h"

namespace recomp {

using r5900::Instruction;

namespace {

// Bit n set: opcode n is one the R5900 does not define (COP3, 29, LL, LWC2,
// LLD, LDC1, SC, SWC2, 59, SCD, SDC1).
constexpr u64 kUndefinedOpcodes = 1ull << r5900::op::kCop3 | 1ull << r5900::op::kOp29 | 1ull << r5900::op::kLl |
                                  1ull << r5900::op::kLwc2 | 1ull << r5900::op::kLld | 1ull << r5900::op::kLdc1 |
                                  1ull << r5900::op::kSc | 1ull << r5900::op::kSwc2 | 1ull << r5900::op::kOp59 |
                                  1ull << r5900::op::kScd | 1ull << r5900::op::kSdc1;

// Bit n set: opcode n is a jump or a branch on general registers.
constexpr u64 kBranchOpcodes = 1ull << r5900::op::kJ | 1ull << r5900::op::kJal | 1ull << r5900::op::kBeq |
                               1ull << r5900::op::kBne | 1ull << r5900::op::kBlez | 1ull << r5900::op::kBgtz |
                               1ull << r5900::op::kBeql | 1ull << r5900::op::kBnel | 1ull << r5900::op::kBlezl |
                               1ull << r5900::op::kBgtzl;

// The coprocessor rs value of BC0x, BC1x and BC2x.
constexpr u32 kCopBranch = 8;

bool isRegimmBranch(u32 rt) {
  using namespace r5900::regimm;
  return rt <= kBgezl || (rt >= kBltzal && rt <= kBgezall);
}

}  // namespace

bool hasDelaySlot(u32 word) {
  const Instruction i{word};
  switch (i.op()) {
    case r5900::op::kSpecial: return i.funct() == r5900::special::kJr || i.funct() == r5900::special::kJalr;
    case r5900::op::kRegimm: return isRegimmBranch(i.rt());
    case r5900::op::kCop0:
    case r5900::op::kCop1:
    case r5900::op::kCop2: return i.rs() == kCopBranch;
    default: return (kBranchOpcodes >> i.op() & 1) != 0;
  }
}

bool needsInterpreter(u32 word) {
  const Instruction i{word};
  switch (i.op()) {
    case r5900::op::kSpecial: return i.funct() == r5900::special::kSyscall || i.funct() == r5900::special::kBreak;
    case r5900::op::kCop0: return i.rs() != r5900::cop0::kMf;
    case r5900::op::kCop2: return i.rs() == r5900::cop2::kBc;
    default: return (kUndefinedOpcodes >> i.op() & 1) != 0;
  }
}

}  // namespace recomp
