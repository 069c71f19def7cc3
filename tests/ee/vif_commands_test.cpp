// The VIF command loop: the register commands, MPG, the program starts with
// VIF1's double buffer, DIRECT, the register window, and what an error
// stops.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "support/vif_stream.h"

namespace {

using testing_support::VifUnit;
using testing_support::VuUnit;
using vifasm::Stream;
using namespace vuasm;

// VIF0's registers start at 0x10003800 and VIF1's at 0x10003C00, 0x400 apart; each unit answers
// only inside its own window, as the last test checks.
constexpr uint32_t kVif0Base = 0x10003800;
constexpr uint32_t kVif1Base = 0x10003C00;

TEST(VifCommands, RegisterCommandsSetTheirRegisters) {
  VifUnit u(1);
  // Eleven commands, the count checked below, with STMASK, STROW and STCOL taking their data
  // words. The fields keep only their low bits: BASE 0x7FF and ITOP 0xFFFF keep 0x3FF in ten bits,
  // OFFSET 0x4FF keeps 0xFF, and STMOD 7 keeps 3 in two bits.
  u.feed(Stream().add({vifasm::stcycl(0x12, 0x34), vifasm::base(0x7FF), vifasm::offset(0x4FF), vifasm::itop(0xFFFF),
                       vifasm::stmod(7), vifasm::mark(0xBEEF), vifasm::stmask(), 0xA5A5A5A5, vifasm::strow(), 1, 2,
                       3, 4, vifasm::stcol(), 5, 6, 7, 8, vifasm::nop(), 0x80000000 | vifasm::command(0x06, 0x12, 0x3456)}));
  const Vif& v = u.vif;
  EXPECT_EQ(v.error, "");
  EXPECT_EQ(v.cl, 0x12u);
  EXPECT_EQ(v.wl, 0x34u);
  EXPECT_EQ(v.base, 0x3FFu);  // ten bits
  EXPECT_EQ(v.ofst, 0xFFu);
  EXPECT_EQ(v.tops, 0x3FFu);  // OFFSET sets TOPS to BASE
  EXPECT_EQ(v.dbf, 0u);
  EXPECT_EQ(v.itops, 0x3FFu);
  EXPECT_EQ(v.mode, 3u);
  EXPECT_EQ(v.mark, 0xBEEFu);
  EXPECT_EQ(v.mask, 0xA5A5A5A5u);
  EXPECT_EQ(v.row, (std::array<uint32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(v.col, (std::array<uint32_t, 4>{5, 6, 7, 8}));
  EXPECT_EQ(v.code, 0x86123456u);  // the interrupt bit is ignored, MSKPATH3 does nothing
  EXPECT_EQ(v.commands, 11u);
}

// STROW and three of its four row words fill the first quadword, so the command stays in the FIFO,
// all four words of it, until the second quadword brings the last word; its three NOPs then run
// too, giving four commands.
TEST(VifCommands, ACommandWaitsForItsData) {
  VifUnit u(0);
  const uint32_t words[4] = {vifasm::strow(), 9, 8, 7};
  u128 q;
  std::memcpy(&q, words, 16);
  u.vif.write(&q, 1);
  EXPECT_EQ(u.vif.fifo.size(), 4u);
  EXPECT_EQ(u.vif.commands, 0u);
  EXPECT_EQ(u.vif.row, (std::array<uint32_t, 4>{}));
  const uint32_t rest[4] = {6, vifasm::nop(), vifasm::nop(), vifasm::nop()};
  std::memcpy(&q, rest, 16);
  u.vif.write(&q, 1);
  EXPECT_EQ(u.vif.row, (std::array<uint32_t, 4>{9, 8, 7, 6}));
  EXPECT_TRUE(u.vif.fifo.empty());
  EXPECT_EQ(u.vif.commands, 4u);
}

// Chain tags reach the unit as two words: here a MARK and a BASE.
TEST(VifCommands, TagsAreTwoWords) {
  VifUnit u(1);
  // The low word is the first command, the high word the second.
  u.vif.tag(uint64_t{vifasm::base(0x22)} << 32 | vifasm::mark(0x11));
  EXPECT_EQ(u.vif.mark, 0x11u);
  EXPECT_EQ(u.vif.base, 0x22u);
}

TEST(VifCommands, MpgWritesPairsFromImmWrappingAtCodeMemoryEnd) {
  VifUnit u(0);
  // The code version is taken before the upload so the check at the end can show that MPG raised
  // it.
  const uint64_t version = u.vu.vu.codeVersion_;
  // Pairs at 511 (byte 0xFF8) and, wrapped, 0.
  u.feed(Stream().add({vifasm::mpg(2, 511), 0x11111111, 0x22222222, 0x33333333, 0x44444444}));
  // Reads a word of VU0 code memory by byte offset. Pair 511 sits at 511 * 8 = 0xFF8, and the
  // second pair wraps to byte 0 because code memory ends at 0x1000.
  const auto word = [&](uint32_t at) {
    uint32_t w;
    std::memcpy(&w, u.vu.code.data() + at, 4);
    return w;
  };
  EXPECT_EQ(word(0xFF8), 0x11111111u);
  EXPECT_EQ(word(0xFFC), 0x22222222u);
  EXPECT_EQ(word(0), 0x33333333u);
  EXPECT_EQ(word(4), 0x44444444u);
  EXPECT_GT(u.vu.vu.codeVersion_, version);
}

TEST(VifCommands, MpgThenMscalRunsTheUploadedProgram) {
  // MSCAL and MSCALF must behave the same here. Each starts at pair 4 (byte 32), where the program
  // is placed and where MPG with address 4 uploads its three pairs.
  for (const uint32_t start : {vifasm::mscal(4), vifasm::mscalf(4)}) {
    VifUnit u(0);
    Program program(VuUnit::kVu0Size);
    program.at(32, {pair(upper::nop(), lower::iaddiu(1, 0, 0x1234)), pair(upper::nop(), lower::isw(kX, 1, 2, 0)).withE(),
                    kNopPair});
    // A first run decodes the old (empty) code, so the upload must be noticed.
    u.vif.micro->decode(32);
    u.feed(Stream().add({vifasm::mpg(3, 4)}).addCode(program.bytes(), 32, 3).add({start}));
    EXPECT_EQ(u.vif.error, "");
    EXPECT_EQ(u.lane(2, 0), 0x1234u);
    EXPECT_EQ(u.vif.programs, 1u);
    // 56 is byte 32 plus three pairs of 8 bytes: the run stops after the pair that follows the E
    // bit.
    EXPECT_EQ(u.vu.vu.endPc_, 56u);
  }
}

TEST(VifCommands, MscntContinuesWhereTheLastProgramEnded) {
  Program program(VuUnit::kVu1Size);
  // Two programs back to back, each ending with an E bit and a NOP pair; MSCNT starts the second
  // at pair 2, where the first one stopped.
  program.at(0, {pair(upper::nop(), lower::iaddiu(1, 0, 1)).withE(), kNopPair,
                 pair(upper::nop(), lower::iaddiu(2, 0, 2)).withE(), kNopPair});
  VifUnit u(1, program);
  u.feed(Stream().add({vifasm::mscal(0), vifasm::mscnt()}));
  EXPECT_EQ(u.vu.vi[1], 1u);
  EXPECT_EQ(u.vu.vi[2], 2u);
  // Four pairs of 8 bytes end at byte 32.
  EXPECT_EQ(u.vu.vu.endPc_, 32u);
  EXPECT_EQ(u.vif.programs, 2u);
}

// BASE 0x10, OFFSET 0x20: TOPS starts at BASE, then each start hands TOPS to
// TOP and flips it; XTOP and XITOP read TOP and ITOP.
TEST(VifCommands, ProgramStartsMoveVif1sDoubleBuffer) {
  Program program(VuUnit::kVu1Size);
  // XTOP copies TOP into vi2 and XITOP copies ITOP into vi3; the second pair runs after the E bit,
  // so both values are there when the program ends.
  program.at(0, {pair(upper::nop(), lower::xtop(2)).withE(), pair(upper::nop(), lower::xitop(3))});
  VifUnit u(1, program);
  u.feed(Stream().add({vifasm::base(0x10), vifasm::offset(0x20), vifasm::itop(0x5)}));
  struct Step {
    uint32_t top;
    uint32_t tops;
    uint32_t dbf;
  };
  // With BASE 0x10 and OFFSET 0x20, TOPS alternates between 0x10 and 0x30 while DBF alternates
  // between 1 and 0; each start's TOP is the TOPS left by the start before it.
  for (const Step& s : {Step{0x10, 0x30, 1}, Step{0x30, 0x10, 0}, Step{0x10, 0x30, 1}}) {
    u.feed(Stream().add({vifasm::mscal(0)}));
    EXPECT_EQ(u.vif.top, s.top);
    EXPECT_EQ(u.vif.tops, s.tops);
    EXPECT_EQ(u.vif.dbf, s.dbf);
    EXPECT_EQ(u.vu.vi[2], s.top);
    EXPECT_EQ(u.vu.vi[3], 5u);
  }

  // VIF0 has no double buffer.
  VifUnit u0(0, Program(VuUnit::kVu0Size).at(0, {kNopPair.withE(), kNopPair}));
  u0.feed(Stream().add({vifasm::base(0x10), vifasm::offset(0x20), vifasm::mscal(0)}));
  // TOPS stays at BASE, TOP stays 0 and DBF does not flip.
  EXPECT_EQ(u0.vif.tops, 0x10u);
  EXPECT_EQ(u0.vif.top, 0u);
  EXPECT_EQ(u0.vif.dbf, 0u);
}

TEST(VifCommands, DirectHandsQuadwordsOverOrDropsThem) {
  VifUnit u(1);
  std::vector<u128> got;
  // Collects every quadword the unit hands to the DIRECT path.
  u.vif.direct = [&](const u128* data, u32 quadwords) { got.insert(got.end(), data, data + quadwords); };
  // DIRECT at word 3: its data starts on a quadword boundary. Then DIRECTHL
  // at word 0 of the next, whose data does not.
  u.feed(Stream().add({vifasm::nop(), vifasm::nop(), vifasm::nop(), vifasm::direct(1), 1, 2, 3, 4,
                       vifasm::command(0x51, 0, 2), 5, 6, 7, 8, 9, 10, 11, 12}));
  // One quadword from DIRECT and two from DIRECTHL, whose immediate is 2. The 17 words are padded
  // to 20 with NOPs, so the count is three NOPs, DIRECT, DIRECTHL and the three padding NOPs.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].uw[0], 1u);
  EXPECT_EQ(got[0].uw[3], 4u);
  EXPECT_EQ(got[1].uw[0], 5u);
  EXPECT_EQ(got[2].uw[3], 12u);
  EXPECT_EQ(u.vif.commands, 5u + 3);  // three NOPs of padding

  // No callback is set here: the quadword is dropped, and the MARK after it still runs.
  VifUnit dropped(1);
  dropped.feed(Stream().add({vifasm::direct(1), 1, 2, 3, 4, vifasm::mark(1)}));
  EXPECT_EQ(dropped.vif.mark, 1u);
}

TEST(VifCommands, DirectWithImmZeroTakes65536Quadwords) {
  VifUnit u(1);
  u32 count = 0;
  u.vif.direct = [&](const u128*, u32 quadwords) { count = quadwords; };
  Stream s;
  s.add({vifasm::nop(), vifasm::nop(), vifasm::nop(), vifasm::direct(0)});
  // The zero words after DIRECT are its 65536 quadwords of data. The MARK after them is reached
  // only if exactly that many were consumed.
  s.words.resize(4 + 65536 * 4, 0);
  s.add({vifasm::mark(2)});
  u.feed(s);
  EXPECT_EQ(count, 65536u);
  EXPECT_EQ(u.vif.mark, 2u);
}

TEST(VifCommands, AnUndefinedCommandStopsTheUnitAndLaterInputIsDropped) {
  VifUnit u(1);
  // 0x08000000 is not a defined command: the first MARK runs, the second never does, and only the
  // first one is counted.
  u.feed(Stream().add({vifasm::mark(1), 0x08000000, vifasm::mark(2)}));
  EXPECT_EQ(u.vif.error, "VIF1 command 0x08000000");
  EXPECT_EQ(u.vif.mark, 1u);
  EXPECT_EQ(u.vif.commands, 1u);
  // After the error neither writes nor tags add to the FIFO.
  const size_t held = u.vif.fifo.size();
  for (int i = 0; i < 100; ++i) u.feed(Stream().add({vifasm::mark(3), 0, 0, 0}));
  u.vif.tag(vifasm::mark(4));
  EXPECT_EQ(u.vif.fifo.size(), held);  // nothing appended
  EXPECT_EQ(u.vif.mark, 1u);
  // A reset empties the FIFO; the unit stays stopped.
  ASSERT_TRUE(u.vif.writeRegister(kVif1Base + 0x10, 1));
  EXPECT_TRUE(u.vif.fifo.empty());
  u.feed(Stream().add({vifasm::mark(5)}));
  EXPECT_EQ(u.vif.mark, 1u);
  EXPECT_EQ(u.vif.error, "VIF1 command 0x08000000");

  VifUnit u0(0);
  // The error names the unit and the whole command word.
  u0.feed(Stream().add({0xDF000042}));
  EXPECT_EQ(u0.vif.error, "VIF0 command 0xDF000042");
}

TEST(VifCommands, AFailingProgramStopsTheUnit) {
  Program program(VuUnit::kVu1Size);
  // An upper instruction the micro rejects. The run is counted, but the MARK after MSCAL does not
  // run.
  program.at(0, pair(upper::byFunct(0x30, kXyzw, 5, 2, 3), lower::nop()));
  VifUnit u(1, program);
  u.feed(Stream().add({vifasm::mscal(0), vifasm::mark(7)}));
  EXPECT_EQ(u.vif.error, "VU1 micro: upper instruction 0x01E31170 at 0x0000");
  EXPECT_EQ(u.vif.mark, 0u);
  EXPECT_EQ(u.vif.programs, 1u);
}

TEST(VifCommands, Vu0WithoutRegistersIsAnErrorNotACrash) {
  std::vector<uint8_t> code(VuUnit::kVu0Size), data(VuUnit::kVu0Size);
  // The register file is given as {}, so MSCAL must report an error instead of using it.
  VuMicro vu({}, code.data(), VuUnit::kVu0Size, data.data(), VuUnit::kVu0Size);
  Vif vif(0, code.data(), VuUnit::kVu0Size, data.data(), VuUnit::kVu0Size, &vu);
  const u128 q = testing_support::quadword(vifasm::mscal(0), 0, 0, 0);
  vif.write(&q, 1);
  EXPECT_EQ(vif.error, "VU0 micro: no register file");
}

TEST(VifCommands, RegisterWindow) {
  VifUnit u(1);
  Vif& v = u.vif;
  v.stat = 0;
  v.err = 0x3;
  v.mark = 0x1111;
  v.cl = 0x12;
  v.wl = 0x34;
  v.mode = 2;
  v.mask = 0x55555555;
  v.code = 0x20000000;
  v.itops = 0x101;
  v.base = 0x102;
  v.ofst = 0x103;
  v.tops = 0x104;
  v.itop = 0x105;
  v.top = 0x106;
  v.row = {9, 9, 9, 9};
  v.col = {8, 8, 8, 8};
  struct Read {
    uint32_t offset;
    uint64_t value;
  };
  // Each offset shows one field: 0x40 combines WL and CL as 0x34 << 8 | 0x12 = 0x3412. FBRST at
  // 0x10, offsets from 0xF0 up and the offset 0x34, which is not a multiple of 16, all read 0.
  const Read reads[] = {
      {0x00, 0},      {0x10, 0},      {0x20, 0x3},     {0x30, 0x1111},  {0x40, 0x3412},  {0x50, 2},
      {0x60, 0},      {0x70, 0x55555555}, {0x80, 0x20000000}, {0x90, 0x101}, {0xA0, 0x102}, {0xB0, 0x103},
      {0xC0, 0x104},  {0xD0, 0x105},  {0xE0, 0x106},   {0xF0, 0},       {0x100, 0},      {0x130, 0},
      {0x140, 0},     {0x170, 0},     {0x34, 0},       {0x3FF, 0},
  };
  for (const Read& r : reads) {
    // 0xFFFF is preset, so a read that stored nothing would fail the check.
    uint64_t value = 0xFFFF;
    ASSERT_TRUE(v.readRegister(kVif1Base + r.offset, value)) << std::hex << r.offset;
    EXPECT_EQ(value, r.value) << std::hex << r.offset;
  }
  uint64_t value = 0;
  // 0x10003800 is VIF0's base, outside VIF1's window, and 0x400 past the base is past the window's
  // end.
  EXPECT_FALSE(v.readRegister(kVif0Base, value));
  EXPECT_FALSE(v.readRegister(kVif1Base + 0x400, value));
  EXPECT_FALSE(v.writeRegister(kVif0Base + 0x30, 1));

  // Writes: ERR and MARK are stored, the rest ignored.
  for (uint32_t offset = 0; offset < 0x400; offset += 4) {
    if (offset == 0x10) continue;
    ASSERT_TRUE(v.writeRegister(kVif1Base + offset, 0xAB00 + offset));
  }
  EXPECT_EQ(v.err, 0xAB20u);
  EXPECT_EQ(v.mark, 0xAB30u);
  EXPECT_EQ(v.cl, 0x12u);
  EXPECT_EQ(v.mode, 2u);
  EXPECT_EQ(v.top, 0x106u);
  EXPECT_EQ(v.row[0], 9u);

  // FBRST: only bit 0 resets, and only the FIFO and STAT.
  u.feed(Stream().add({vifasm::strow(), 1}));  // the two NOPs of padding are data: it waits
  ASSERT_EQ(v.fifo.size(), 4u);
  // Value 2 has bit 0 clear, so the FIFO is kept.
  v.writeRegister(kVif1Base + 0x10, 2);
  EXPECT_EQ(v.fifo.size(), 4u);
  v.writeRegister(kVif1Base + 0x10, 1);
  EXPECT_TRUE(v.fifo.empty());
  // The reset leaves MARK as it was.
  EXPECT_EQ(v.mark, 0xAB30u);

  // VIF0's window is 0x400 lower.
  VifUnit u0(0);
  u0.vif.mark = 0x77;
  ASSERT_TRUE(u0.vif.readRegister(kVif0Base + 0x30, value));
  EXPECT_EQ(value, 0x77u);
  EXPECT_FALSE(u0.vif.readRegister(kVif1Base + 0x30, value));
}

}  // namespace
