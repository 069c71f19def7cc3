// COP2 words with the CO bit: VU0 operations in macro mode, carried out at
// once on the VU0 registers of the EE's register file (no pipeline: MAC,
// status, clipping and Q are current after every instruction), and VU0 micro
// programs started from EE code. Macro arithmetic rounds to nearest, the
// thread's own mode; only a micro program rounds toward zero.
#include "ee/cpu.h"
#include "ee/memory.h"
#include "ee/vu_lower.h"
#include "ee/vu_lower_ops.h"
#include "ee/vu_macro.h"
#include "ee/vu_types.h"

namespace {

constexpr u32 kVu0CodeAddress = Memory::kVuBase;
constexpr u32 kVu0DataAddress = Memory::kVuBase + 0x4000;
constexpr u32 kVu0Bytes = 0x1000;  // code and data memory alike
constexpr u32 kVu0Quadwords = kVu0Bytes / 16;
constexpr u32 kPairBytes = 8;  // VCALLMS and CMSAR0 count in pairs

// Macro-mode functs of the integer and control group. The integer
// operations share their encodings with the lower group 0x40 of micro mode.
namespace macrofunct {
enum : u32 {
  kViadd = vu::lowerfunct::kIadd,
  kVisub = vu::lowerfunct::kIsub,
  kViaddi = vu::lowerfunct::kIaddi,
  kViand = vu::lowerfunct::kIand,
  kVior = vu::lowerfunct::kIor,
  kVcallms = 0x38,
  kVcallmsr = 0x39,
  kSpecial = vu::lowerfunct::kSpecial,  // 0x3C-0x3F: by special index
};
}  // namespace macrofunct

constexpr vuops::UpperAtOnceTable kUpperOperations = vuops::makeUpperAtOnceTable();

// VCALLMS: the start pair in bits 6-20.
constexpr u32 callTarget(u32 insn) { return (insn >> 6 & 0x7FFF) * kPairBytes; }

VuRegs vu0Registers(CpuState& s) { return {s.vf, s.vi, &s.vacc}; }

// VU0 code or data memory; VU memory never moves.
u8* vu0Memory(Memory& mem, u32 address) { return mem.vuMemory.data() + (address - Memory::kVuBase); }

// Runs the VU0 micro program at byte address `start` to its end. The EE
// may have written VU0 code memory since the last call, so it is decoded
// afresh. A unit that failed once runs nothing more.
void callMicro(Cpu& c, u32 start) {
  if (!c.macroVu) {
    c.macroVu = std::make_unique<VuMicro>(vu0Registers(c.s), vu0Memory(c.mem, kVu0CodeAddress), kVu0Bytes,
                                          vu0Memory(c.mem, kVu0DataAddress), kVu0Bytes);
    c.macroVu->landQpAtEnd_ = true;
  }
  VuMicro& vu = *c.macroVu;
  vu.codeChanged();
  if (vu.error_.empty()) vu.run(start);
  if (!vu.error_.empty()) c.halt(StopReason::kUnimplemented, "VU0 micro: " + vu.error_);
}

// The integer operations, vi0 never written: sums and differences keep 16
// bits, AND and OR combine the registers as they are.
bool integer(CpuState& s, vu::LowerWord w) {
  u32* vi = s.vi;
  switch (w.funct()) {
    case macrofunct::kViadd: vulower::setVi(vi, w.id(), vi[w.is()] + vi[w.it()]); return true;
    case macrofunct::kVisub: vulower::setVi(vi, w.id(), vi[w.is()] - vi[w.it()]); return true;
    case macrofunct::kViaddi: vulower::setVi(vi, w.it(), vi[w.is()] + static_cast<u32>(w.simm5())); return true;
    case macrofunct::kViand:
      if (w.id() != 0) vi[w.id()] = vi[w.is()] & vi[w.it()];
      return true;
    case macrofunct::kVior:
      if (w.id() != 0) vi[w.id()] = vi[w.is()] | vi[w.it()];
      return true;
  }
  return false;
}

}  // namespace

void Cpu::cop2Macro(u32 insn, u32 pc) {
  const VuRegs regs = vu0Registers(s);
  const vu::LowerWord w{insn};
  if (const vuops::UpperAtOnceFn upper = kUpperOperations[vuMacroNumber(insn)]) {
    upper(regs, insn);
    return;
  }
  if (w.funct() >= macrofunct::kSpecial) {
    // VWAITQ waits for nothing: Q is always current in macro mode.
    if (w.index() == vu::lowerspecial::kWaitq) return;
    if (vuLowerCommon(regs, insn, vu0Memory(mem, kVu0DataAddress), kVu0Quadwords, &s.vi[CpuState::kViQ])) return;
  } else if (integer(s, w)) {
    return;
  } else if (w.funct() == macrofunct::kVcallms) {
    callMicro(*this, callTarget(insn));
    return;
  } else if (w.funct() == macrofunct::kVcallmsr) {
    callMicro(*this, s.vi[vu::kViCmsar0] * kPairBytes);
    return;
  }
  unimplemented(insn, pc, "VU0 macro instruction");
}
