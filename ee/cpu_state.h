#pragma once
// The EE register file as generated code names it. A plain value: the EE
// kernel saves and restores it per thread, so each thread also keeps its own
// call stack.
#include <cstddef>
#include <vector>

#include "common/types.h"
#include "ee/r5900_types.h"

// One record of the call statistics' stack: where a call went and where it returns.
struct CallRecord {
  u32 target = 0;
  u32 returnAddress = 0;
};

struct CpuState {
  // COP0 Status a program starts with: user mode, COP0-2 usable, both
  // interrupt lines unmasked and interrupts enabled.
  static constexpr u32 kStatusAtReset = r5900::status::kCu0 | r5900::status::kCu1 | r5900::status::kCu2 |
                                        r5900::status::kEdi | r5900::status::kEie | r5900::status::kIm3 |
                                        r5900::status::kIm2 | r5900::status::kKsuUser | r5900::status::kIe;
  static constexpr u32 kPrIdR5900 = 0x2E20;          // COP0 PRId: implementation 0x2E, revision 0x20
  static constexpr u32 kOne = 0x3F800000;            // 1.0f: vf0.w and the VU0 R register at reset
  static constexpr size_t kMaxCallRecords = 512;

  // COP0 registers with behaviour.
  static constexpr int kCop0Count = 9;
  static constexpr int kCop0Status = 12;
  static constexpr int kCop0Epc = 14;
  static constexpr int kCop0PrId = 15;
  static constexpr int kCop0ErrorEpc = 30;
  // VU0 integer and control registers (vi).
  static constexpr int kViStatus = 16;
  static constexpr int kViMac = 17;
  static constexpr int kViClip = 18;
  static constexpr int kViR = 20;
  static constexpr int kViI = 21;
  static constexpr int kViQ = 22;

  u128 gpr[32]{};  // 64-bit instructions use lane ud[0]; MMI, LQ and SQ all 128 bits
  u128 hi{};       // ud[0] for MULT/DIV, ud[1] for MULT1/DIV1
  u128 lo{};
  u32 pc = 0;   // next instruction to execute
  u32 npc = 0;  // the one after it: pc + 4 unless a branch is pending
  u32 sa = 0;   // QFSRV shift amount, in bits
  float fpr[32]{};
  float acc = 0.0f;  // COP1 accumulator
  u32 fcr31 = 0;     // COP1 control/status; bit 23 is the condition
  u32 cop0[32]{};
  u128 vf[32]{};  // VU0 float registers; vf0 is (0, 0, 0, 1.0)
  u32 vi[32]{};   // VU0 integer and control registers
  u128 vacc{};    // VU0 accumulator
  std::vector<CallRecord> callStack;  // at most kMaxCallRecords

  // VU0's vf0 reads as (0, 0, 0, 1.0) whatever is written to it.
  static u128 vf0Value() {
    u128 v{};
    v.f[3] = 1.0f;
    return v;
  }

  // Every register zero and the call stack empty, then the state a program
  // starts in at `entry`.
  void reset(u32 entry) {
    *this = CpuState{};
    pc = entry;
    npc = entry + 4;
    vf[0] = vf0Value();
    vi[kViR] = kOne;
    cop0[kCop0Status] = kStatusAtReset;
    cop0[kCop0PrId] = kPrIdR5900;
  }
};
