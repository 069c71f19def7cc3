// SPECIAL (op 0): register arithmetic, shifts, jumps through registers,
// HI/LO, multiply and divide, traps and BREAK.
#include "ee/cpu_ops.h"
#include "common/format.h"

namespace r5900 {
namespace {

// rd returns a reference to the low doubleword only, so SPECIAL results never change bits 64-127.
// rs and rt read all 64 low bits, and rt32 reads the low word.
u64& rd(Cpu& c, Instruction i) { return gpr(c, i.rd()); }
u64 rs(Cpu& c, Instruction i) { return gpr(c, i.rs()); }
u64 rt(Cpu& c, Instruction i) { return gpr(c, i.rt()); }
u32 rt32(Cpu& c, Instruction i) { return gpr32(c, i.rt()); }

// 32-bit shifts work on the low word and sign-extend the result.
void sll(Cpu& c, Instruction i, u32) { rd(c, i) = sext32(rt32(c, i) << i.sa()); }
// The shift is logical on the 32-bit word before sign extension. For 0x80000000, sa 0 gives
// 0xFFFFFFFF80000000, while sa 1 gives 0x40000000 with the upper half zero.
void srl(Cpu& c, Instruction i, u32) { rd(c, i) = sext32(rt32(c, i) >> i.sa()); }
// The cast to s32 makes the shift arithmetic, copying bit 31 down.
void sra(Cpu& c, Instruction i, u32) { rd(c, i) = sext32(static_cast<u32>(static_cast<s32>(rt32(c, i)) >> i.sa())); }
// Variable 32-bit shifts use only the low 5 bits of rs, so rs = 33 shifts by 1.
void sllv(Cpu& c, Instruction i, u32) { rd(c, i) = sext32(rt32(c, i) << (rs(c, i) & 31)); }
void srlv(Cpu& c, Instruction i, u32) { rd(c, i) = sext32(rt32(c, i) >> (rs(c, i) & 31)); }
void srav(Cpu& c, Instruction i, u32) {
  rd(c, i) = sext32(static_cast<u32>(static_cast<s32>(rt32(c, i)) >> (rs(c, i) & 31)));
}
// The 64-bit variable shifts use the low 6 bits of rs, which keeps every count in 0-63.
void dsllv(Cpu& c, Instruction i, u32) { rd(c, i) = rt(c, i) << (rs(c, i) & 63); }
void dsrlv(Cpu& c, Instruction i, u32) { rd(c, i) = rt(c, i) >> (rs(c, i) & 63); }
void dsrav(Cpu& c, Instruction i, u32) { rd(c, i) = static_cast<u64>(static_cast<s64>(rt(c, i)) >> (rs(c, i) & 63)); }
// The sa field only reaches 0-31, so the *32 forms add 32 to cover 32-63. For example, DSLL32 with
// sa 0 shifts by 32.
template <u32 kExtra>  // 0, or 32 for the *32 forms
void dsll(Cpu& c, Instruction i, u32) { rd(c, i) = rt(c, i) << (i.sa() + kExtra); }
template <u32 kExtra>
void dsrl(Cpu& c, Instruction i, u32) { rd(c, i) = rt(c, i) >> (i.sa() + kExtra); }
template <u32 kExtra>
void dsra(Cpu& c, Instruction i, u32) { rd(c, i) = static_cast<u64>(static_cast<s64>(rt(c, i)) >> (i.sa() + kExtra)); }

// JR sets only npc, so the delay slot already in pc runs before the jump. A return is tracked only
// when the register is ra.
void jr(Cpu& c, Instruction i, u32) {
  const u32 target = gpr32(c, i.rs());
  c.s.npc = target;
  if (i.rs() == kRa) c.trackReturn(target);
}

// The link is pc + 8, the instruction after the delay slot. That same address goes to trackCall
// together with the target.
void jalr(Cpu& c, Instruction i, u32 pc) {
  const u32 target = gpr32(c, i.rs());  // read before the link is written (rd may equal rs)
  rd(c, i) = sext32(pc + 8);
  c.s.npc = target;
  c.trackCall(target, pc + 8);
}

// MOVZ and MOVN test all 64 bits of rt, and move nothing when the condition fails.
void movz(Cpu& c, Instruction i, u32) {
  if (rt(c, i) == 0) rd(c, i) = rs(c, i);
}
void movn(Cpu& c, Instruction i, u32) {
  if (rt(c, i) != 0) rd(c, i) = rs(c, i);
}

// The whole instruction word goes to Cpu::syscall.
void syscall(Cpu& c, Instruction i, u32 pc) { c.syscall(i.word, pc); }

// BREAK stops the run with its code field and address in the message. Execution does not go on.
void breakpoint(Cpu& c, Instruction i, u32 pc) {
  c.halt(StopReason::kBreak, text::format("break {} at 0x{:08X}", i.breakCode(), pc));
}

void mfhi(Cpu& c, Instruction i, u32) { rd(c, i) = c.s.hi.ud[0]; }
void mthi(Cpu& c, Instruction i, u32) { c.s.hi.ud[0] = rs(c, i); }
void mflo(Cpu& c, Instruction i, u32) { rd(c, i) = c.s.lo.ud[0]; }
void mtlo(Cpu& c, Instruction i, u32) { c.s.lo.ud[0] = rs(c, i); }

// Plain MULT, MULTU, DIV and DIVU work on lane 0 without accumulation. MULT also passes rd, so the
// product can reach a general register.
template <bool kSigned>
void mult(Cpu& c, Instruction i, u32) { c.mult(0, i.rs(), i.rt(), i.rd(), kSigned, false); }
template <bool kSigned>
void div(Cpu& c, Instruction i, u32) { c.div(0, i.rs(), i.rt(), kSigned); }

// ADD and SUB do not trap on overflow here: the 32-bit result wraps.
void addu(Cpu& c, Instruction i, u32) { rd(c, i) = sext32(gpr32(c, i.rs()) + rt32(c, i)); }
// SUB shares this handler, wrapping the same way ADD does.
void subu(Cpu& c, Instruction i, u32) { rd(c, i) = sext32(gpr32(c, i.rs()) - rt32(c, i)); }
// DADD and DSUB map to these too, so 64-bit overflow wraps with no trap.
void daddu(Cpu& c, Instruction i, u32) { rd(c, i) = rs(c, i) + rt(c, i); }
void dsubu(Cpu& c, Instruction i, u32) { rd(c, i) = rs(c, i) - rt(c, i); }
void and_(Cpu& c, Instruction i, u32) { rd(c, i) = rs(c, i) & rt(c, i); }
void or_(Cpu& c, Instruction i, u32) { rd(c, i) = rs(c, i) | rt(c, i); }
void xor_(Cpu& c, Instruction i, u32) { rd(c, i) = rs(c, i) ^ rt(c, i); }
void nor(Cpu& c, Instruction i, u32) { rd(c, i) = ~(rs(c, i) | rt(c, i)); }
// SLT compares as signed 64-bit values and SLTU as unsigned. rd receives 0 or 1.
void slt(Cpu& c, Instruction i, u32) { rd(c, i) = static_cast<s64>(rs(c, i)) < static_cast<s64>(rt(c, i)); }
void sltu(Cpu& c, Instruction i, u32) { rd(c, i) = rs(c, i) < rt(c, i); }

// MTSA copies the low word of rs into SA as it stands. Unlike MTSAB and MTSAH, it does no masking
// or scaling to a bit count.
void mfsa(Cpu& c, Instruction i, u32) { rd(c, i) = c.s.sa; }
void mtsa(Cpu& c, Instruction i, u32) { c.s.sa = gpr32(c, i.rs()); }

// The register traps: the condition, rs against rt in 64 bits.
enum class Trap { kGe, kGeu, kLt, kLtu, kEq, kNe };
// kTrap is fixed at compile time, so each instantiation keeps one case. A trap that holds stops
// the run with kBreak rather than raising an exception; for example, TEQ with rs equal to rt
// halts. A trap that does not hold does nothing.
template <Trap kTrap>
void trap(Cpu& c, Instruction i, u32 pc) {
  const u64 a = rs(c, i);
  const u64 b = rt(c, i);
  const s64 sa = static_cast<s64>(a);
  const s64 sb = static_cast<s64>(b);
  bool holds = false;
  switch (kTrap) {
    case Trap::kGe: holds = sa >= sb; break;
    case Trap::kGeu: holds = a >= b; break;
    case Trap::kLt: holds = sa < sb; break;
    case Trap::kLtu: holds = a < b; break;
    case Trap::kEq: holds = a == b; break;
    case Trap::kNe: holds = a != b; break;
  }
  if (holds) c.halt(StopReason::kBreak, text::format("trap at 0x{:08X}", pc));
}

constexpr char kName[] = "SPECIAL";

// Rows are keyed by funct. Several encodings share one handler: ADD and ADDU, SUB and SUBU, DADD
// and DADDU, DSUB and DSUBU.
constexpr OpRow kRows[] = {
    {special::kSll, sll, "SLL"},
    {special::kSrl, srl, "SRL"},
    {special::kSra, sra, "SRA"},
    {special::kSllv, sllv, "SLLV"},
    {special::kSrlv, srlv, "SRLV"},
    {special::kSrav, srav, "SRAV"},
    {special::kJr, jr, "JR"},
    {special::kJalr, jalr, "JALR"},
    {special::kMovz, movz, "MOVZ"},
    {special::kMovn, movn, "MOVN"},
    {special::kSyscall, syscall, "SYSCALL"},
    {special::kBreak, breakpoint, "BREAK"},
    {special::kSync, noEffect, "SYNC"},
    {special::kMfhi, mfhi, "MFHI"},
    {special::kMthi, mthi, "MTHI"},
    {special::kMflo, mflo, "MFLO"},
    {special::kMtlo, mtlo, "MTLO"},
    {special::kDsllv, dsllv, "DSLLV"},
    {special::kDsrlv, dsrlv, "DSRLV"},
    {special::kDsrav, dsrav, "DSRAV"},
    {special::kMult, mult<true>, "MULT"},
    {special::kMultu, mult<false>, "MULTU"},
    {special::kDiv, div<true>, "DIV"},
    {special::kDivu, div<false>, "DIVU"},
    {special::kAdd, addu, "ADD"},
    {special::kAddu, addu, "ADDU"},
    {special::kSub, subu, "SUB"},
    {special::kSubu, subu, "SUBU"},
    {special::kAnd, and_, "AND"},
    {special::kOr, or_, "OR"},
    {special::kXor, xor_, "XOR"},
    {special::kNor, nor, "NOR"},
    {special::kMfsa, mfsa, "MFSA"},
    {special::kMtsa, mtsa, "MTSA"},
    {special::kSlt, slt, "SLT"},
    {special::kSltu, sltu, "SLTU"},
    {special::kDadd, daddu, "DADD"},
    {special::kDaddu, daddu, "DADDU"},
    {special::kDsub, dsubu, "DSUB"},
    {special::kDsubu, dsubu, "DSUBU"},
    {special::kTge, trap<Trap::kGe>, "TGE"},
    {special::kTgeu, trap<Trap::kGeu>, "TGEU"},
    {special::kTlt, trap<Trap::kLt>, "TLT"},
    {special::kTltu, trap<Trap::kLtu>, "TLTU"},
    {special::kTeq, trap<Trap::kEq>, "TEQ"},
    {special::kTne, trap<Trap::kNe>, "TNE"},
    {special::kDsll, dsll<0>, "DSLL"},
    {special::kDsrl, dsrl<0>, "DSRL"},
    {special::kDsra, dsra<0>, "DSRA"},
    {special::kDsll32, dsll<32>, "DSLL32"},
    {special::kDsrl32, dsrl<32>, "DSRL32"},
    {special::kDsra32, dsra<32>, "DSRA32"},
};

}  // namespace

// Funct has 64 values. The listed ones have no row in kRows, like the lists of the MMI groups.
constexpr OpGroup kSpecialGroup =
    makeGroup<kName, kRows>(Field::kFunct, 64, {1, 5, 14, 21, 28, 29, 30, 31, 53, 55, 57, 61}, true);

}  // namespace r5900

// Wraps the word in an Instruction and dispatches it through the funct table of SPECIAL.
void Cpu::special(u32 insn, u32 pc) { r5900::dispatch<r5900::kSpecialGroup>(*this, r5900::Instruction{insn}, pc); }
