// Every upper handler that decoding chooses against the generic evaluator on
// the same word and registers, under both rounding modes: the same register
// results and the same queued flags; the MAC twins of the arithmetic
// instances against upperGenericMac, with the flag registers left alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ee/vu_ops.h"
#include "ee/vu_rounding.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"
#include "vu_handlers.h"

namespace {

using namespace vuasm;
using testing_support::VuUnit;

// Bit patterns that matter to the store rule and the flags, among random words.
constexpr uint32_t kPatterns[] = {
    0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x3FC00000, 0x00000001, 0x807FFFFF, 0x7F7FFFFF,
    0xFF7FFFFF, 0x7F000000, 0xFF000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00001, 0x7F800001,
    0x4F32D05E, 0xCF000000, 0x3F800001, 0x33C00000, 0x7FFFFFFF, 0x00008000, 0x4EFFFFFF, 0xC0400000,
};

// Pseudo-random source of register words: each call advances a 64-bit linear congruential state
// and takes its high 32 bits, r. When r % 3 is 0 the raw r is returned, otherwise kPatterns[r %
// 24], so about two draws in three are one of the listed edge patterns.
class Bits {
public:
  explicit Bits(uint64_t seed) : state_(seed) {}
  uint32_t next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    const uint32_t r = static_cast<uint32_t>(state_ >> 32);
    return r % 3 == 0 ? r : kPatterns[r % std::size(kPatterns)];
  }

private:
  uint64_t state_;
};

// Snapshot of one unit's register files, copied into both units of a comparison so they start
// identical.
struct Registers {
  std::array<u128, 32> vf{};
  std::array<uint32_t, 32> vi{};
  u128 acc{};
};

// The same seed always yields the same registers, which is what lets two units be built from one
// draw.
Registers randomRegisters(uint64_t seed) {
  Bits bits(seed);
  Registers r;
  // vf0 is not drawn: it stays zero except for w = 1.0, set below.
  for (int n = 1; n < 32; ++n) {
    for (uint32_t& lane : r.vf[n].uw) lane = bits.next();
  }
  r.vf[0].f[3] = 1.0f;
  for (uint32_t& lane : r.acc.uw) lane = bits.next();
  // Fixed, nonzero values in vi16, vi17 and vi18, so a handler that clears or rewrites them shows
  // up as a difference.
  r.vi[16] = 0xC3C;
  r.vi[17] = 0x5A;
  r.vi[18] = 0x123456;
  r.vi[kVuI] = bits.next();
  r.vi[kVuQ] = bits.next();
  return r;
}

struct Unit {
  // Wraps a one-pair program: the upper word under test with a lower NOP at address 0.
  Unit(uint32_t word, const Registers& regs) : unit(Program(VuUnit::kVu0Size).at(0, vuasm::pair(word, lower::nop()))) {
    unit.vf = regs.vf;
    unit.vi = regs.vi;
    unit.acc = regs.acc;
    // Both units start at the same cycle, so the due cycles of queued flags are comparable between
    // them.
    unit.vu.cycle_ = 9;
  }
  const VuMicro::Pair& pair() { return unit.vu.decode(0); }
  VuUnit unit;
};

// Compares every vf and acc lane bitwise, the whole vi array, and the four pending flag slots. The
// due cycle and value of a slot are compared only when both slots are valid.
void expectSameState(Unit& a, Unit& b) {
  for (int n = 0; n < 32; ++n) {
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(a.unit.vf[n].uw[lane], b.unit.vf[n].uw[lane]) << "vf" << n << " lane " << lane;
    }
  }
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(a.unit.acc.uw[lane], b.unit.acc.uw[lane]) << "acc lane " << lane;
  EXPECT_EQ(a.unit.vi, b.unit.vi);
  for (int slot = 0; slot < 4; ++slot) {
    const VuMicro::FlagSlot& x = a.unit.vu.pendingFlags_[slot];
    const VuMicro::FlagSlot& y = b.unit.vu.pendingFlags_[slot];
    EXPECT_EQ(x.valid, y.valid) << "slot " << slot;
    if (x.valid && y.valid) {
      EXPECT_EQ(x.due, y.due) << "slot " << slot;
      EXPECT_EQ(x.value, y.value) << "slot " << slot;
    }
  }
  EXPECT_EQ(a.unit.vu.error_, b.unit.vu.error_);
}

template <typename Fn>
void underRounding(bool towardZero, Fn fn) {
  // The toward-zero guard lives only while fn runs; with towardZero false, fn runs under the
  // rounding already in effect.
  std::optional<TowardZeroRounding> guard;
  if (towardZero) guard.emplace();
  fn();
}

