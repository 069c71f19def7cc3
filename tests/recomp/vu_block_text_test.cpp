// The text the VU code generator writes for a block: the pair records, the
// MAC-returning handler names, which pairs keep their MAC result in a
// variable, the set-aside block, the function names, the bookkeeping the fast
// function works out ahead of time, and the blocks it refuses.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/format.h"
#include "recomp/vu_block_emitter.h"
#include "recomp/vu_pair_text.h"
#include "support/vu_encoder.h"

namespace {

using namespace vuasm;
using recomp::VuBlock;

// Lays pair k out as words 2k (lower) and 2k+1 (upper). `start` is the byte address of pair 0.
VuBlock block(uint32_t start, std::initializer_list<Pair> pairs) {
  VuBlock b{start, {}};
  for (const Pair& p : pairs) {
    b.words.push_back(p.lower);
    b.words.push_back(p.upper);
  }
  return b;
}

// Decodes a one-pair block at address 0. If decoding yields nothing, the EXPECT records the
// failure and a default Pair lets the caller go on.
VuMicro::Pair decodedPair(Pair p) {
  const std::vector<VuMicro::Pair> pairs = recomp::decodeVuBlock(block(0, {p}));
  EXPECT_EQ(pairs.size(), 1u);
  return pairs.empty() ? VuMicro::Pair{} : pairs[0];
}

// Names the block "vb", so the slow function is vb_s and the fast function is vb.
std::string emit(std::initializer_list<Pair> pairs, uint32_t start = 0) {
  return recomp::emitVuBlock(block(start, pairs), "vb");
}

// The text from the fast function's header on.
std::string fastPart(const std::string& text) { return text.substr(text.find("uint32_t vb(VuMicro& m)")); }

// Restarting the search one character past each match means overlapping occurrences are counted
// too.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// `first` stands before `second` in the text, both present.
void expectBefore(const std::string& text, const std::string& first, const std::string& second) {
  // Compares only the first occurrence of each string.
  const size_t a = text.find(first), b = text.find(second);
  ASSERT_NE(a, std::string::npos) << first;
  ASSERT_NE(b, std::string::npos) << second;
  EXPECT_LT(a, b) << first << " before " << second;
}

// In the format string, {{ and }} are literal braces, and the two words come from the encoded
// pair. kXyzw shows up as dest 15 and kXyz as ldest 14.
TEST(VuBlockText, PairLiteralGivesEveryFieldInOrder) {
  const Pair p = pair(upper::add(kXyzw, 1, 2, 3), lower::lq(kXyz, 4, -3, 5));
  EXPECT_EQ(recomp::emitPairLiteral(decodedPair(p), "p0"),
            text::format("  static constexpr VuMicro::Pair p0 = {{.hi = 0x{:08X}u, .lo = 0x{:08X}u, .fs = 2, .ft = 3, "
                         ".fd = 1, .dest = 15, .bc = 0, .setAside = 1, .flags = true, .iBit = false, .eBit = false, "
                         ".waitQ = false, .waitP = false, .is = 5, .it = 4, .lfs = 5, .lft = 4, .ldest = 14, "
                         ".imm = -3}};\n",
                         p.upper, p.lower));
}

// The MAC-returning handler's name is the plain name with "Mac" added before the template
// arguments.
TEST(VuBlockText, MacReturningNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"VuMicro::upperArith<vuops::kAdd, vuops::kBc, false>", "VuMicro::upperArithMac<vuops::kAdd, vuops::kBc, false>"},
      {"VuMicro::upperArith<vuops::kMsub, vuops::kFt, true>", "VuMicro::upperArithMac<vuops::kMsub, vuops::kFt, true>"},
      {"VuMicro::upperGeneric", "VuMicro::upperGenericMac"},
  };
  for (const auto& [name, mac] : cases) EXPECT_EQ(recomp::macReturningName(name), mac);
}

// The operations that write MAC flags, by funct and by special index alike.
bool writesMacFlags(uint32_t n) {
  return n <= 0x0F || (n >= 0x18 && n <= 0x1C) || n == 0x1E || (n >= 0x20 && n <= 0x2A) || (n >= 0x2C && n <= 0x2E);
}

