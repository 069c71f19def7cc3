// The VU lower operations, one word at a time: every case runs through the
// generic evaluator (VuMicro::lower) and through the handler the decoder
// picks for the same word, which must leave the unit in the same state.
// Expected values are hand-computed from the hardware rules.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/format.h"
#include "ee/vu_lower.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace {

using namespace vuasm;
using testing_support::VuUnit;

constexpr uint32_t kPc = 0x100;  // where the word under test sits
// Quadword count of the VU1 data memory, which is also passed to vuLowerCommon; the wrap cases
// below expect offset -1 from 0 and address 0xFFFF to land on quadword 1023.
constexpr uint32_t kQuadwords = VuUnit::kVu1Size / 16;
// Indexes of the special registers inside vi; the cases read and set the status, MAC, clipping, R
// and Q values as vi[kStatus], vi[kMac] and so on.
constexpr uint32_t kStatus = 16, kMac = 17, kClip = 18, kR = 20, kQ = 22;
// Bit patterns of the largest finite float and its negative; division by a zero, ERCPR of a zero
// and overflowing results are expected to saturate to one of these rather than to an infinity.
constexpr uint32_t kLargest = 0x7F7FFFFF, kLargestNegative = 0xFF7FFFFF;

// Raw IEEE bits of f, so expected lanes are compared bit for bit rather than as floats.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Lanes are given in x, y, z, w order; this overload takes raw bits, the float one below goes
// through bits, so 0.0f and -0.0f give different quadwords.
u128 quad(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return testing_support::quadword(x, y, z, w); }
u128 quad(float x, float y, float z, float w) { return quad(bits(x), bits(y), bits(z), bits(w)); }

