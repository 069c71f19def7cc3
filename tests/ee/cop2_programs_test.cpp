// VU0 macro mode in EE programs run by Cpu::run on the interpreter
// (tests/fixtures/cop2), and VCALLMS on machines of their own: results are
// current at once, Q lands when a program ends, code stored just before a
// call runs, a failing program stops the run, and every Cpu's calls run on
// its own registers and memory.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/elf_loader.h"
#include "fixtures/cop2/edges.h"
#include "fixtures/cop2/transform.h"
#include "support/ee_machine.h"
#include "support/r5900_asm.h"
#include "support/vu_encoder.h"

namespace {

using namespace vuasm;
using testing_support::AsmTable;
using testing_support::EeMachine;

const std::filesystem::path kFixtures = VELMIRE_FIXTURE_DIR;
constexpr uint32_t kVu0Code = 0x11000000;
constexpr uint32_t kCodeBytes = 0x1000;

uint32_t f(float value) { return std::bit_cast<uint32_t>(value); }

// Loads a fixture, puts its arguments in a0 and a1 and runs it to its end;
// main's result (v0).
uint32_t runProgram(EeMachine& m, const char* name, uint32_t a0, uint32_t a1 = 0) {
  std::ifstream in(kFixtures / name, std::ios::binary);
  const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ElfImage image;
  std::string error;
  if (!loadElf(file, m.mem, image, error)) {
    ADD_FAILURE() << name << ": " << error;
    return 0;
  }
  m.s.reset(image.entry);
  m.s.gpr[r5900::kA0].ud[0] = a0;
  m.s.gpr[r5900::kA1].ud[0] = a1;
  m.cpu.run(50'000'000);
  return m.s.gpr[r5900::kV0].uw[0];
}

u128 quadword(EeMachine& m, uint32_t address) {
  u128 q;
  m.mem.read128(address, &q);
  return q;
}

void expectFloats(const u128& q, float x, float y, float z, float w) {
  const float lanes[] = {x, y, z, w};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(q.uw[k], f(lanes[k])) << "lane " << k;
}

TEST(Cop2Programs, EdgeCasesRunOnTheInterpreter) {
  EeMachine m;
  const uint32_t results = runProgram(m, "cop2-edges.elf", kEdgeChecks);
  ASSERT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
  auto slot = [&](int k) { return quadword(m, results + 16 * static_cast<uint32_t>(k)); };

  // VADD of (1, -2, 0, 4) and (1, 1, 0, -4): y negative, z and w zero, read by the very next CFC2.
  EXPECT_EQ(slot(kEdgeAddFlags).uw[0], 0x43u);
  EXPECT_EQ(slot(kEdgeAddFlags).uw[1], 0xC3u);
  // Q = 3 / 2 reaches the VMULq right behind the VDIV.
  expectFloats(slot(kEdgeMulq), 3.0f, 6.0f, 9.0f, 12.0f);
  // VIADDI into vi0 changes nothing; 1 - 3 wraps at 16 bits.
  EXPECT_EQ(slot(kEdgeViaddi).uw[0], 0u);
  EXPECT_EQ(slot(kEdgeViaddi).uw[1], 0xFFFEu);
  // 1 / 3: to nearest in macro mode, toward zero in a micro program, to nearest again after it.
  EXPECT_EQ(slot(kEdgeRounding).uw[0], 0x3EAAAAABu);
  EXPECT_EQ(slot(kEdgeRounding).uw[1], 0x3EAAAAAAu);
  EXPECT_EQ(slot(kEdgeRounding).uw[2], 0x3EAAAAABu);
  // 2 / 3 from a VDIV between two calls survives the second.
  EXPECT_EQ(slot(kEdgeQKept).uw[0], 0x3F2AAAABu);
  // (1.5, 2, -3, 0.25) and (2, 0.5, 4, -8): added from CMSAR0's pair, then multiplied by the code written over it.
  expectFloats(slot(kEdgeCallmsr), 3.5f, 2.5f, 1.0f, -7.75f);
  expectFloats(slot(kEdgeRewritten), 3.0f, 1.0f, -12.0f, -2.0f);
}

TEST(Cop2Programs, UndefinedMacroWordStopsTheRun) {
  EeMachine m;
  runProgram(m, "cop2-edges.elf", kEdgeUndefined);
  ASSERT_EQ(m.cpu.stopReason, StopReason::kUnimplemented);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(m.cpu.stopDetail, match,
                               std::regex(R"(VU0 macro instruction \(opcode 0x4A000033 at 0x([0-9A-F]{8})\))")))
      << m.cpu.stopDetail;
  const uint32_t at = static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
  EXPECT_EQ(m.mem.read<uint32_t>(at), COP2_UNDEFINED_WORD);
}

// Macro mode and the FPU give what the same C gives on the host, to nearest
// and in the same order.
TEST(Cop2Programs, TransformEqualsHostC) {
  EeMachine m;
  const uint32_t address = runProgram(m, "cop2-transform.elf", kTransformBoth, 1);
  ASSERT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
  Cop2Transform t;
  const u8* bytes = m.mem.hostPtr(address, sizeof t);
  ASSERT_NE(bytes, nullptr);
  std::memcpy(&t, bytes, sizeof t);
  for (int v = 0; v < kTransformVertices; ++v) {
    float r[4];
    for (int k = 0; k < 4; ++k) {
      float acc = t.matrix[0][k] * t.in[v][0];
      acc = acc + t.matrix[1][k] * t.in[v][1];
      acc = acc + t.matrix[2][k] * t.in[v][2];
      r[k] = acc + t.matrix[3][k] * 1.0f;
    }
    const float q = 1.0f / r[3];
    for (int k = 0; k < 3; ++k) r[k] = r[k] * q;
    for (int k = 0; k < 4; ++k) {
      const int expected = static_cast<int>(r[k] * 16.0f);
      EXPECT_EQ(t.macro[v][k], expected) << "vertex " << v << " lane " << k;
      EXPECT_EQ(t.fpu[v][k], expected) << "vertex " << v << " lane " << k;
    }
  }
}

