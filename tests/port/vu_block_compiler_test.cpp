// The --vu-recompile tool in temporary folders: collection and index lines,
// the boot executable's bytes behind index lines (also in a real R5900
// executable, found with nm and readelf), duplicates, the files it
// writes, splits and replaces, and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/vu_block_collection.h"
#include "ee/vu_blocks.h"
#include "port/vu_block_compiler.h"
#include "support/files.h"
#include "support/process.h"
#include "support/readelf.h"
#include "support/temp_dir.h"
#include "support/vu_encoder.h"
#include "support/vu_transform.h"
#include "support/vu_unit.h"

namespace {

using namespace recomp;
using testing_support::TempDir;
using testing_support::VuUnit;

// Reads in binary mode so the bytes come back exactly as written, with any "\r\n" untouched, for
// the exact comparisons of whole generated files below.
std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Flattens pairs into the word order blocks use: each pair's lower word first, then its upper
// word, so n pairs give 2n words.
std::vector<uint32_t> words(const std::vector<vuasm::Pair>& pairs) {
  std::vector<uint32_t> out;
  for (const vuasm::Pair& p : pairs) {
    out.push_back(p.lower);
    out.push_back(p.upper);
  }
  return out;
}

// n pairs that add vf1 to itself: compilable anywhere they fit.
std::vector<uint32_t> adds(size_t n) {
  // Builds n copies of the same pair and flattens them, giving 2n words; callers use the length to
  // get blocks of different sizes with the same kind of code.
  return words(std::vector<vuasm::Pair>(n, vuasm::pair(vuasm::upper::add(vuasm::kXyzw, 1, 1, 1), vuasm::lower::nop())));
}

// A branch in the last pair: never compilable.
std::vector<uint32_t> endsInBranch() { return words({vuasm::kNopPair, vuasm::pair(vuasm::upper::nop(), vuasm::lower::b(2))}); }

// Renders one collection line for a block at `start`, the text the tool reads back.
std::string line(uint32_t start, const std::vector<uint32_t>& code) { return vuBlockLine({start, code}); }

// 64-bit FNV-1a from the published offset basis: the index lines' hash.
uint64_t fnv1a(const void* data, size_t size) {
  // XORs in each byte, then multiplies by the 64-bit FNV prime, wrapping modulo 2^64; with no
  // bytes the loop never runs, so the result is the offset basis itself.
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
  return h;
}

// Pins this helper to known vectors, so the later tests that write index hashes with it check the
// tool against FNV-1a and not against a copy of its own code.
TEST(VuBlockCompiler, TheIndexHashIsFnv1a) {
  // The published vectors.
  EXPECT_EQ(fnv1a("", 0), 0xCBF29CE484222325ull);
  EXPECT_EQ(fnv1a("a", 1), 0xAF63DC4C8601EC8Cull);
  EXPECT_EQ(fnv1a("foobar", 6), 0x85944171F73967E8ull);
}

// Reads the files (name, text) in order into one list.
struct Input {
  // Each Input gets its own temporary folder, so files written by one case never reach another.
  TempDir dir;
  std::vector<uint8_t> executable;
  std::vector<std::filesystem::path> paths;
  VuBlockList list;
  std::string error;