// Byte comparison of all four lanes: it tells -0.0 from 0.0 and matches NaN payloads, which a
// float comparison would not.
bool same(const u128& a, const u128& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A VU1-sized unit whose data memory holds recognisable quadwords: lane k of
// quadword q is q * 16 + k.
std::unique_ptr<VuUnit> makeUnit() {
  // An empty VU1-sized program; runCase and the tests load the word under test afterwards.
  auto unit = std::make_unique<VuUnit>(Program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  // Fills data so every value read can be traced to its address: quadword 7 holds (112, 113, 114,
  // 115), i.e. 0x70 to 0x73.
  for (uint32_t q = 0; q < kQuadwords; ++q) {
    const u128 v = quad(q * 16, q * 16 + 1, q * 16 + 2, q * 16 + 3);
    std::memcpy(unit->data.data() + q * 16, &v, 16);
  }
  // vf1 to vf31 get n * 0x100 + lane, e.g. vf2 = (0x200, 0x201, 0x202, 0x203), so lanes a case
  // must leave alone are recognisable; vf0 is left as the unit sets it, which the cases expect to
  // be (0, 0, 0, 1.0).
  for (uint32_t n = 1; n < 32; ++n) unit->vf[n] = quad(n * 0x100, n * 0x100 + 1, n * 0x100 + 2, n * 0x100 + 3);
  return unit;
}

// Reads quadword q as raw bytes; q must be below kQuadwords.
u128 dataAt(const VuUnit& unit, uint32_t q) {
  u128 v;
  std::memcpy(&v, unit.data.data() + q * 16, 16);
  return v;
}
// Overwrites quadword q of data memory; q must be below kQuadwords, as for dataAt.
void setData(VuUnit& unit, uint32_t q, const u128& v) { std::memcpy(unit.data.data() + q * 16, &v, 16); }

// The whole observable state of a unit.
void expectSameState(const VuUnit& a, const VuUnit& b) {
  // Compares registers, accumulator and memory, then the pending divider and elementary-function
  // values with their delays, P, the pending branch and the error text; each is a place where the
  // two paths could diverge.
  for (int n = 0; n < 32; ++n) EXPECT_TRUE(same(a.vf[n], b.vf[n])) << "vf" << n;
  EXPECT_EQ(a.vi, b.vi);
  EXPECT_TRUE(same(a.acc, b.acc));
  EXPECT_EQ(a.data, b.data);
  EXPECT_EQ(a.vu.pendingQ_, b.vu.pendingQ_);
  EXPECT_EQ(a.vu.qDelay_, b.vu.qDelay_);
  EXPECT_EQ(a.vu.pendingP_, b.vu.pendingP_);
  EXPECT_EQ(a.vu.pDelay_, b.vu.pDelay_);
  EXPECT_EQ(a.vu.p_, b.vu.p_);
  EXPECT_EQ(a.vu.branchPending_, b.vu.branchPending_);
  EXPECT_EQ(a.vu.branchTarget_, b.vu.branchTarget_);
  EXPECT_EQ(a.vu.error_, b.vu.error_);
}

// One row: what labels failures, word is the lower instruction, setup may be null and runs on both
// units, check runs on the generic unit only.
struct LowerCase {
  const char* what;
  uint32_t word;
  std::function<void(VuUnit&)> setup;
  std::function<void(const VuUnit&)> check;
};

// Runs a case both ways, checks the generic result and the agreement.
void runCase(const LowerCase& c) {
  SCOPED_TRACE(c.what);
  // Two units built the same way, so any difference after the step comes from the two paths alone.
  auto generic = makeUnit();
  auto decoded = makeUnit();
  for (VuUnit* unit : {generic.get(), decoded.get()}) {
    // The word sits at kPc behind an upper NOP, so only the lower half can change state; the
    // decoder reads it from this program.
    unit->load(Program(VuUnit::kVu1Size).at(kPc, pair(upper::nop(), c.word)));
    // Setup is applied to both units alike, so they still match before the step.
    if (c.setup) c.setup(*unit);
  }
  // Generic path: interprets the raw word directly; the address feeds branch targets, links and
  // the error text.
  generic->vu.lower(c.word, kPc);
  // Decoded path: the pair at kPc is decoded, then its chosen lower handler runs with the unit,
  // the decoded fields and the same address.
  const VuMicro::Pair& p = decoded->vu.decode(kPc);
  p.lowerOp(decoded->vu, p, kPc);
  // Expectations are checked on the generic unit; the decoded one is held to them only through the
  // state comparison below.
  c.check(*generic);
  // Adds the handler's name to any mismatch, so a failing comparison names the handler that
  // diverged.
  SCOPED_TRACE(p.lowerName);
  expectSameState(*generic, *decoded);
}

void runCases(std::initializer_list<LowerCase> cases) {
  for (const LowerCase& c : cases) runCase(c);
}

TEST(VuLower, LoadsAndStoresWrapInDataMemory) {
  // Worked addresses: LQ kX|kZ with vi1 = 4 and offset 3 reads quadword 7, so x = 112 and z = 114,
  // while y and w keep vf2's 0x201 and 0x203; SQ with vi4 = 8 and offset 2 writes vf3's y and w
  // into quadword 10, leaving 160 and 162; ILWR with vi1 = 0x400 + 12 wraps to quadword 12 and
  // takes lane z, 194.
  runCases({
      {"LQ at vi + simm11 = -1 reads quadword 1023", lower::lq(kXyzw, 2, -1, 1), [](VuUnit& u) { u.vi[1] = 0; },
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[2], dataAt(u, 1023))); }},
      {"LQ writes only the dest lanes", lower::lq(kX | kZ, 2, 3, 1), [](VuUnit& u) { u.vi[1] = 4; },
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[2], quad(7u * 16, 0x201u, 7u * 16 + 2, 0x203u))); }},
      {"LQ into vf0 loads nothing", lower::lq(kXyzw, 0, 3, 1), nullptr,
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[0], quad(0.0f, 0.0f, 0.0f, 1.0f))); }},
      {"SQ stores the dest lanes at vi[it] + simm11", lower::sq(kY | kW, 3, 2, 4), [](VuUnit& u) { u.vi[4] = 8; },
       [](const VuUnit& u) { EXPECT_TRUE(same(dataAt(u, 10), quad(160u, 0x301u, 162u, 0x303u))); }},
      {"SQ of vf0 stores (0, 0, 0, 1.0)", lower::sq(kXyzw, 0, 0, 4), [](VuUnit& u) { u.vi[4] = 3; },
       [](const VuUnit& u) { EXPECT_TRUE(same(dataAt(u, 3), quad(0.0f, 0.0f, 0.0f, 1.0f))); }},
      {"LQI with is = 0 loads quadword 0 and leaves vi0 at 0", lower::lqi(kXyzw, 2, 0), nullptr,
       [](const VuUnit& u) {
         // The post-increment of vi0 is discarded, so both the load address and vi0 stay 0.
         EXPECT_TRUE(same(u.vf[2], dataAt(u, 0)));
         EXPECT_EQ(u.vi[0], 0u);
       }},
      {"LQI loads, then steps vi[is] on, wrapping at 16 bits", lower::lqi(kX | kY, 2, 1),
       [](VuUnit& u) { u.vi[1] = 0xFFFF; },
       [](const VuUnit& u) {
         // Address 0xFFFF wraps to quadword 1023, giving x = 16368 and y = 16369; z and w keep
         // vf2's values.
         EXPECT_TRUE(same(u.vf[2], quad(1023u * 16, 1023u * 16 + 1, 0x202u, 0x203u)));
         // 0xFFFF + 1 truncated to 16 bits.
         EXPECT_EQ(u.vi[1], 0u);
       }},
      {"LQI into vf0 still steps vi[is] on", lower::lqi(kXyzw, 0, 1), [](VuUnit& u) { u.vi[1] = 5; },
       [](const VuUnit& u) {
         // The increment happens even though the vf0 write is dropped.
         EXPECT_EQ(u.vi[1], 6u);
         EXPECT_TRUE(same(u.vf[0], quad(0.0f, 0.0f, 0.0f, 1.0f)));
       }},
      {"SQI stores at vi[it], then steps it on", lower::sqi(kXyzw, 5, 2), [](VuUnit& u) { u.vi[2] = 9; },
       [](const VuUnit& u) {
         // Stored at the old vi2, 9, and only then is vi2 stepped to 10.
         EXPECT_TRUE(same(dataAt(u, 9), u.vf[5]));
         EXPECT_EQ(u.vi[2], 10u);
       }},
      {"LQD steps vi[is] back first", lower::lqd(kXyzw, 2, 1), [](VuUnit& u) { u.vi[1] = 3; },
       [](const VuUnit& u) {
         // Pre-decrement: vi1 goes from 3 to 2 before the load, so quadword 2 is read, not 3.
         EXPECT_TRUE(same(u.vf[2], dataAt(u, 2)));
         EXPECT_EQ(u.vi[1], 2u);
       }},
      {"SQD with it = 0 stores at quadword 0 without a decrement", lower::sqd(kXyzw, 6, 0), nullptr,
       [](const VuUnit& u) {
         // vi0 is never decremented, so the store lands at quadword 0.
         EXPECT_TRUE(same(dataAt(u, 0), u.vf[6]));
         EXPECT_EQ(u.vi[0], 0u);
       }},
      {"SQD from 0 wraps to 0xFFFF, quadword 1023", lower::sqd(kXyzw, 6, 3), [](VuUnit& u) { u.vi[3] = 0; },
       [](const VuUnit& u) {
         // 0 - 1 truncates to 0xFFFF, which as an address wraps to quadword 1023.
         EXPECT_TRUE(same(dataAt(u, 1023), u.vf[6]));
         EXPECT_EQ(u.vi[3], 0xFFFFu);
       }},
      {"ILW with dest 0 reads lane w", lower::ilw(0, 3, 1, 2),
       [](VuUnit& u) {
         // Address vi2 + 1 = 5; with no dest lane set, lane w is read and only its low 16 bits,
         // 0xABCD, reach vi3.
         u.vi[2] = 4;
         setData(u, 5, quad(0x11111111u, 0x22222222u, 0x33333333u, 0x4444ABCDu));
       },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0xABCDu); }},
      {"ILW reads the first dest lane, low 16 bits", lower::ilw(kY | kW, 3, 0, 2), [](VuUnit& u) { u.vi[2] = 7; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], (7u * 16 + 1) & 0xFFFF); }},
      {"ILW into vi0 is dropped", lower::ilw(kX, 0, 0, 2), nullptr, [](const VuUnit& u) { EXPECT_EQ(u.vi[0], 0u); }},
      {"ISW writes vi[it] zero-extended into the dest lanes", lower::isw(kX | kW, 3, -2, 2),
       [](VuUnit& u) {
         // vi2 + (-2) = -1 wraps to quadword 1023; x and w get 0xFEDC, y and z keep 16369 and
         // 16370.
         u.vi[2] = 1;
         u.vi[3] = 0xFEDC;
       },
       [](const VuUnit& u) { EXPECT_TRUE(same(dataAt(u, 1023), quad(0xFEDCu, 1023u * 16 + 1, 1023u * 16 + 2, 0xFEDCu))); }},
      {"ILWR reads at vi[is]", lower::ilwr(kZ, 4, 1), [](VuUnit& u) { u.vi[1] = 0x400 + 12; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[4], 12u * 16 + 2); }},
      {"ISWR writes at vi[is]", lower::iswr(kY, 4, 1),
       [](VuUnit& u) {
         // 0x8001 is stored zero-extended into lane y of quadword 12; x, z and w keep 192, 194 and
         // 195.
         u.vi[1] = 12;
         u.vi[4] = 0x8001;
       },
       [](const VuUnit& u) { EXPECT_TRUE(same(dataAt(u, 12), quad(192u, 0x8001u, 194u, 195u))); }},
  });
}