// Covers each funct from 0 to 0x3B and each special index from 0 to 0x7F, each paired with a lower
// NOP.
TEST(VuBlockText, UpperWritesMacForEveryFunctAndSpecialIndex) {
  struct Code {
    uint32_t upper;
    uint32_t n;
  };
  std::vector<Code> codes;
  for (uint32_t funct = 0; funct < 0x3C; ++funct) codes.push_back({upper::byFunct(funct, kXyzw, 1, 2, 3), funct});
  for (uint32_t index = 0; index < 0x80; ++index) codes.push_back({upper::special(index, kXyzw, 2, 3), index});
  for (const Code& c : codes) {
    SCOPED_TRACE(text::format("upper word 0x{:08X}", c.upper));
    VuMicro::Pair p = decodedPair(pair(c.upper, lower::nop()));
    // The branch after the block keeps every pair's flags.
    EXPECT_EQ(recomp::upperWritesMac(p), writesMacFlags(c.n));
    // Without readers only the generic evaluator (OPMSUB, OPMULA) still writes them.
    p.flags = false;
    EXPECT_EQ(recomp::upperWritesMac(p), c.n == 0x2E);
  }
}

// Both halves name vf5, so the upper result is held aside. The SQ stores the value vf5 had before
// the pair, and the result is put back afterwards. When a MAC variable name is given, it is
// declared before the brace block so it stays in scope after it.
TEST(VuBlockText, SetAsideBlockDeclaresTheMacVariableBeforeIt) {
  const VuMicro::Pair p = decodedPair(pair(upper::add(kXyzw, 5, 2, 3), lower::sq(kXyzw, 5, 0, 1)));
  ASSERT_EQ(p.setAside, 5);
  const std::string set = "  {\n    u128& reg = m.r_.vf[5];\n    const u128 before = reg;\n    ";
  const std::string lower = "\n    const u128 result = reg;\n    reg = before;\n    VuMicro::lowerSq(m, p2, 0x0010u);\n"
                            "    reg = result;\n  }\n  m.r_.vi[0] = 0;\n";
  EXPECT_EQ(recomp::emitVuPair(p, "p2", 0x10, ""),
            set + "VuMicro::upperArith<vuops::kAdd, vuops::kFt, false>(m, p2);" + lower);
  EXPECT_EQ(recomp::emitVuPair(p, "p2", 0x10, "f2"),
            "  uint32_t f2;\n" + set + "f2 = VuMicro::upperArithMac<vuops::kAdd, vuops::kFt, false>(m, p2);" + lower);
}

// The start is printed as four hex digits and the hash as sixteen. The slow function takes the _s
// suffix and is emitted first. Both functions return 0x3FF8, which is the start plus one pair.
TEST(VuBlockText, NamesCarryTheStartAndTheHash) {
  EXPECT_EQ(recomp::vuBlockName(0x38, 0x0123456789ABCDEFull), "vb_0038_0123456789ABCDEF");
  const std::string text = recomp::emitVuBlock(block(0x3FF0, {kNopPair}), recomp::vuBlockName(0x3FF0, 0xFEDCBA9876543210ull));
  EXPECT_EQ(count(text, "uint32_t vb_3FF0_FEDCBA9876543210_s(VuMicro& m) {\n"), 1u);
  EXPECT_EQ(count(text, "uint32_t vb_3FF0_FEDCBA9876543210(VuMicro& m) {\n"), 1u);
  EXPECT_LT(text.find("_s(VuMicro& m)"), text.find("FEDCBA9876543210(VuMicro& m)")) << "the slow function first";
  EXPECT_EQ(count(text, "return 0x3FF8u;\n"), 2u);
}