  // 64 executable bytes, 0x40 through 0x7F, all different, so a piece read from the wrong offset
  // gives other words and another hash.
  Input() {
    for (uint32_t i = 0; i < 64; ++i) executable.push_back(static_cast<uint8_t>(0x40 + i));
  }
  bool read(const std::vector<std::string>& texts) {
    // Writes every file first, then reads them in order into one shared list; it stops at the
    // first failure, leaving the reason in `error`.
    for (size_t i = 0; i < texts.size(); ++i) paths.push_back(dir.write(text::format("in{}.txt", i), texts[i]));
    for (const std::filesystem::path& path : paths) {
      if (!readVuBlockFile(path, executable, list, error)) return false;
    }
    return true;
  }
  // Copies pairs * 8 bytes from `offset` as host-order words; the caller must keep offset + pairs
  // * 8 within the 64 bytes.
  std::vector<uint32_t> exeWords(uint32_t offset, uint32_t pairs) const {
    std::vector<uint32_t> out(pairs * 2);
    std::memcpy(out.data(), executable.data() + offset, pairs * 8);
    return out;
  }
  // The "#hex" token an index line carries for those bytes: lowercase, with no leading zeros.
  std::string hashOf(uint32_t offset, uint32_t pairs) const {
    return text::format("#{:x}", fnv1a(executable.data() + offset, pairs * 8));
  }
};

TEST(VuBlockCompiler, ReadsCollectionLines) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<VuBlock> want;
  };
  const std::vector<uint32_t> a = adds(1), b = adds(2);
  // Duplicates collapse when both start and words are equal, within a file or across files; the
  // same start with other words is kept as a second block, in reading order.
  const Case cases[] = {
      {"a block twice in one file is kept once", {line(0x10, a) + line(0x10, a)}, {{0x10, a}}},
      {"a block in two files is kept once", {line(0x10, a), line(0x10, a)}, {{0x10, a}}},
      {"same start, other code: both", {line(0x10, a) + line(0x10, b)}, {{0x10, a}, {0x10, b}}},
      {"comment and empty lines", {"# 10 1 0 2ff\n\n" + line(0x20, a) + "\r\n#\n"}, {{0x20, a}}},
      {"unreadable lines, silently",
       {"10 1 0\n10 1 zz 2ff\nzz 1 0 2ff\n10 0\n10 42 " + std::string(200, '0') + "\n" + line(0x30, a)},
       {{0x30, a}}},
      {"fields after the words", {"40 1 0 2ff 7 junk\n"}, {{0x40, {0, 0x2FF}}}},
  };
  for (const Case& c : cases) {
    // A fresh Input per case, so each list starts empty.
    Input in;
    ASSERT_TRUE(in.read(c.files)) << c.name << ": " << in.error;
    EXPECT_EQ(in.list.blocks(), c.want) << c.name;
  }
}

TEST(VuBlockCompiler, IndexLinesTakeTheirCodeFromTheExecutable) {
  Input in;
  // Two pieces joined in order; a '#' later in a line is the hash, '@' without ':' is ignored.
  std::vector<uint32_t> joined = in.exeWords(0x10, 1);
  const std::vector<uint32_t> second = in.exeWords(0x28, 2);
  joined.insert(joined.end(), second.begin(), second.end());
  // 6 words * 4 bytes = 24 bytes, the same 3 * 8 bytes the tool hashes when it joins the pieces.
  const std::string hash = text::format("#{:x}", fnv1a(joined.data(), joined.size() * 4));
  ASSERT_TRUE(in.read({"# index\n100 3 @10:1 @7 note " + hash + " @28:2\n" +
                       // the empty block of the published empty-input hash
                       "200 0 @0:0 #cbf29ce484222325\n"}))
      << in.error;
  // A count of 0 with a piece of 0 pairs gives a block with no words.
  const std::vector<VuBlock> want = {{0x100, joined}, {0x200, {}}};
  EXPECT_EQ(in.list.blocks(), want);
}

TEST(VuBlockCompiler, AnIndexThatDoesNotMatchStopsTheTool) {
  Input probe;
  // The hash of the last 16 bytes, 0x30 through 0x3F, shared by each line whose pieces claim them.
  const std::string good = probe.hashOf(0x30, 2);
  const char* cases[] = {
      "past the end", "no hash", "wrong hash", "fewer words", "more words", "above 65 pairs",
  };
  const std::string lines[] = {
      "8 2 @30:1 @3c:1 " + good,  // 0x3C + 8 > 64
      "8 2 @30:2",
      "8 2 @30:2 #1234",
      "8 3 @30:2 " + good,
      "8 1 @30:2 " + good,
      "8 42 @30:2 " + good,
  };
  for (size_t i = 0; i < std::size(lines); ++i) {
    Input in;
    const std::filesystem::path collected = in.dir.write("collected.txt", line(0x10, adds(1)));
    // The index file opens with a valid collection line; the bad index line still fails the whole
    // run, so that line is not compiled either.
    const std::filesystem::path index = in.dir.write("blocks.idx", "10 1 0 2ff\n" + lines[i] + "\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(compileVuBlocks({collected, index}, in.executable, in.dir / "out", in.error)) << cases[i];
    // On failure nothing is printed: there is no summary line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(in.error, "VU block 8 in " + index.string() +
                            " does not match this disc's executable (another version of the game?)")
        << cases[i];
    EXPECT_FALSE(std::filesystem::exists(in.dir / "out")) << cases[i] << ": nothing written";
  }
}

