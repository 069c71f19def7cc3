// COP0 (op 16): the system control registers. Only Count, Status, EPC,
// ErrorEPC and PRId carry behaviour; the TLB operations have no effect, since
// the game runs with a fixed mapping, and the COP0 condition is always true.
#include "ee/cpu_ops.h"

namespace r5900 {
namespace {

void mfc0(Cpu& c, Instruction i, u32) {
  // Count advances one per instruction: it is the instruction counter.
  const u32 value = i.rd() == CpuState::kCop0Count ? static_cast<u32>(c.executed) : c.s.cop0[i.rd()];
  gpr(c, i.rt()) = sext32(value);
}

void mtc0(Cpu& c, Instruction i, u32) { c.s.cop0[i.rd()] = gpr32(c, i.rt()); }

void bc0(Cpu& c, Instruction i, u32 pc) { coprocessorBranch(c, i, pc, true); }

// ERET has no delay slot: execution continues at EPC (ErrorEPC at error level).
void eret(Cpu& c, Instruction, u32) {
  u32& sr = c.s.cop0[CpuState::kCop0Status];
  if (sr & status::kErl) {
    c.s.pc = c.s.cop0[CpuState::kCop0ErrorEpc];
    sr &= ~status::kErl;
  } else {
    c.s.pc = c.s.cop0[CpuState::kCop0Epc];
    sr &= ~status::kExl;
  }
  c.s.npc = c.s.pc + 4;
}

void ei(Cpu& c, Instruction, u32) { c.s.cop0[CpuState::kCop0Status] |= status::kEie; }
void di(Cpu& c, Instruction, u32) { c.s.cop0[CpuState::kCop0Status] &= ~status::kEie; }

constexpr char kName[] = "COP0";

constexpr OpRow kBcRows[] = {
    {bc::kFalse, bc0, "BC0F"},
    {bc::kTrue, bc0, "BC0T"},
    {bc::kFalseLikely, bc0, "BC0FL"},
    {bc::kTrueLikely, bc0, "BC0TL"},
};

constexpr OpRow kCoRows[] = {
    {cop0::kTlbr, noEffect, "TLBR"},
    {cop0::kTlbwi, noEffect, "TLBWI"},
    {cop0::kTlbwr, noEffect, "TLBWR"},
    {cop0::kTlbp, noEffect, "TLBP"},
    {cop0::kEret, eret, "ERET"},
    {cop0::kEi, ei, "EI"},
    {cop0::kDi, di, "DI"},
};

constexpr OpRow kRows[] = {
    {cop0::kMf, mfc0, "MFC0"},
    {cop0::kMt, mtc0, "MTC0"},
    groupRow<kBc0Group>(cop0::kBc, "BC0"),
    groupRow<kCop0CoGroup>(cop0::kCo, "CO"),
};

}  // namespace

constexpr OpGroup kBc0Group = makeGroup<kName, kBcRows>(Field::kBranchForm, 4);
constexpr OpGroup kCop0CoGroup = makeGroup<kName, kCoRows>(Field::kFunct, 64);
constexpr OpGroup kCop0Group = makeGroup<kName, kRows>(Field::kRs, 32);

}  // namespace r5900

void Cpu::cop0(u32 insn, u32 pc) { r5900::dispatch<r5900::kCop0Group>(*this, r5900::Instruction{insn}, pc); }
