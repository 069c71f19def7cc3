// The --recompile tool on words placed in EE memory, in temporary folders:
// the list grammar, which functions it keeps, the gap scan, the groups, the
// files it writes and replaces, and its errors.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/memory.h"
#include "port/function_recompiler.h"
#include "support/temp_dir.h"

namespace {

using namespace recomp;
using testing_support::TempDir;

constexpr u32 kNop = 0;
constexpr u32 kAddiuV0 = 0x24420001;  // addiu v0, v0, 1
constexpr u32 kJrRa = kReturnWord;

void poke(Memory& memory, u32 address, u32 word) { std::memcpy(memory.hostPtr(address, 4), &word, 4); }

std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Range {
  u32 start, end;
  bool operator==(const Range&) const = default;
};
struct Listed {
  u32 entry;
  std::vector<Range> ranges;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> plain(const std::vector<FunctionInfo>& functions) {
  std::vector<Listed> out;
  for (const FunctionInfo& f : functions) {
    Listed l{f.entry, {}};
    for (const CodeRange& r : f.ranges) l.ranges.push_back({r.start, r.end});
    out.push_back(l);
  }
  return out;
}

TEST(FunctionRecompiler, ReadsTheListGrammar) {
  struct Case {
    std::string text;
    std::vector<Listed> want;
  };
  const Case cases[] = {
      {"", {}},
      {"\n   \n", {}},
      {"00400000 00400000-0040000F\n", {{0x400000, {{0x400000, 0x40000F}}}}},
      {"0x400010 0X400010-0x40001b 00400100\n", {{0x400010, {{0x400010, 0x40001B}, {0x400100, 0x400100}}}}},
      {"400020,x 400020-400027junk\n", {{0x400020, {{0x400020, 0x400027}}}}},
      {"a\nb\n", {{0xA, {}}, {0xB, {}}}},
      {"\t400000\t\t400000-400003 \r\n", {{0x400000, {{0x400000, 0x400003}}}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<FunctionInfo> functions;
    std::string error;
    ASSERT_TRUE(readFunctionList(dir.write("functions.txt", c.text), functions, error)) << c.text << error;
    EXPECT_EQ(plain(functions), c.want) << c.text;
  }
}

TEST(FunctionRecompiler, RejectsWhatIsNotAnAddress) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"400000\nzz 400000-400003\n", "line 2: not an address: zz"},
      {"400000 -400003\n", "line 1: not an address: -400003"},
      {"400000 400000-\n", "line 1: not an address: 400000-"},
      {"100000000 400000\n", "line 1: not an address: 100000000"},
      {"0x\n", "line 1: not an address: 0x"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::filesystem::path list = dir.write("functions.txt", c.text);
    std::vector<FunctionInfo> functions;
    std::string error;
    EXPECT_FALSE(readFunctionList(list, functions, error)) << c.text;
    EXPECT_EQ(error, list.string() + " " + c.error);
  }
  TempDir dir;
  std::vector<FunctionInfo> functions;
  std::string error;
  EXPECT_FALSE(readFunctionList(dir / "missing.txt", functions, error));
  EXPECT_EQ(error, "cannot read " + (dir / "missing.txt").string());
}

TEST(FunctionRecompiler, KeepsOnlyAlignedUniqueEntriesInTheGameCode) {
  std::vector<FunctionInfo> functions = {
      {0x3FFFFC, {{0x3FFFFC, 0x400003}}},              // entry below the code: dropped
      {kGameCodeEnd, {{kGameCodeEnd, kGameCodeEnd + 3}}},  // at the end: dropped
      {0x400002, {{0x400000, 0x400007}}},              // unaligned: dropped
      {0x400000, {{0x3FFF00, 0x400005}}},              // clipped to whole words from the start
      {0x400000, {{0x400000, 0x400003}}},              // repeated: dropped
      {0x92CAE0, {{0x92CAE0, 0xFFFFFFFF}}},            // clipped at the end, no wrap
      {0x400100, {{0x400104, 0x400100}}},              // a backward range goes; so does the function
      {0x400200, {{0x400200, 0x400203}, {0x10, 0x20}}},  // the range outside goes
  };
  filterFunctions(functions);
  const std::vector<Listed> want = {
      {0x400000, {{0x400000, 0x400007}}},
      {0x92CAE0, {{0x92CAE0, kGameCodeEnd - 1}}},
      {0x400200, {{0x400200, 0x400203}}},
  };
  EXPECT_EQ(plain(functions), want);
}

TEST(FunctionRecompiler, SplitsGapsAtReturns) {
  struct Case {
    std::string name;
    std::vector<std::pair<u32, u32>> words;  // address, word; the rest is zero
    u32 begin, end;
    std::vector<Listed> want;
  };
  const Case cases[] = {
      {"an all-zero gap has no function", {}, 0x400000, 0x400100, {}},
      {"leading zeros are skipped; the return's delay slot ends the function",
       {{0x400008, kAddiuV0}, {0x40000C, kJrRa}, {0x400010, kNop}, {0x400018, kAddiuV0}, {0x40001C, kJrRa}},
       0x400000, 0x400030,
       {{0x400008, {{0x400008, 0x400013}}}, {0x400018, {{0x400018, 0x400023}}}}},
      {"no return: the function runs to the gap's end", {{0x400004, kAddiuV0}}, 0x400000, 0x400010,
       {{0x400004, {{0x400004, 0x40000F}}}}},
      {"a return in the last word is no end", {{0x400000, kAddiuV0}, {0x40000C, kJrRa}}, 0x400000, 0x400010,
       {{0x400000, {{0x400000, 0x40000F}}}}},
      {"a return before the last word ends it", {{0x400000, kAddiuV0}, {0x400008, kJrRa}}, 0x400000, 0x400020,
       {{0x400000, {{0x400000, 0x40000F}}}}},
  };
  for (const Case& c : cases) {
    Memory memory;
    for (const auto& [address, word] : c.words) poke(memory, address, word);
    std::vector<FunctionInfo> functions;
    EXPECT_EQ(findGapFunctions(memory, c.begin, c.end, functions), c.want.size()) << c.name;
    EXPECT_EQ(plain(functions), c.want) << c.name;
  }
}

TEST(FunctionRecompiler, ScansOnlyWhatNoRangeCovers) {
  Memory memory;
  poke(memory, 0x400000, kAddiuV0);  // covered by the listed function
  poke(memory, 0x400010, kAddiuV0);  // a gap function up to its return
  poke(memory, 0x400014, kJrRa);
  std::vector<FunctionInfo> functions = {{0x400000, {{0x400000, 0x40000F}}}};
  EXPECT_EQ(findAllGapFunctions(memory, functions), 1u);
  const std::vector<Listed> want = {{0x400000, {{0x400000, 0x40000F}}}, {0x400010, {{0x400010, 0x40001B}}}};
  EXPECT_EQ(plain(functions), want);
}

TEST(FunctionRecompiler, ReadsAddressLists) {
  TempDir dir;
  const std::filesystem::path list = dir.write("functions.txt", "");
  dir.write("boot-functions.txt", "# comment\n\n  0x400000 main\n400010\r\n #400020\n");
  std::unordered_set<u32> boot, hot;
  std::string error;
  EXPECT_FALSE(readAddressList(list, boot, "boot-functions.txt", error));
  EXPECT_EQ(error, (dir / "boot-functions.txt").string() + " line 5: not an address:  #400020");
  dir.write("boot-functions.txt", "# comment\n\n  0x400000 main\n400010\r\n");
  boot.clear();
  EXPECT_TRUE(readAddressList(list, boot, "boot-functions.txt", error));
  EXPECT_EQ(boot, (std::unordered_set<u32>{0x400000, 0x400010}));
  EXPECT_TRUE(readAddressList(list, hot, "hot-functions.txt", error));
  EXPECT_TRUE(hot.empty());
}

// Three one-word-and-return functions at 0x400000, 0x400010, 0x400020.
struct Program {
  Memory memory;
  TempDir dir;
  std::filesystem::path list;
  Program() {
    for (u32 f : {0x400000u, 0x400010u, 0x400020u}) {
      poke(memory, f, kJrRa);
      poke(memory, f + 4, kAddiuV0);
    }
    list = dir.write("in/functions.txt", "400000 400000-400007\n400010 400010-400017\n400020 400020-400027\n");
  }
  bool run(std::string& error, const std::filesystem::path& only = {}) {
    return recompileFunctions(memory, list, only, dir / "out", error);
  }
  std::string file(const std::string& name) const { return readText(dir / "out" / name); }
  bool has(const std::string& name) const { return std::filesystem::exists(dir / "out" / name); }
};

TEST(FunctionRecompiler, SortsFunctionsIntoGroups) {
  struct Case {
    std::string boot, hot;
    const char* groups;  // the group of 0x400000, 0x400010, 0x400020: b, h, c
  };
  const Case cases[] = {
      {"", "", "bbb"},
      {"400010\n", "", "hbh"},
      {"", "400010\n", "cbc"},
      {"400000\n", "400000\n400010\n", "bhc"},
  };
  for (const Case& c : cases) {
    Program p;
    if (!c.boot.empty()) p.dir.write("in/boot-functions.txt", c.boot);
    if (!c.hot.empty()) p.dir.write("in/hot-functions.txt", c.hot);
    std::string error;
    ASSERT_TRUE(p.run(error)) << error;
    const u32 entries[] = {0x400000, 0x400010, 0x400020};
    for (int i = 0; i < 3; ++i) {
      const char* folder = c.groups[i] == 'b' ? "boot" : c.groups[i] == 'h' ? "hot" : "cold";
      const std::string row = text::format("{{0x{:08X}u, f_{:08X}}}", entries[i], entries[i]);
      EXPECT_NE(p.file(std::string(folder) + "/gen_000.cpp").find(row), std::string::npos)
          << c.boot << "|" << c.hot << " " << row;
    }
  }
}

TEST(FunctionRecompiler, WritesTheExactFileFrames) {
  Program p;
  p.dir.write("in/boot-functions.txt", "400000\n");
  p.dir.write("in/hot-functions.txt", "400010\n");
  std::string error;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(p.run(error)) << error;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "0 extra functions in gaps of the function list\n"
                 "recompiled 3 functions (3 entry points): 1 to start (1 files), 1 more the game runs (1 files), "
                 "1 others (1 files), in " + (p.dir / "out").string() + "\n");
  const std::string gen = p.file("hot/gen_000.cpp");
  const std::string head =
      "// Generated by velmire --recompile. Do not edit.\n#include <bit>\n#include \"recomp/runtime.h\"\n\nnamespace {\n";
  EXPECT_EQ(gen.substr(0, head.size()), head);
  const std::string tail =
      "}  // namespace\n\nextern const rc::Entry rc_entries_0[] = {\n  {0x00400010u, f_00400010},\n};\n"
      "extern const size_t rc_count_0 = 1;\n";
  ASSERT_GE(gen.size(), tail.size());
  EXPECT_EQ(gen.substr(gen.size() - tail.size()), tail);
  EXPECT_EQ(p.file("hot/table.cpp"),
            "// Generated by velmire --recompile. Do not edit.\n#include <vector>\n#include \"recomp/runtime.h\"\n\n"
            "extern const rc::Entry rc_entries_0[];\nextern const size_t rc_count_0;\n\nRC_EXPORT_STAMP\n\n"
            "extern \"C\" __declspec(dllexport) void velmireRecompiled(std::vector<rc::Entry>& out) {\n"
            "  out.insert(out.end(), rc_entries_0, rc_entries_0 + rc_count_0);\n}\n");
}

TEST(FunctionRecompiler, OnlyKeepsTheListedEntries) {
  Program p;
  const std::filesystem::path only = p.dir.write("only.txt", "0x400010 400020 0X400000junk x 0x\n");
  std::string error;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(p.run(error, only)) << error;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("recompiled 2 functions (2 entry points): 2 to start (1 files)"), std::string::npos) << out;
  EXPECT_EQ(p.file("boot/gen_000.cpp").find("f_00400020}"), std::string::npos);

