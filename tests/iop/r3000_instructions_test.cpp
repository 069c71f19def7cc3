// The R3000 interpreter's instructions, one case each from words GNU as
// assembled for the R3000 (tests/fixtures/iop/r3000.s), loaded at IOP
// address 0 and run from their labels. Whole programs against qemu and the
// host are in r3000_differential_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/format.h"
#include "iop/iop_kernel.h"
#include "iop/r3000.h"
#include "support/r3000_bench.h"

namespace {

using testing_support::R3000Bench;

// Register numbers past the 32 general registers. Value.reg and b.reg take them alongside 0 to 31.
enum Pseudo { kHi = 32, kLo = 33, kPc = 34 };
// Filled with these bytes in InstructionsCarryOutTheirTable only.
constexpr u32 kData = 0x2000;  // bytes 11 22 83 94 55 66 77 88 for the loads
// Put in r31 before the branch cases, so an r31 that still holds it shows no link was written.
constexpr u32 kRaBefore = 0xABC0;

// A register's value, plus a label's address when one is named.
struct Value {
  int reg;
  u32 value;
  const char* label = nullptr;
};

// A run starts at label and must report exactly steps steps. Each in seeds a register; each out is
// checked after the run, and why names the failing row.
struct Case {
  const char* label;
  u64 steps;
  std::vector<Value> in;
  std::vector<Value> out;
  const char* why;
};

// Several rows share a label with different inputs. Worked rows: 0x80000000 times 2 is -2^32
// signed (HI FFFFFFFF, LO 0) and 2^32 unsigned (HI 1, LO 0). -7 / 2 gives LO -3 and HI -1.
// 0x80000000 shifted right arithmetically by 4 (36 & 31) gives F8000000. The LW result 0x55948322
// is bytes 22 83 94 55 read little-endian from kData + 1. BLTZAL leaves r31 at its label plus 8
// whether taken or not.
const Case kCases[] = {
    {"div_signed", 1, {{8, 0x80000000}, {9, 0xFFFFFFFF}}, {{kLo, 0x80000000}, {kHi, 0}}, "0x80000000 / -1 overflows"},
    {"div_signed", 1, {{8, 0xFFFFFFF9}, {9, 0}}, {{kLo, 1}, {kHi, 0xFFFFFFF9}}, "a negative value by 0"},
    {"div_signed", 1, {{8, 7}, {9, 0}}, {{kLo, 0xFFFFFFFF}, {kHi, 7}}, "a positive value by 0"},
    {"div_signed", 1, {{8, 0xFFFFFFF9}, {9, 2}}, {{kLo, 0xFFFFFFFD}, {kHi, 0xFFFFFFFF}}, "-7 / 2 truncates"},
    {"divu_unsigned", 1, {{8, 0x80000000}, {9, 0}}, {{kLo, 0xFFFFFFFF}, {kHi, 0x80000000}}, "DIVU by 0"},
    {"divu_unsigned", 1, {{8, 0xFFFFFFF9}, {9, 2}}, {{kLo, 0x7FFFFFFC}, {kHi, 1}}, "DIVU"},
    {"mult_signed", 1, {{8, 0x80000000}, {9, 2}}, {{kHi, 0xFFFFFFFF}, {kLo, 0}}, "MULT"},
    {"multu_unsigned", 1, {{8, 0x80000000}, {9, 2}}, {{kHi, 1}, {kLo, 0}}, "MULTU"},
    {"cop0_read", 1, {{9, 0x1234}}, {{9, 0}}, "MFC0 reads 0"},
    {"cop0_others", 3, {{9, 0x1234}}, {{9, 0x1234}, {kPc, 12, "cop0_others"}}, "MTC0 and RFE do nothing"},
    {"zero_stays", 3, {{8, 9}}, {{8, 0}, {0, 0}}, "writes to r0 are dropped"},
    {"load_zero", 2, {{9, kData}, {8, 9}}, {{8, 0}, {0, 0}}, "a load into r0"},
    {"lw_unaligned", 1, {{9, kData}}, {{8, 0x55948322}}, "LW needs no alignment"},
    {"lh_unaligned", 1, {{9, kData}}, {{8, 0xFFFF8322}}, "LH sign-extends"},
    {"lhu_unaligned", 1, {{9, kData}}, {{8, 0x8322}}, "LHU"},
    {"slti_signed", 1, {{9, 0xFFFFFFFE}}, {{8, 1}}, "-2 < -1"},
    {"sltiu_extended", 1, {{9, 0xFFFFFFFE}}, {{8, 1}}, "below 0xFFFFFFFF"},
    {"sltiu_extended", 1, {{9, 0xFFFFFFFF}}, {{8, 0}}, "not below itself"},
    {"andi_zero_ext", 1, {{9, 0xFFFFFFFF}}, {{8, 0x8001}}, "ANDI's immediate is zero-extended"},
    {"sra_sign", 1, {{9, 0x80000000}}, {{8, 0xF8000000}}, "SRA"},
    {"srav_low_bits", 1, {{9, 0x80000000}, {10, 36}}, {{8, 0xF8000000}}, "SRAV by rs & 31"},
    {"add_wraps", 1, {{9, 0x7FFFFFFF}, {10, 1}}, {{8, 0x80000000}}, "ADD has no overflow trap"},
    {"bltzal_branch",
     3,
     {{8, 5}, {31, kRaBefore}},
     {{31, 8, "bltzal_branch"}, {3, 2}, {2, 1}, {kPc, 12, "bltzal_branch"}},
     "BLTZAL untaken still links"},
    {"bltzal_branch",
     2,
     {{8, 0xFFFFFFFF}, {31, kRaBefore}},
     {{31, 8, "bltzal_branch"}, {3, 2}, {kPc, 12, "bltzal_branch"}},
     "BLTZAL taken"},
    {"regimm_rt2",
     2,
     {{8, 5}, {31, kRaBefore}},
     {{31, kRaBefore}, {3, 2}, {kPc, 8, "regimm_rt2"}},
     "rt 2 untaken: the delay slot runs"},
    {"regimm_rt2", 2, {{8, 0xFFFFFFFF}, {31, kRaBefore}}, {{31, kRaBefore}, {3, 2}, {kPc, 12, "regimm_rt2"}}, "rt 2 taken"},
    {"regimm_rt18",
     2,
     {{8, 0xFFFFFFFF}, {31, kRaBefore}},
     {{31, kRaBefore}, {3, 2}, {kPc, 12, "regimm_rt18"}},
     "rt 18 taken, without link"},
    {"regimm_rt18", 2, {{8, 5}, {31, kRaBefore}}, {{31, kRaBefore}, {kPc, 8, "regimm_rt18"}}, "rt 18 untaken"},
};

TEST(R3000, EveryRowDecodesTheAssemblersWord) {
  R3000Bench b;
  int rows = 0;
  // Every label starting with "m_" names one assembled word, and the table's mnemonic for that
  // word must equal the label without its prefix.
  for (const auto& [label, offset] : b.table.labels()) {
    if (!label.starts_with("m_")) continue;
    const char* name = r3000::mnemonic(b.table.word(label));
    EXPECT_STREQ(name, label.c_str() + 2) << text::format("0x{:08X}", b.table.word(label));
    ++rows;
  }
  int expected = 0;
  // The expected row count is the non-null names in both tables over every slot, with the main
  // table's SPECIAL slot left out of the count.
  for (int code = 0; code < r3000::Table::kSlots; ++code) {
    expected += (code != r3000::op::kSpecial && r3000::kMainTable.mnemonics[code] != nullptr) +
                (r3000::kSpecialTable.mnemonics[code] != nullptr);
  }
  EXPECT_EQ(rows, expected) << "every row of both tables once";
}

TEST(R3000, InstructionsCarryOutTheirTable) {
  R3000Bench b;
  const u8 data[] = {0x11, 0x22, 0x83, 0x94, 0x55, 0x66, 0x77, 0x88};
  std::memcpy(&b.k.ram[kData], data, sizeof data);
  for (const Case& c : kCases) {
    b.reset();
    for (const Value& v : c.in) b.reg(v.reg) = v.value;
    // The returned step count must equal the row's steps, so a run that stops early or faults
    // fails here as well as at the error check.
    EXPECT_EQ(b.run(c.label, c.steps), c.steps) << c.why;
    EXPECT_EQ(b.k.error, "") << c.why;
    for (const Value& v : c.out) {
      // A labelled expectation is an offset from that label: {kPc, 12, "cop0_others"} expects pc
      // to be cop0_others plus 12.
      const u32 expected = v.value + (v.label != nullptr ? b.table.offset(v.label) : 0);
      EXPECT_EQ(b.reg(v.reg), expected) << c.why << ": register " << v.reg;
    }
  }
}

// LWL at a + 3 with LWR at a loads the word at a; SWL with SWR stores it.
TEST(R3000, PartialPairsMoveUnalignedWordsAtEveryOffset) {
  R3000Bench b;
  for (u32 offset = 0; offset < 4; ++offset) {
    // Refilled for every offset because the store half of the previous pass overwrote four bytes.
    // Byte k holds 0x10 * (k + 1) + k, so k = 5 holds 0x65.
    for (u32 k = 0; k < 8; ++k) b.k.ram[kData + k] = static_cast<u8>(0x10 * (k + 1) + k);
    u32 expected;
    std::memcpy(&expected, &b.k.ram[kData + offset], 4);
    b.reg(9) = kData + offset;
    // Primed with a value unlike any RAM byte, so a byte the pair failed to load would show.
    b.reg(8) = 0xDEADBEEF;
    b.run("lwl_lwr", 2);
    EXPECT_EQ(b.reg(8), expected) << "offset " << offset;

    b.reg(8) = 0xA1B2C3D4;
    b.run("swl_swr", 2);
    u32 stored;
    std::memcpy(&stored, &b.k.ram[kData + offset], 4);
    EXPECT_EQ(stored, 0xA1B2C3D4u) << "offset " << offset;
    // Byte offset + 4 must still hold its fill value. For offset 1 that is byte 5, 0x65.
    EXPECT_EQ(b.k.ram[kData + offset + 4], static_cast<u8>(0x10 * (offset + 5) + offset + 4))
        << "the byte after the word is kept";
    if (offset > 0) {
      EXPECT_EQ(b.k.ram[kData + offset - 1], static_cast<u8>(0x10 * offset + offset - 1)) << "the byte before";
    }
  }
}

// Unaligned stores need no alignment either.
TEST(R3000, UnalignedStoresWriteLittleEndian) {
  R3000Bench b;
  b.reg(9) = kData;
  b.reg(8) = 0x44332211;
  b.run("sw_unaligned", 1);
  b.reg(8) = 0xBBAA;
  b.run("sh_unaligned", 1);
  // The SW put 11 22 33 44 at kData + 1, and the SH then overwrote the first two of them with AA
  // BB. The bytes at kData and kData + 5 stay 0.
  const u8 expected[] = {0x00, 0xAA, 0xBB, 0x33, 0x44, 0x00};
  EXPECT_EQ(std::memcmp(&b.k.ram[kData], expected, sizeof expected), 0);
}

// The assembler refuses JALR with rd = rs; the word is its rd = t6 form with
// rd set to rs (t5).
TEST(R3000, JalrWithRdEqualToRsJumpsToTheOldValue) {
  R3000Bench b;
  const u32 at = b.table.offset("jalr_same");
  const r3000::Instruction assembled{b.table.word("jalr_same")};
  // Clears the rd field (bits 11 to 15) and puts the instruction's rs there, giving JALR with rd
  // equal to rs.
  const u32 word = (assembled.word & ~(31u << 11)) | (assembled.rs() << 11);
  std::memcpy(&b.k.ram[at], &word, 4);
  b.reg(13) = b.table.offset("jalr_target");
  // Two steps: the JALR and its delay slot. The jump must use r13's value from before the link
  // overwrote it.
  b.run("jalr_same", 2);
  EXPECT_EQ(b.k.regs.pc, b.table.offset("jalr_target"));
  EXPECT_EQ(b.reg(13), at + 8) << "the link";
  EXPECT_EQ(b.reg(2), 0u) << "the instruction after the delay slot was skipped";
}

// The expected text is f.text with pcLabel's offset plus pcPlus put in its field.
struct FaultCase {
  const char* label;
  u32 t1;
  const char* text;      // {} is the address in the second field
  const char* pcLabel;   // the address the text names
  u32 pcPlus;
};

// t1 goes into r9 and must be the address the loads fail on. The data_fault load is the label's
// second word, so the named pc is plus 4. slot_fault names slot_target, the address of the load
// that faults.
const FaultCase kFaults[] = {
    {"syscall_fault", 0, "IOP syscall at 0x{:08X}", "syscall_fault", 0},
    {"break_fault", 0, "IOP break at 0x{:08X}", "break_fault", 0},
    {"opcode_fault", 0, "IOP opcode 0x70000000 at 0x{:08X}", "opcode_fault", 0},
    {"special_fault", 0, "IOP SPECIAL 0x012A400A at 0x{:08X}", "special_fault", 0},
    {"data_fault", 0x00800000, "IOP read32 at 0x00800000 (pc 0x{:08X})", "data_fault", 4},
    {"slot_fault", 0x00800000, "IOP read32 at 0x00800000 (pc 0x{:08X})", "slot_target", 0},
    {"load_zero", 0x1F801070, "IOP read32 at 0x1F801070 (pc 0x{:08X})", "load_zero", 4},
};

TEST(R3000, FaultsStopTheIopWithTheirText) {
  R3000Bench b;
  for (const FaultCase& f : kFaults) {
    b.reset();
    b.k.instructions = 0;
    // r8 gets a marker so a faulting instruction that wrote r8 would show. r10 is cleared before
    // each row.
    b.reg(8) = 0x5A5A;
    b.reg(9) = f.t1;
    b.reg(10) = 0;
    const u64 steps = b.run(f.label, 10);
    const u32 named = b.table.offset(f.pcLabel) + f.pcPlus;
    EXPECT_EQ(b.k.error, text::format(fmt::runtime(f.text), named)) << f.label;
    // The faulting step is counted, in both the returned steps and the instruction counter.
    EXPECT_LE(steps, 2u) << f.label << ": the run ends after the faulting step";
    EXPECT_EQ(b.k.instructions, steps);
    EXPECT_EQ(b.reg(0), 0u);
    // Only the rows named _fault whose r9 is 0 are checked for r8 keeping its marker.
    if (std::string(f.label).ends_with("_fault") && f.t1 == 0) {
      EXPECT_EQ(b.reg(8), 0x5A5Au) << f.label << ": the instruction has no effect";
    }
    EXPECT_EQ(runIop(b.k, 10), 0u) << f.label << ": a stopped IOP runs nothing";
  }
}

TEST(R3000, AFetchOutsideMemoryNamesTheFetchAddress) {
  R3000Bench b;
  b.k.regs.pc = 0x00800000;
  b.k.regs.npc = 0x00800004;
  // The failed fetch counts as one step, and the error names the fetch address as both the read
  // and the pc.
  EXPECT_EQ(runIop(b.k, 5), 1u);
  EXPECT_EQ(b.k.error, "IOP read32 at 0x00800000 (pc 0x00800000)");
}

TEST(R3000, ALaterFaultKeepsTheFirstText) {
  R3000Bench b;
  const u32 at = b.table.offset("syscall_fault");
  b.k.regs.pc = at;
  b.k.regs.npc = at + 4;
  stepR3000(b.k);
  b.k.regs.pc = b.table.offset("special_fault");
  b.k.regs.npc = b.k.regs.pc + 4;
  // The second fault happens on a kernel that is already stopped. The error must still name the
  // first one.
  stepR3000(b.k);
  EXPECT_EQ(b.k.error, text::format("IOP syscall at 0x{:08X}", at));
}

}  // namespace