TEST(VuLower, IntegerArithmeticKeeps16Bits) {
  // IADDIU: 0x8001 + 0x7FFF = 0x10000, truncated to 0; ISUBIU: 0 - 1 = 0xFFFF; IADDI: 10 + (-16) =
  // -6, kept as 0xFFFA.
  runCases({
      {"IADDIU 0x8001 + 0x7FFF gives 0", lower::iaddiu(2, 1, 0x7FFF), [](VuUnit& u) { u.vi[1] = 0x8001; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[2], 0u); }},
      {"ISUBIU 0 - 1 gives 0xFFFF", lower::isubiu(2, 1, 1), [](VuUnit& u) { u.vi[1] = 0; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[2], 0xFFFFu); }},
      {"IADDI adds a signed 5-bit immediate", lower::iaddi(2, 1, -16), [](VuUnit& u) { u.vi[1] = 10; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[2], 0xFFFAu); }},
      {"IADD", lower::iadd(3, 1, 2),
       [](VuUnit& u) {
         // 0xFFFF + 3 = 0x10002, truncated to 2.
         u.vi[1] = 0xFFFF;
         u.vi[2] = 3;
       },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 2u); }},
      {"IADD into vi0 is dropped", lower::iadd(0, 1, 2), [](VuUnit& u) { u.vi[1] = 5; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[0], 0u); }},
      {"ISUB", lower::isub(3, 1, 2),
       [](VuUnit& u) {
         // 2 - 3 = -1, kept as 0xFFFF.
         u.vi[1] = 2;
         u.vi[2] = 3;
       },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0xFFFFu); }},
      {"IAND", lower::iand(3, 1, 2),
       [](VuUnit& u) {
         // 0xF0F0 & 0x3C3C = 0x3030.
         u.vi[1] = 0xF0F0;
         u.vi[2] = 0x3C3C;
       },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0x3030u); }},
      {"IOR", lower::ior(15, 1, 2),
       [](VuUnit& u) {
         // 0xF000 | 0x000F = 0xF00F.
         u.vi[1] = 0xF000;
         u.vi[2] = 0x000F;
       },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[15], 0xF00Fu); }},
  });
}