// The fast function's first line hands any entry with Q or P pending over to the slow function. So
// this block has no qIn to count down.
TEST(VuBlockText, WaitqStallsForADivideInTheBlock) {
  const std::string text = fastPart(emit({pair(upper::nop(), lower::div(1, kLaneX, 2, kLaneY)), kNopPair,
                                          pair(upper::nop(), lower::waitq())}));
  EXPECT_EQ(text.find("  if (m.qDelay_ > 0 || m.pDelay_ > 0) return vb_s(m);\n"), text.find('\n') + 1);
  EXPECT_EQ(count(text, "qIn"), 0u);
  // Pair 2 runs at cycle 3 and waits 5 more: Q lands, the writes from before
  // the block due by cycle 8 are applied, then the pair (NOP and WAITQ: nothing) runs.
  const std::string stall = "  m.settleAt(base + 3);\n  m.r_.vi[kVuQ] = m.pendingQ_;\n  m.settleUpTo(base + 8);\n";
  EXPECT_EQ(count(text, stall), 1u);
  // The divide of pair 0, in place on the registers the function holds.
  const std::string divide = "  m.pendingQ_ = vulower::divide(vf1.uw[0], vf2.uw[1]);\n  m.qDelay_ = 7;\n";
  // The divide sets a delay of 7, and the WAITQ stall settles up to base + 8.
  EXPECT_EQ(count(text, divide), 1u);
  expectBefore(text, "  u128 vf1 = m.r_.vf[1];\n  u128 vf2 = m.r_.vf[2];\n", divide);
  expectBefore(text, divide, stall);
  // Between the divide and the stall there is no other settle point.
  EXPECT_EQ(count(text, "m.settleAt(base + 4)"), 0u);
  // Three pairs end at base + 8, with Q no longer pending, and the function returns 0x18, which is
  // 3 pairs times 8 bytes.
  EXPECT_EQ(count(text, "  m.instructions += 3;\n  m.cycle_ = base + 8;\n  m.qDelay_ = 0;\n  return 0x0018u;\n"), 1u);
}

// Q pending on entry is counted down once per pair, so its check appears 4 times. At the end the
// remaining count goes back into qDelay_.
TEST(VuBlockText, ABlockWithoutWaitsCountsPendingResultsDown) {
  const std::string text = fastPart(emit({kNopPair, kNopPair, pair(upper::nop(), lower::esum(1)), kNopPair}));
  EXPECT_EQ(count(text, "  int qIn = m.qDelay_, pIn = m.pDelay_;\n"), 1u);
  EXPECT_EQ(count(text, "  if (qIn > 0 && --qIn == 0) m.r_.vi[kVuQ] = m.pendingQ_;\n"), 4u);
  // The ESUM of pair 2 replaces a P result pending from before.
  EXPECT_EQ(count(text, "  if (pIn > 0 && --pIn == 0) m.p_ = m.pendingP_;\n"), 3u);
  EXPECT_EQ(count(text, "  m.qDelay_ = qIn;\n  m.pDelay_ = 11;\n"), 1u);
}

// In a two-pair block, the MAC results due at base + 5 and base + 6 land after the block ends. So
// they are queued in the pendingFlags_ slot (cycle & 3), and writeMac never appears.
TEST(VuBlockText, MacResultsPendingAtTheEndOrWrittenInside) {
  const std::string shortBlock = fastPart(emit({pair(upper::add(kXyzw, 1, 2, 3), lower::nop()),
                                                pair(upper::mul(kXyzw, 4, 2, 3), lower::nop())}));
  EXPECT_EQ(count(shortBlock, "  m.pendingFlags_[(base + 1) & 3] = {base + 5, f0, true};\n"
                              "  m.pendingFlags_[(base + 2) & 3] = {base + 6, f1, true};\n"), 1u);
  EXPECT_EQ(count(shortBlock, "writeMac"), 0u);

  // Pairs 3 and 4 set vi3 and vi4: they mark where the write falls.
  const std::string longBlock =
      fastPart(emit({pair(upper::add(kXyzw, 1, 2, 3), lower::nop()), kNopPair, kNopPair,
                     pair(upper::nop(), lower::iaddiu(3, 0, 3)), pair(upper::nop(), lower::iaddiu(4, 0, 4)), kNopPair}));
  // In the six-pair block, pair 0's ADD keeps its flags in f0 and writes them between pair 3 and
  // pair 4, with nothing left pending.
  EXPECT_EQ(count(longBlock, "  uint32_t f0;\n  {\n    const __m128i u = vuops::compute<vuops::kAdd>(vuops::floats(vf2), "
                             "vuops::floats(vf3), _mm_setzero_ps());\n    vuops::storeLanes(vf1, u, 15);\n"
                             "    f0 = vuops::macOf(u, 15);\n  }\n"),
            1u);
  const std::string write = "  vuops::writeMac(m.r_.vi, f0);\n";
  EXPECT_EQ(count(longBlock, write), 1u);
  expectBefore(longBlock, "  vi3 = (vi0 + 3u) & vulower::kViMask;\n", write);
  expectBefore(longBlock, write, "  vi4 = (vi0 + 4u) & vulower::kViMask;\n");
  EXPECT_EQ(count(longBlock, "pendingFlags_"), 0u);
}

