// REGIMM (op 1): branches on the sign of rs, with and without link, and the
// shift-amount loads of QFSRV. The immediate traps have no effect.
#include "ee/cpu_ops.h"

namespace r5900 {
namespace {

enum class Test { kLtz, kGez };

template <Test kTest, bool kLink, bool kLikely>
void branchOnSign(Cpu& c, Instruction i, u32 pc) {
  const s64 value = static_cast<s64>(gpr(c, i.rs()));  // read before the link may overwrite it
  if constexpr (kLink) gpr(c, kRa) = sext32(pc + 8);
  const bool taken = kTest == Test::kLtz ? value < 0 : value >= 0;
  branch(c, taken, pc, i.imm(), kLikely);
}

// SA holds a bit count: MTSAB sets a byte shift, MTSAH a halfword shift.
constexpr u32 kBytesPerQuadword = 16;
constexpr u32 kHalfwordsPerQuadword = 8;
void mtsab(Cpu& c, Instruction i, u32) { c.s.sa = ((gpr32(c, i.rs()) ^ i.uimm()) & (kBytesPerQuadword - 1)) * 8; }
void mtsah(Cpu& c, Instruction i, u32) {
  c.s.sa = ((gpr32(c, i.rs()) ^ i.uimm()) & (kHalfwordsPerQuadword - 1)) * 16;
}

constexpr char kName[] = "REGIMM";

constexpr OpRow kRows[] = {
    {regimm::kBltz, branchOnSign<Test::kLtz, false, false>, "BLTZ"},
    {regimm::kBgez, branchOnSign<Test::kGez, false, false>, "BGEZ"},
    {regimm::kBltzl, branchOnSign<Test::kLtz, false, true>, "BLTZL"},
    {regimm::kBgezl, branchOnSign<Test::kGez, false, true>, "BGEZL"},
    {regimm::kTgei, noEffect, "TGEI"},
    {regimm::kTgeiu, noEffect, "TGEIU"},
    {regimm::kTlti, noEffect, "TLTI"},
    {regimm::kTltiu, noEffect, "TLTIU"},
    {regimm::kTeqi, noEffect, "TEQI"},
    {regimm::kTnei, noEffect, "TNEI"},
    {regimm::kBltzal, branchOnSign<Test::kLtz, true, false>, "BLTZAL"},
    {regimm::kBgezal, branchOnSign<Test::kGez, true, false>, "BGEZAL"},
    {regimm::kBltzall, branchOnSign<Test::kLtz, true, true>, "BLTZALL"},
    {regimm::kBgezall, branchOnSign<Test::kGez, true, true>, "BGEZALL"},
    {regimm::kMtsab, mtsab, "MTSAB"},
    {regimm::kMtsah, mtsah, "MTSAH"},
};

}  // namespace

constexpr OpGroup kRegimmGroup = makeGroup<kName, kRows>(Field::kRt, 32);

}  // namespace r5900

void Cpu::regimm(u32 insn, u32 pc) { r5900::dispatch<r5900::kRegimmGroup>(*this, r5900::Instruction{insn}, pc); }
