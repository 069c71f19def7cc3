// The text of whole recompiled functions, spelled out: words from GNU as
// (tests/fixtures/recomp/functions.s) placed in EE memory at 0x00400000.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/memory.h"
#include "recomp/function_emitter.h"
#include "support/r5900_asm.h"

namespace {

using recomp::CodeRange;
using recomp::FunctionInfo;

constexpr uint32_t kBase = 0x00400000;

class FunctionText : public testing::Test {
protected:
  void SetUp() override {
    const testing_support::AsmTable table("recomp-functions");
    table_ = table.labels();
    const std::vector<uint32_t>& words = table.words();
    std::memcpy(memory_->ram.data() + kBase, words.data(), words.size() * 4);
  }

  uint32_t at(const std::string& label) const { return kBase + table_.at(label); }

  // The function from one label up to another, entered at the first.
  std::string text(const std::string& from, const std::string& to) {
    return text({at(from), {{at(from), at(to) - 1}}});
  }
  std::string text(FunctionInfo info) {
    recomp::FunctionEmitter emitter(*memory_, std::move(info));
    return recomp::emitFunction(emitter, labels);
  }

  // The frame's opening lines for a function with these labels; with
  // `loopAlone`, it has a loop that runs alone.
  static std::string head(uint32_t entry, std::initializer_list<uint32_t> labelList, bool loopAlone = false) {
    std::string out = text::format("static uint32_t f_{:08X}(Cpu& c, uint32_t entry) {{\n", entry);
    out += "  CpuState& s = c.s;\n  Memory& m = c.mem;\n  uint64_t n = 0;\n  (void)s; (void)m;\n";
    if (loopAlone) out += "  uint32_t loop_ = 0;  // the back edge whose idle check came last, its loop alone since\n";
    out += "  switch (entry) {\n";
    for (uint32_t l : labelList) out += text::format("    case 0x{:08X}u: goto L_{:08X};\n", l, l);
    return out + "    default: RC_EXIT(entry);\n  }\n";
  }