TEST(VuBlockCompiler, ABadNumberNamesTheFile) {
  // Tokens in turn: a lone '#', a non-hex hash, a hash of 17 digits (too wide for 64 bits), an
  // empty offset, an empty pair count, and an offset too wide for 64 bits; the error quotes each
  // token as written.
  const std::string tokens[] = {"#", "#zz", "#1ffffffffffffffff", "@:1", "@10:", "@10000000000000000:1"};
  for (const std::string& token : tokens) {
    Input in;
    EXPECT_FALSE(in.read({"8 1 @30:1 " + token + "\n"})) << token;
    EXPECT_EQ(in.error, "bad number in " + in.paths[0].string() + ": " + token);
  }
  Input in;
  // In an index line a bad count is an error naming the file, unlike the collection lines above,
  // which are dropped silently.
  EXPECT_FALSE(in.read({"8 zz @30:1\n"}));
  EXPECT_EQ(in.error, "bad number in " + in.paths[0].string() + ": zz");
}

// Runs the whole tool over collection texts into dir/out; its summary line.
struct Tool {
  TempDir dir;
  // 64 zero bytes; only the real-executable test replaces them.
  std::vector<uint8_t> executable = std::vector<uint8_t>(64, 0);
  std::string error, summary;

  bool run(const std::vector<std::string>& texts) {
    std::vector<std::filesystem::path> paths;
    for (size_t i = 0; i < texts.size(); ++i) paths.push_back(dir.write(text::format("in{}.txt", i), texts[i]));
    // The summary is whatever compileVuBlocks prints to stdout during the call.
    testing::internal::CaptureStdout();
    const bool ok = compileVuBlocks(paths, executable, dir / "out", error);
    summary = testing::internal::GetCapturedStdout();
    return ok;
  }
  std::string file(const std::string& name) const { return readText(dir / "out" / name); }
  bool has(const std::string& name) const { return std::filesystem::exists(dir / "out" / name); }
  std::string folder() const { return (dir / "out").string(); }
};

// The VU transform disc's executable holds the micro program as a data
// array: GNU nm gives its address, readelf the segment, so its offset in the
// file; an index line written from those bytes finds the loop's block there.
TEST(VuBlockCompiler, AnIndexLineFindsItsBlockInARealExecutable) {
  const std::filesystem::path elf = testing_support::fixture("vu-transform.elf");
  const testing_support::ProgramRun nm = testing_support::runCommand(testing_support::shellQuote(VELMIRE_NM) + " " +
                                                                     testing_support::shellQuote(elf.string()));
  ASSERT_EQ(nm.exitCode, 0);
  unsigned long address = 0;
  std::istringstream symbols(nm.output);
  for (std::string row; std::getline(symbols, row);) {
    char name[64];
    unsigned long value;
    // %*c skips nm's symbol type letter; only rows parsing both the address and the name, with
    // exactly that name, set the address.
    if (std::sscanf(row.c_str(), "%lx %*c %63s", &value, name) == 2 && std::string(name) == "vu1_transform_code") {
      address = value;
    }
  }
  ASSERT_NE(address, 0u) << nm.output;
  const testing_support::ReadelfReport headers = testing_support::readelfProgramHeaders(elf);
  ASSERT_TRUE(headers.ok);
  unsigned long offset = 0;
  for (const testing_support::ReadelfSegment& s : headers.loads) {
    // Maps the virtual address to a file offset through the load segment holding it: segment
    // offset + (address − vaddr).
    if (address >= s.vaddr && address < s.vaddr + s.fileSize) offset = s.offset + address - s.vaddr;
  }
  ASSERT_NE(offset, 0u);

  // The loop: 11 pairs from 0x38, the seventh pair of the array.
  constexpr uint32_t kLoop = 0x38, kLoopPairs = 11;
  const std::vector<uint8_t> executable = testing_support::fileBytes(elf);
  const unsigned long loopOffset = offset + kLoop;
  // The 11 pairs, 88 bytes from the loop's offset, must lie inside the file before they are
  // copied.
  ASSERT_LE(loopOffset + kLoopPairs * 8, executable.size());
  const std::vector<uint8_t> program = vu_transform::program(VuUnit::kVu1Size).bytes();
  // The array's first kEndPc bytes equal the transform program's bytes, so the loop at 0x38 within
  // the array is the one in the program.
  ASSERT_TRUE(std::equal(program.begin(), program.begin() + vu_transform::kEndPc, executable.begin() + offset))
      << "the array holds the transform's code";
  VuBlock loop{kLoop, std::vector<uint32_t>(2 * kLoopPairs)};
  std::memcpy(loop.words.data(), executable.data() + loopOffset, kLoopPairs * 8);

  Tool t;
  t.executable = executable;
  // One index line, all in hex: start 0x38, 11 pairs, one piece of 11 pairs at the loop's file
  // offset, and the FNV-1a hash of those bytes.
  const std::string index = text::format("{:x} {:x} @{:x}:{:x} #{:x}\n", kLoop, kLoopPairs, loopOffset, kLoopPairs,
                                         fnv1a(executable.data() + loopOffset, kLoopPairs * 8));
  ASSERT_TRUE(t.run({index})) << t.error;
  EXPECT_EQ(t.summary, "compiled 1 of 1 VU blocks into 1 files in " + t.folder() + "\n");
  // The row shows the start as four uppercase hex digits, the pair count in decimal, and the words
  // hash as 16 uppercase hex digits.
  EXPECT_NE(t.file("vu_000.cpp")
                .find(text::format("  {{0x0038u, 11u, 0x{:016X}ull, {}}},\n", vuBlockWordsHash(loop),
                                   vuBlockName(kLoop, vuBlockWordsHash(loop)))),
            std::string::npos)
      << t.file("vu_000.cpp");
}