TEST(VuBlockText, IBitLoadsIAfterTheUpperHalf) {
  const std::string text = emit({iPair(upper::maxi(kXyzw, 1, 2), 2.0f), kNopPair});
  EXPECT_EQ(count(text, "  VuMicro::upperArith<vuops::kMax, vuops::kI, false>(m, p0);\n  m.r_.vi[kVuI] = 0x40000000u;\n"),
            1u);
  EXPECT_EQ(count(fastPart(text), "vuops::compute<vuops::kMax>(vuops::floats(vf2), vuops::broadcast(m.r_.vi[kVuI]), "
                                  "_mm_setzero_ps());\n    vuops::storeLanes(vf1, u, 15);\n  }\n"
                                  "  m.r_.vi[kVuI] = 0x40000000u;\n"),
            1u);
  // The I-bit pair's lower word is the immediate, so no lower handler is called for it.
  EXPECT_EQ(count(text, "lowerGeneric(m, p0"), 0u);
}

// The branch is pair 1 at 0x108, and its target is 0x108 + 8 + 5 * 8 = 0x138. The fall-through
// after the delay slot is 0x118, which is 0x100 + 3 * 8. The slow function takes the branch before
// running the delay-slot pair.
TEST(VuBlockText, BranchAndEndBit) {
  const std::string branch = emit({kNopPair, pair(upper::nop(), lower::ibeq(1, 2, 5)), kNopPair}, 0x100);
  EXPECT_EQ(count(branch, "  m.pairStart();\n" + std::string(recomp::kTakeBranch) + "  VuMicro::upperNop(m, p2);"), 1u);
  EXPECT_EQ(count(branch, std::string(recomp::kTakeBranch) + "  VuMicro::upperNop(m, p2);"), 1u);
  // The fast function decides the branch in place: 0x108 + 8 + 5 pairs.
  EXPECT_EQ(count(fastPart(branch), "  const bool take = vulower::signedVi(vi2) == vulower::signedVi(vi1);\n"
                                    "  const uint32_t target = 0x0138u;\n"),
            1u);
  EXPECT_EQ(count(fastPart(branch), "branchPending_"), 0u);
  EXPECT_EQ(count(branch, "  return take ? target : 0x0118u;\n"), 2u);
  EXPECT_EQ(count(branch, "blockEnded_"), 0u);

  // An end bit on pair 1 returns 0x18 from both functions, after the delay-slot pair, with
  // blockEnded_ set.
  const std::string end = emit({kNopPair, kNopPair.withE(), kNopPair});
  EXPECT_EQ(count(end, "  m.blockEnded_ = true;\n  return 0x0018u;\n"), 2u);
}

// The fast function holds the registers its pairs work on in variables: read
// at the start, written back at the end if changed; a pair whose handler is
// called gets those it may touch stored before and read again after.
TEST(VuBlockText, RegistersLiveInVariablesAroundHandlerCalls) {
  // vf1 and vi1 are changed, and vf2 is only read. The XGKICK pair's handler gets both changed
  // registers stored before it and reloaded after it.
  const std::string text = fastPart(emit({pair(upper::add(kXyzw, 1, 1, 2), lower::iaddiu(1, 1, 1)),
                                          pair(upper::nop(), lower::xgkick(1)), kNopPair}));
  expectBefore(text, "  u128 vf1 = m.r_.vf[1];\n  u128 vf2 = m.r_.vf[2];\n  uint32_t vi1 = m.r_.vi[1];\n",
               "  vi1 = (vi1 + 1u) & vulower::kViMask;\n");
  EXPECT_EQ(count(text, "  m.r_.vf[1] = vf1;\n  m.r_.vi[1] = vi1;\n  VuMicro::upperNop(m, p1);\n"
                        "  VuMicro::lowerXgkick(m, p1, 0x0008u);\n  m.r_.vi[0] = 0;\n  vf1 = m.r_.vf[1];\n"
                        "  vi1 = m.r_.vi[1];\n"),
            1u);
  EXPECT_EQ(count(text, "  m.r_.vf[1] = vf1;\n  m.r_.vi[1] = vi1;\n  m.instructions += 3;\n"), 1u);
  EXPECT_EQ(count(text, "m.r_.vf[2] = vf2"), 0u) << "never written";
  EXPECT_EQ(count(text, "VuMicro::Pair p0 ="), 0u) << "only the handlers' pairs need their records";
  EXPECT_EQ(count(text, "VuMicro::Pair p1 ="), 1u);
}