TEST(VuLower, MovesBetweenRegisters) {
  // MOVE kX|kW from vf1 gives (0x100, 0x201, 0x202, 0x103): unselected lanes keep vf2's pattern.
  // MR32 moves fs.y, z, w, x into x, y, z, w, so vf1 becomes (0x101, 0x102, 0x103, 0x100); with
  // dest y alone, vf2.y takes vf1.z, 0x102. MFIR of 0x8001 fills the lanes with 0xFFFF8001. MTIR
  // of 0x12345678 in lane z keeps 0x5678.
  runCases({
      {"MOVE copies the dest lanes", lower::move(kX | kW, 2, 1), nullptr,
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[2], quad(0x100u, 0x201u, 0x202u, 0x103u))); }},
      {"MR32 rotates fs left by one lane", lower::mr32(kXyzw, 2, 1), nullptr,
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[2], quad(0x101u, 0x102u, 0x103u, 0x100u))); }},
      {"MR32 with fs = ft reads every lane first", lower::mr32(kXyzw, 1, 1), nullptr,
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[1], quad(0x101u, 0x102u, 0x103u, 0x100u))); }},
      {"MR32 writes only the dest lanes", lower::mr32(kY, 2, 1), nullptr,
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[2], quad(0x200u, 0x102u, 0x202u, 0x203u))); }},
      {"MFIR sign-extends vi[is]", lower::mfir(kX | kZ, 2, 1), [](VuUnit& u) { u.vi[1] = 0x8001; },
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[2], quad(0xFFFF8001u, 0x201u, 0xFFFF8001u, 0x203u))); }},
      {"MFIR of a positive value", lower::mfir(kXyzw, 2, 1), [](VuUnit& u) { u.vi[1] = 0x7FFF; },
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[2], quad(0x7FFFu, 0x7FFFu, 0x7FFFu, 0x7FFFu))); }},
      {"MTIR takes the low 16 bits of lane fsf", lower::mtir(3, 1, kLaneZ),
       [](VuUnit& u) { u.vf[1].uw[2] = 0x12345678; }, [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0x5678u); }},
      {"MTIR into vi0 is dropped", lower::mtir(0, 1, kLaneX), nullptr, [](const VuUnit& u) { EXPECT_EQ(u.vi[0], 0u); }},
      {"MFP writes P into the dest lanes", lower::mfp(kY | kZ, 2), [](VuUnit& u) { u.vu.p_ = 0x40490FDB; },
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[2], quad(0x200u, 0x40490FDBu, 0x40490FDBu, 0x203u))); }},
      {"MFP into vf0 writes nothing", lower::mfp(kXyzw, 0), [](VuUnit& u) { u.vu.p_ = 0x40490FDB; },
       [](const VuUnit& u) { EXPECT_TRUE(same(u.vf[0], quad(0.0f, 0.0f, 0.0f, 1.0f))); }},
  });
}

// The clipping rows write their result to vi1: FCEQ compares the low 24 bits, so 0x1ABCDEF matches
// 0xABCDEF; FCAND gives 1 when any bit is shared (0x100 & 0x300); FCOR needs all 24 ones (0xFF00FF
// | 0x00FF00 = 0xFFFFFF); FCGET keeps the low 12 bits, 0xDEF.
TEST(VuLower, FlagOperations) {
  // FSEQ compares only the low 12 status bits, so 0x1042 matches 0x042. FSSET keeps the
  // immediate's bits 6-11 and the old bits 0-5: (0x5C3 & 0xFC0) | (0xFFF & 0x03F) = 0x5FF. FSAND:
  // 0x8C3 & 0x841 = 0x841. FSOR gives 1 only when status | imm is all twelve ones: 0xF0F | 0x0F0 =
  // 0xFFF, but 0xF0F | 0x070 = 0xF7F.
  runCases({
      {"FSEQ compares the 12 status bits", lower::fseq(3, 0x042), [](VuUnit& u) { u.vi[kStatus] = 0x1042; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 1u); }},
      {"FSEQ unequal", lower::fseq(3, 0x043), [](VuUnit& u) { u.vi[kStatus] = 0x042; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0u); }},
      {"FSSET writes only the sticky bits 6-11", lower::fsset(0x5C3), [](VuUnit& u) { u.vi[kStatus] = 0xFFF; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[kStatus], 0x5FFu); }},
      {"FSAND", lower::fsand(3, 0x841), [](VuUnit& u) { u.vi[kStatus] = 0x8C3; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0x841u); }},
      {"FSOR all ones", lower::fsor(3, 0x0F0), [](VuUnit& u) { u.vi[kStatus] = 0xF0F; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 1u); }},
      {"FSOR not all ones", lower::fsor(3, 0x070), [](VuUnit& u) { u.vi[kStatus] = 0xF0F; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0u); }},
      {"FMEQ", lower::fmeq(3, 2),
       [](VuUnit& u) {
         // MAC 0x80 equals vi2, so vi3 = 1.
         u.vi[kMac] = 0x80;
         u.vi[2] = 0x80;
       },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 1u); }},
      {"FMAND", lower::fmand(3, 2),
       [](VuUnit& u) {
         // 0xF3 & 0x3C = 0x30.
         u.vi[kMac] = 0xF3;
         u.vi[2] = 0x3C;
       },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0x30u); }},
      {"FMOR all ones", lower::fmor(3, 2),
       [](VuUnit& u) {
         // 0x00FF | 0xFF00 = 0xFFFF, all sixteen bits, gives 1.
         u.vi[kMac] = 0x00FF;
         u.vi[2] = 0xFF00;
       },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 1u); }},
      {"FMOR not all ones", lower::fmor(3, 2),
       [](VuUnit& u) {
         // 0x00F7 | 0xFF00 = 0xFFF7 misses bit 3, so the result is 0.
         u.vi[kMac] = 0x00F7;
         u.vi[2] = 0xFF00;
       },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0u); }},
      {"FCEQ compares the 24 clipping bits into vi1", lower::fceq(0xABCDEF),
       [](VuUnit& u) { u.vi[kClip] = 0x1ABCDEF; }, [](const VuUnit& u) { EXPECT_EQ(u.vi[1], 1u); }},
      {"FCSET", lower::fcset(0x123456), nullptr, [](const VuUnit& u) { EXPECT_EQ(u.vi[kClip], 0x123456u); }},
      {"FCAND some bit", lower::fcand(0x000300), [](VuUnit& u) { u.vi[kClip] = 0x000100; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[1], 1u); }},
      {"FCAND no bit", lower::fcand(0x000200), [](VuUnit& u) { u.vi[kClip] = 0x000100; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[1], 0u); }},
      {"FCOR", lower::fcor(0x00FF00), [](VuUnit& u) { u.vi[kClip] = 0xFF00FF; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[1], 1u); }},
      {"FCGET takes the last two judgements", lower::fcget(3), [](VuUnit& u) { u.vi[kClip] = 0xABCDEF; },
       [](const VuUnit& u) { EXPECT_EQ(u.vi[3], 0xDEFu); }},
  });
}