TEST(VuBlockCompiler, WritesRowsAndTables) {
  Tool t;
  const VuBlock a{0x10, adds(1)}, b{0x10, adds(2)};
  // Blocks a and b share start 0x10 and a repeats in the second file; the summary counts the block
  // at 0x3FF8 among 3 but compiles only 2.
  ASSERT_TRUE(t.run({line(a.start, a.words) + line(b.start, b.words) + vuBlockLine({0x3FF8, adds(1)}),
                     line(a.start, a.words)}))
      << t.error;
  EXPECT_EQ(t.summary, "compiled 2 of 3 VU blocks into 1 files in " + t.folder() + "\n");
  const std::string nameA = vuBlockName(a.start, vuBlockWordsHash(a));
  const std::string nameB = vuBlockName(b.start, vuBlockWordsHash(b));
  ASSERT_NE(nameA, nameB);
  // The file body is the emitted functions in list order, and the rows below follow the same
  // order.
  const std::string code = emitVuBlock(a, nameA) + emitVuBlock(b, nameB);
  const std::string want = std::string(kVuGeneratedHeader) + "#include \"ee/vu_ops.h\"\n\n" +
                           "#if defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Wunused-function\"\n#endif\n\n" +
                           "namespace {\n" + code +
                           "}  // namespace\n\nextern const VuBlockEntry vu_entries_0[] = {\n" +
                           text::format("  {{0x0010u, 1u, 0x{:016X}ull, {}}},\n", vuBlockWordsHash(a), nameA) +
                           text::format("  {{0x0010u, 2u, 0x{:016X}ull, {}}},\n", vuBlockWordsHash(b), nameB) +
                           "};\nextern const size_t vu_count_0 = 2;\n";
  EXPECT_EQ(t.file("vu_000.cpp"), want);
  // table.cpp declares each split file's entry array and count, then appends each one in the
  // exported function.
  EXPECT_EQ(t.file("table.cpp"), std::string(kVuGeneratedHeader) +
                                     "#include <vector>\n#include \"ee/vu.h\"\n#include \"recomp/runtime.h\"\n\n"
                                     "extern const VuBlockEntry vu_entries_0[];\nextern const size_t vu_count_0;\n"
                                     "\nRC_EXPORT_STAMP\n"
                                     "\nextern \"C\" __declspec(dllexport) void velmireVuBlocks("
                                     "std::vector<VuBlockEntry>& out) {\n"
                                     "  out.insert(out.end(), vu_entries_0, vu_entries_0 + vu_count_0);\n}\n");
}

