// COP2 (op 18): moves between the EE and VU0's registers, and the COP2
// branches. Words with the CO bit are VU0 macro operations (Cpu::cop2Macro).
// The interlock bit of the moves is ignored: macro mode has no pipeline to
// wait for.
#include "ee/cpu_ops.h"

namespace r5900 {
namespace {

void qmfc2(Cpu& c, Instruction i, u32) { c.s.gpr[i.rt()] = c.s.vf[i.rd()]; }
void cfc2(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = sext32(c.s.vi[i.rd()]); }
// vf0 and vi0 are constants.
void qmtc2(Cpu& c, Instruction i, u32) {
  if (i.rd() != 0) c.s.vf[i.rd()] = c.s.gpr[i.rt()];
}
void ctc2(Cpu& c, Instruction i, u32) {
  if (i.rd() != 0) c.s.vi[i.rd()] = gpr32(c, i.rt());
}

// The COP2 condition is always false: BC2F branches, BC2T never does.
void bc2(Cpu& c, Instruction i, u32 pc) { coprocessorBranch(c, i, pc, false); }

void macro(Cpu& c, Instruction i, u32 pc) { c.cop2Macro(i.word, pc); }

constexpr char kName[] = "COP2";

constexpr OpRow kBcRows[] = {
    {bc::kFalse, bc2, "BC2F"},
    {bc::kTrue, bc2, "BC2T"},
    {bc::kFalseLikely, bc2, "BC2FL"},
    {bc::kTrueLikely, bc2, "BC2TL"},
};

constexpr OpRow macroRow(u8 rs) { return {rs, macro, "VU0 macro", SlotKind::kDelegated}; }

constexpr OpRow kRows[] = {
    {cop2::kQmf, qmfc2, "QMFC2"},
    {cop2::kCf, cfc2, "CFC2"},
    {cop2::kQmt, qmtc2, "QMTC2"},
    {cop2::kCt, ctc2, "CTC2"},
    groupRow<kBc2Group>(cop2::kBc, "BC2"),
    macroRow(16), macroRow(17), macroRow(18), macroRow(19), macroRow(20), macroRow(21), macroRow(22), macroRow(23),
    macroRow(24), macroRow(25), macroRow(26), macroRow(27), macroRow(28), macroRow(29), macroRow(30), macroRow(31),
};

}  // namespace

constexpr OpGroup kBc2Group = makeGroup<kName, kBcRows>(Field::kBranchForm, 4);
constexpr OpGroup kCop2Group = makeGroup<kName, kRows>(Field::kRs, 32);

}  // namespace r5900

void Cpu::cop2(u32 insn, u32 pc) { r5900::dispatch<r5900::kCop2Group>(*this, r5900::Instruction{insn}, pc); }