  std::vector<uint32_t> labels;

private:
  std::unique_ptr<Memory> memory_ = std::make_unique<Memory>();
  std::map<std::string, uint32_t> table_;
};

// A branch to itself without stores: the idle form with a loop of 4 bytes,
// which runs alone and writes r4 (and r31, which any jump may link); the
// return after the delay slot is a label; the exit after the range.
TEST_F(FunctionText, ABranchToItself) {
  EXPECT_EQ(text("self_branch", "back60"),
            head(0x00400000, {0x00400000, 0x00400008}, true) +
                "L_00400000:\n"
                "  { ++n; const bool t_ = RC_R(4) != RC_R(0); ++n; RC_R(4) = rc::sx32(RC_W(4) + 0xFFFFFFFFu); "
                "if (t_) { if (rc::due(c, n) || rc::idleLoop<0x80000010u>(c, n, loop_, 0x00400000u, 4)) "
                "RC_EXIT(0x00400000u); goto L_00400000; } }\n"
                "  loop_ = 0;\n"
                "L_00400008:\n"
                "  { ++n; const uint32_t t_ = RC_W(31); rc::returnTo(c, t_); ++n;  RC_EXIT(t_); }\n"
                "  RC_EXIT(0x00400010u);\n"
                "}\n\n");
  EXPECT_EQ(labels, (std::vector<uint32_t>{0x00400000, 0x00400008}));
}

bool contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

struct BackEdge {
  const char* from;
  const char* to;
  const char* line;  // the back edge's jump
};

// Loops: the idle form up to a back edge of 64 bytes without stores, calls
// or system calls, with the loop's length as the interpreter gives it (the
// branch address minus the target, plus 4); SQC2 alone keeps it; a J back
// edge only ticks, as the interpreter checks conditional branches alone.
TEST_F(FunctionText, BackEdges) {
  const BackEdge cases[] = {
      {"back60", "back64",
       "if (rc::due(c, n) || rc::idleLoop<0x80000010u>(c, n, loop_, 0x0040004Cu, 64)) RC_EXIT(0x00400010u); "
       "goto L_00400010;"},
      {"back64", "back68", "if (rc::due(c, n) || rc::idle(c, n, 0x0040009Cu, 68)) RC_EXIT(0x0040005Cu); goto L_0040005C;"},
      {"back68", "loop_sw", "if (rc::due(c, n)) RC_EXIT(0x004000ACu); goto L_004000AC;"},
      {"loop_sw", "loop_sd", "if (rc::due(c, n)) RC_EXIT(0x00400100u); goto L_00400100;"},
      {"loop_sd", "loop_sq", "if (rc::due(c, n)) RC_EXIT(0x0040010Cu); goto L_0040010C;"},
      {"loop_sq", "loop_jal", "if (rc::due(c, n)) RC_EXIT(0x00400114u); goto L_00400114;"},
      {"loop_jal", "loop_jalr", "if (rc::due(c, n)) RC_EXIT(0x00400120u); goto L_00400120;"},
      {"loop_jalr", "loop_syscall", "if (rc::due(c, n)) RC_EXIT(0x00400130u); goto L_00400130;"},
      {"loop_syscall", "loop_sqc2", "if (rc::due(c, n)) RC_EXIT(0x00400140u); goto L_00400140;"},
      {"loop_sqc2", "loop_end",
       "if (rc::due(c, n) || rc::idleLoop<0x80000012u>(c, n, loop_, 0x00400150u, 8)) RC_EXIT(0x0040014Cu); "
       "goto L_0040014C;"},
      {"loop_jump", "table_end", "{ ++n; ++n;  { if (rc::due(c, n)) RC_EXIT(0x00400268u); goto L_00400268; } }"},
  };
  for (const BackEdge& k : cases) EXPECT_TRUE(contains(text(k.from, k.to), k.line)) << k.from << "\n" << text(k.from, k.to);
}

// A loop that runs alone (its jumps go ahead and stay inside it) takes the
// repeat form of the idle check, with the registers its words may write,
// and forgets the repeat past its branch not taken; a jump out of the loop
// or an inner back edge keeps the full check.
TEST_F(FunctionText, LoopsThatRunAlone) {
  const uint32_t alone = at("loop_alone");
  const uint32_t aloneBranch = at("loop_alone_skip");
  const std::string aloneText = text("loop_alone", "loop_leaves");
  EXPECT_TRUE(aloneText.starts_with(head(alone, {alone, alone + 8, aloneBranch, aloneBranch + 8}, true))) << aloneText;
  EXPECT_TRUE(contains(aloneText, text::format("if (rc::due(c, n) || rc::idleLoop<0x80000014u>(c, n, loop_, 0x{:08X}u, 16)) "
                                               "RC_EXIT(0x{:08X}u); goto L_{:08X}; }} }}\n  loop_ = 0;\n",
                                               aloneBranch, alone, alone)))
      << aloneText;

  const uint32_t leaves = at("loop_leaves");
  const std::string leavesText = text("loop_leaves", "loop_nested");
  EXPECT_TRUE(contains(leavesText, text::format("rc::idle(c, n, 0x{:08X}u, 12)", leaves + 8))) << leavesText;
  EXPECT_FALSE(contains(leavesText, "loop_")) << leavesText;

  const uint32_t nested = at("loop_nested");
  const std::string nestedText = text("loop_nested", "loop_jump");
  EXPECT_TRUE(contains(nestedText, text::format("rc::idleLoop<0x80000020u>(c, n, loop_, 0x{:08X}u, 4)", nested)))
      << nestedText;
  EXPECT_TRUE(contains(nestedText, text::format("rc::idle(c, n, 0x{:08X}u, 12)", nested + 8))) << nestedText;
}

TEST_F(FunctionText, AForwardBranchToALabelIsABareGoto) {
  EXPECT_EQ(text("forward", "jal_own"),
            head(0x00400158, {0x00400158, 0x00400160, 0x00400164}) +
                "L_00400158:\n"
                "  { ++n; const bool t_ = RC_R(4) == RC_R(0); ++n;  if (t_) goto L_00400164; }\n"
                "L_00400160:\n"
                "  ++n; RC_R(2) = rc::sx32(RC_W(2) + 0x00000001u);\n"
                "L_00400164:\n"
                "  { ++n; const uint32_t t_ = RC_W(31); rc::returnTo(c, t_); ++n;  RC_EXIT(t_); }\n"
                "  RC_EXIT(0x0040016Cu);\n"
                "}\n\n");
}

// The target 0x00400164 lies between the function's two ranges.
TEST_F(FunctionText, ABranchIntoAGapExits) {
  const std::string t = text({0x00400158, {{0x00400158, 0x0040015F}, {0x00400168, 0x0040016B}}});
  EXPECT_TRUE(contains(t, "  { ++n; const bool t_ = RC_R(4) == RC_R(0); ++n;  if (t_) RC_EXIT(0x00400164u); }\n")) << t;
  EXPECT_TRUE(contains(t, "  RC_EXIT(0x00400160u);\n  ++n;\n  RC_EXIT(0x0040016Cu);\n}\n")) << t;
}

// The call target is a label of the same function, and still the run loop
// takes the call.
TEST_F(FunctionText, ACallToItsOwnLabelExits) {
  EXPECT_EQ(text("jal_own", "slot_label"),
            head(0x0040016C, {0x0040016C, 0x00400174, 0x0040017C}) +
                "L_0040016C:\n"
                "  { ++n; RC_R(31) = rc::sx32(0x00400174u); rc::call(c, 0x0040017Cu, 0x00400174u); ++n;  RC_EXIT(0x0040017Cu); }\n"
                "L_00400174:\n"
                "  { ++n; const uint32_t t_ = RC_W(31); rc::returnTo(c, t_); ++n;  RC_EXIT(t_); }\n"
                "L_0040017C:\n"
                "  { ++n; const uint32_t t_ = RC_W(31); rc::returnTo(c, t_); ++n; RC_R(2) = rc::sx32(RC_W(2) + 0x00000001u); RC_EXIT(t_); }\n"
                "  RC_EXIT(0x00400184u);\n"
                "}\n\n");
}

// The second branch's delay slot is the first one's target: the branch is
// left to the interpreter and the slot stands on its own line.
TEST_F(FunctionText, ADelaySlotThatIsALabel) {
  EXPECT_EQ(text("slot_label", "likely"),
            head(0x00400184, {0x00400184, 0x0040018C, 0x00400190, 0x00400194}) +
                "L_00400184:\n"
                "  { ++n; const bool t_ = RC_R(4) == RC_R(0); ++n;  if (t_) goto L_00400190; }\n"
                "L_0040018C:\n"
                "  RC_EXIT(0x0040018Cu);\n"
                "L_00400190:\n"
                "  ++n; RC_R(2) = rc::sx32(RC_W(2) + 0x00000001u);\n"
                "L_00400194:\n"
                "  { ++n; const uint32_t t_ = RC_W(31); rc::returnTo(c, t_); ++n;  RC_EXIT(t_); }\n"
                "  RC_EXIT(0x0040019Cu);\n"
                "}\n\n");
}

struct Line {
  const char* from;
  const char* to;
  const char* line;
};

TEST_F(FunctionText, BranchForms) {
  const Line cases[] = {
      // Likely: the slot runs, and is counted, only when taken.
      {"likely", "jalr_forms",
       "  { ++n; const bool t_ = RC_R(4) == RC_R(5); if (t_) { ++n; RC_R(2) = rc::sx32(RC_W(2) + 0x00000001u); goto L_004001A8; } }\n"
       "L_004001A4:\n  ++n; RC_R(3) = rc::sx32(RC_W(3) + 0x00000001u);\n"},
      // JALR with rd 0: no link; with rs = rd the target is read first.
      {"jalr_forms", "bgezal", "L_004001B0:\n  { ++n; const uint32_t t_ = RC_W(6);  rc::call(c, t_, 0x004001B8u); ++n;  RC_EXIT(t_); }\n"},
      {"jalr_forms", "bgezal",
       "L_004001B8:\n  { ++n; const uint32_t t_ = RC_W(6); RC_R(6) = rc::sx32(0x004001C0u); rc::call(c, t_, 0x004001C0u); ++n;  RC_EXIT(t_); }\n"},
      // BGEZAL links whether or not it branches, after the condition.
      {"bgezal", "bc1tl",
       "  { ++n; const bool t_ = int64_t(RC_R(4)) >= 0; RC_R(31) = rc::sx32(0x004001C8u); ++n;  if (t_) goto L_004001CC; }\n"},
      {"bc1tl", "nop_line",
       "  { ++n; const bool t_ = ((s.fcr31 >> 23) & 1) == 1; if (t_) { ++n; RC_R(2) = rc::sx32(RC_W(2) + 0x00000001u); goto L_004001E0; } }\n"},
      {"nop_line", "interp_label", "L_004001E8:\n  ++n;\n  { ++n; const uint32_t t_ = RC_W(31); rc::returnTo(c, t_);"},
      // A system call is made in place, at its own label, and leaves.
      {"interp_label", "interp_word", "L_004001FC:\n  ++n; RC_SYSCALL(0x0000000Cu, 0x004001FCu);\nL_00400200:\n"},
      // A word left to the interpreter exits at its own label.
      {"interp_word", "loop_alone", "L_00400210:\n  RC_EXIT(0x00400210u);\nL_00400214:\n"},
  };
  for (const Line& k : cases) EXPECT_TRUE(contains(text(k.from, k.to), k.line)) << k.from << "\n" << text(k.from, k.to);
}

// An entry off the word grid or outside the ranges is no label: the switch
// exits at once and the run loop interprets.
TEST_F(FunctionText, AnEntryThatIsNotALabel) {
  const std::string outside = text({0x00400000, {{0x004001E8, 0x004001F3}}});
  EXPECT_TRUE(outside.starts_with(head(0x00400000, {}))) << outside;
  EXPECT_FALSE(contains(outside, "L_004001E8:"));
  EXPECT_TRUE(labels.empty());
  const std::string offGrid = text({0x004001EA, {{0x004001E8, 0x004001F3}}});
  EXPECT_FALSE(contains(offGrid, "L_004001EA"));
  EXPECT_TRUE(labels.empty());
}

// Ranges the function list may give: each walk exits at the first address
// it did not translate.
TEST_F(FunctionText, RangeEdges) {
  // One word, written as a single token (start = end): the exit is after the word.
  EXPECT_TRUE(contains(text({0x004001E8, {{0x004001E8, 0x004001E8}}}), "L_004001E8:\n  ++n;\n  RC_EXIT(0x004001ECu);\n}\n"));
  // A branch in a range's last word with its slot in the next range: the
  // exit after it skips the slot it already ran.
  const std::string split = text({0x00400158, {{0x00400158, 0x0040015B}, {0x0040015C, 0x0040016B}}});
  EXPECT_TRUE(contains(split, "if (t_) goto L_00400164; }\n  RC_EXIT(0x00400160u);\n  ++n;\nL_00400160:\n")) << split;
  // Overlapping ranges are walked once.
  EXPECT_EQ(text({0x00400158, {{0x00400158, 0x00400167}, {0x00400160, 0x0040016B}}}), text("forward", "jal_own"));
  // A range at the top of the address space ends (no memory there: words read as zero).
  EXPECT_EQ(text({0xFFFFFFFC, {{0xFFFFFFFC, 0xFFFFFFFF}}}),
            head(0xFFFFFFFC, {0xFFFFFFFC}) + "L_FFFFFFFC:\n  ++n;\n  RC_EXIT(0x00000000u);\n}\n\n");
}

}  // namespace