TEST(VuLower, BranchesLeaveTheirTargetPending) {
  // Builds a check that the branch is left pending with the given target instead of taking effect
  // at once.
  const auto target = [](uint32_t address) {
    return [address](const VuUnit& u) {
      EXPECT_TRUE(u.vu.branchPending_);
      EXPECT_EQ(u.vu.branchTarget_, address);
    };
  };
  // A branch that is not taken leaves nothing pending.
  const auto notTaken = [](const VuUnit& u) { EXPECT_FALSE(u.vu.branchPending_); };
  // Builds a setup that puts value into vi[n].
  const auto setVi = [](uint32_t n, uint32_t value) { return [=](VuUnit& u) { u.vi[n] = value; }; };
  // Targets are kPc + 8 + offset * 8: B -4 gives 0x108 - 32 = 0xE8, offset 3 gives 0x120, offset 1
  // gives 0x110 and offset 2 gives 0x118. The conditional rows read vi as signed 16-bit values, so
  // 0x8000 and 0xFFFF count as negative.
  runCases({
      {"B backwards", lower::b(-4), nullptr, target(kPc + 8 - 32)},
      {"BAL links the pair after the delay slot", lower::bal(15, 3), nullptr,
       [&](const VuUnit& u) {
         // Target 0x120; the link is (0x100 + 16) / 8 = 0x22, the pair after the delay slot
         // counted in 8-byte pairs.
         target(kPc + 8 + 24)(u);
         EXPECT_EQ(u.vi[15], (kPc + 16) / 8);
       }},
      {"BAL with it = 0 branches without a link", lower::bal(0, 3), nullptr,
       [&](const VuUnit& u) {
         // The link to vi0 is discarded, but the branch is still pending.
         target(kPc + 8 + 24)(u);
         EXPECT_EQ(u.vi[0], 0u);
       }},
      {"JR jumps to vi[is] x 8", lower::jr(4), setVi(4, 0x1234), target(0x1234u * 8)},
      {"JALR with is = it jumps to the old value", lower::jalr(3, 3), setVi(3, 0x40),
       [&](const VuUnit& u) {
         // The target 0x40 * 8 = 0x200 uses vi3 as read before the link 0x22 overwrites it.
         target(0x200)(u);
         EXPECT_EQ(u.vi[3], (kPc + 16) / 8);
       }},
      {"IBEQ compares 16-bit values", lower::ibeq(2, 1, 1),
       [](VuUnit& u) {
         // Equal as 16-bit values: both are 0xFFFF.
         u.vi[1] = 0xFFFF;
         u.vi[2] = 0xFFFF;
       },
       target(kPc + 16)},
      {"IBEQ unequal", lower::ibeq(2, 1, 1), setVi(1, 1), notTaken},
      {"IBNE", lower::ibne(2, 1, 1), setVi(1, 1), target(kPc + 16)},
      {"IBNE equal", lower::ibne(2, 1, 1), nullptr, notTaken},
      {"IBLTZ of 0x8000", lower::ibltz(1, 2), setVi(1, 0x8000), target(kPc + 24)},
      {"IBLTZ of 0", lower::ibltz(1, 2), setVi(1, 0), notTaken},
      {"IBGTZ of 0x7FFF", lower::ibgtz(1, 2), setVi(1, 0x7FFF), target(kPc + 24)},
      {"IBGTZ of 0xFFFF", lower::ibgtz(1, 2), setVi(1, 0xFFFF), notTaken},
      {"IBLEZ of 0", lower::iblez(1, 2), setVi(1, 0), target(kPc + 24)},
      {"IBLEZ of 1", lower::iblez(1, 2), setVi(1, 1), notTaken},
      {"IBGEZ of 0", lower::ibgez(1, 2), setVi(1, 0), target(kPc + 24)},
      {"IBGEZ of 0x8000", lower::ibgez(1, 2), setVi(1, 0x8000), notTaken},
  });
}