  testing::internal::CaptureStdout();
  ASSERT_TRUE(p.run(error, p.dir / "no-such-file"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("recompiled 0 functions (0 entry points)"), std::string::npos);
  EXPECT_FALSE(p.has("boot/gen_000.cpp"));
  EXPECT_TRUE(p.has("boot/table.cpp"));
  EXPECT_TRUE(p.has("cold/table.cpp"));
  // An empty group exports nothing, and its parameter is marked used.
  EXPECT_NE(p.file("cold/table.cpp")
                .find("void velmireRecompiled(std::vector<rc::Entry>& out) {\n  (void)out;\n}\n"),
            std::string::npos);
}

TEST(FunctionRecompiler, ALargeFunctionGetsAFileOfItsOwn) {
  Program p;
  // A function of 0x8000 words without a return: its text passes kSplitBytes.
  constexpr u32 kBig = 0x500000, kWords = 0x8000;
  for (u32 i = 0; i < kWords; ++i) poke(p.memory, kBig + 4 * i, kAddiuV0);
  p.list = p.dir.write("in/functions.txt", text::format("400000 400000-400007\n{:X} {:X}-{:X}\n400010 400010-400017\n",
                                                        kBig, kBig, kBig + 4 * kWords - 1));
  std::string error;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(p.run(error, p.dir.write("only.txt", "0x400000 0x500000 0x400010"))) << error;
  testing::internal::GetCapturedStdout();
  const std::string first = p.file("boot/gen_000.cpp");
  EXPECT_NE(first.find("f_00400000}"), std::string::npos);
  EXPECT_NE(first.find("f_00500000}"), std::string::npos);
  EXPECT_GE(first.size(), kSplitBytes);
  const std::string second = p.file("boot/gen_001.cpp");
  EXPECT_NE(second.find("{0x00400010u, f_00400010}"), std::string::npos);
  EXPECT_EQ(second.find("f_00500000"), std::string::npos);
  EXPECT_NE(p.file("boot/table.cpp").find("rc_count_1);"), std::string::npos);
}

TEST(FunctionRecompiler, ARerunReplacesOnlyItsOwnFiles) {
  Program p;
  std::string error;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(p.run(error)) << error;
  p.dir.write("out/boot/gen_007.cpp", "// Generated by velmire --recompile. Do not edit.\nstale\n");
  p.dir.write("out/gen_000.cpp", "// Generated by velmire --recompile. Do not edit.\nstale\n");
  p.dir.write("out/boot/gen_008.cpp", "// my own notes\n");
  p.dir.write("out/boot/helper.cpp", "// Generated by velmire --recompile. Do not edit.\n");
  ASSERT_TRUE(p.run(error, p.dir.write("only.txt", "0x400020"))) << error;
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(p.has("boot/gen_007.cpp"));
  EXPECT_FALSE(p.has("out/gen_000.cpp"));
  EXPECT_TRUE(p.has("boot/gen_008.cpp"));  // not the tool's: kept
  EXPECT_TRUE(p.has("boot/helper.cpp"));
  EXPECT_EQ(p.file("boot/gen_000.cpp").find("f_00400000}"), std::string::npos);
  EXPECT_NE(p.file("boot/gen_000.cpp").find("f_00400020}"), std::string::npos);
}

TEST(FunctionRecompiler, ReportsWhatItCannotWrite) {
  Program p;
  std::string error;
  // A file where the group's folder must go.
  p.dir.write("out/hot", "in the way");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(p.run(error));
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("recompiled"), std::string::npos);
  EXPECT_EQ(error.rfind("cannot create " + (p.dir / "out/hot").string() + ": ", 0), 0u) << error;

  std::filesystem::remove(p.dir / "out/hot");
  // A folder where a generated file must go.
  std::filesystem::create_directories(p.dir / "out/boot/table.cpp");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(p.run(error));
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("recompiled"), std::string::npos);
  EXPECT_EQ(error.rfind("cannot write " + (p.dir / "out/boot/table.cpp").string() + ": ", 0), 0u) << error;

  EXPECT_FALSE(recompileFunctions(p.memory, p.dir / "none.txt", {}, p.dir / "out2", error));
  EXPECT_EQ(error, "cannot read " + (p.dir / "none.txt").string());
  EXPECT_FALSE(std::filesystem::exists(p.dir / "out2"));
}

}  // namespace
