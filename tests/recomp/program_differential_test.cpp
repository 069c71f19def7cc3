// Whole programs recompiled at build time (generators/program_functions.cpp)
// against the interpreter: each runs to its BREAK interpreted, with every
// function's labels in the entry table, and with every other function's;
// registers, the call statistics (calls per function in first-call order and
// the call stack), all of RAM, the store count, the instruction count, the
// clock and the stop must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "recomp/recompiled_programs.h"
#include "support/files.h"
#include "support/process.h"

namespace {

constexpr uint64_t kLimit = 200'000'000;  // far above any program's run

enum class Fill { kNone, kAll, kEveryOther };

struct Machine {
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  Cpu cpu{*memory};

  // The program loaded and started at its entry, its labels in the table.
  void start(const RecompiledProgram& program, Fill fill) {
    const std::vector<uint8_t> file = testing_support::fileBytes(testing_support::fixture(std::string("recomp-") + program.name + ".elf"));
    ElfImage image;
    std::string error;
    ASSERT_TRUE(loadElf(file, *memory, image, error)) << error;
    cpu.s.reset(image.entry);
    u32 top = Cpu::kRecompBase;
    for (const ElfSegment& segment : image.segments) top = std::max(top, segment.vaddr + segment.memSize);
    cpu.entries.assign((top - Cpu::kRecompBase) / 4, nullptr);
    for (size_t k = 0; k < program.entryCount; ++k) {
      const RecompiledEntry& e = program.entries[k];
      if (fill == Fill::kNone || (fill == Fill::kEveryOther && e.functionIndex % 2 != 0)) continue;
      cpu.entries.at((e.address - Cpu::kRecompBase) / 4) = e.function;
    }
  }
};

std::string difference(Machine& a, Machine& b) {
  std::string out;
  const CpuState& x = a.cpu.s;
  const CpuState& y = b.cpu.s;
  for (int r = 0; r < 32; ++r) {
    if (std::memcmp(&x.gpr[r], &y.gpr[r], 16) != 0) out += " gpr" + std::to_string(r);
    if (std::memcmp(&x.fpr[r], &y.fpr[r], 4) != 0) out += " fpr" + std::to_string(r);
    if (std::memcmp(&x.vf[r], &y.vf[r], 16) != 0) out += " vf" + std::to_string(r);
    if (x.vi[r] != y.vi[r] || x.cop0[r] != y.cop0[r]) out += " vi/cop0 " + std::to_string(r);
  }
  if (std::memcmp(&x.hi, &y.hi, 16) != 0 || std::memcmp(&x.lo, &y.lo, 16) != 0) out += " hi/lo";
  if (x.pc != y.pc || x.npc != y.npc || x.sa != y.sa || x.fcr31 != y.fcr31) out += " pc/npc/sa/fcr31";
  if (std::memcmp(&x.acc, &y.acc, 4) != 0 || std::memcmp(&x.vacc, &y.vacc, 16) != 0) out += " acc";
  if (std::memcmp(a.memory->ram.data(), b.memory->ram.data(), Memory::kRamSize) != 0) out += " ram";
  if (a.memory->stores != b.memory->stores) out += " stores";
  if (a.cpu.firstCalls != b.cpu.firstCalls || a.cpu.callCounts != b.cpu.callCounts) out += " calls";
  const auto record = [](const CallRecord& r) { return std::pair{r.target, r.returnAddress}; };
  if (!std::ranges::equal(x.callStack, y.callStack, {}, record, record)) out += " call stack";
  if (a.cpu.executed != b.cpu.executed) out += " executed";
  if (a.memory->timers.cycles != b.memory->timers.cycles) out += " cycles";
  if (a.cpu.stopReason != b.cpu.stopReason || a.cpu.stopDetail != b.cpu.stopDetail) {
    out += " stop(" + a.cpu.stopDetail + " | " + b.cpu.stopDetail + ")";
  }
  return out;
}

class RecompiledProgramRun : public testing::TestWithParam<size_t> {};

TEST_P(RecompiledProgramRun, MatchesTheInterpreter) {
  const RecompiledProgram& program = kRecompiledPrograms[GetParam()];
  Machine interpreted;
  interpreted.start(program, Fill::kNone);
  interpreted.cpu.run(kLimit);
  ASSERT_EQ(interpreted.cpu.stopReason, StopReason::kBreak) << interpreted.cpu.stopDetail;
  for (Fill fill : {Fill::kAll, Fill::kEveryOther}) {
    Machine recompiled;
    recompiled.start(program, fill);
    recompiled.cpu.run(kLimit);
    EXPECT_EQ(difference(interpreted, recompiled), "") << program.name << (fill == Fill::kAll ? ", all" : ", every other");
    EXPECT_GT(recompiled.cpu.recompiledCalls, 0u);
    EXPECT_LT(recompiled.cpu.interpreted, interpreted.cpu.interpreted);
  }
}

std::string programName(const testing::TestParamInfo<size_t>& info) { return kRecompiledPrograms[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Programs, RecompiledProgramRun, testing::Range<size_t>(0, kRecompiledProgramCount),
                         programName);

}  // namespace

namespace {

const RecompiledProgram& program(const std::string& name) {
  for (size_t k = 0; k < kRecompiledProgramCount; ++k) {
    if (name == kRecompiledPrograms[k].name) return kRecompiledPrograms[k];
  }
  ADD_FAILURE() << "no program " << name;
  return kRecompiledPrograms[0];
}

uint32_t entryOf(const RecompiledProgram& p, const std::string& function) {
  for (size_t k = 0; k < p.functionCount; ++k) {
    if (function == p.functions[k].name) return p.functions[k].entry;
  }
  ADD_FAILURE() << "no function " << function;
  return 0;
}

// What the control program leaves, worked out from its source.
TEST(RecompiledControl, LeavesItsResults) {
  Machine m;
  m.start(program("control"), Fill::kAll);
  m.cpu.run(kLimit);
  ASSERT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
  const uint32_t results = m.cpu.s.gpr[4].uw[0];
  auto word = [&](uint32_t index) { return m.memory->read<uint32_t>(results + 4 * index); };
  EXPECT_EQ(word(0), 0u);                   // count_down leaves a0 + 1 after it passed 0: -1 + 1
  EXPECT_EQ(word(1), 50u * (1 + 2 + 3));    // back_edges
  EXPECT_EQ(word(2), 31u * 7 + 7);          // call_loops: 31 JAL calls, one JALR call
  // Generated code noted them: leaf's 31 JAL calls and one JALR call.
  EXPECT_EQ(m.cpu.callCounts[entryOf(program("control"), "leaf")], 32u);
  // branch_forms: likely taken (1), not taken skips 4 but runs 8, BGEZAL's
  // slot (16) and taken, BLTZAL's slot (64), BC1TL taken (128), BC1TL not
  // taken skips 512, BC1F taken runs its slot (1024), the slot label (4096).
  EXPECT_EQ(word(3), 1u | 8 | 16 | 64 | 128 | 1024 | 4096);
  EXPECT_EQ(word(4), 5u);                   // Count read five instructions apart
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(word(5 + k), 10 + k);  // the jump table
  uint32_t sum = 0;  // long_loop, the same loop on the host
  for (uint32_t a = 5000, shifted = 0; a > 0; --a) {
    sum = (sum + a) ^ shifted;
    shifted = sum << 1;
  }
  EXPECT_EQ(word(9), sum);
  EXPECT_GT(m.cpu.recompiledCalls, 100u);
}

// A spin loop on a RAM flag with the vblank interrupt enabled, recompiled:
// the 33rd idle check moves the clock to the vblank and the function leaves
// at the loop head. The entry's two instructions (la) come first, each pass
// is lw, beq and its slot, and pass 21 (ending at 65) leaves through the
// tick instead of checking, so the 33rd check ends pass 34 at 104.
TEST(RecompiledControl, AnIdleSpinLoopJumpsToTheNextEvent) {
  Machine m;
  const RecompiledProgram& p = program("control");
  m.start(p, Fill::kAll);
  const uint32_t entry = entryOf(p, "spin_flag");
  const uint32_t head = entry + 8;
  m.cpu.s.pc = entry;
  m.cpu.s.npc = entry + 4;
  constexpr uint32_t kVblankStartBit = 1u << 2;
  m.memory->timers.iMask = kVblankStartBit;
  const uint64_t vblank = m.memory->timers.nextVblankStart;
  m.cpu.run(105);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(m.cpu.idleSkipped, vblank - 104);
  EXPECT_EQ(m.cpu.executed, 107u);
  EXPECT_EQ(m.memory->timers.cycles, vblank + 3);
  EXPECT_EQ(m.cpu.s.pc, head);
  EXPECT_EQ(m.cpu.interpreted, 0u);
  EXPECT_EQ(m.cpu.recompiledCalls, 3u);
}

}  // namespace