TEST(VuLower, TheDividerWaitsInPendingQ) {
  // Checks that the divider result is only pending: value and delay are set, and Q itself is still
  // 0.
  const auto q = [](uint32_t value, int delay) {
    return [=](const VuUnit& u) {
      EXPECT_EQ(u.vu.pendingQ_, value);
      EXPECT_EQ(u.vu.qDelay_, delay);
      EXPECT_EQ(u.vi[kQ], 0u);
    };
  };
  // Puts the numerator in vf1.y and the denominator in vf2.z, the lanes every row here selects.
  const auto operands = [](uint32_t a, uint32_t b) {
    return [=](VuUnit& u) {
      u.vf[1].uw[1] = a;  // fs.y
      u.vf[2].uw[2] = b;  // ft.z
    };
  };
  // 6 / -2 = -3 with delay 7. Division by a signed zero saturates with the sign of the quotient: 1
  // / -0 and -0 / 0 give kLargestNegative, while 0 / 0 gives kLargest. kLargest divided by
  // 0x80800000 overflows and also saturates negative. A NaN denominator is not taken as zero: its
  // bits come back. SQRT takes |-6.25| and gives 2.5; RSQRT is 3 / sqrt(|-4|) = 1.5 with delay 13.
  runCases({
      {"DIV fs.fsf / ft.ftf", lower::div(1, kLaneY, 2, kLaneZ), operands(bits(6.0f), bits(-2.0f)), q(bits(-3.0f), 7)},
      {"DIV of 1.0 by -0.0", lower::div(1, kLaneY, 2, kLaneZ), operands(bits(1.0f), bits(-0.0f)),
       q(kLargestNegative, 7)},
      {"DIV of -0.0 by 0.0", lower::div(1, kLaneY, 2, kLaneZ), operands(bits(-0.0f), 0), q(kLargestNegative, 7)},
      {"DIV of 0.0 by 0.0", lower::div(1, kLaneY, 2, kLaneZ), operands(0, 0), q(kLargest, 7)},
      {"DIV overflowing to -infinity", lower::div(1, kLaneY, 2, kLaneZ), operands(kLargest, 0x80800000),
       q(kLargestNegative, 7)},
      {"DIV by a NaN is no zero", lower::div(1, kLaneY, 2, kLaneZ), operands(bits(1.0f), 0x7FC00001),
       q(0x7FC00001, 7)},
      {"SQRT of |ft.ftf|", lower::sqrt(2, kLaneZ), operands(0, bits(-6.25f)), q(bits(2.5f), 7)},
      {"RSQRT of 1.0 by 0.0", lower::rsqrt(1, kLaneY, 2, kLaneZ), operands(bits(1.0f), 0), q(kLargest, 13)},
      {"RSQRT of 3.0 by -4.0", lower::rsqrt(1, kLaneY, 2, kLaneZ), operands(bits(3.0f), bits(-4.0f)),
       q(bits(1.5f), 13)},
      {"A second DIV replaces the pending one", lower::div(1, kLaneY, 2, kLaneZ),
       [&](VuUnit& u) {
         // The old pending value, with 2 cycles left, is discarded: the quotient 0.25 replaces it
         // and the delay restarts at 7.
         operands(bits(1.0f), bits(4.0f))(u);
         u.vu.pendingQ_ = 0x12345678;
         u.vu.qDelay_ = 2;
       },
       q(bits(0.25f), 7)},
  });
}

TEST(VuLower, TheElementaryFunctionsWaitInPendingP) {
  // Checks that the elementary-function result is only pending: value and delay are set, and P
  // itself is still 0.
  const auto p = [](uint32_t value, int delay) {
    return [=](const VuUnit& u) {
      EXPECT_EQ(u.vu.pendingP_, value);
      EXPECT_EQ(u.vu.pDelay_, delay);
      EXPECT_EQ(u.vu.p_, 0u);
    };
  };
  // Every row reads vf3; setup sets its four lanes.
  const auto v = [](float x, float y, float z, float w) { return [=](VuUnit& u) { u.vf[3] = quad(x, y, z, w); }; };
  // ESADD sums the squares of x, y and z (1 + 4 + 9 = 14), ignoring w; ERSADD gives 1 / (1 + 1 +
  // 4) = 1/6; ELENG gives sqrt(4 + 9 + 36) = 7; ERLENG gives 1 / sqrt(9 + 16) = 0.2; ESUM adds all
  // four lanes, 15. ESQRT takes |-16|. ERCPR of a signed zero saturates with that zero's sign.
  // EATANxy and EATANxz take y or z over x, 0 / 1, so both give 0. EEXP of 0 gives 1.0, while -100
  // saturates to kLargest. Delays range from 11 for ESADD to 54 for the arctangents.
  runCases({
      {"ESADD", lower::esadd(3), v(1.0f, 2.0f, 3.0f, 100.0f), p(bits(14.0f), 11)},
      {"ERSADD", lower::ersadd(3), v(1.0f, 1.0f, 2.0f, 0.0f), p(bits(1.0f / 6.0f), 18)},
      {"ELENG", lower::eleng(3), v(2.0f, 3.0f, 6.0f, 0.0f), p(bits(7.0f), 18)},
      {"ERLENG", lower::erleng(3), v(0.0f, 3.0f, 4.0f, 0.0f), p(bits(0.2f), 24)},
      {"ESUM", lower::esum(3), v(1.0f, 2.0f, 4.0f, 8.0f), p(bits(15.0f), 12)},
      {"ESQRT of |fs.fsf|", lower::esqrt(3, kLaneW), v(0.0f, 0.0f, 0.0f, -16.0f), p(bits(4.0f), 12)},
      {"ERSQRT", lower::ersqrt(3, kLaneZ), v(0.0f, 0.0f, 0.25f, 0.0f), p(bits(2.0f), 18)},
      {"ERCPR of 0.0", lower::ercpr(3, kLaneX), v(0.0f, 1.0f, 1.0f, 1.0f), p(kLargest, 12)},
      {"ERCPR of -0.0", lower::ercpr(3, kLaneX), v(-0.0f, 1.0f, 1.0f, 1.0f), p(kLargestNegative, 12)},
      {"ERCPR of 4.0", lower::ercpr(3, kLaneY), v(0.0f, 4.0f, 1.0f, 1.0f), p(bits(0.25f), 12)},
      {"ESIN of 0", lower::esin(3, kLaneX), v(0.0f, 1.0f, 1.0f, 1.0f), p(0, 29)},
      {"EATAN of 0", lower::eatan(3, kLaneX), v(0.0f, 1.0f, 1.0f, 1.0f), p(0, 54)},
      {"EATANxy of (1, 0)", lower::eatanxy(3), v(1.0f, 0.0f, 5.0f, 1.0f), p(0, 54)},
      {"EATANxz of (1, 0)", lower::eatanxz(3), v(1.0f, 5.0f, 0.0f, 1.0f), p(0, 54)},
      {"EEXP of 0 is 1", lower::eexp(3, kLaneX), v(0.0f, 1.0f, 1.0f, 1.0f), p(bits(1.0f), 44)},
      {"EEXP of -100 overflows to the largest float", lower::eexp(3, kLaneY), v(0.0f, -100.0f, 1.0f, 1.0f),
       p(kLargest, 44)},
  });
}

