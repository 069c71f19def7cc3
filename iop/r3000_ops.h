#pragma once
// What each R3000 instruction does, as handlers of the decode tables
// (iop/r3000_tables.cpp). Families are written once as templates over the
// operation. Handlers run after pc and npc have moved on; `a` is the
// instruction's own address. They may write register 0: the step clears it
// after every instruction. Operands are read before any result is written.
#include "common/format.h"
#include "ee/r5900_muldiv.h"
#include "ee/r5900_unaligned.h"
#include "iop/iop_kernel.h"
#include "iop/iop_memory.h"
#include "iop/r3000_types.h"

namespace r3000 {

enum class Alu : u8 { kAdd, kSub, kAnd, kOr, kXor, kNor, kSlt, kSltu };

template <Alu kOp>
constexpr u32 alu(u32 x, u32 y) {
  if constexpr (kOp == Alu::kAdd) return x + y;  // no overflow trap: ADD is ADDU
  if constexpr (kOp == Alu::kSub) return x - y;
  if constexpr (kOp == Alu::kAnd) return x & y;
  if constexpr (kOp == Alu::kOr) return x | y;
  if constexpr (kOp == Alu::kXor) return x ^ y;
  if constexpr (kOp == Alu::kNor) return ~(x | y);
  if constexpr (kOp == Alu::kSlt) return static_cast<s32>(x) < static_cast<s32>(y) ? 1u : 0u;
  if constexpr (kOp == Alu::kSltu) return x < y ? 1u : 0u;
  return 0;
}

inline u32* gpr(IopKernel& k) { return k.regs.gpr.data(); }

// rd = rs op rt.
template <Alu kOp>
void aluRegister(IopKernel& k, Instruction i, u32) {
  u32* r = gpr(k);
  r[i.rd()] = alu<kOp>(r[i.rs()], r[i.rt()]);
}

// rt = rs op immediate: ANDI, ORI and XORI take it zero-extended, the others sign-extended.
template <Alu kOp>
void aluImmediate(IopKernel& k, Instruction i, u32) {
  constexpr bool kLogical = kOp == Alu::kAnd || kOp == Alu::kOr || kOp == Alu::kXor;
  u32* r = gpr(k);
  r[i.rt()] = alu<kOp>(r[i.rs()], kLogical ? i.uimm() : static_cast<u32>(i.imm()));
}

inline void lui(IopKernel& k, Instruction i, u32) { gpr(k)[i.rt()] = i.uimm() << 16; }

enum class Shift : u8 { kLeft, kRightLogical, kRightArithmetic };

// rd = rt shifted by sa, or by the low five bits of rs.
template <Shift kShift, bool kByRegister>
void shift(IopKernel& k, Instruction i, u32) {
  u32* r = gpr(k);
  const u32 amount = kByRegister ? r[i.rs()] & 31 : i.sa();
  const u32 value = r[i.rt()];
  if constexpr (kShift == Shift::kLeft) r[i.rd()] = value << amount;
  if constexpr (kShift == Shift::kRightLogical) r[i.rd()] = value >> amount;
  if constexpr (kShift == Shift::kRightArithmetic) r[i.rd()] = static_cast<u32>(static_cast<s32>(value) >> amount);
}

// The target of a taken branch: the delay slot's address plus the offset in words.
inline u32 branchTarget(Instruction i, u32 a) { return a + 4 + (static_cast<u32>(i.imm()) << 2); }

enum class Compare : u8 { kEqual, kNotEqual, kLessOrEqualZero, kGreaterThanZero };

template <Compare kCompare>
void branch(IopKernel& k, Instruction i, u32 a) {
  const u32* r = gpr(k);
  const s32 s = static_cast<s32>(r[i.rs()]);
  bool taken = false;
  if constexpr (kCompare == Compare::kEqual) taken = r[i.rs()] == r[i.rt()];
  if constexpr (kCompare == Compare::kNotEqual) taken = r[i.rs()] != r[i.rt()];
  if constexpr (kCompare == Compare::kLessOrEqualZero) taken = s <= 0;
  if constexpr (kCompare == Compare::kGreaterThanZero) taken = s > 0;
  if (taken) k.regs.npc = branchTarget(i, a);
}

// BLTZ, BGEZ, BLTZAL, BGEZAL: two bits of rt decide; the link forms write ra
// whether or not the branch is taken.
inline void regimm(IopKernel& k, Instruction i, u32 a) {
  u32* r = gpr(k);
  const bool negative = static_cast<s32>(r[i.rs()]) < 0;
  const bool taken = (i.rt() & kRegimmGeBit) ? !negative : negative;
  if ((i.rt() & kRegimmLinkBits) == kRegimmLink) r[IopRegs::kRa] = a + 8;
  if (taken) k.regs.npc = branchTarget(i, a);
}

// J and JAL: the target's 26 bits in words, within the jump's 256 MiB segment.
template <bool kLink>
void jump(IopKernel& k, Instruction i, u32 a) {
  if constexpr (kLink) gpr(k)[IopRegs::kRa] = a + 8;
  k.regs.npc = (i.target() << 2) | (a & 0xF0000000u);
}

// JR and JALR: the target is rs as it was before the link is written, so
// JALR with rd = rs jumps to the old value.
template <bool kLink>
void jumpRegister(IopKernel& k, Instruction i, u32 a) {
  u32* r = gpr(k);
  const u32 target = r[i.rs()];
  if constexpr (kLink) r[i.rd()] = a + 8;
  k.regs.npc = target;
}

inline u32 effectiveAddress(IopKernel& k, Instruction i) { return gpr(k)[i.rs()] + static_cast<u32>(i.imm()); }

// LB, LBU, LH, LHU, LW: T is the loaded type, signed for the sign-extending forms.
// A load into register 0 still reads, and still faults.
template <typename T>
void load(IopKernel& k, Instruction i, u32) {
  using Raw = std::make_unsigned_t<T>;
  const u32 value = static_cast<u32>(static_cast<s32>(static_cast<T>(k.load<Raw>(effectiveAddress(k, i)))));
  gpr(k)[i.rt()] = value;
}

template <typename T>
void store(IopKernel& k, Instruction i, u32) {
  k.store<T>(effectiveAddress(k, i), static_cast<T>(gpr(k)[i.rt()]));
}

// LWL and LWR merge the aligned word that holds the addressed byte into rt.
template <u32 (*kMerge)(u32, u32, u32)>
void loadPartial(IopKernel& k, Instruction i, u32) {
  const u32 address = effectiveAddress(k, i);
  const u32 word = k.load<u32>(address & ~3u);
  u32* r = gpr(k);
  r[i.rt()] = kMerge(r[i.rt()], word, address & 3);
}

// SWL and SWR merge rt into the aligned word that holds the addressed byte.
template <u32 (*kMerge)(u32, u32, u32)>
void storePartial(IopKernel& k, Instruction i, u32) {
  const u32 address = effectiveAddress(k, i);
  const u32 word = k.load<u32>(address & ~3u);
  k.store<u32>(address & ~3u, kMerge(word, gpr(k)[i.rt()], address & 3));
}

template <bool kSigned>
void multiply(IopKernel& k, Instruction i, u32) {
  const u32* r = gpr(k);
  const u64 product = kSigned ? static_cast<u64>(s64{static_cast<s32>(r[i.rs()])} * static_cast<s32>(r[i.rt()]))
                              : u64{r[i.rs()]} * r[i.rt()];
  k.regs.lo = static_cast<u32>(product);
  k.regs.hi = static_cast<u32>(product >> 32);
}

template <bool kSigned>
void divide(IopKernel& k, Instruction i, u32) {
  const u32* r = gpr(k);
  const muldiv::Division result = muldiv::divide32(r[i.rs()], r[i.rt()], kSigned);
  k.regs.lo = result.quotient;
  k.regs.hi = result.remainder;
}

inline void mfhi(IopKernel& k, Instruction i, u32) { gpr(k)[i.rd()] = k.regs.hi; }
inline void mthi(IopKernel& k, Instruction i, u32) { k.regs.hi = gpr(k)[i.rs()]; }
inline void mflo(IopKernel& k, Instruction i, u32) { gpr(k)[i.rd()] = k.regs.lo; }
inline void mtlo(IopKernel& k, Instruction i, u32) { k.regs.lo = gpr(k)[i.rs()]; }

// The IOP's COP0 holds nothing a module may read: MFC0 gives 0 and every
// other COP0 instruction does nothing.
inline void cop0(IopKernel& k, Instruction i, u32) {
  if (i.rs() == kCop0Mfc0) gpr(k)[i.rt()] = 0;
}

// SYSCALL and BREAK: no kernel takes the exception; the IOP stops.
template <const char* kName>
void trap(IopKernel& k, Instruction, u32 a) {
  if (k.error.empty()) k.fault(text::format("IOP {} at 0x{:08X}", kName, a));
}

[[gnu::cold]] void undefinedOpcode(IopKernel& k, Instruction i, u32 a);
[[gnu::cold]] void undefinedSpecial(IopKernel& k, Instruction i, u32 a);

}  // namespace r3000
