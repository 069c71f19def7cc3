// The main opcode table: jumps, branches, immediate arithmetic and the
// entries into the instruction groups. Loads and stores are in
// cpu_load_store.h, the groups in their own files.
#include "ee/cpu_load_store.h"
#include "ee/cpu_ops.h"

namespace r5900 {
namespace {

// J and JAL stay in the 256 MiB region of the jump itself.
constexpr u32 kJumpRegionMask = 0xF0000000;
// The 26-bit target field shifted left by 2 spans 256 MiB, and the top 4 bits come from the jump's
// own pc. For example, pc 0x80012340 with target 0x4000 gives 0x80000000 | 0x10000 = 0x80010000.
u32 jumpTarget(Instruction i, u32 pc) { return (pc & kJumpRegionMask) | (i.target() << 2); }

// Only npc changes: the delay slot already sits in s.pc and runs next, and the jump takes effect
// after it.
void j(Cpu& c, Instruction i, u32 pc) { c.s.npc = jumpTarget(i, pc); }

// ra gets pc + 8, the word after the delay slot, sign-extended into 64 bits. For example, a JAL at
// 0x80001000 stores 0xFFFFFFFF80001008. trackCall records the call only while call statistics are
// on.
void jal(Cpu& c, Instruction i, u32 pc) {
  const u32 target = jumpTarget(i, pc);
  c.s.npc = target;
  gpr(c, kRa) = sext32(pc + 8);
  c.trackCall(target, pc + 8);
}

// The compares use all 64 bits of both registers. kLikely chooses the likely form, which
// r5900::branch handles.
template <bool kLikely>
void beq(Cpu& c, Instruction i, u32 pc) { branch(c, gpr(c, i.rs()) == gpr(c, i.rt()), pc, i.imm(), kLikely); }
template <bool kLikely>
void bne(Cpu& c, Instruction i, u32 pc) { branch(c, gpr(c, i.rs()) != gpr(c, i.rt()), pc, i.imm(), kLikely); }
// BLEZ and BGTZ compare the full register as signed 64-bit, so 0x8000000000000000 counts as
// negative.
template <bool kLikely>
void blez(Cpu& c, Instruction i, u32 pc) { branch(c, static_cast<s64>(gpr(c, i.rs())) <= 0, pc, i.imm(), kLikely); }
template <bool kLikely>
void bgtz(Cpu& c, Instruction i, u32 pc) { branch(c, static_cast<s64>(gpr(c, i.rs())) > 0, pc, i.imm(), kLikely); }

// ADDI does not trap on overflow here: the 32-bit sum wraps (as ADDIU).
void addiu(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = sext32(gpr32(c, i.rs()) + static_cast<u32>(i.imm())); }
// The immediate is sign-extended to 64 bits, and the sum wraps without a trap, which is why DADDI
// shares this handler.
void daddiu(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = gpr(c, i.rs()) + static_cast<u64>(s64{i.imm()}); }
// SLTI compares signed. SLTIU sign-extends the immediate and then compares unsigned, so an imm of
// -1 becomes 0xFFFFFFFFFFFFFFFF and almost every rs tests below it.
void slti(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = static_cast<s64>(gpr(c, i.rs())) < i.imm(); }
void sltiu(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = gpr(c, i.rs()) < static_cast<u64>(s64{i.imm()}); }
// The logical immediates are zero-extended. ANDI therefore clears bits 16-63, while ORI and XORI
// keep them from rs.
void andi(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = gpr(c, i.rs()) & i.uimm(); }
void ori(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = gpr(c, i.rs()) | i.uimm(); }
void xori(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = gpr(c, i.rs()) ^ i.uimm(); }
// For example, an immediate of 0x8000 gives 0x80000000, which is sign-extended to
// 0xFFFFFFFF80000000.
void lui(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = sext32(i.uimm() << 16); }

constexpr char kName[] = "opcode";

// This table is indexed by the op field. ADDI and DADDI reuse the wrapping handlers, and CACHE and
// PREF do nothing.
constexpr OpRow kRows[] = {
    groupRow<kSpecialGroup>(op::kSpecial, "SPECIAL"),
    groupRow<kRegimmGroup>(op::kRegimm, "REGIMM"),
    {op::kJ, j, "J"},
    {op::kJal, jal, "JAL"},
    {op::kBeq, beq<false>, "BEQ"},
    {op::kBne, bne<false>, "BNE"},
    {op::kBlez, blez<false>, "BLEZ"},
    {op::kBgtz, bgtz<false>, "BGTZ"},
    {op::kAddi, addiu, "ADDI"},
    {op::kAddiu, addiu, "ADDIU"},
    {op::kSlti, slti, "SLTI"},
    {op::kSltiu, sltiu, "SLTIU"},
    {op::kAndi, andi, "ANDI"},
    {op::kOri, ori, "ORI"},
    {op::kXori, xori, "XORI"},
    {op::kLui, lui, "LUI"},
    groupRow<kCop0Group>(op::kCop0, "COP0"),
    groupRow<kCop1Group>(op::kCop1, "COP1"),
    groupRow<kCop2Group>(op::kCop2, "COP2"),
    {op::kBeql, beq<true>, "BEQL"},
    {op::kBnel, bne<true>, "BNEL"},
    {op::kBlezl, blez<true>, "BLEZL"},
    {op::kBgtzl, bgtz<true>, "BGTZL"},
    {op::kDaddi, daddiu, "DADDI"},
    {op::kDaddiu, daddiu, "DADDIU"},
    {op::kLdl, memops::ldl, "LDL"},
    {op::kLdr, memops::ldr, "LDR"},
    groupRow<kMmiGroup>(op::kMmi, "MMI"),
    {op::kLq, memops::lq, "LQ"},
    {op::kSq, memops::sq, "SQ"},
    {op::kLb, memops::lb, "LB"},
    {op::kLh, memops::lh, "LH"},
    {op::kLwl, memops::lwl, "LWL"},
    {op::kLw, memops::lw, "LW"},
    {op::kLbu, memops::lbu, "LBU"},
    {op::kLhu, memops::lhu, "LHU"},
    {op::kLwr, memops::lwr, "LWR"},
    {op::kLwu, memops::lwu, "LWU"},
    {op::kSb, memops::sb, "SB"},
    {op::kSh, memops::sh, "SH"},
    {op::kSwl, memops::swl, "SWL"},
    {op::kSw, memops::sw, "SW"},
    {op::kSdl, memops::sdl, "SDL"},
    {op::kSdr, memops::sdr, "SDR"},
    {op::kSwr, memops::swr, "SWR"},
    {op::kCache, noEffect, "CACHE"},
    {op::kLwc1, memops::lwc1, "LWC1"},
    {op::kPref, noEffect, "PREF"},
    {op::kLqc2, memops::lqc2, "LQC2"},
    {op::kLd, memops::ld, "LD"},
    {op::kSwc1, memops::swc1, "SWC1"},
    {op::kSqc2, memops::sqc2, "SQC2"},
    {op::kSd, memops::sd, "SD"},
};

}  // namespace

// The table covers all 64 values of the op field. The opcodes listed in braces are exactly those
// with no row above.
constexpr OpGroup kMainGroup = makeGroup<kName, kRows>(
    Field::kOp, 64,
    {op::kCop3, op::kOp29, op::kLl, op::kLwc2, op::kLld, op::kLdc1, op::kSc, op::kSwc2, op::kOp59, op::kScd,
     op::kSdc1},
    true);

}  // namespace r5900

// The entry to interpretation: the caller has already advanced pc and npc, as cpu.h states, and
// dispatch picks the row by op.
void Cpu::execute(u32 insn, u32 pc) { r5900::dispatch<r5900::kMainGroup>(*this, r5900::Instruction{insn}, pc); }