// The run loop stalls for WAITQ and WAITP before the pair, so their decoded
// handler does nothing; the generic evaluator, alone, lands the value at once.
TEST(VuLower, WaitsLandAPendingValueInTheGenericEvaluator) {
  auto unit = makeUnit();
  // With nothing pending, both waits must leave Q and P at 0.
  unit->vu.lower(lower::waitq(), kPc);
  unit->vu.lower(lower::waitp(), kPc);
  EXPECT_EQ(unit->vi[kQ], 0u) << "nothing pending";
  EXPECT_EQ(unit->vu.p_, 0u);
  // Arms both pending values with unfinished delays.
  unit->vu.pendingQ_ = 0x40400000;
  unit->vu.qDelay_ = 3;
  unit->vu.pendingP_ = 0x40800000;
  unit->vu.pDelay_ = 9;
  // WAITQ moves pendingQ_ into Q and zeroes qDelay_ without advancing P.
  unit->vu.lower(lower::waitq(), kPc);
  EXPECT_EQ(unit->vi[kQ], 0x40400000u);
  EXPECT_EQ(unit->vu.qDelay_, 0);
  EXPECT_EQ(unit->vu.pDelay_, 9) << "WAITQ leaves P counting";
  // WAITP does the same for P.
  unit->vu.lower(lower::waitp(), kPc);
  EXPECT_EQ(unit->vu.p_, 0x40800000u);
  EXPECT_EQ(unit->vu.pDelay_, 0);
  for (uint32_t word : {lower::waitq(), lower::waitp()}) {
    unit->load(Program(VuUnit::kVu1Size).at(kPc, pair(upper::nop(), word)));
    // Called after each load, so the decode below sees the newly loaded word at kPc.
    unit->vu.codeChanged();
    EXPECT_STREQ(unit->vu.decode(kPc).lowerName, "VuMicro::lowerNop");
  }
}

TEST(VuLower, TheRandomRegisterIsA23BitShiftRegister) {
  auto unit = makeUnit();
  unit->vf[1].uw[2] = 0xC0812345;  // RINIT keeps the mantissa bits of fs.fsf
  unit->vu.lower(lower::rinit(1, kLaneZ), kPc);
  // The low 23 bits of fs.z, 0x012345, are kept under the fixed top bits 0x3F8.
  EXPECT_EQ(unit->vi[kR], 0x3F812345u);
  // Each RNEXT shifts the 23-bit field left by one and feeds a new bit in at the bottom: 0x012345
  // becomes 0x02468A, then 0x048D14, then 0x091A29. The top bits stay 0x3F8, and R is also written
  // to every dest lane of vf2.
  for (uint32_t expected : {0x3F82468Au, 0x3F848D14u, 0x3F891A29u, 0x3F923452u, 0x3FA468A5u}) {
    unit->vu.lower(lower::rnext(kXyzw, 2), kPc);
    EXPECT_EQ(unit->vi[kR], expected);
    EXPECT_TRUE(same(unit->vf[2], quad(expected, expected, expected, expected)));
  }
  // RGET with dest w copies R into lane w only; x, y and z keep vf4's 0x400 to 0x402.
  unit->vu.lower(lower::rget(kW, 4), kPc);
  EXPECT_TRUE(same(unit->vf[4], quad(0x400u, 0x401u, 0x402u, 0x3FA468A5u)));
  // RXOR mixes in the low 23 bits of vf1.x: 0x2468A5 ^ 0x7FFFFF = 0x5B975A, giving R = 0x3FDB975A.
  unit->vf[1].uw[0] = 0x00FFFFFF;
  unit->vu.lower(lower::rxor(1, kLaneX), kPc);
  EXPECT_EQ(unit->vi[kR], ((0x3FA468A5u ^ 0x00FFFFFFu) & 0x7FFFFF) | 0x3F800000u);
  unit->vu.lower(lower::rnext(kXyzw, 0), kPc);  // into vf0: R moves, vf0 stays
  EXPECT_TRUE(same(unit->vf[0], quad(0.0f, 0.0f, 0.0f, 1.0f)));
}