// A machine whose VU0 code memory holds `program` and whose vf1, vf2 hold a, b.
std::unique_ptr<EeMachine> machineWith(const Program& program, float a, float b) {
  auto m = std::make_unique<EeMachine>();
  program.copyTo(m->mem.hostPtr(kVu0Code, kCodeBytes));
  m->s.vf[0] = CpuState::vf0Value();
  m->s.vf[1] = u128{.f = {a, a, a, a}};
  m->s.vf[2] = u128{.f = {b, b, b, b}};
  return m;
}

constexpr uint32_t kCallAt = 0x100;  // where "vcallms 0x100" starts

Program addProgram() {
  return Program(kCodeBytes).at(kCallAt, {pair(upper::add(kXyzw, 3, 1, 2), lower::nop()).withE(), kNopPair});
}
Program mulProgram() {
  return Program(kCodeBytes).at(kCallAt, {pair(upper::mul(kXyzw, 3, 1, 2), lower::nop()).withE(), kNopPair});
}

TEST(Cop2Programs, MachinesInTurnCallOnTheirOwnRegistersAndMemory) {
  const uint32_t callms = AsmTable("vu-macro").word("callms");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto m = round == 0 ? machineWith(addProgram(), 2.0f, 3.0f) : machineWith(mulProgram(), 4.0f, 5.0f);
    m->execute(callms);
    EXPECT_EQ(m->cpu.stopReason, StopReason::kRunning) << m->cpu.stopDetail;
    EXPECT_EQ(m->s.vf[3].f[0], round == 0 ? 5.0f : 20.0f);
  }
}

TEST(Cop2Programs, MachinesAtOnceCallOnTheirOwnRegistersAndMemory) {
  const uint32_t callms = AsmTable("vu-macro").word("callms");
  auto a = machineWith(addProgram(), 2.0f, 3.0f);
  auto b = machineWith(mulProgram(), 4.0f, 5.0f);
  for (int k = 0; k < 3; ++k) {
    a->s.vf[1].f[0] += 1.0f;
    a->execute(callms);
    b->execute(callms);
  }
  EXPECT_EQ(a->s.vf[3].f[0], 8.0f);   // (2 + 3) + 3
  EXPECT_EQ(b->s.vf[3].f[0], 20.0f);  // 4 * 5
  EXPECT_EQ(b->s.vf[3].f[1], 20.0f);
  EXPECT_EQ(a->cpu.stopReason, StopReason::kRunning);
  EXPECT_EQ(b->cpu.stopReason, StopReason::kRunning);
}

TEST(Cop2Programs, VcallmsrStartsAtCmsar0Pairs) {
  const uint32_t callmsr = AsmTable("vu-macro").word("callmsr");
  auto m = machineWith(addProgram(), 1.0f, 2.0f);
  m->s.vi[27] = kCallAt / 8;
  m->execute(callmsr);
  EXPECT_EQ(m->s.vf[3].f[2], 3.0f);
}

TEST(Cop2Programs, QOfAProgramEndingInDivLandsAtItsEnd) {
  const uint32_t callms = AsmTable("vu-macro").word("callms");
  auto m = machineWith(
      Program(kCodeBytes).at(kCallAt, {kNopPair.withE(), pair(upper::nop(), lower::div(1, kLaneX, 2, kLaneX))}), 3.0f,
      4.0f);
  m->execute(callms);
  EXPECT_EQ(m->s.vi[22], f(0.75f));
}

// An undefined lower word: the unit's text with its location, after
// "VU0 micro: "; the first stop reason stays.
TEST(Cop2Programs, FailingProgramStopsTheRunOnce) {
  const uint32_t callms = AsmTable("vu-macro").word("callms");
  constexpr uint32_t kUndefinedLower = 0x7E000000;  // opcode 0x3F
  auto m =
      machineWith(Program(kCodeBytes).at(kCallAt, {pair(upper::nop(), kUndefinedLower).withE(), kNopPair}), 1.0f, 1.0f);
  m->execute(callms);
  EXPECT_EQ(m->cpu.stopReason, StopReason::kUnimplemented);
  const std::string detail =
      text::format("VU0 micro: lower instruction 0x{:08X} at 0x{:04X} at 0x{:04X}", kUndefinedLower, kCallAt, kCallAt);
  EXPECT_EQ(m->cpu.stopDetail, detail);
  m->execute(callms);
  m->execute(0x4A000033);
  EXPECT_EQ(m->cpu.stopDetail, detail);
}

TEST(Cop2Programs, EarlierStopReasonWins) {
  const uint32_t callms = AsmTable("vu-macro").word("callms");
  auto m = machineWith(Program(kCodeBytes).at(kCallAt, {pair(upper::nop(), 0x7E000000).withE(), kNopPair}), 1.0f, 1.0f);
  m->cpu.halt(StopReason::kLimit, "limit");
  m->execute(callms);
  EXPECT_EQ(m->cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(m->cpu.stopDetail, "limit");
}

}  // namespace
