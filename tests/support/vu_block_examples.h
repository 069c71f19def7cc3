#pragma once
// Small VU1 micro programs whose blocks show, one case each, what compiled
// blocks must keep equal to interpreting: a WAITQ that stalls for a divide
// begun in its block while flag writes from the block before are still
// pending; a Q result from before a block landing inside it; a WAITP entered
// with a P result pending; MAC results left pending by a short block and
// written inside a long one; the I bit; SQ and LQ of the register the upper
// half writes; branches taken and not; a block that loops to its own start;
// a block entered after 64 interpreted pairs with Q and flags pending.
//
// Header-only and free of test frameworks: the generator of the compiled
// blocks and the tests both build the programs from it.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace vu_block_examples {

struct Example {
  const char* name;
  vuasm::Program program;
  std::function<void(testing_support::VuUnit&)> state;
};

inline std::vector<Example> examples() {
  using namespace vuasm;
  using testing_support::quadword;
  using testing_support::VuUnit;
  constexpr uint32_t kSize = VuUnit::kVu1Size;
  // Operands whose sum, difference and product have different flags.
  const auto operands = [](VuUnit& u) {
    u.vf[2] = quadword(0x3F800000, 0xC0000000, 0x00000000, 0x40400000);  // 1, -2, 0, 3
    u.vf[3] = quadword(0x3F800000, 0x40000000, 0x00000000, 0xC0400000);  // 1, 2, 0, -3
  };
  // Readers of the MAC and status flags into vi1 ... vi9.
  const auto readMac = [](uint32_t vi) { return lower::fmand(vi, 5); };
  const auto readStatus = [](uint32_t vi) { return lower::fsand(vi, 0xFFF); };

  std::vector<Example> out;
  // A block of three flag writes and a branch; the block after it divides
  // in its first pair and waits for Q in its third, while the writes are
  // still pending, and reads the flags around the stall.
  out.push_back({"WAITQ for a divide in the block, flags pending from the block before",
                 Program(kSize).at(0, {pair(upper::add(kXyzw, 1, 2, 3), lower::iaddiu(5, 0, 0xFF)),
                                       pair(upper::sub(kXyzw, 4, 2, 3), lower::b(1)),
                                       pair(upper::mul(kXyzw, 6, 2, 3), lower::nop()),
                                       pair(upper::nop(), lower::div(2, kLaneX, 3, kLaneW)),
                                       pair(upper::nop(), readMac(1)),
                                       pair(upper::nop(), lower::waitq()),
                                       pair(upper::mulq(kXyzw, 7, 2), readMac(2)),
                                       pair(upper::nop(), readStatus(3)),
                                       pair(upper::nop(), readMac(4)).withE(),
                                       pair(upper::nop(), readMac(6))}),
                 operands});
  // The Q result of a divide from before the program lands at the block's
  // third pair: ADDq before and after it.
  out.push_back({"a Q result pending at entry lands inside a block without waits",
                 Program(kSize).at(0, {pair(upper::addq(kXyzw, 1, 2), lower::nop()),
                                       pair(upper::addq(kXyzw, 4, 2), lower::nop()),
                                       pair(upper::addq(kXyzw, 5, 2), lower::nop()),
                                       pair(upper::addq(kXyzw, 6, 2), lower::nop()).withE(), kNopPair}),
                 [operands](VuUnit& u) {
                   operands(u);
                   u.vi[22] = 0x3F800000;  // Q = 1
                   u.vu.qDelay_ = 3;
                   u.vu.pendingQ_ = 0x41200000;  // 10
                 }});
  // WAITP with a P result pending at entry: the fast function hands over to the slow one.
  out.push_back({"WAITP entered with a P result pending",
                 Program(kSize).at(0, {pair(upper::add(kXyzw, 1, 2, 3), lower::mfp(kX, 4)),
                                       pair(upper::nop(), lower::waitp()),
                                       pair(upper::nop(), lower::mfp(kY, 4)),
                                       pair(upper::nop(), lower::esum(2)),
                                       pair(upper::nop(), lower::waitp()).withE(),
                                       pair(upper::nop(), lower::mfp(kZ, 4))}),
                 [operands](VuUnit& u) {
                   operands(u);
                   u.vu.p_ = 0x3F800000;
                   u.vu.pDelay_ = 9;
                   u.vu.pendingP_ = 0x40A00000;
                 }});
  // A 2-pair block leaves its last MAC result pending; a 6-pair block writes
  // its first pair's result inside itself, before its fifth pair.
  out.push_back({"MAC results left pending by a short block and written inside a long one",
                 Program(kSize).at(0, {pair(upper::add(kXyzw, 1, 2, 3), lower::b(0)),
                                       pair(upper::sub(kXyzw, 4, 2, 3), lower::iaddiu(5, 0, 0xFF)),
                                       pair(upper::mul(kXyzw, 6, 2, 3), readMac(1)),
                                       pair(upper::nop(), readMac(2)),
                                       pair(upper::nop(), readMac(3)),
                                       pair(upper::nop(), readMac(4)),
                                       pair(upper::nop(), readMac(6)),
                                       pair(upper::nop(), readStatus(7)).withE(),
                                       pair(upper::nop(), readMac(8))}),
                 operands});
  // The I bit: MULi reads the old I, the next pair the new one; SQ of the
  // register the upper half writes stores its old value, LQ of it leaves
  // the upper result.
  out.push_back({"the I bit and the set-aside register",
                 Program(kSize).at(0, {iPair(upper::muli(kXyzw, 1, 2), 2.0f),
                                       pair(upper::muli(kXyzw, 4, 2), lower::nop()),
                                       pair(upper::add(kXyzw, 5, 2, 3), lower::sq(kXyzw, 5, 4, 0)),
                                       pair(upper::add(kXyzw, 5, 3, 3), lower::lq(kXyzw, 5, 8, 0)),
                                       pair(upper::nop(), lower::sq(kXyzw, 5, 5, 0)).withE(), kNopPair}),
                 [operands](VuUnit& u) {
                   operands(u);
                   u.vi[21] = 0x40400000;  // I = 3
                   u.vf[5] = quadword(1, 2, 3, 4);
                   u.data[8 * 16] = 0x77;
                 }});
  // A loop whose block branches back to its own start: its compiled block
  // runs again in place, 20 rounds over more than one call, with MAC results
  // still pending from the round before at each round's start.
  out.push_back({"a block that branches to its own start",
                 Program(kSize).at(0, {pair(upper::nop(), lower::iaddiu(1, 0, 20)),
                                       pair(upper::add(kXyzw, 4, 4, 2), lower::isubiu(1, 1, 1)),
                                       pair(upper::mul(kXyzw, 5, 4, 3), lower::iaddiu(2, 2, 3)),
                                       pair(upper::nop(), lower::ibne(1, 0, -3)),
                                       pair(upper::sub(kXyzw, 6, 5, 2), lower::iaddiu(3, 3, 1)),
                                       pair(upper::nop(), readMac(7)),
                                       pair(upper::nop(), readStatus(8)).withE(),
                                       pair(upper::nop(), readMac(9))}),
                 operands});
  // 64 pairs the run loop interprets before it looks for a block again: a
  // divide and a flag write late in them are still pending when it enters
  // the block at 0x200 (its only block in mixed runs), where Q lands.
  {
    Program program(kSize);
    for (uint32_t pc = 0; pc < 61 * 8; pc += 8) program.at(pc, pair(upper::nop(), lower::iaddiu(9, 9, 1)));
    program.at(61 * 8, {pair(upper::nop(), lower::div(2, kLaneX, 3, kLaneW)),
                        pair(upper::add(kXyzw, 1, 2, 3), lower::nop()),
                        kNopPair,
                        pair(upper::addq(kXyzw, 7, 2), lower::nop()),
                        kNopPair,
                        pair(upper::nop(), readMac(1)),
                        kNopPair,
                        pair(upper::addq(kXyzw, 8, 2), lower::nop()),
                        pair(upper::nop(), readStatus(3)).withE(),
                        pair(upper::nop(), readMac(4))});
    out.push_back({"a block entered after 64 interpreted pairs with a Q result and flags pending", program, operands});
  }
  // A forward branch on vi1: taken when vi1 is 0.
  for (const uint32_t vi1 : {0u, 7u}) {
    out.push_back({vi1 == 0 ? "a branch taken" : "a branch not taken",
                   Program(kSize).at(0, {pair(upper::add(kXyzw, 1, 2, 3), lower::ibeq(1, 0, 2)),
                                         pair(upper::nop(), lower::iaddiu(2, 0, 1)),
                                         pair(upper::nop(), lower::iaddiu(3, 0, 1)),
                                         pair(upper::nop(), lower::iaddiu(4, 0, 1)),
                                         pair(upper::nop(), lower::iaddiu(6, 0, 1)).withE(), kNopPair}),
                   [operands, vi1](VuUnit& u) {
                     operands(u);
                     u.vi[1] = vi1;
                   }});
  }
  return out;
}

}  // namespace vu_block_examples