TEST(VuBlockCompiler, NoCompilableBlockLeavesAnEmptyTable) {
  Tool t;
  // A branch in the last pair makes the only block uncompilable, so the run still succeeds but
  // writes no split file.
  ASSERT_TRUE(t.run({line(0x20, endsInBranch())})) << t.error;
  EXPECT_EQ(t.summary, "compiled 0 of 1 VU blocks into 0 files in " + t.folder() + "\n");
  EXPECT_FALSE(t.has("vu_000.cpp"));
  const std::string table = t.file("table.cpp");
  // With no split files the exported function only casts `out` to void, and no entry array is
  // named.
  EXPECT_NE(table.find("void velmireVuBlocks(std::vector<VuBlockEntry>& out) {\n  (void)out;\n}\n"),
            std::string::npos)
      << table;
  EXPECT_EQ(table.find("vu_entries_"), std::string::npos);
}

TEST(VuBlockCompiler, SplitsAfterTheBlockThatReachesTheThreshold) {
  // Blocks of 1 to 16 pairs each at its own start; text sizes per length.
  std::map<size_t, size_t> sizeOf;  // pairs -> text size, the same at every start
  // Text sizes are measured at start 0; the comparison below relies on them being the same at
  // every start.
  for (size_t n = 1; n <= 16; ++n) {
    const VuBlock b{0, adds(n)};
    sizeOf[n] = emitVuBlock(b, vuBlockName(0, vuBlockWordsHash(b))).size();
  }
  // Large blocks first, then an exact fill of what is left (unbounded subset sum).
  std::vector<size_t> lengths;
  size_t total = 0;
  // Adds 16-pair blocks only while at least five more would still fit below the threshold, so the
  // exact fill is left at most 5 * sizeOf[16] bytes.
  while (total + sizeOf[16] + 4 * sizeOf[16] < kVuSplitBytes) {
    lengths.push_back(16);
    total += sizeOf[16];
  }
  const size_t rest = kVuSplitBytes - total;
  // from[s] is a length whose text ends an exact fill of s bytes, or −1 when there is none;
  // from[0] = 0 is the base.
  std::vector<int> from(rest + 1, -1);
  from[0] = 0;
  for (size_t s = 1; s <= rest; ++s) {
    for (const auto& [n, size] : sizeOf) {
      // Later lengths overwrite earlier ones, so the largest length that works wins for each s.
      if (size <= s && from[s - size] >= 0) from[s] = static_cast<int>(n);
    }
  }
  ASSERT_GE(from[rest], 0) << "no exact fill of " << rest << " bytes";
  // Walks back from `rest`, subtracting each chosen length's size until it reaches 0, and appends
  // those lengths.
  for (size_t s = rest; s > 0; s -= sizeOf[static_cast<size_t>(from[s])]) lengths.push_back(static_cast<size_t>(from[s]));

  std::string collection;
  uint32_t start = 0;
  for (size_t n : lengths) {
    collection += line(start, adds(n));
    // Each block starts one pair later, so no two blocks share a start and none collapse as
    // duplicates.
    start += 8;
  }
  collection += line(start, adds(1));  // after the threshold: the next file
  Tool t;
  ASSERT_TRUE(t.run({collection})) << t.error;
  const size_t blocks = lengths.size() + 1;
  EXPECT_EQ(t.summary, text::format("compiled {} of {} VU blocks into 2 files in {}\n", blocks, blocks, t.folder()));
  const std::string first = t.file("vu_000.cpp");
  // 12 is the length of "namespace {\n"; the code between the markers equals kVuSplitBytes
  // exactly, so the first file closes right after the block that reaches the threshold.
  const size_t begin = first.find("namespace {\n") + 12, end = first.find("}  // namespace\n");
  EXPECT_EQ(end - begin, kVuSplitBytes);
  EXPECT_NE(first.find(text::format("vu_count_0 = {};", lengths.size())), std::string::npos);
  // The extra one-pair block opens the second file, found by its start in row format.
  EXPECT_NE(t.file("vu_001.cpp").find(text::format("{{0x{:04X}u, 1u,", start)), std::string::npos);
  EXPECT_NE(t.file("table.cpp").find("vu_entries_1 + vu_count_1"), std::string::npos);
}

