// VuMicro::decode: the handler and flag class of every upper operation, the
// lower handler choice with its filtering and immediates, the set-aside
// register, and the pair record's layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <type_traits>

#include "ee/vu_ops.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"
#include "vu_handlers.h"

namespace {

using namespace vuasm;
using testing_support::VuUnit;

// Decodes one pair placed at 0 (the rest NOP pairs) or a whole program.
const VuMicro::Pair& decodeAt(VuUnit& unit, const Program& program, uint32_t pc = 0) {
  // A new program is not seen by decode until codeChanged moves the code version on. Without that
  // call, the second decode in a loop would return the record built for the previous word.
  unit.load(program);
  unit.vu.codeChanged();
  // The reference points into the unit's pair cache. The next decodeAt at the same pc rebuilds
  // that same record in place, so a caller must read it before decoding again.
  return unit.vu.decode(pc);
}
// Builds a program of the VU0 code size with the single pair at address 0, so every other pair
// keeps the program's default content.
const VuMicro::Pair& decodeAlone(VuUnit& unit, Pair p) { return decodeAt(unit, Program(VuUnit::kVu0Size).at(0, p)); }

// The upper handlers by funct and by special index, as generated code names them.
struct NameRow {
  // Inclusive bounds: a row covers every code from first through last.
  uint32_t first, last;
  const char* name;
};

// Rows cover functs 0x00 to 0x3B with no gap. Four consecutive broadcast codes share one handler,
// and the lane is left to the record's bc field. Funct 0x2E and the whole range 0x30 to 0x3B fall
// to the generic evaluator.
const NameRow kFunctNames[] = {
    {0x00, 0x03, VU_ARITH_NAME(kAdd, kBc, false)},  {0x04, 0x07, VU_ARITH_NAME(kSub, kBc, false)},
    {0x08, 0x0B, VU_ARITH_NAME(kMadd, kBc, false)}, {0x0C, 0x0F, VU_ARITH_NAME(kMsub, kBc, false)},
    {0x10, 0x13, VU_ARITH_NAME(kMax, kBc, false)},  {0x14, 0x17, VU_ARITH_NAME(kMin, kBc, false)},
    {0x18, 0x1B, VU_ARITH_NAME(kMul, kBc, false)},  {0x1C, 0x1C, VU_ARITH_NAME(kMul, kQ, false)},
    {0x1D, 0x1D, VU_ARITH_NAME(kMax, kI, false)},   {0x1E, 0x1E, VU_ARITH_NAME(kMul, kI, false)},
    {0x1F, 0x1F, VU_ARITH_NAME(kMin, kI, false)},   {0x20, 0x20, VU_ARITH_NAME(kAdd, kQ, false)},
    {0x21, 0x21, VU_ARITH_NAME(kMadd, kQ, false)},  {0x22, 0x22, VU_ARITH_NAME(kAdd, kI, false)},
    {0x23, 0x23, VU_ARITH_NAME(kMadd, kI, false)},  {0x24, 0x24, VU_ARITH_NAME(kSub, kQ, false)},
    {0x25, 0x25, VU_ARITH_NAME(kMsub, kQ, false)},  {0x26, 0x26, VU_ARITH_NAME(kSub, kI, false)},
    {0x27, 0x27, VU_ARITH_NAME(kMsub, kI, false)},  {0x28, 0x28, VU_ARITH_NAME(kAdd, kFt, false)},
    {0x29, 0x29, VU_ARITH_NAME(kMadd, kFt, false)}, {0x2A, 0x2A, VU_ARITH_NAME(kMul, kFt, false)},
    {0x2B, 0x2B, VU_ARITH_NAME(kMax, kFt, false)},  {0x2C, 0x2C, VU_ARITH_NAME(kSub, kFt, false)},
    {0x2D, 0x2D, VU_ARITH_NAME(kMsub, kFt, false)}, {0x2E, 0x2E, "VuMicro::upperGeneric"},
    {0x2F, 0x2F, VU_ARITH_NAME(kMin, kFt, false)},  {0x30, 0x3B, "VuMicro::upperGeneric"},
};

// Special indexes 0x00 to 0x7F, with no gap. ITOF and FTOI get one template instance per index.
// Index 0x2B, index 0x2E and everything from 0x30 go to the generic evaluator. Index 0x2F is the
// only upper NOP.
const NameRow kSpecialNames[] = {
    {0x00, 0x03, VU_ARITH_NAME(kAdd, kBc, true)},  {0x04, 0x07, VU_ARITH_NAME(kSub, kBc, true)},
    {0x08, 0x0B, VU_ARITH_NAME(kMadd, kBc, true)}, {0x0C, 0x0F, VU_ARITH_NAME(kMsub, kBc, true)},
    {0x10, 0x10, "VuMicro::upperItof<0>"},          {0x11, 0x11, "VuMicro::upperItof<4>"},
    {0x12, 0x12, "VuMicro::upperItof<12>"},         {0x13, 0x13, "VuMicro::upperItof<15>"},
    {0x14, 0x14, "VuMicro::upperFtoi<0>"},          {0x15, 0x15, "VuMicro::upperFtoi<4>"},
    {0x16, 0x16, "VuMicro::upperFtoi<12>"},         {0x17, 0x17, "VuMicro::upperFtoi<15>"},
    {0x18, 0x1B, VU_ARITH_NAME(kMul, kBc, true)},  {0x1C, 0x1C, VU_ARITH_NAME(kMul, kQ, true)},
    {0x1D, 0x1D, "VuMicro::upperAbs"},              {0x1E, 0x1E, VU_ARITH_NAME(kMul, kI, true)},
    {0x1F, 0x1F, "VuMicro::upperClip"},             {0x20, 0x20, VU_ARITH_NAME(kAdd, kQ, true)},
    {0x21, 0x21, VU_ARITH_NAME(kMadd, kQ, true)},  {0x22, 0x22, VU_ARITH_NAME(kAdd, kI, true)},
    {0x23, 0x23, VU_ARITH_NAME(kMadd, kI, true)},  {0x24, 0x24, VU_ARITH_NAME(kSub, kQ, true)},
    {0x25, 0x25, VU_ARITH_NAME(kMsub, kQ, true)},  {0x26, 0x26, VU_ARITH_NAME(kSub, kI, true)},
    {0x27, 0x27, VU_ARITH_NAME(kMsub, kI, true)},  {0x28, 0x28, VU_ARITH_NAME(kAdd, kFt, true)},
    {0x29, 0x29, VU_ARITH_NAME(kMadd, kFt, true)}, {0x2A, 0x2A, VU_ARITH_NAME(kMul, kFt, true)},
    {0x2B, 0x2B, "VuMicro::upperGeneric"},          {0x2C, 0x2C, VU_ARITH_NAME(kSub, kFt, true)},
    {0x2D, 0x2D, VU_ARITH_NAME(kMsub, kFt, true)}, {0x2E, 0x2E, "VuMicro::upperGeneric"},
    {0x2F, 0x2F, "VuMicro::upperNop"},              {0x30, 0x7F, "VuMicro::upperGeneric"},
};

// Returns the name of the first row whose range holds code. The rows do not overlap, so their
// order does not matter.
const char* expectedName(const NameRow* rows, size_t count, uint32_t code) {
  for (size_t i = 0; i < count; ++i) {
    if (code >= rows[i].first && code <= rows[i].last) return rows[i].name;
  }
  // A code outside every row yields null. The test asserts against null before building a
  // std::string from the name.
  return nullptr;
}

// The operations that write MAC and status, by funct or special index alike.
bool inFlagClass(uint32_t code) {
  // The same predicate serves a funct and a special index of equal value. For example, 0x1C (MULq,
  // or MULq under the special table) is in the class. 0x1D (MAXi, or ABS) is not, and neither is
  // anything from 0x10 to 0x17 or at 0x1F, 0x2B, 0x2F or 0x30 and above.
  return code <= 0x0F || (code >= 0x18 && code <= 0x1C) || code == 0x1E || (code >= 0x20 && code <= 0x2A) ||
         (code >= 0x2C && code <= 0x2E);
}

// word is the encoded upper instruction. code is its funct or special index, which feeds
// inFlagClass. name is the handler the tables expect.
struct UpperCode {
  uint32_t word;
  uint32_t code;
  const char* name;
};

// Builds 0x3C funct words and 0x80 special words, 188 entries in all. Each is paired with its
// expected handler name.
std::vector<UpperCode> everyUpperCode() {
  std::vector<UpperCode> codes;
  for (uint32_t funct = 0; funct < 0x3C; ++funct) {
    codes.push_back({upper::byFunct(funct, kXyzw, 3, 4, 5), funct,
                     expectedName(kFunctNames, std::size(kFunctNames), funct)});
  }
  for (uint32_t index = 0; index < 0x80; ++index) {
    codes.push_back({upper::special(index, kXyzw, 4, 5), index,
                     expectedName(kSpecialNames, std::size(kSpecialNames), index)});
  }
  return codes;
}

TEST(VuDecode, EveryUpperCodeGetsItsHandlerAndFlagClass) {
  VuUnit unit(Program(VuUnit::kVu0Size));
  // Maps each handler name, as generated code spells it, to its member-function pointer. Both the
  // name and the pointer stored in a record are checked against it.
  const auto& handlers = vu_test::upperHandlers();
  const uint32_t add = upper::add(kXyzw, 1, 2, 3);
  for (const UpperCode& c : everyUpperCode()) {
    SCOPED_TRACE(testing::Message() << std::hex << "upper word 0x" << c.word);
    // Stops this code before std::string is built from a null name left by a table gap.
    ASSERT_NE(c.name, nullptr);
    const bool generic = std::string(c.name) == "VuMicro::upperGeneric";
    // Followed only by NOP pairs nothing overwrites its flags: they are kept
    // exactly when the operation makes them (the generic evaluator always).
    const VuMicro::Pair& alone = decodeAlone(unit, pair(c.word, lower::nop()));
    EXPECT_STREQ(alone.upperName, c.name);
    ASSERT_TRUE(handlers.contains(alone.upperName));
    EXPECT_EQ(alone.upperOp, handlers.at(alone.upperName));
    // A generic code sets flags alone even outside the class, such as funct 0x30. That is because
    // the generic evaluator always keeps them.
    EXPECT_EQ(alone.flags, generic || inFlagClass(c.code));
    // After an ADD, an operation of the class overwrites the ADD's flags.
    const VuMicro::Pair& before = decodeAt(unit, Program(VuUnit::kVu0Size).at(0, {pair(add, lower::nop()), pair(c.word, lower::nop())}));
    EXPECT_EQ(before.flags, !inFlagClass(c.code));
  }
}

// If two names shared one pointer, the name-to-pointer checks elsewhere could not tell those
// handlers apart. So the set of pointers must be as large as each map.
TEST(VuDecode, NamedHandlersAreDistinctFunctions) {
  std::set<VuMicro::UpperHandler> upper;
  for (const auto& [name, fn] : vu_test::upperHandlers()) upper.insert(fn);
  EXPECT_EQ(upper.size(), vu_test::upperHandlers().size());
  std::set<VuMicro::LowerHandler> lower;
  for (const auto& [name, fn] : vu_test::lowerHandlers()) lower.insert(fn);
  EXPECT_EQ(lower.size(), vu_test::lowerHandlers().size());
}

TEST(VuDecode, UpperFieldsComeFromTheirBits) {
  VuUnit unit(Program(VuUnit::kVu0Size));
  // The worked fields are fd 31, fs 17 and ft 9. dest is 9 from kX|kW = 8|1, which only happens to
  // equal ft. bc is 2 for lane z.
  const VuMicro::Pair& p = decodeAlone(unit, pair(upper::maddbc(kLaneZ, kX | kW, 31, 17, 9) | kEBit, lower::nop()));
  EXPECT_EQ(p.fd, 31);
  EXPECT_EQ(p.fs, 17);
  EXPECT_EQ(p.ft, 9);
  EXPECT_EQ(p.dest, 9);
  EXPECT_EQ(p.bc, 2);
  EXPECT_TRUE(p.eBit);
  EXPECT_FALSE(p.iBit);
  // hi keeps the whole upper word, the E bit included.
  EXPECT_EQ(p.hi, upper::maddbc(kLaneZ, kX | kW, 31, 17, 9) | kEBit);
  EXPECT_EQ(p.lo, lower::nop());
  // decodeAlone has just moved the version on, so a freshly built record carries the current
  // version.
  EXPECT_EQ(p.generation, unit.vu.codeVersion_);
}

struct LowerCase {
  const char* what;
  uint32_t word;
  const char* handler;
  // Defaults let each row list only what differs: no immediate and no wait.
  int32_t imm = 0;
  bool waitQ = false;
  bool waitP = false;
};

// Immediates reach their encodings' limits: simm11 from -1024 to 1023, imm15 up to 0x7FFF, simm5
// from -16 to 15. Writes to vf0 and lane-less MOVE or MFIR are filtered to lowerNop or
// lowerGeneric, but SQ of vf0 keeps lowerSq. WAITQ and WAITP become lowerNop and carry their wait
// as a record flag. FS operations go generic, while FC and FM go to lowerInteger.
const LowerCase kLowerCases[] = {
    {"LQ at simm11's lower limit", lower::lq(kXyzw, 1, -1024, 2), "VuMicro::lowerLq", -1024},
    {"LQ into vf0", lower::lq(kXyzw, 0, 5, 2), "VuMicro::lowerGeneric"},
    {"SQ at simm11's upper limit", lower::sq(kX, 1, 1023, 2), "VuMicro::lowerSq", 1023},
    {"SQ of vf0", lower::sq(kX, 0, -1, 2), "VuMicro::lowerSq", -1},
    {"ILW", lower::ilw(kX, 1, -5, 2), "VuMicro::lowerInteger", -5},
    {"ISW", lower::isw(kW, 1, 7, 2), "VuMicro::lowerInteger", 7},
    {"IADDIU at imm15's limit", lower::iaddiu(1, 2, 0x7FFF), "VuMicro::lowerIaddiu", 0x7FFF},
    {"ISUBIU", lower::isubiu(1, 2, 0x4801), "VuMicro::lowerIsubiu", 0x4801},
    {"FCEQ", lower::fceq(0xFFFFFF), "VuMicro::lowerInteger"},
    {"FCSET", lower::fcset(0x7FF), "VuMicro::lowerInteger"},
    {"FCAND", lower::fcand(1), "VuMicro::lowerInteger"},
    {"FCOR", lower::fcor(0x3F), "VuMicro::lowerInteger"},
    {"FSEQ", lower::fseq(1, 0x7FF), "VuMicro::lowerGeneric"},
    {"FSSET", lower::fsset(0xFC0), "VuMicro::lowerGeneric"},
    {"FSAND", lower::fsand(1, 0x3), "VuMicro::lowerGeneric"},
    {"FSOR", lower::fsor(1, 0xFFF), "VuMicro::lowerGeneric"},
    {"FMEQ", lower::fmeq(1, 2), "VuMicro::lowerInteger"},
    {"FMAND", lower::fmand(1, 2), "VuMicro::lowerInteger"},
    {"FMOR", lower::fmor(1, 2), "VuMicro::lowerInteger"},
    {"FCGET", lower::fcget(1), "VuMicro::lowerInteger"},
    {"B", lower::b(-1), "VuMicro::lowerBranch", -1},
    {"BAL", lower::bal(15, 3), "VuMicro::lowerBranch", 3},
    {"JR", lower::jr(2), "VuMicro::lowerBranch"},
    {"JALR", lower::jalr(1, 2), "VuMicro::lowerBranch"},
    {"IBEQ", lower::ibeq(1, 2, -1024), "VuMicro::lowerBranch", -1024},
    {"IBNE", lower::ibne(1, 2, 1023), "VuMicro::lowerBranch", 1023},
    {"IBLTZ", lower::ibltz(3, -2), "VuMicro::lowerBranch", -2},
    {"IBGTZ", lower::ibgtz(3, 2), "VuMicro::lowerBranch", 2},
    {"IBLEZ", lower::iblez(3, 0), "VuMicro::lowerBranch", 0},
    {"IBGEZ", lower::ibgez(3, 100), "VuMicro::lowerBranch", 100},
    {"IADD", lower::iadd(1, 2, 3), "VuMicro::lowerIadd"},
    {"ISUB", lower::isub(1, 2, 3), "VuMicro::lowerInteger"},
    {"IADDI at simm5's lower limit", lower::iaddi(1, 2, -16), "VuMicro::lowerIaddi", -16},
    {"IADDI at simm5's upper limit", lower::iaddi(1, 2, 15), "VuMicro::lowerIaddi", 15},
    {"IAND", lower::iand(1, 2, 3), "VuMicro::lowerInteger"},
    {"IOR", lower::ior(1, 2, 3), "VuMicro::lowerInteger"},
    {"MOVE", lower::move(kXyzw, 1, 2), "VuMicro::lowerMove"},
    {"MOVE without lanes", lower::move(0, 1, 2), "VuMicro::lowerNop"},
    {"MOVE into vf0", lower::move(kX, 0, 2), "VuMicro::lowerNop"},
    {"MR32", lower::mr32(kXyzw, 1, 2), "VuMicro::lowerGeneric"},
    {"LQI", lower::lqi(kX, 1, 2), "VuMicro::lowerLqi"},
    {"LQI into vf0", lower::lqi(kX, 0, 2), "VuMicro::lowerGeneric"},
    {"SQI", lower::sqi(kX, 1, 2), "VuMicro::lowerSqi"},
    {"LQD", lower::lqd(kX, 1, 2), "VuMicro::lowerGeneric"},
    {"SQD", lower::sqd(kX, 1, 2), "VuMicro::lowerGeneric"},
    {"DIV", lower::div(1, kLaneX, 2, kLaneY), "VuMicro::lowerDiv"},
    {"SQRT", lower::sqrt(2, kLaneZ), "VuMicro::lowerDiv"},
    {"RSQRT", lower::rsqrt(1, kLaneW, 2, kLaneX), "VuMicro::lowerDiv"},
    {"WAITQ", lower::waitq(), "VuMicro::lowerNop", 0, true, false},
    {"WAITP", lower::waitp(), "VuMicro::lowerNop", 0, false, true},
    {"MTIR", lower::mtir(1, 2, kLaneY), "VuMicro::lowerMtir"},
    {"MFIR", lower::mfir(kXyzw, 1, 2), "VuMicro::lowerMfir"},
    {"MFIR into vf0", lower::mfir(kXyzw, 0, 2), "VuMicro::lowerNop"},
    {"MFIR without lanes", lower::mfir(0, 1, 2), "VuMicro::lowerNop"},
    {"ILWR", lower::ilwr(kX, 1, 2), "VuMicro::lowerGeneric"},
    {"ISWR", lower::iswr(kX, 1, 2), "VuMicro::lowerGeneric"},
    {"RNEXT", lower::rnext(kX, 1), "VuMicro::lowerGeneric"},
    {"RGET", lower::rget(kX, 1), "VuMicro::lowerGeneric"},
    {"RINIT", lower::rinit(1, kLaneX), "VuMicro::lowerGeneric"},
    {"RXOR", lower::rxor(1, kLaneY), "VuMicro::lowerGeneric"},
    {"MFP", lower::mfp(kX, 1), "VuMicro::lowerGeneric"},
    {"XTOP", lower::xtop(1), "VuMicro::lowerGeneric"},
    {"XITOP", lower::xitop(1), "VuMicro::lowerGeneric"},
    {"XGKICK", lower::xgkick(1), "VuMicro::lowerXgkick"},
    {"ESADD", lower::esadd(1), "VuMicro::lowerGeneric"},
    {"ERSADD", lower::ersadd(1), "VuMicro::lowerGeneric"},
    {"ELENG", lower::eleng(1), "VuMicro::lowerGeneric"},
    {"ERLENG", lower::erleng(1), "VuMicro::lowerGeneric"},
    {"EATANxy", lower::eatanxy(1), "VuMicro::lowerGeneric"},
    {"EATANxz", lower::eatanxz(1), "VuMicro::lowerGeneric"},
    {"ESUM", lower::esum(1), "VuMicro::lowerGeneric"},
    {"ESQRT", lower::esqrt(1, kLaneX), "VuMicro::lowerGeneric"},
    {"ERSQRT", lower::ersqrt(1, kLaneY), "VuMicro::lowerGeneric"},
    {"ERCPR", lower::ercpr(1, kLaneZ), "VuMicro::lowerGeneric"},
    {"ESIN", lower::esin(1, kLaneW), "VuMicro::lowerGeneric"},
    {"EATAN", lower::eatan(1, kLaneX), "VuMicro::lowerGeneric"},
    {"EEXP", lower::eexp(1, kLaneX), "VuMicro::lowerGeneric"},
    {"undefined opcode 0x02", lower::opcode(0x02) | 0x7FF, "VuMicro::lowerGeneric"},
    {"undefined opcode 0x19", lower::opcode(0x19) | 0x7FF, "VuMicro::lowerGeneric"},
    {"undefined opcode 0x41", lower::opcode(0x41) | 0x30, "VuMicro::lowerGeneric"},
    {"undefined funct 0x33", lower::byFunct(0x33, 1, 2, 3), "VuMicro::lowerGeneric"},
    {"undefined special 0x32", lower::special(0x32, kX, 1, 2), "VuMicro::lowerGeneric"},
    {"undefined special 0x7F", lower::special(0x7F, kX, 1, 2), "VuMicro::lowerGeneric"},
};

TEST(VuDecode, LowerHandlersWithTheirFilteringAndImmediates) {
  VuUnit unit(Program(VuUnit::kVu0Size));
  const auto& handlers = vu_test::lowerHandlers();
  for (const LowerCase& c : kLowerCases) {
    SCOPED_TRACE(c.what);
    // The upper NOP leaves the lower word as the only source of the handler, the immediate and the
    // waits.
    const VuMicro::Pair& p = decodeAlone(unit, pair(upper::nop(), c.word));
    EXPECT_STREQ(p.lowerName, c.handler);
    ASSERT_TRUE(handlers.contains(p.lowerName));
    EXPECT_EQ(p.lowerOp, handlers.at(p.lowerName));
    EXPECT_EQ(p.imm, c.imm);
    EXPECT_EQ(p.waitQ, c.waitQ);
    EXPECT_EQ(p.waitP, c.waitP);
  }
}

TEST(VuDecode, AnIBitPairLeavesItsLowerWordToTheGenericHandler) {
  VuUnit unit(Program(VuUnit::kVu0Size));
  // Words that would otherwise wait, load, branch or set a register aside.
  for (uint32_t word : {lower::waitq(), lower::waitp(), lower::lq(kXyzw, 5, -3, 1), lower::b(2), lower::move(kX, 5, 1)}) {
    SCOPED_TRACE(testing::Message() << std::hex << "lower word 0x" << word);
    const VuMicro::Pair& p = decodeAlone(unit, iPair(upper::add(kXyzw, 5, 2, 3), word));
    EXPECT_TRUE(p.iBit);
    EXPECT_EQ(p.lo, word);
    EXPECT_STREQ(p.lowerName, "VuMicro::lowerGeneric");
    EXPECT_EQ(p.lowerOp, &VuMicro::lowerGeneric);
    EXPECT_EQ(p.setAside, 0);
    EXPECT_EQ(p.imm, 0);
    EXPECT_FALSE(p.waitQ);
    EXPECT_FALSE(p.waitP);
    // The lower fields are filled all the same.
    EXPECT_EQ(p.lft, (word >> 16) & 31);
    EXPECT_EQ(p.lfs, (word >> 11) & 31);
  }
}

struct SetAsideCase {
  const char* what;
  uint32_t upperWord;
  uint32_t lowerWord;
  // A register number, with 0 standing for no register set aside.
  int expected;
};

// Register 5 is the upper destination wherever there is one.
const uint32_t kAdd5 = upper::add(kXyzw, 5, 2, 3);
// setAside is the upper destination only when the lower operation may touch a float register, and
// 0 when the upper writes vf0, the accumulator or nothing. Under opcode 0x40, undefined functs
// 0x00 and 0x3A count by special index and set aside 5, unlike 0x33. MFIR into vf0 still sets
// aside 5, while MOVE and MR32 into vf0 do not.
const SetAsideCase kSetAside[] = {
    // The upper destination: fd for funct 0x00-0x2F, ft for ITOF, FTOI and ABS, else none.
    {"ADD writes fd", kAdd5, lower::lq(kXyzw, 1, 0, 2), 5},
    {"MAXbc writes fd", upper::maxbc(kLaneW, kX, 5, 2, 3), lower::lq(kXyzw, 1, 0, 2), 5},
    {"OPMSUB writes fd", upper::opmsub(kXyz, 5, 2, 3), lower::lq(kXyzw, 1, 0, 2), 5},
    {"ADD into vf0", upper::add(kXyzw, 0, 2, 3), lower::lq(kXyzw, 1, 0, 2), 0},
    {"ITOF4 writes ft", upper::itof(4, kX, 5, 2), lower::sq(kX, 1, 0, 2), 5},
    {"FTOI15 writes ft", upper::ftoi(15, kX, 5, 2), lower::sq(kX, 1, 0, 2), 5},
    {"ABS writes ft", upper::abs(kX, 5, 2), lower::sq(kX, 1, 0, 2), 5},
    {"ADDA writes the accumulator", upper::adda(kXyzw, 5, 5), lower::lq(kXyzw, 1, 0, 2), 0},
    {"OPMULA writes the accumulator", upper::opmula(kXyz, 5, 5), lower::lq(kXyzw, 1, 0, 2), 0},
    {"CLIP writes no register", upper::clipw(5, 5), lower::lq(kXyzw, 1, 0, 2), 0},
    {"NOP", upper::nop(), lower::lq(kXyzw, 1, 0, 2), 0},
    {"undefined funct 0x30", upper::byFunct(0x30, kXyzw, 5, 2, 3), lower::lq(kXyzw, 1, 0, 2), 0},
    {"undefined special 0x40", upper::special(0x40, kXyzw, 5, 5), lower::lq(kXyzw, 1, 0, 2), 0},
    // Lower opcodes 0x04-0x2F touch no float register.
    {"ILW", kAdd5, lower::ilw(kX, 1, 0, 2), 0},
    {"IADDIU", kAdd5, lower::iaddiu(1, 2, 3), 0},
    {"FMAND", kAdd5, lower::fmand(1, 2), 0},
    {"B", kAdd5, lower::b(1), 0},
    {"IBGEZ", kAdd5, lower::ibgez(1, 1), 0},
    // Other opcodes but 0x40 may.
    {"SQ", kAdd5, lower::sq(kX, 5, 0, 2), 5},
    {"undefined opcode 0x02", kAdd5, lower::opcode(0x02), 5},
    {"undefined opcode 0x30", kAdd5, lower::opcode(0x30), 5},
    {"undefined opcode 0x41", kAdd5, lower::opcode(0x41), 5},
    // Opcode 0x40: the integer functs do not; the rest by special index.
    {"IADD", kAdd5, lower::iadd(1, 2, 3), 0},
    {"IADDI", kAdd5, lower::iaddi(1, 2, 3), 0},
    {"IOR", kAdd5, lower::ior(1, 2, 3), 0},
    {"undefined funct 0x33", kAdd5, lower::byFunct(0x33, 1, 2, 3), 0},
    {"undefined funct 0x00 (index 0)", kAdd5, lower::byFunct(0x00, 1, 2, 0), 5},
    {"undefined funct 0x3A (index 0x3A)", kAdd5, lower::byFunct(0x3A, 1, 2, 14), 5},
    {"MOVE", kAdd5, lower::move(kX, 1, 5), 5},
    {"MOVE without lanes", kAdd5, lower::move(0, 1, 5), 0},
    {"MOVE into vf0", kAdd5, lower::move(kX, 0, 5), 0},
    {"MR32", kAdd5, lower::mr32(kX, 1, 5), 5},
    {"MR32 into vf0", kAdd5, lower::mr32(kX, 0, 5), 0},
    {"MR32 without lanes", kAdd5, lower::mr32(0, 1, 5), 0},
    {"WAITQ", kAdd5, lower::waitq(), 0},
    {"ILWR", kAdd5, lower::ilwr(kX, 1, 2), 0},
    {"ISWR", kAdd5, lower::iswr(kX, 1, 2), 0},
    {"XTOP", kAdd5, lower::xtop(1), 0},
    {"XITOP", kAdd5, lower::xitop(1), 0},
    {"XGKICK", kAdd5, lower::xgkick(1), 0},
    {"WAITP", kAdd5, lower::waitp(), 0},
    {"LQI", kAdd5, lower::lqi(kX, 1, 2), 5},
    {"SQI", kAdd5, lower::sqi(kX, 5, 2), 5},
    {"DIV", kAdd5, lower::div(5, kLaneX, 5, kLaneY), 5},
    {"MTIR", kAdd5, lower::mtir(1, 5, kLaneX), 5},
    {"MFIR into vf0", kAdd5, lower::mfir(kX, 0, 2), 5},
    {"RNEXT", kAdd5, lower::rnext(kX, 1), 5},
    {"MFP", kAdd5, lower::mfp(kX, 1), 5},
    {"ESADD", kAdd5, lower::esadd(5), 5},
    {"undefined special 0x7F", kAdd5, lower::special(0x7F, 0, 0, 0), 5},
};

TEST(VuDecode, SetAsideByTheUpperDestinationAndTheLowerOperation) {
  VuUnit unit(Program(VuUnit::kVu0Size));
  for (const SetAsideCase& c : kSetAside) {
    SCOPED_TRACE(c.what);
    // Each decodeAlone rebuilds the record at pc 0, so every row is decoded fresh.
    EXPECT_EQ(decodeAlone(unit, pair(c.upperWord, c.lowerWord)).setAside, c.expected);
  }
}

TEST(VuDecode, ConstructionStartsEmpty) {
  // Uses the VU1 size for both code and data, which the size fields below must report.
  VuUnit unit(Program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  const VuMicro& vu = unit.vu;
  // The version starts at 1, so a first decode gives generation 1. pairs_ stays empty until that
  // first decode sizes it to one record per eight bytes of code.
  EXPECT_EQ(vu.codeVersion_, 1u);
  EXPECT_TRUE(vu.pairs_.empty());
  EXPECT_TRUE(vu.blockCache_.empty());
  EXPECT_EQ(vu.codeWrites_, nullptr);
  EXPECT_FALSE(vu.xgkick_);
  EXPECT_FALSE(vu.top_);
  EXPECT_FALSE(vu.itop_);
  EXPECT_TRUE(vu.error_.empty());
  EXPECT_EQ(vu.cycle_, 0u);
  EXPECT_EQ(vu.instructions, 0u);
  EXPECT_EQ(vu.programs, 0u);
  EXPECT_EQ(vu.qDelay_, 0);
  EXPECT_EQ(vu.pDelay_, 0);
  for (const VuMicro::FlagSlot& slot : vu.pendingFlags_) EXPECT_FALSE(slot.valid);
  EXPECT_EQ(vu.codeSize_, VuUnit::kVu1Size);
  EXPECT_EQ(vu.dataSize_, VuUnit::kVu1Size);
  EXPECT_EQ(vu.code_, unit.code.data());
  EXPECT_EQ(vu.data_, unit.data.data());
  EXPECT_EQ(vu.r_.vf, unit.vf.data());
  EXPECT_EQ(vu.r_.vi, unit.vi.data());
  EXPECT_EQ(vu.r_.acc, &unit.acc);

  u128 otherVf[32]{};
  uint32_t otherVi[32]{};
  u128 otherAcc{};
  // setRegs only repoints the three register pointers. vu is a reference to the same object, so it
  // sees the new addresses.
  unit.vu.setRegs({otherVf, otherVi, &otherAcc});
  EXPECT_EQ(vu.r_.vf, otherVf);
  EXPECT_EQ(vu.r_.vi, otherVi);
  EXPECT_EQ(vu.r_.acc, &otherAcc);
}

TEST(VuDecode, DestMasksSelectLanesXFirst) {
  // A lane the mask selects reads as all ones, and any other lane as zero.
  constexpr uint32_t kOn = 0xFFFFFFFF;
  const struct {
    int dest;
    uint32_t lanes[4];  // x, y, z, w
  } cases[] = {
      {0x0, {0, 0, 0, 0}},       {0x8, {kOn, 0, 0, 0}},       {0x4, {0, kOn, 0, 0}},   {0x2, {0, 0, kOn, 0}},
      {0x1, {0, 0, 0, kOn}},     {0xA, {kOn, 0, kOn, 0}},     {0x5, {0, kOn, 0, kOn}}, {0xE, {kOn, kOn, kOn, 0}},
      {0xF, {kOn, kOn, kOn, kOn}},
  };
  // One mask per 4-bit dest value. Bit 3 selects x and bit 0 selects w, so 0xA selects x and z.
  static_assert(vuops::kDestMask.size() == 16);
  for (const auto& c : cases) {
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(vuops::kDestMask[c.dest].uw[lane], c.lanes[lane]) << c.dest << " " << lane;
  }
  EXPECT_EQ(kVuI, 21);
  EXPECT_EQ(kVuQ, 22);
}

// The line generated code writes for a pair, in its exact format; it must
// compile and hold what decode gives for the same words.
TEST(VuDecode, PairLiteralOfGeneratedCode) {
  // Designated initializers must follow the declaration order of Pair. setAside is 2 because ADD's
  // fd is 2 and LQ may touch a float register. flags is true because NOP pairs follow. dest and
  // ldest are 15, from xyzw = 8|4|2|1.
  static constexpr VuMicro::Pair p0 = {.hi = 0x01E1A0A8u, .lo = 0x01E22FFDu, .fs = 20, .ft = 1, .fd = 2, .dest = 15, .bc = 0, .setAside = 2, .flags = true, .iBit = false, .eBit = false, .waitQ = false, .waitP = false, .is = 5, .it = 2, .lfs = 5, .lft = 2, .ldest = 15, .imm = -3};
  static_assert(std::is_aggregate_v<VuMicro::Pair>);
  // The members left out, the handler pointers, names and generation, are value-initialized. That
  // holds only while Pair stays an aggregate.
  static_assert(p0.upperOp == nullptr && p0.lowerOp == nullptr && p0.generation == 0);
  static_assert(p0.upperName == nullptr && p0.lowerName == nullptr);

  // ADD.xyzw vf2, vf20, vf1 with LQ.xyzw vf2, -3(vi5): hand-encoded above.
  ASSERT_EQ(p0.hi, upper::add(kXyzw, 2, 20, 1));
  ASSERT_EQ(p0.lo, lower::lq(kXyzw, 2, -3, 5));
  VuUnit unit(Program(VuUnit::kVu0Size));
  // Decodes the same words and compares every field the literal sets besides hi and lo.
  const VuMicro::Pair& p = decodeAlone(unit, pair(p0.hi, p0.lo));
  EXPECT_EQ(p.fs, p0.fs);
  EXPECT_EQ(p.ft, p0.ft);
  EXPECT_EQ(p.fd, p0.fd);
  EXPECT_EQ(p.dest, p0.dest);
  EXPECT_EQ(p.bc, p0.bc);
  EXPECT_EQ(p.setAside, p0.setAside);
  EXPECT_EQ(p.flags, p0.flags);
  EXPECT_EQ(p.iBit, p0.iBit);
  EXPECT_EQ(p.eBit, p0.eBit);
  EXPECT_EQ(p.waitQ, p0.waitQ);
  EXPECT_EQ(p.waitP, p0.waitP);
  EXPECT_EQ(p.is, p0.is);
  EXPECT_EQ(p.it, p0.it);
  EXPECT_EQ(p.lfs, p0.lfs);
  EXPECT_EQ(p.lft, p0.lft);
  EXPECT_EQ(p.ldest, p0.ldest);
  EXPECT_EQ(p.imm, p0.imm);

  // Generated code writes a flag slot as {due, value, true}.
  const VuMicro::FlagSlot slot = {9, 0xF0, true};
  EXPECT_EQ(slot.due, 9u);
  EXPECT_EQ(slot.value, 0xF0u);
  EXPECT_TRUE(slot.valid);
  // The field order is start, pair count, hash, then a pointer left null here and never read.
  const VuBlockEntry entry = {0x100, 3, 0x1234, nullptr};
  EXPECT_EQ(entry.start, 0x100u);
  EXPECT_EQ(entry.pairs, 3u);
  EXPECT_EQ(entry.hash, 0x1234u);
}

// Undefined words reach the evaluators through the decoded handlers and stop
// the program with their texts; the run loop appends the location.
TEST(VuDecode, UndefinedWordsStopWithTheirTexts) {
  VuUnit unit(Program(VuUnit::kVu0Size));
  // Funct 0x30 is undefined and decodes to the generic upper evaluator.
  const uint32_t undefinedUpper = upper::byFunct(0x30, kXyzw, 1, 2, 3);
  const VuMicro::Pair& up = decodeAlone(unit, pair(undefinedUpper, lower::nop()));
  // Handlers take the unit and the record. The upper text carries the word as eight hex digits and
  // no location.
  up.upperOp(unit.vu, up);
  EXPECT_EQ(unit.vu.error_, "upper instruction 0x01E31070");
  up.lowerOp(unit.vu, up, 0);
  EXPECT_EQ(unit.vu.error_, "upper instruction 0x01E31070");  // NOP changes nothing

  // A separate unit starts with an empty error_, so the lower text is not mixed with the upper
  // one.
  VuUnit other(Program(VuUnit::kVu0Size));
  const uint32_t undefinedLower = lower::opcode(0x02) | 0x123;
  const VuMicro::Pair& low = decodeAt(other, Program(VuUnit::kVu0Size).at(0x7F8, pair(upper::nop(), undefinedLower)), 0x7F8);
  low.upperOp(other.vu, low);
  EXPECT_TRUE(other.vu.error_.empty());  // NOP changes nothing
  // The lower handler also takes the pc. The text places it after "at" as four hex digits, here
  // 0x07F8.
  low.lowerOp(other.vu, low, 0x7F8);
  EXPECT_EQ(other.vu.error_, "lower instruction 0x04000123 at 0x07F8");
}

}  // namespace