// A block whose branch goes back to its start runs again in place, up to 8
// rounds a call, on the variables it loaded once; with a handler pair in it,
// or a branch elsewhere, it returns each time.
TEST(VuBlockText, ABlockThatBranchesToItsStartRunsAgainInPlace) {
  // At 0x40, the IBNE is pair 1 at 0x48, and its offset of -2 pairs goes back to 0x40. Each round
  // counts Q and P down from the values saved on entry. After the eighth round, or when the branch
  // is not taken, the function stores its registers and returns.
  const std::string loop = fastPart(emit({pair(upper::add(kXyzw, 1, 1, 2), lower::isubiu(3, 3, 1)),
                                          pair(upper::nop(), lower::ibne(3, 0, -2)), kNopPair},
                                         0x40));
  expectBefore(loop, "  uint32_t vi3 = m.r_.vi[3];\n  for (int round = 1;; ++round) {\n    const uint64_t base = m.cycle_;\n",
               "    const bool take = vulower::signedVi(vi0) != vulower::signedVi(vi3);\n"
               "    const uint32_t target = 0x0040u;\n");
  EXPECT_EQ(count(loop, "    m.qDelay_ = qIn;\n    m.pDelay_ = pIn;\n    if (take && round < 8) continue;\n"
                        "    m.r_.vf[1] = vf1;\n    m.r_.vi[3] = vi3;\n    return take ? target : 0x0058u;\n  }\n}\n"),
            1u);
  EXPECT_EQ(count(loop, "int qIn"), 1u) << "counted down afresh each round";

  // Same branch, but with a handler pair in the block.
  const std::string handler = fastPart(emit({pair(upper::nop(), lower::xgkick(1)),
                                             pair(upper::nop(), lower::ibne(3, 0, -2)), kNopPair}, 0x40));
  // An offset of -3 pairs targets 0x38, which is not the block's start.
  const std::string elsewhere = fastPart(emit({pair(upper::nop(), lower::isubiu(3, 3, 1)),
                                               pair(upper::nop(), lower::ibne(3, 0, -3)), kNopPair}, 0x40));
  for (const std::string* text : {&handler, &elsewhere}) {
    EXPECT_EQ(count(*text, "round"), 0u) << *text;
    EXPECT_EQ(count(*text, "return take ? target : 0x0058u;\n}\n"), 1u) << *text;
  }
}

// emitVuBlock returns an empty string for a block it refuses. Each case states whether text is
// expected.
TEST(VuBlockText, BlocksThatCannotBeCompiled) {
  const Pair b = pair(upper::nop(), lower::b(3));
  const Pair e = kNopPair.withE();
  struct Case {
    const char* what;
    VuBlock block;
    bool compiles;
  };
  const Case cases[] = {
      {"two branches", block(0, {b, b, kNopPair}), false},
      {"a branch after an end bit", block(0, {e, b}), false},
      {"the last pair a branch", block(0, {kNopPair, b}), false},
      {"the last pair with the end bit", block(0, {kNopPair, e}), false},
      {"the end bit at VU0's last pair", block(0xFF8, {e}), false},
      {"a branch followed by two pairs", block(0, {b, kNopPair, kNopPair}), false},
      {"pairs after the end bit's delay slot", block(0, {e, kNopPair, kNopPair}), false},
      {"one pair at 0x3FF8", block(0x3FF8, {kNopPair}), false},
      {"one pair at 0x3FF0", block(0x3FF0, {kNopPair}), true},
      {"no pairs", VuBlock{0, {}}, false},
      {"half a pair", VuBlock{0, {0}}, false},
      {"an unaligned start", block(4, {kNopPair}), false},
      {"a branch and its delay slot", block(0, {kNopPair, b, kNopPair}), true},
      {"an end bit and its delay slot", block(0, {kNopPair, e, kNopPair}), true},
      {"a branch with the end bit", block(0, {pair(upper::nop() | kEBit, lower::b(3)), kNopPair}), true},
      {"an end bit in the end bit's delay slot", block(0, {e, e}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(!recomp::emitVuBlock(c.block, "vb").empty(), c.compiles);
  }
}

}  // namespace