TEST(VuBlockCompiler, ASecondRunReplacesOnlyItsOwnFiles) {
  Tool t;
  std::string many;
  // 400 blocks of 16 pairs at different starts, enough for more than one split file, which the
  // next line checks.
  for (uint32_t i = 0; i < 400; ++i) many += line(i * 8, adds(16));
  ASSERT_TRUE(t.run({many})) << t.error;
  ASSERT_TRUE(t.has("vu_001.cpp"));
  // Files put into out by hand, one of them named like a split file, all survive the second run,
  // while the first run's vu_001.cpp is removed.
  t.dir.write("out/x.cpp", "int mine;\n");
  t.dir.write("out/vu_007.cpp", "// my own\n");
  t.dir.write("out/notes.txt", "keep\n");
  ASSERT_TRUE(t.run({line(0x10, adds(1))})) << t.error;
  EXPECT_TRUE(t.has("vu_000.cpp"));
  EXPECT_FALSE(t.has("vu_001.cpp")) << "the first run's second file";
  EXPECT_EQ(t.file("x.cpp"), "int mine;\n");
  EXPECT_EQ(t.file("vu_007.cpp"), "// my own\n");
  EXPECT_EQ(t.file("notes.txt"), "keep\n");
  EXPECT_EQ(t.summary, "compiled 1 of 1 VU blocks into 1 files in " + t.folder() + "\n");
}

TEST(VuBlockCompiler, FailuresWriteNothing) {
  Tool t;
  const std::filesystem::path missing = t.dir / "missing.txt";
  testing::internal::CaptureStdout();
  // The first source is readable and the second is missing; the run still fails as a whole, prints
  // nothing and creates no output folder.
  EXPECT_FALSE(compileVuBlocks({t.dir.write("a.txt", line(0x10, adds(1))), missing}, t.executable, t.dir / "out",
                               t.error));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(t.error, "cannot read " + missing.string());
  EXPECT_FALSE(std::filesystem::exists(t.dir / "out"));

  // The output folder is a file: it cannot be made.
  t.dir.write("out", "a file\n");
  EXPECT_FALSE(t.run({line(0x10, adds(1))}));
  EXPECT_EQ(t.error.rfind("cannot write " + t.folder() + ": ", 0), 0u) << t.error;
  EXPECT_EQ(t.summary, "");
}

// A block cut short: 3 pairs where the run-time block at its start runs on.
// It is compiled, but the registry never takes it there.
TEST(VuBlockCompiler, ABlockCutShortIsCompiledButNeverSelected) {
  Tool t;
  const VuBlock cut{0, adds(3)};
  ASSERT_TRUE(t.run({line(0, cut.words)})) << t.error;
  EXPECT_NE(t.file("vu_000.cpp").find("{0x0000u, 3u,"), std::string::npos);

  vuasm::Program program(VuUnit::kVu1Size);
  // Eight adding pairs, 0 through 0x38, so the run-time block at 0 runs past the 3 pairs that were
  // compiled.
  for (uint32_t pc = 0; pc < 8 * 8; pc += 8) program.at(pc, vuasm::pair(vuasm::upper::add(vuasm::kXyzw, 1, 1, 1), vuasm::lower::nop()));
  VuUnit unit(program, VuUnit::kVu1Size);
  EXPECT_GT(unit.vu.blockLength(0), 3);
  // The entry has the cut block's start, length and hash, so only the length disagrees with the
  // run-time block at 0.
  setVuBlockProvider([&](std::vector<VuBlockEntry>& out) {
    out.push_back({0, 3, vuBlockWordsHash(cut), [](VuMicro&) -> uint32_t { return 0; }});
  });
  EXPECT_EQ(vuBlocks()->size(), 1u);
  // The registry holds the entry, but the lookup at 0 still finds nothing, because 3 pairs differ
  // from the block's real length.
  EXPECT_EQ(unit.vu.findBlock(0), nullptr);
  // Clears the provider so later tests don't see this entry.
  setVuBlockProvider(nullptr);
}

TEST(VuBlockCompiler, SplitsTheSourcesAtSemicolons) {
  const std::vector<std::filesystem::path> want = {"a.txt", "dir/b.idx", "c"};
  // Empty pieces from leading, doubled or trailing semicolons are dropped; the paths keep their
  // order.
  EXPECT_EQ(splitVuBlockSources(";a.txt;;dir/b.idx;c;"), want);
  EXPECT_TRUE(splitVuBlockSources(";;").empty());
}

}  // namespace
