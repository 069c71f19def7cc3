// VuMicro::run: programs from their start to the pair after the end bit,
// delay slots, the set-aside register and the I bit, the rounding mode, the
// stops with their texts, code changes behind the unit's back, and the
// compiled-block steps (a block put into the unit's cache by hand).
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/memory.h"
#include "ee/vu_blocks.h"
#include "ee/vu_rounding.h"
#include "support/vu_encoder.h"
#include "support/vu_transform.h"
#include "support/vu_unit.h"

namespace {

using namespace vuasm;
using testing_support::VuUnit;

constexpr uint32_t kStatus = 16, kMac = 17, kI = 21, kQ = 22;
constexpr uint32_t kRoundingField = 0x6000;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

std::unique_ptr<VuUnit> vu1(const Program& program) {
  return std::make_unique<VuUnit>(program, VuUnit::kVu1Size);
}

// A pair that marks it ran: vi[n] = 1.
Pair mark(uint32_t n) { return pair(upper::nop(), lower::iaddiu(n, 0, 1)); }

TEST(VuRun, TheVertexTransformMatchesTheSameMathRoundedTowardZero) {
  namespace vt = vu_transform;
  auto unit = vu1(vt::program(VuUnit::kVu1Size));
  vt::fillData(unit->data.data());
  const uint32_t csr = _mm_getcsr();
  unit->vu.run(0);
  EXPECT_EQ(_mm_getcsr(), csr);
  ASSERT_EQ(unit->vu.error_, "");
  {
    const TowardZeroRounding rounding;
    for (uint32_t i = 0; i < vt::kVertices; ++i) {
      ASSERT_EQ(vt::result(unit->data.data(), i), vt::transform(vt::vertex(i))) << "vertex " << i;
    }
  }
  EXPECT_EQ(unit->vu.endPc_, vt::kEndPc);
  EXPECT_EQ(unit->vu.instructions, vt::kPairs);
  EXPECT_EQ(unit->vu.cycle_, vt::kPairs + vt::kStallPerVertex * vt::kVertices);
  EXPECT_EQ(unit->vu.programs, 1u);
  EXPECT_GT(unit->vu.busyNs, 0u);
  EXPECT_EQ(unit->vi[3], 0u);
  EXPECT_EQ(unit->vi[2], vt::kOutput + vt::kVertices);
}

// The rounding differs from the rest of the program's: 1.0 / 3.0 is
// 0x3EAAAAAB to nearest and 0x3EAAAAAA toward zero.
TEST(VuRun, ProgramsRoundTowardZeroAndRestoreTheControlRegister) {
  auto unit = vu1(Program(VuUnit::kVu1Size).at(0, {
                                                      pair(upper::nop(), lower::div(1, kLaneX, 1, kLaneY)),
                                                      pair(upper::nop(), lower::waitq()).withE(),
                                                      kNopPair,
                                                  }));
  unit->vf[1].f[0] = 1.0f;
  unit->vf[1].f[1] = 3.0f;
  const uint32_t csr = _mm_getcsr();
  _mm_setcsr((csr & ~kRoundingField) | 0x2000);  // rounding down, to see that only the field changes
  unit->vu.run(0);
  EXPECT_EQ(_mm_getcsr(), (csr & ~kRoundingField) | 0x2000);
  _mm_setcsr(csr);
  EXPECT_EQ(unit->vi[kQ], 0x3EAAAAAAu);
  EXPECT_EQ(unit->vu.cycle_, 3u + 6u);
}

struct RunCase {
  const char* what;
  Program program;
  uint32_t start;
  uint32_t endPc;
  uint64_t pairs;
  std::vector<uint32_t> ran;     // vi registers a marking pair set
  std::vector<uint32_t> notRan;
};

TEST(VuRun, ProgramsEndOnePairAfterTheirEndBit) {
  const uint32_t top = VuUnit::kVu1Size - 8;
  const RunCase cases[] = {
      {"the first pair has the end bit; the start wraps", Program(VuUnit::kVu1Size).at(top, mark(1).withE()).at(0, mark(2)).at(8, mark(3)),
       top, 8, 2, {1, 2}, {3}},
      {"a start above code memory wraps", Program(VuUnit::kVu1Size).at(8, mark(1).withE()).at(0, mark(2)), VuUnit::kVu1Size + 8,
       0x18, 2, {1}, {2}},
      {"a branch whose delay slot holds the end bit runs its target",
       Program(VuUnit::kVu1Size)
           .at(0, {pair(upper::nop(), lower::b(7)), mark(1).withE(), mark(2)})
           .at(0x40, {mark(3), mark(4)}),
       0, 0x48, 3, {1, 3}, {2, 4}},
      {"the end bit on a branch: the delay slot runs, the program ends at the target",
       Program(VuUnit::kVu1Size).at(0, {pair(upper::nop(), lower::b(7)).withE(), mark(1), mark(2)}).at(0x40, mark(3)),
       0, 0x40, 2, {1}, {2, 3}},
      {"a branch in the end bit's delay slot does not prevent the end",
       Program(VuUnit::kVu1Size).at(0, {kNopPair.withE(), pair(upper::nop(), lower::b(6)), mark(1)}).at(0x40, mark(2)),
       0, 0x10, 2, {}, {1, 2}},
      {"a branch in a delay slot takes effect after the pair at the first target",
       Program(VuUnit::kVu1Size)
           .at(0, {pair(upper::nop(), lower::b(7)), pair(upper::nop(), lower::b(14)), mark(1)})
           .at(0x40, {mark(2), mark(3)})
           .at(0x80, {mark(4).withE(), mark(5), mark(6)}),
       0, 0x90, 5, {2, 4, 5}, {1, 3, 6}},
      {"a taken branch backwards from 0 wraps to the top of code memory",
       Program(VuUnit::kVu1Size).at(0, {pair(upper::nop(), lower::b(-3)), mark(1)}).at(top - 8, {mark(2).withE(), mark(3)}),
       0, 0, 4, {1, 2, 3}, {}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto unit = vu1(c.program);
    unit->vu.run(c.start);
    EXPECT_EQ(unit->vu.error_, "");
    EXPECT_EQ(unit->vu.endPc_, c.endPc);
    EXPECT_EQ(unit->vu.instructions, c.pairs);
    for (uint32_t n : c.ran) EXPECT_EQ(unit->vi[n], 1u) << "vi" << n;
    for (uint32_t n : c.notRan) EXPECT_EQ(unit->vi[n], 0u) << "vi" << n;
  }
}

TEST(VuRun, ALoopCountsItsIterations) {
  auto unit = vu1(Program(VuUnit::kVu1Size).at(0, {
                                                      pair(upper::nop(), lower::iaddiu(1, 0, 3)),
                                                      pair(upper::nop(), lower::iaddiu(2, 2, 5)),
                                                      pair(upper::nop(), lower::isubiu(1, 1, 1)),
                                                      pair(upper::nop(), lower::ibne(1, 0, -3)),
                                                      pair(upper::nop(), lower::iaddiu(4, 4, 1)),
                                                      kNopPair.withE(),
                                                      kNopPair,
                                                  }));
  unit->vu.run(0);
  EXPECT_EQ(unit->vi[2], 15u) << "three passes";
  EXPECT_EQ(unit->vi[4], 3u) << "the delay slot runs on every pass";
}

TEST(VuRun, TheLowerHalfSeesTheRegisterAsItWasBeforeThePair) {
  const u128 one{.f = {1.0f, 2.0f, 3.0f, 4.0f}};
  const u128 two{.f = {10.0f, 20.0f, 30.0f, 40.0f}};
  const u128 sum{.f = {11.0f, 22.0f, 33.0f, 44.0f}};
  const u128 old{.f = {-1.0f, -2.0f, -3.0f, -4.0f}};
  const u128 stored{.f = {5.0f, 6.0f, 7.0f, 8.0f}};

  // ADD vf5 with LQ vf5: the upper result wins.
  auto load = vu1(Program(VuUnit::kVu1Size).at(0, {pair(upper::add(kXyzw, 5, 1, 2), lower::lq(kXyzw, 5, 0, 0)).withE(), kNopPair}));
  // ADD vf5 with SQ vf5 and MOVE vf6 = vf5: the lower half reads the old vf5.
  auto store = vu1(Program(VuUnit::kVu1Size).at(0, {pair(upper::add(kXyzw, 5, 1, 2), lower::sq(kXyzw, 5, 1, 0)),
                                                   pair(upper::add(kXyzw, 5, 1, 1), lower::move(kXyzw, 6, 5)).withE(),
                                                   kNopPair}));
  for (VuUnit* unit : {load.get(), store.get()}) {
    unit->vf[1] = one;
    unit->vf[2] = two;
    unit->vf[5] = old;
    std::memcpy(unit->data.data(), &stored, 16);
    unit->vu.run(0);
    ASSERT_EQ(unit->vu.error_, "");
  }
  EXPECT_EQ(std::memcmp(&load->vf[5], &sum, 16), 0);
  EXPECT_EQ(std::memcmp(store->data.data() + 16, &old, 16), 0) << "SQ stored vf5 from before the ADD";
  EXPECT_EQ(std::memcmp(&store->vf[6], &sum, 16), 0) << "MOVE read vf5 as the first pair left it";
}

TEST(VuRun, AnIBitPairLoadsIAfterItsUpperHalf) {
  auto unit = vu1(Program(VuUnit::kVu1Size).at(0, {
                                                      iPair(upper::muli(kXyzw, 2, 1), 3.0f),
                                                      pair(upper::muli(kXyzw, 3, 1), lower::nop()).withE(),
                                                      kNopPair,
                                                  }));
  unit->vf[1] = u128{.f = {1.0f, 1.0f, 1.0f, 1.0f}};
  unit->vi[kI] = bits(2.0f);
  unit->vu.run(0);
  EXPECT_EQ(unit->vf[2].f[0], 2.0f) << "MULi of the I-bit pair used the old I";
  EXPECT_EQ(unit->vf[3].f[3], 3.0f) << "the next pair sees the new I";
  EXPECT_EQ(unit->vi[kI], bits(3.0f));
}

TEST(VuRun, AnUndefinedWordStopsAfterItsPairWithItsLocation) {
  const uint32_t badLower = lower::opcode(0x02) | 0x1234;
  const uint32_t badUpper = upper::byFunct(0x30, kXyzw, 1, 2, 3);
  struct Stop {
    Pair bad;
    std::string text;
  };
  const Stop stops[] = {
      {pair(upper::nop(), badLower), text::format("lower instruction 0x{:08X} at 0x0010 at 0x0010", badLower)},
      {pair(badUpper, lower::nop()), text::format("upper instruction 0x{:08X} at 0x0010", badUpper)},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.text);
    auto unit = vu1(Program(VuUnit::kVu1Size).at(0, {mark(1), mark(2), s.bad, mark(3).withE(), kNopPair}));
    const uint32_t csr = _mm_getcsr();
    unit->vu.run(0);
    EXPECT_EQ(_mm_getcsr(), csr);
    EXPECT_EQ(unit->vu.error_, s.text);
    EXPECT_EQ(unit->vi[2], 1u);
    EXPECT_EQ(unit->vi[3], 0u) << "nothing after the faulting pair runs";
    EXPECT_EQ(unit->vu.instructions, 3u);
    // The unit keeps its text; another run stops after its first pair and
    // names that place too.
    unit->vu.run(0x18);
    EXPECT_EQ(unit->vu.error_, s.text + " at 0x0018");
    EXPECT_EQ(unit->vi[3], 1u);
  }
}

// A runaway program ends after the unit's step limit, 50 million steps; the
// test gives it a budget of its own, which it ends after just the same.
TEST(VuRun, AProgramWithoutAnEndStopsAtTheStepLimit) {
  static_assert(VuMicro::kStepLimit == 50'000'000);
  auto unit = vu1(Program(VuUnit::kVu1Size).at(0, {pair(upper::nop(), lower::b(-1)), mark(1)}));
  EXPECT_EQ(unit->vu.stepLimit, VuMicro::kStepLimit);
  unit->vu.stepLimit = 200'000;
  const uint32_t csr = _mm_getcsr();
  unit->vu.run(0);
  EXPECT_EQ(_mm_getcsr(), csr);
  EXPECT_EQ(unit->vu.error_, "micro program did not end");
  EXPECT_EQ(unit->vu.instructions, 200'000u);
}

TEST(VuRun, CodeWrittenThroughMemoryRunsNext) {
  auto memory = std::make_unique<Memory>();
  uint8_t* vu1 = memory->vuMemory.data();
  testing_support::VuUnit registers(Program(8));  // registers only; its own memories are unused
  VuMicro watching(VuRegs{registers.vf.data(), registers.vi.data(), &registers.acc}, vu1 + Memory::kVu1Offset,
                   0x4000, vu1 + Memory::kVu1DataOffset, 0x4000);
  watching.codeWrites_ = &memory->vu1CodeWrites;
  VuMicro blind(VuRegs{registers.vf.data(), registers.vi.data(), &registers.acc}, vu1 + Memory::kVu1Offset, 0x4000,
                vu1 + Memory::kVu1DataOffset, 0x4000);

  // One pair and the end's delay slot, written with 128-bit stores.
  const auto upload = [&](uint32_t value) {
    const std::vector<uint8_t> code =
        Program(16).at(0, {pair(upper::nop(), lower::iaddiu(1, 0, value)).withE(), kNopPair}).bytes();
    memory->write128(Memory::kVuBase + Memory::kVu1Offset, code.data());
  };
  upload(1);
  watching.run(0);
  blind.run(0);
  EXPECT_EQ(registers.vi[1], 1u);
  upload(2);
  blind.run(0);
  EXPECT_EQ(registers.vi[1], 1u) << "a unit that does not watch the writes keeps its decoded pair";
  watching.run(0);
  EXPECT_EQ(registers.vi[1], 2u);
}

TEST(VuRun, NewCompiledBlocksMakeTheDecodedCodeStale) {
  auto unit = vu1(Program(VuUnit::kVu1Size).at(0, {kNopPair.withE(), kNopPair}));
  unit->vu.run(0);
  const uint64_t version = unit->vu.codeVersion_;
  unit->vu.run(0);
  EXPECT_EQ(unit->vu.codeVersion_, version) << "nothing changed";
  ++vuBlockGeneration;
  unit->vu.run(0);
  EXPECT_EQ(unit->vu.codeVersion_, version + 1);
  EXPECT_EQ(unit->vu.seenBlockGeneration_, vuBlockGeneration.load());
  ASSERT_EQ(unit->vu.blockCache_.size(), VuUnit::kVu1Size / 8);
  EXPECT_EQ(unit->vu.blockCache_[0].version, version + 1) << "the start was looked up again";
  EXPECT_EQ(unit->vu.blockCache_[0].fn, nullptr);
}

// Compiled blocks, as generated code would write them.
uint32_t blockThatEnds(VuMicro& m) {
  m.pairStart();
  m.r_.vi[1] = 7;
  m.delayFlags(0x80);  // not yet due when the block returns
  m.pairStart();
  m.pendingQ_ = 0x3E800000;  // a DIV in the last pair
  m.qDelay_ = 7;
  m.blockEnded_ = true;
  return 0x10000 + 0x28;  // wrapped by the run loop
}
uint32_t blockThatFails(VuMicro& m) {
  m.error_ = "lower instruction 0x04000000 at 0x0020";
  return 0x28;
}
uint32_t blockThatGoesOn(VuMicro& m) {
  m.r_.vi[2] += 1;
  return 0x40;
}

// Puts a block into the unit's cache as a lookup would, current until the
// code version moves.
void installBlock(VuUnit& unit, uint32_t pc, VuBlockFn fn) {
  unit.vu.seenBlockGeneration_ = vuBlockGeneration.load();
  unit.vu.blockCache_.resize(unit.code.size() / 8);
  unit.vu.blockCache_[pc / 8] = {unit.vu.codeVersion_, fn};
}

TEST(VuRun, ACompiledBlockThatEndsTheProgram) {
  for (bool macro : {false, true}) {
    SCOPED_TRACE(macro ? "macro machine" : "VU1");
    auto unit = vu1(Program(VuUnit::kVu1Size));
    unit->vu.landQpAtEnd_ = macro;
    installBlock(*unit, 0x20, &blockThatEnds);
    unit->vu.run(0x20);
    EXPECT_EQ(unit->vu.error_, "");
    EXPECT_FALSE(unit->vu.blockEnded_);
    EXPECT_EQ(unit->vu.endPc_, 0x28u);
    EXPECT_EQ(unit->vi[1], 7u);
    EXPECT_EQ(unit->vi[kMac], 0x80u) << "pending flags are forced out";
    EXPECT_EQ(unit->vi[kQ], macro ? 0x3E800000u : 0u);
    EXPECT_EQ(unit->vu.qDelay_, macro ? 0 : 7);
  }
}

TEST(VuRun, AFaultInACompiledBlockNamesTheBlocksEnd) {
  auto unit = vu1(Program(VuUnit::kVu1Size));
  installBlock(*unit, 0, &blockThatFails);
  unit->vu.run(0);
  EXPECT_EQ(unit->vu.error_, "lower instruction 0x04000000 at 0x0020 (in the compiled block before 0x0028)");
}

TEST(VuRun, TheProgramGoesOnWhereABlockReturns) {
  // The block at the start returns 0x40, where the interpreter goes on.
  auto unit = vu1(Program(VuUnit::kVu1Size).at(0x40, {mark(1).withE(), kNopPair}));
  installBlock(*unit, 0, &blockThatGoesOn);
  installBlock(*unit, 0x48, &blockThatGoesOn);  // never tried: the end bit has been seen there
  unit->vu.run(0);
  EXPECT_EQ(unit->vi[1], 1u);
  EXPECT_EQ(unit->vi[2], 1u);
  EXPECT_EQ(unit->vu.endPc_, 0x50u);
}

// Faults of the decode look-ahead: flags of a pair that does not fall
// through to the code after it in memory.
TEST(VuRun, ADelaySlotKeepsItsFlagsForTheLoopAfterIt) {
  // The ADD in the loop's delay slot is read by FMAND four pairs later, at
  // the loop's top; in memory a MUL follows the slot and overwrites its flags.
  auto unit = vu1(Program(VuUnit::kVu1Size).at(0, {
                                                      pair(upper::nop(), lower::iaddiu(3, 0, 2)),
                                                      pair(upper::nop(), lower::iaddiu(5, 0, 0xFF)),
                                                      kNopPair,  // 0x10: the loop
                                                      kNopPair,
                                                      kNopPair,
                                                      pair(upper::nop(), lower::fmand(4, 5)),
                                                      pair(upper::nop(), lower::isubiu(3, 3, 1)),
                                                      pair(upper::nop(), lower::ibne(3, 0, -6)),
                                                      pair(upper::add(kXyzw, 1, 2, 0), lower::nop()),  // delay slot
                                                      pair(upper::mul(kXyzw, 6, 7, 7), lower::nop()),
                                                      kNopPair,
                                                      kNopPair,
                                                      kNopPair,
                                                      kNopPair.withE(),
                                                      kNopPair,
                                                  }));
  unit->vf[2] = u128{.f = {-1.0f, -1.0f, -1.0f, -2.0f}};  // ADD of vf2 and vf0 = (0, 0, 0, 1): all negative
  unit->vu.run(0);
  EXPECT_TRUE(unit->vu.decode(0x40).flags);
  EXPECT_EQ(unit->vi[4], 0xF0u) << "FMAND saw the ADD's sign flags";
}

TEST(VuRun, TheLastPairOfAProgramKeepsItsFlags) {
  // The ADD runs as the end bit's delay slot; the MUL after it in memory never runs.
  auto unit = vu1(Program(VuUnit::kVu1Size).at(0, {
                                                      kNopPair.withE(),
                                                      pair(upper::add(kXyzw, 1, 2, 0), lower::nop()),
                                                      pair(upper::mul(kXyzw, 6, 7, 7), lower::nop()),
                                                  }));
  unit->vf[2] = u128{.f = {-1.0f, 0.0f, 1.0f, -2.0f}};
  unit->vu.run(0);
  EXPECT_EQ(unit->vi[kMac], 0x94u) << "x and w negative, y zero";
  EXPECT_EQ(unit->vi[kStatus] & 3, 3u);
}

// The macro machine lands Q and P when its program ends; other units leave
// them to count down through the next program's pairs.
TEST(VuRun, PendingQAndPAtTheEndOfAProgram) {
  const Program program = Program(VuUnit::kVu1Size).at(0, {
                                                             pair(upper::nop(), lower::ercpr(1, kLaneX)),
                                                             pair(upper::nop(), lower::div(0, kLaneW, 1, kLaneX)).withE(),
                                                             kNopPair,
                                                         });
  for (bool macro : {false, true}) {
    SCOPED_TRACE(macro ? "macro machine" : "VU1");
    auto unit = vu1(program);
    unit->vu.landQpAtEnd_ = macro;
    unit->vf[1].f[0] = 4.0f;
    unit->vu.run(0);
    EXPECT_EQ(unit->vi[kQ], macro ? bits(0.25f) : 0u);
    EXPECT_EQ(unit->vu.p_, macro ? bits(0.25f) : 0u);
    EXPECT_EQ(unit->vu.qDelay_, macro ? 0 : 6);
    EXPECT_EQ(unit->vu.pDelay_, macro ? 0 : 10);
    // An error is no normal end: nothing lands.
    unit->vi[kQ] = 0;
    unit->vu.error_ = "stop";
    unit->vu.run(0);
    EXPECT_EQ(unit->vi[kQ], 0u);
  }
}

TEST(VuRun, TheVu1UnitsQArrivesDuringTheNextProgram) {
  auto unit = vu1(Program(VuUnit::kVu1Size).at(0, {
                                                      pair(upper::nop(), lower::div(0, kLaneW, 1, kLaneX)).withE(),
                                                      kNopPair,
                                                  }).at(0x100, {kNopPair, kNopPair, kNopPair, kNopPair.withE(), kNopPair}));
  unit->vf[1].f[0] = 2.0f;
  unit->vu.run(0);
  EXPECT_EQ(unit->vu.qDelay_, 6);
  unit->vu.run(0x100);  // five pairs: Q is one pair short
  EXPECT_EQ(unit->vi[kQ], 0u);
  EXPECT_EQ(unit->vu.qDelay_, 1);
  unit->vu.run(0x100);
  EXPECT_EQ(unit->vi[kQ], bits(0.5f));
}

}  // namespace