// Every defined upper word with a handler of its own, in several register
// choices: fd distinct, fd = 0, and every operand the same register.
std::vector<uint32_t> wordsWithOwnHandlers() {
  // Four register choices, each with funct 0x00-0x2F and special index 0x00-0x2F: 4 × 96 = 384
  // words, including ones that decode to the generic handler.
  struct Regs {
    uint32_t dest, fd, fs, ft;
  };
  const Regs choices[] = {{kXyzw, 3, 1, 2}, {kX | kZ, 0, 4, 5}, {kY | kW, 6, 6, 6}, {kXyz, 7, 8, 0}};
  std::vector<uint32_t> words;
  for (const Regs& r : choices) {
    for (uint32_t funct = 0; funct < 0x30; ++funct) words.push_back(upper::byFunct(funct, r.dest, r.fd, r.fs, r.ft));
    for (uint32_t index = 0; index < 0x30; ++index) words.push_back(upper::special(index, r.dest, r.fs, r.ft));
  }
  return words;
}

constexpr int kRegisterSets = 12;

TEST(VuUpperAgreement, EveryHandlerAgreesWithTheGenericEvaluator) {
  const auto& generic = vu_test::upperHandlers().at("VuMicro::upperGeneric");
  int compared = 0;
  for (uint32_t word : wordsWithOwnHandlers()) {
    for (int set = 0; set < kRegisterSets; ++set) {
      for (bool towardZero : {false, true}) {
        SCOPED_TRACE(testing::Message() << std::hex << "word " << word << std::dec << " set " << set
                                        << (towardZero ? " toward zero" : " nearest"));
        // The seed mixes the word and set, so every word sees twelve different register files.
        const Registers regs = randomRegisters(word * 131u + static_cast<uint64_t>(set));
        Unit own(word, regs), reference(word, regs);
        const VuMicro::Pair& p = own.pair();
        // This leaves only the rounding loop. Each later set decodes the word again and leaves the
        // same way, so words without their own handler add nothing to the count.
        if (p.upperOp == generic) break;
        underRounding(towardZero, [&] {
          p.upperOp(own.unit.vu, p);
          VuMicro::upperGeneric(reference.unit.vu, reference.pair());
        });
        expectSameState(own, reference);
        ++compared;
      }
    }
  }
  // Funct 0x00-0x2F but OPMSUB, special 0x00-0x2F but 0x2B and OPMULA; four
  // register choices.
  EXPECT_EQ(compared, (47 + 46) * 4 * kRegisterSets * 2);
}

TEST(VuUpperAgreement, MacTwinsReturnTheMacAndLeaveTheFlagRegisters) {
  const auto& macHandlers = vu_test::upperMacHandlers();
  // The twins are keyed by the decoded pair's upperName.
  ASSERT_EQ(macHandlers.size(), 46u);
  std::map<std::string, int> seen;
  for (uint32_t word : wordsWithOwnHandlers()) {
    for (int set = 0; set < kRegisterSets; ++set) {
      for (bool towardZero : {false, true}) {
        SCOPED_TRACE(testing::Message() << std::hex << "word " << word << std::dec << " set " << set
                                        << (towardZero ? " toward zero" : " nearest"));
        const Registers regs = randomRegisters(word * 977u + static_cast<uint64_t>(set));
        Unit twin(word, regs), reference(word, regs);
        const VuMicro::Pair& p = twin.pair();
        const auto found = macHandlers.find(p.upperName);
        if (found == macHandlers.end()) break;
        ++seen[p.upperName];
        uint32_t mac = 0, expected = 0;
        underRounding(towardZero, [&] {
          mac = found->second(twin.unit.vu, p);
          expected = VuMicro::upperGenericMac(reference.unit.vu, reference.pair());
        });
        const std::string name = p.upperName;
        // The handler's name decides the case. Any name containing kMax or kMin counts as not
        // setting flags.
        const bool flagSetting = name.find("kMax") == std::string::npos && name.find("kMin") == std::string::npos;
        // MAX and MINI form no MAC: the twin gives 0, the evaluator the unchanged vi[17].
        EXPECT_EQ(mac, flagSetting ? expected : 0u);
        if (!flagSetting) {
          EXPECT_EQ(expected, regs.vi[17]);
        }
        // The flag registers must keep their starting values. Since expectSameState also compares
        // the whole vi array, upperGenericMac must leave them unchanged too.
        EXPECT_EQ(twin.unit.vi[16], regs.vi[16]);
        EXPECT_EQ(twin.unit.vi[17], regs.vi[17]);
        expectSameState(twin, reference);
        for (const VuMicro::FlagSlot& slot : twin.unit.vu.pendingFlags_) EXPECT_FALSE(slot.valid);
      }
    }
  }
  // Every one of the 46 twins was reached by at least one word.
  EXPECT_EQ(seen.size(), 46u);
}

}  // namespace
