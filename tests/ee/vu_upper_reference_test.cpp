// The upper arithmetic instances against a MIPS32 FPU under qemu, which
// computes the same single-precision operations with its rounding field set
// to nearest and toward zero. The VU clamps an infinite result to the
// largest finite float of its sign; qemu's NaNs are MIPS-encoded, so lanes
// where it gives a NaN are left to the hand-computed tables.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <vector>

#include "common/format.h"
#include "ee/vu_ops.h"
#include "ee/vu_rounding.h"
#include "support/r5900_asm.h"
#include "support/temp_dir.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace {

using namespace vuasm;
using namespace testing_support;

// Operation numbers of the reference program.
enum RefOp : uint32_t { kRefAdd, kRefSub, kRefMul, kRefMadd, kRefMsub };
// FCSR's rounding field.
enum Rounding : uint32_t { kNearest = 0, kTowardZero = 1 };

constexpr uint32_t kFs = 1, kFt = 2, kFd = 3;

struct Operation {
  RefOp ref;
  uint32_t word;  // the VU instance computing it into vf3 from vf1, vf2 and the accumulator
};
const Operation kOperations[] = {
    {kRefAdd, upper::add(kXyzw, kFd, kFs, kFt)},   {kRefSub, upper::sub(kXyzw, kFd, kFs, kFt)},
    {kRefMul, upper::mul(kXyzw, kFd, kFs, kFt)},   {kRefMadd, upper::madd(kXyzw, kFd, kFs, kFt)},
    {kRefMsub, upper::msub(kXyzw, kFd, kFs, kFt)},
};

const uint32_t kOperands[] = {
    0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x3F000000, 0x40400000, 0xC0300000, 0x3DCCCCCD,
    0x3A83126F, 0xC9310000, 0x61020A1D, 0xA76DE36D, 0x47F12040, 0x4B7FFFFF, 0x0DA24260, 0x71FC6A5E,
    0x40490FDB, 0xC02DF854, 0x7E967699, 0x805E1B9F, 0x7F61B1E6, 0xFF7FFFFF, 0x7F7FFFFF, 0x7F800000,
    0xFF800000, 0x00000001, 0x007FFFFF, 0x33C00000, 0x3F800001, 0x3F800800, 0xBF801000, 0x33800000,
};
const uint32_t kAccumulators[] = {0x00000000, 0x80000000, 0xBF801000, 0x3F800000, 0x7F7FFFFF, 0xC2F60000};

struct Case {
  Rounding rounding;
  const Operation* op;
  uint32_t a, b, acc;
};

std::vector<Case> referenceCases() {
  std::vector<Case> cases;
  for (Rounding rounding : {kNearest, kTowardZero}) {
    for (const Operation& op : kOperations) {
      const bool multiplyAdd = op.ref == kRefMadd || op.ref == kRefMsub;
      for (uint32_t a : kOperands) {
        for (uint32_t b : kOperands) {
          if (!multiplyAdd) {
            cases.push_back({rounding, &op, a, b, 0});
            continue;
          }
          for (uint32_t acc : kAccumulators) cases.push_back({rounding, &op, a, b, acc});
        }
      }
    }
  }
  return cases;
}

bool isNaN(uint32_t bits) { return (bits & 0x7F800000) == 0x7F800000 && (bits & 0x007FFFFF) != 0; }
bool isInfinity(uint32_t bits) { return (bits & 0x7FFFFFFF) == 0x7F800000; }

// The reference program's result bits for every case, one line each.
std::vector<uint32_t> underQemu(const std::vector<Case>& cases) {
  std::string input;
  for (const Case& c : cases) {
    input += text::format("{:x} {:x} {:08x} {:08x} {:08x}\n", static_cast<uint32_t>(c.rounding),
                          static_cast<uint32_t>(c.op->ref), c.a, c.b, c.acc);
  }
  TempDir dir;
  const std::filesystem::path inputFile = dir.write("cases.txt", input);
  const std::string command = shellQuote(referenceTool("qemu")) + " -cpu 24Kf " +
                              shellQuote((r5900AsmDir() / "vu-reference").string()) + " < " +
                              shellQuote(inputFile.string());
  std::istringstream lines(commandOutput(command));
  std::vector<uint32_t> results;
  std::string line;
  while (std::getline(lines, line)) results.push_back(static_cast<uint32_t>(std::stoul(line, nullptr, 16)));
  return results;
}

// Four cases of one operation and rounding mode, one per lane, through the
// decoded instance.
std::array<uint32_t, 4> onTheVu(const Case* group, int count) {
  VuUnit unit(Program(VuUnit::kVu0Size).at(0, pair(group->op->word, lower::nop())));
  for (int lane = 0; lane < count; ++lane) {
    unit.vf[kFs].uw[lane] = group[lane].a;
    unit.vf[kFt].uw[lane] = group[lane].b;
    unit.acc.uw[lane] = group[lane].acc;
  }
  const VuMicro::Pair& p = unit.vu.decode(0);
  {
    std::optional<TowardZeroRounding> guard;
    if (group->rounding == kTowardZero) guard.emplace();
    p.upperOp(unit.vu, p);
  }
  return {unit.vf[kFd].uw[0], unit.vf[kFd].uw[1], unit.vf[kFd].uw[2], unit.vf[kFd].uw[3]};
}

TEST(VuUpperReference, ArithmeticMatchesAMips32FpuInBothRoundingModes) {
  const std::vector<Case> cases = referenceCases();
  const std::vector<uint32_t> reference = underQemu(cases);
  ASSERT_EQ(reference.size(), cases.size());

  size_t compared = 0;
  for (size_t first = 0; first < cases.size();) {
    int count = 1;
    while (count < 4 && first + count < cases.size() && cases[first + count].op == cases[first].op &&
           cases[first + count].rounding == cases[first].rounding) {
      ++count;
    }
    const std::array<uint32_t, 4> lanes = onTheVu(&cases[first], count);
    for (int lane = 0; lane < count; ++lane) {
      const Case& c = cases[first + lane];
      uint32_t expected = reference[first + lane];
      if (isNaN(expected)) continue;
      if (isInfinity(expected)) expected -= 1;  // +-0x7F7FFFFF
      EXPECT_EQ(text::format("{:08X}", lanes[lane]), text::format("{:08X}", expected))
          << "op " << c.op->ref << (c.rounding == kNearest ? " nearest " : " toward zero ")
          << text::format("a {:08X} b {:08X} acc {:08X}", c.a, c.b, c.acc);
      ++compared;
    }
    first += static_cast<size_t>(count);
  }
  EXPECT_GT(compared, cases.size() * 9 / 10);
}

// The cases the reference must decide, written out: 1.0 + 1.5 * 2^-24 and a
// multiply-add whose exact value only a fused operation would keep.
TEST(VuUpperReference, TheReferenceRoundsAsStated) {
  const Operation& add = kOperations[kRefAdd];
  const Operation& madd = kOperations[kRefMadd];
  const std::vector<Case> cases = {
      {kNearest, &add, 0x3F800000, 0x33C00000, 0},
      {kTowardZero, &add, 0x3F800000, 0x33C00000, 0},
      {kNearest, &madd, 0x3F800800, 0x3F800800, 0xBF801000},
      {kTowardZero, &madd, 0x3F800800, 0x3F800800, 0xBF801000},
  };
  EXPECT_EQ(underQemu(cases), (std::vector<uint32_t>{0x3F800001, 0x3F800000, 0, 0}));
}

}  // namespace