TEST(VuLower, TheOutsideWorld) {
  auto unit = makeUnit();
  // With no TOP callbacks installed, both reads still overwrite vi3, with 0.
  unit->vi[3] = 0x77;
  unit->vu.lower(lower::xtop(3), kPc);
  EXPECT_EQ(unit->vi[3], 0u) << "XTOP without TOP reads 0";
  unit->vi[3] = 0x77;
  unit->vu.lower(lower::xitop(3), kPc);
  EXPECT_EQ(unit->vi[3], 0u);
  // Once callbacks are installed, their values are truncated: 0x12345 reads back as 0x2345, and
  // 0x3FF passes whole.
  unit->vu.top_ = [] { return 0x12345u; };
  unit->vu.itop_ = [] { return 0x3FFu; };
  unit->vu.lower(lower::xtop(3), kPc);
  EXPECT_EQ(unit->vi[3], 0x2345u);
  unit->vu.lower(lower::xitop(4), kPc);
  EXPECT_EQ(unit->vi[4], 0x3FFu);

  // XGKICK without a target does nothing; with one it gets vi[is].
  unit->vi[5] = 0x1234;
  // No xgkick_ callback yet, so this kick records nothing and kicks starts out empty.
  unit->vu.lower(lower::xgkick(5), kPc);
  std::vector<uint32_t> kicks;
  // From here on, each kick appends the vi5 value it was given.
  unit->vu.xgkick_ = [&](uint32_t address) { kicks.push_back(address); };
  // First kick, through the generic evaluator.
  unit->vu.lower(lower::xgkick(5), kPc);
  // Second kick, through the decoded handler; both must deliver 0x1234 and leave no error.
  unit->load(Program(VuUnit::kVu1Size).at(kPc, pair(upper::nop(), lower::xgkick(5))));
  unit->vu.codeChanged();
  const VuMicro::Pair& kick = unit->vu.decode(kPc);
  EXPECT_STREQ(kick.lowerName, "VuMicro::lowerXgkick");
  kick.lowerOp(unit->vu, kick, kPc);
  EXPECT_EQ(kicks, (std::vector<uint32_t>{0x1234, 0x1234}));
  EXPECT_TRUE(unit->vu.error_.empty());
}

TEST(VuLower, UndefinedWordsStopWithTheirTextAndChangeNothing) {
  // Primary opcodes and special-class indexes that every case expects to be undefined, some with
  // operand bits set.
  const uint32_t words[] = {
      lower::opcode(0x02),              lower::opcode(0x19) | 0x12345,      lower::opcode(0x41),
      lower::opcode(0x7F),              lower::opcode(0x40) | 0x33,         lower::opcode(0x40) | 0x2F,
      lower::special(0x32, 0, 1, 2),    lower::special(0x33, 0, 1, 2),      lower::special(0x44, 0, 1, 2),
      lower::special(0x77, kXyzw, 1, 2), lower::special(0x7F, kXyzw, 1, 2),
  };
  for (uint32_t word : words) {
    SCOPED_TRACE(word);
    auto unit = makeUnit();
    auto untouched = makeUnit();
    // A stale error is set first: the expected message replaces it rather than being appended.
    unit->vu.error_ = "an earlier fault";
    // 0x3FF8 is passed as the address, so the message shows the word's own address, not kPc.
    unit->vu.lower(word, 0x3FF8);
    EXPECT_EQ(unit->vu.error_, text::format("lower instruction 0x{:08X} at 0x3FF8", word));
    // Cleared because expectSameState also compares error_, so the comparison then checks only
    // that nothing else moved.
    unit->vu.error_.clear();
    expectSameState(*unit, *untouched);
  }
}

TEST(VuLowerCommon, HandlesTheSharedSpecialIndexesOnly) {
  auto unit = makeUnit();
  for (uint32_t index = 0; index < 0x80; ++index) {
    SCOPED_TRACE(index);
    const bool shared = index >= 0x30 && index <= 0x43 && index != 0x32 && index != 0x33 && index != 0x3B;
    // The macro path hands over COP2 words: the index alone decides.
    for (uint32_t opcodeBits : {0x40u << 25, 0x4A000000u | 1u << 25}) {
      // Sentinel: an unhandled word must not write the result.
      uint32_t result = 0xDEAD;
      // The index's high five bits go to bits 6-10, its low two bits to bits 0-1, and 0x3C fills
      // bits 2-5; index 0x31 gives (0xC << 6) | 1 | 0x3C = 0x33D on top of the opcode bits.
      const uint32_t word = opcodeBits | ((index >> 2) << 6) | (index & 3) | 0x3C;
      // vuLowerCommon takes vf, vi and the accumulator, data memory with its size in quadwords,
      // and where to put a divider result; it returns whether it ran the word.
      const bool handled = vuLowerCommon(VuRegs{unit->vf.data(), unit->vi.data(), &unit->acc}, word,
                                         unit->data.data(), kQuadwords, &result);
      EXPECT_EQ(handled, shared);
      if (!handled) {
        EXPECT_EQ(result, 0xDEADu);
      }
    }
  }
}

TEST(VuLowerCommon, TheMacroPathWritesQAtOnceAndWrapsAt256Quadwords) {
  auto unit = makeUnit();
  const VuRegs regs{unit->vf.data(), unit->vi.data(), &unit->acc};
  // vf1.x = 8 and vf2.w = 2, the lanes the DIV below selects.
  unit->vf[1] = quad(8.0f, 0.0f, 0.0f, 0.0f);
  unit->vf[2] = quad(0.0f, 0.0f, 0.0f, 2.0f);
  // The result pointer is vi[kQ] itself, so Q holds 8 / 2 = 4.0 as soon as the call returns, with
  // no pending stage.
  EXPECT_TRUE(vuLowerCommon(regs, lower::div(1, kLaneX, 2, kLaneW), unit->data.data(), 256, &unit->vi[kQ]));
  EXPECT_EQ(unit->vi[kQ], bits(4.0f));
  // LQD from vi1 = 0 pre-decrements to 0xFFFF; with a 256-quadword memory that reads quadword
  // 0xFFFF mod 256 = 255.
  unit->vi[1] = 0;
  EXPECT_TRUE(vuLowerCommon(regs, lower::lqd(kXyzw, 3, 1), unit->data.data(), 256, &unit->vi[kQ]));
  EXPECT_EQ(unit->vi[1], 0xFFFFu);
  EXPECT_TRUE(same(unit->vf[3], dataAt(*unit, 255)));
}

}  // namespace
