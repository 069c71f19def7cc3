// Loads and stores of every width, sign and zero extension, the unaligned
// forms and the quadword transfers, on words from the assembler.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "ee/cpu_cases.h"

namespace {

using namespace testing_support;
using cpu_cases::hex;

// All cases use this data area. Each case reads at a fixed offset from it. For example, "lw" with
// $4 = kData yields 0xFFFFFFFF88776655, the little-endian word at kData + 4 sign-extended.
// "lw_negative" with $4 = kData + 4 reaches back to the word at kData.
constexpr uint32_t kData = 0x00100000;
constexpr uint64_t kDword0 = 0x8877665544332211;  // bytes 11 22 33 44 55 66 77 88
constexpr uint64_t kDword1 = 0xFFEEDDCCBBAA9988;

const AsmTable& table() {
  static const AsmTable t("memory");
  return t;
}

// The memory expectations default to the values written before the run, so a load case also checks
// that it left both doublewords untouched.
struct MemCase {
  const char* label;
  std::vector<RegValue> before;  // $4 is the base
  std::vector<RegValue> after;
  uint64_t dword0After = kDword0;  // the doubleword at kData afterwards
  uint64_t dword1After = kDword1;  // and at kData + 8
};

// One machine serves every case. Before each case, the register file is cleared and only the 16
// bytes at kData are rewritten. Memory outside them carries over between cases, so the checks look
// only at those two doublewords.
void runMemCases(const std::vector<MemCase>& cases) {
  EeMachine m;
  for (const MemCase& c : cases) {
    m.s = CpuState{};
    m.mem.write<uint64_t>(kData, kDword0);
    m.mem.write<uint64_t>(kData + 8, kDword1);
    m.mem.stores = 0;
    // $4 is set before the case's own values, so a case can move the base by listing {4, address}.
    m.s.gpr[4].ud[0] = kData;
    for (const RegValue& r : c.before) m.set(r);
    m.execute(table().word(c.label));
    for (const RegValue& r : c.after) EXPECT_EQ(hex(m.get(r.reg)), hex(r.value)) << c.label << " $" << r.reg;
    EXPECT_EQ(hex(m.mem.read<uint64_t>(kData)), hex(c.dword0After)) << c.label;
    EXPECT_EQ(hex(m.mem.read<uint64_t>(kData + 8)), hex(c.dword1After)) << c.label;
    EXPECT_TRUE(m.mem.error.empty()) << c.label << ": " << m.mem.error;
    EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << c.label;
  }
}

TEST(CpuMemory, LoadsExtendByTheirSign) {
  runMemCases({
      {"lb", {}, {{3, 0xFFFFFFFFFFFFFF88}}},
      {"lbu", {}, {{3, 0x88}}},
      {"lh", {}, {{3, 0xFFFFFFFFFFFF8877}}},
      {"lhu", {}, {{3, 0x8877}}},
      {"lw", {}, {{3, 0xFFFFFFFF88776655}}},
      {"lwu", {}, {{3, 0x88776655}}},
      {"ld", {}, {{3, kDword0}}},
      {"lw_negative", {{4, kData + 4}}, {{3, 0x44332211}}},
      // The cached (KSEG0) and uncached views reach the same RAM; the base's upper half is ignored.
      {"lw", {{4, 0xFFFFFFFF80100000}}, {{3, 0xFFFFFFFF88776655}}},
      {"lbu", {{4, 0x00000000A0100000}}, {{3, 0x88}}},
  });
}

TEST(CpuMemory, StoresWriteTheLowBits) {
  // Only the low bits of this value reach memory. sb puts 0x08 at kData + 1, giving
  // 0x8877665544330811. sh puts 08 07 at kData + 2. sw puts 0x05060708 at kData + 4. sd replaces
  // the second doubleword.
  const uint64_t value = 0x0102030405060708;
  runMemCases({
      {"sb", {{3, value}}, {}, 0x8877665544330811},
      {"sh", {{3, value}}, {}, 0x8877665507082211},
      {"sw", {{3, value}}, {}, 0x0506070844332211},
      {"sd", {{3, value}}, {}, kDword0, value},
  });
}

// The word at kData is 0x44332211 (bytes 11 22 33 44); the doubleword
// kDword0. The unaligned forms merge the bytes up to or from the addressed one.
TEST(CpuMemory, UnalignedLoadsMergeIntoTheRegister) {
  // The upper half of rt shows what LWL does with bits 32-63. At kData, byte 11 lands in bits
  // 24-31 and DD EE FF stay below it. The word 0x11DDEEFF has bit 31 clear, so the register
  // becomes 0x0000000011DDEEFF.
  const uint64_t rt = 0x12345678CCDDEEFF;
  const uint64_t rt64 = 0x0102030405060708;
  runMemCases({
      {"lwl", {{3, rt}}, {{3, 0x0000000011DDEEFF}}},
      {"lwl", {{3, rt}, {4, kData + 1}}, {{3, 0x000000002211EEFF}}},
      {"lwl", {{3, rt}, {4, kData + 2}}, {{3, 0x00000000332211FF}}},
      {"lwl", {{3, rt}, {4, kData + 3}}, {{3, 0x0000000044332211}}},
      {"lwl", {{3, rt}, {4, kData + 7}}, {{3, 0xFFFFFFFF88776655}}},
      // LWR sign-extends only when it fills the whole word (offset 0) and
      // otherwise keeps bits 32-63.
      {"lwr", {{3, rt}, {4, kData + 4}}, {{3, 0xFFFFFFFF88776655}}},
      {"lwr", {{3, rt}, {4, kData + 5}}, {{3, 0x12345678CC887766}}},
      {"lwr", {{3, rt}, {4, kData + 6}}, {{3, 0x12345678CCDD8877}}},
      {"lwr", {{3, rt}, {4, kData + 7}}, {{3, 0x12345678CCDDEE88}}},
      {"ldl", {{3, rt64}}, {{3, 0x1102030405060708}}},
      {"ldl", {{3, rt64}, {4, kData + 3}}, {{3, 0x4433221105060708}}},
      {"ldl", {{3, rt64}, {4, kData + 7}}, {{3, kDword0}}},
      {"ldr", {{3, rt64}}, {{3, kDword0}}},
      {"ldr", {{3, rt64}, {4, kData + 5}}, {{3, 0x0102030405887766}}},
      {"ldr", {{3, rt64}, {4, kData + 7}}, {{3, 0x0102030405060788}}},
  });
}

TEST(CpuMemory, UnalignedStoresMergeIntoMemory) {
  // SWL at kData writes only rt's top byte 0xAA to kData. SWR at kData writes the whole low word
  // 0xAABBCCDD there. Neither touches the second doubleword.
  const uint64_t rt = 0x99999999AABBCCDD;
  const uint64_t rt64 = 0x0102030405060708;
  runMemCases({
      {"swl", {{3, rt}}, {}, 0x88776655443322AA},
      {"swl", {{3, rt}, {4, kData + 2}}, {}, 0x8877665544AABBCC},
      {"swl", {{3, rt}, {4, kData + 3}}, {}, 0x88776655AABBCCDD},
      {"swr", {{3, rt}}, {}, 0x88776655AABBCCDD},
      {"swr", {{3, rt}, {4, kData + 1}}, {}, 0x88776655BBCCDD11},
      {"swr", {{3, rt}, {4, kData + 3}}, {}, 0x88776655DD332211},
      {"sdl", {{3, rt64}}, {}, 0x8877665544332201},
      {"sdl", {{3, rt64}, {4, kData + 7}}, {}, rt64},
      {"sdr", {{3, rt64}}, {}, rt64},
      {"sdr", {{3, rt64}, {4, kData + 6}}, {}, 0x0708665544332211},
  });
}

// LWL at a + 3 with LWR at a (LDL a + 7, LDR a) load the unaligned value at
// a; SWL/SWR and SDL/SDR store one; nothing around it changes.
TEST(CpuMemory, UnalignedPairsMoveUnalignedValues) {
  EeMachine m;
  const uint32_t base = kData + 0x100;
  // The bytes 0x80 + 7 * i are all distinct, so a byte moved to the wrong place shows up in the
  // comparison.
  uint8_t pattern[32];
  for (int i = 0; i < 32; ++i) pattern[i] = static_cast<uint8_t>(0x80 + 7 * i);
  auto reset = [&] {
    for (int i = 0; i < 32; ++i) m.mem.write<uint8_t>(base + i, pattern[i]);
  };
  auto run = [&](const char* label, uint32_t address) {
    m.s.gpr[4].ud[0] = address;
    m.execute(table().word(label));
  };
  // Offsets 8 to 15 cover every alignment within a doubleword. An 8-byte access from base + 15
  // still ends inside the 32-byte pattern, which leaves bytes on both sides to check for stray
  // writes.
  for (uint32_t a = 8; a < 16; ++a) {
    reset();
    // The filler marks any register byte the pair fails to replace.
    m.s.gpr[3].ud[0] = 0x5A5A5A5A5A5A5A5A;
    run("lwl_pair", base + a);
    run("lwr_pair", base + a);
    int32_t word;
    std::memcpy(&word, pattern + a, 4);
    // The expected word is the same four pattern bytes taken as an int32 and widened through
    // int64, so the pair must sign-extend the way LW does.
    EXPECT_EQ(hex(m.s.gpr[3].ud[0]), hex(static_cast<uint64_t>(int64_t{word}))) << a;

    // The register is refilled so the doubleword pair cannot pass on bytes left by the word pair.
    m.s.gpr[3].ud[0] = 0x5A5A5A5A5A5A5A5A;
    run("ldl_pair", base + a);
    run("ldr_pair", base + a);
    uint64_t dword;
    std::memcpy(&dword, pattern + a, 8);
    EXPECT_EQ(hex(m.s.gpr[3].ud[0]), hex(dword)) << a;

    // No reset is needed here, because the loads above wrote nothing. Memory still holds the
    // pattern, and only the four bytes at a may change.
    m.s.gpr[3].ud[0] = 0xF1E2D3C4B5A69788;
    run("swl_pair", base + a);
    run("swr_pair", base + a);
    uint8_t expected[32];
    std::memcpy(expected, pattern, 32);
    std::memcpy(expected + a, &m.s.gpr[3].ud[0], 4);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(m.mem.read<uint8_t>(base + i), expected[i]) << "SWL/SWR " << a << " byte " << i;

    // The pattern is restored so that the word stores' bytes do not count toward the SDL/SDR
    // result.
    reset();
    run("sdl_pair", base + a);
    run("sdr_pair", base + a);
    std::memcpy(expected, pattern, 32);
    std::memcpy(expected + a, &m.s.gpr[3].ud[0], 8);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(m.mem.read<uint8_t>(base + i), expected[i]) << "SDL/SDR " << a << " byte " << i;
  }
}

TEST(CpuMemory, QuadwordsIgnoreTheLowAddressBits) {
  EeMachine m;
  m.mem.write<uint64_t>(kData, kDword0);
  m.mem.write<uint64_t>(kData + 8, kDword1);
  m.s.gpr[4].ud[0] = kData;
  // The result is the aligned quadword at kData, so the low four address bits are dropped rather
  // than shifting the data.
  m.execute(table().word("lq_unaligned"));
  EXPECT_EQ(m.s.gpr[3].ud[0], kDword0);
  EXPECT_EQ(m.s.gpr[3].ud[1], kDword1);

  m.s.gpr[3].ud[0] = 0x0123456789ABCDEF;
  m.s.gpr[3].ud[1] = 0xFEDCBA9876543210;
  m.mem.stores = 0;
  m.execute(table().word("sq_unaligned"));
  EXPECT_EQ(m.mem.read<uint64_t>(kData), 0x0123456789ABCDEFu);
  EXPECT_EQ(m.mem.read<uint64_t>(kData + 8), 0xFEDCBA9876543210u);
  // The 16-byte store counts as one store, not two doubleword writes.
  EXPECT_EQ(m.mem.stores, 1u);
}

TEST(CpuMemory, FloatAndVectorTransfersKeepTheBits) {
  EeMachine m;
  m.s.gpr[4].ud[0] = kData;
  // A signalling NaN pattern must arrive bit for bit.
  m.mem.write<uint32_t>(kData + 4, 0x7FA00001);
  m.execute(table().word("lwc1"));
  EXPECT_EQ(std::bit_cast<uint32_t>(m.s.fpr[3]), 0x7FA00001u);
  m.s.fpr[3] = std::bit_cast<float>(0xFF800001u);
  m.execute(table().word("swc1"));
  EXPECT_EQ(m.mem.read<uint32_t>(kData + 4), 0xFF800001u);

  // lqc2 and sqc2 use kData + 16, away from the word used above.
  m.mem.write<uint64_t>(kData + 16, kDword0);
  m.mem.write<uint64_t>(kData + 24, kDword1);
  m.execute(table().word("lqc2"));
  EXPECT_EQ(m.s.vf[3].ud[0], kDword0);
  EXPECT_EQ(m.s.vf[3].ud[1], kDword1);
  m.s.vf[3].ud[0] = 1;
  m.s.vf[3].ud[1] = 2;
  m.execute(table().word("sqc2"));
  EXPECT_EQ(m.mem.read<uint64_t>(kData + 16), 1u);
  EXPECT_EQ(m.mem.read<uint64_t>(kData + 24), 2u);
}

TEST(CpuMemory, LoadingVf0LeavesItConstant) {
  EeMachine m;
  m.s.reset(0x100000);
  m.s.gpr[4].ud[0] = kData;
  m.mem.write<uint64_t>(kData + 16, kDword0);
  m.mem.write<uint64_t>(kData + 24, kDword1);
  // After a reset and a quadword load aimed at vf0, its lanes must still read 0, 0, 0, 1 rather
  // than the loaded bytes.
  m.execute(table().word("lqc2_vf0"));
  EXPECT_EQ(m.s.vf[0].f[0], 0.0f);
  EXPECT_EQ(m.s.vf[0].f[1], 0.0f);
  EXPECT_EQ(m.s.vf[0].f[2], 0.0f);
  EXPECT_EQ(m.s.vf[0].f[3], 1.0f);
}

// Registers are not reset between labels, so only the counter is checked. The partial-width
// unaligned stores and the 16-byte ones must also add exactly one.
TEST(CpuMemory, EveryStoreCountsOnceAndLoadsNotAtAll) {
  EeMachine m;
  m.s.gpr[4].ud[0] = kData;
  for (const char* label : {"sb", "sh", "sw", "sd", "swl", "swr", "sdl", "sdr", "sq", "swc1", "sqc2"}) {
    m.mem.stores = 0;
    m.execute(table().word(label));
    EXPECT_EQ(m.mem.stores, 1u) << label;
  }
  for (const char* label : {"lb", "lw", "ld", "lwl", "ldr", "lq", "lwc1", "lqc2"}) {
    m.mem.stores = 0;
    m.execute(table().word(label));
    EXPECT_EQ(m.mem.stores, 0u) << label;
  }
}

// A load from no memory reads 0 and leaves the error in Memory, which the
// run loop turns into a stop; the interpreter itself goes on.
TEST(CpuMemory, UnmappedAccessesAreRecordedByMemory) {
  EeMachine m;
  // With lw's offset of 4 the address is 0x0A000004, the one named in the error. $3 starts at
  // 0x55, so the zero result proves the load wrote the register.
  m.s.gpr[4].ud[0] = 0x0A000000;
  m.s.gpr[3].ud[0] = 0x55;
  m.execute(table().word("lw"));
  EXPECT_EQ(m.s.gpr[3].ud[0], 0u);
  EXPECT_EQ(m.mem.error, "read32 from unmapped 0x0A000004");
  EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning);
}

}  // namespace
