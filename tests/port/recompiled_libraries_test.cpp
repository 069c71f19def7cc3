// The recompiled-code libraries: the tool's output for the demo program,
// built as tools/build-recompiled.sh builds it, loaded beside a copy of the program
// and run against the interpreter; the loader's start-up order, its ready
// markers and the pickup every 50 frames; a library built against other
// headers is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "disc/iso9660.h"
#include "ee/memory.h"
#include "iop/sif.h"
#include "port/frame_callback.h"
#include "port/recompiled_libraries.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

const std::filesystem::path kLibraries = VELMIRE_RECOMPILED_DEMO;
constexpr const char* kBoot = "velmire_game.so";
constexpr const char* kHot = "velmire_game_hot.so";
constexpr const char* kCold = "velmire_game_cold.so";

void copyLibrary(const TempDir& dir, const std::string& from, const std::string& to) {
  std::filesystem::copy_file(kLibraries / from, dir / to, std::filesystem::copy_options::overwrite_existing);
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The entry points in one group's generated source: independent of the loader.
std::vector<u32> generatedEntryPoints(const std::string& group,
                                      const std::filesystem::path& generated = VELMIRE_RECOMPILED_SOURCES) {
  const std::string text = readBytes(generated / group / "gen_000.cpp");
  const std::regex row(R"(\n  \{0x([0-9A-F]{8})u, f_[0-9A-F]{8}\},)");
  std::vector<u32> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it) {
    out.push_back(static_cast<u32>(std::stoul((*it)[1].str(), nullptr, 16)));
  }
  return out;
}

size_t generatedRows(const std::string& group) { return generatedEntryPoints(group).size(); }

struct DemoRun {
  int exitCode = -1;
  std::string output;
  std::string stop;             // the stop reason's two lines
  std::string clock;            // the console time and frames of the run
  unsigned long long executed = 0, interpreted = 0;
  std::string results;          // the demo's results words
};

DemoRun runDemo(const std::filesystem::path& program, const TempDir& dir, const std::vector<std::string>& extra) {
  std::string command = "cd " + testing_support::shellQuote(dir.path().string()) + " && env -u DISPLAY " +
                        testing_support::shellQuote(program.string()) + " " +
                        testing_support::shellQuote(testing_support::fixture("recomp-demo.iso").string()) +
                        " --headless --dump-mem F0000 40 results.bin";
  for (const std::string& a : extra) command += " " + testing_support::shellQuote(a);
  command += " 2>/dev/null </dev/null";
  const testing_support::ProgramRun r = testing_support::runCommand(command);
  DemoRun run{r.exitCode, r.output};
  std::smatch m;
  if (std::regex_search(run.output, m, std::regex("== stopped: [^\n]*\n[^\n]*\n"))) run.stop = m.str();
  if (std::regex_search(run.output, m, std::regex("PS2 time: [^\n]*\n"))) run.clock = m.str();
  if (std::regex_search(run.output, m, std::regex(R"((\d+) instructions in .* (\d+) of them interpreted)"))) {
    run.executed = std::stoull(m[1].str());
    run.interpreted = std::stoull(m[2].str());
  }
  run.results = readBytes(dir / "results.bin");
  std::filesystem::remove(dir / "results.bin");
  return run;
}

TEST(RecompiledLibraries, TheRecompiledDemoRunsAsTheInterpreterDoes) {
  TempDir dir;
  const std::filesystem::path program = dir / "velmire";
  std::filesystem::copy_file(VELMIRE_PROGRAM, program);
  for (const char* file : {kBoot, kHot, kCold}) copyLibrary(dir, file, file);

  const DemoRun interp = runDemo(program, dir, {"--interp"});
  const DemoRun native = runDemo(program, dir, {});
  ASSERT_EQ(interp.exitCode, 0) << interp.output;
  ASSERT_EQ(native.exitCode, 0) << native.output;
  EXPECT_EQ(interp.output.find("recompiled code"), std::string::npos) << interp.output;

  const size_t rows = generatedRows("boot") + generatedRows("hot") + generatedRows("cold");
  ASSERT_GT(rows, 0u);
  EXPECT_NE(native.output.find(text::format("recompiled code: {} entry points\n", rows)), std::string::npos)
      << native.output;
  EXPECT_NE(interp.stop, "");
  EXPECT_EQ(native.stop, interp.stop);
  EXPECT_NE(interp.clock, "");
  EXPECT_EQ(native.clock, interp.clock);
  EXPECT_GT(interp.executed, 0u);
  EXPECT_EQ(interp.interpreted, interp.executed);
  EXPECT_EQ(native.executed, interp.executed);
  // Its system calls and the kernel's stubs run recompiled too: under 1 per
  // cent of it is interpreted.
  EXPECT_LT(native.interpreted * 100, native.executed) << native.output;
  ASSERT_EQ(interp.results.size(), 0x40u);
  EXPECT_EQ(native.results, interp.results);
}

TEST(RecompiledLibraries, LoadsAtStartThenPicksUpReadyLibraries) {
  TempDir dir;
  copyLibrary(dir, kBoot, kBoot);
  RecompiledLibraries libraries(dir.path());
  std::vector<rc::Entry> entries;
  libraries.collectRecompiledEntries(entries);
  EXPECT_EQ(entries.size(), generatedRows("boot"));
  EXPECT_NE(libraries.table[0].handle, nullptr);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(libraries.table[i].handle, nullptr) << i;

  // Present later but without its marker: not yet.
  copyLibrary(dir, kHot, kHot);
  std::vector<rc::Entry> late;
  EXPECT_FALSE(libraries.loadReadyLibraries(late));
  // A marker without its library: nothing, and tried again later.
  std::ofstream(dir / "velmire_game_cold.ready").put('\n');
  EXPECT_FALSE(libraries.loadReadyLibraries(late));
  EXPECT_TRUE(late.empty());

  std::ofstream(dir / "velmire_game_hot.ready").put('\n');
  EXPECT_TRUE(libraries.loadReadyLibraries(late));
  EXPECT_EQ(late.size(), generatedRows("hot"));
  copyLibrary(dir, kCold, kCold);
  late.clear();
  EXPECT_TRUE(libraries.loadReadyLibraries(late));
  EXPECT_EQ(late.size(), generatedRows("cold"));
  late.clear();
  EXPECT_FALSE(libraries.loadReadyLibraries(late));  // every library is in
  // A second start-up load does nothing.
  entries.clear();
  libraries.collectRecompiledEntries(entries);
  EXPECT_EQ(entries.size(), generatedRows("boot") + generatedRows("hot") + generatedRows("cold"));
}

TEST(RecompiledLibraries, ALibraryPresentAtStartLoadsWithoutItsMarker) {
  TempDir dir;
  copyLibrary(dir, kCold, kCold);
  RecompiledLibraries libraries(dir.path());
  std::vector<rc::Entry> entries;
  libraries.collectRecompiledEntries(entries);
  EXPECT_EQ(entries.size(), generatedRows("cold"));
  EXPECT_NE(libraries.table[3].handle, nullptr);
}

u32 hook(Cpu&, u32 entry) { return entry; }

// Nothing beside the program at start; then the hot library and its marker
// appear, to be picked up at frame 50.
class LatePickup : public testing::Test {
protected:
  TempDir dir;
  RecompiledLibraries libraries{dir.path()};
  std::vector<u32> points = generatedEntryPoints("hot");  // ascending
  Memory memory;
  Cpu cpu{memory};
  Iso9660 disc;
  Sif sif{cpu, disc};
  FrameContext frame{true, memory, cpu, sif};

  void SetUp() override {
    std::vector<rc::Entry> none;
    libraries.collectRecompiledEntries(none);
    EXPECT_TRUE(none.empty());
    copyLibrary(dir, kHot, kHot);
    std::ofstream(dir / "velmire_game_hot.ready").put('\n');
    std::sort(points.begin(), points.end());
    ASSERT_GE(points.size(), 2u);
    frame.libraries = &libraries;
  }

  static u32 slotOf(u32 address) { return (address - Cpu::kRecompBase) / 4; }

  // Runs the frame callback of `number`; what it printed.
  std::string frameOutput(u64 number) {
    testing::internal::CaptureStdout();
    memory.timers.frames = number;
    frameCallback(frame);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(LatePickup, EveryFiftyFramesFillsOnlyEmptySlots) {
  // The table ends before the last entry point; the first one's slot holds a hook.
  const u32 lastSlot = slotOf(points.back());
  const u32 firstSlot = slotOf(points.front());
  cpu.entries.resize(lastSlot);
  cpu.entries[firstSlot] = hook;

  EXPECT_EQ(frameOutput(49), "");
  EXPECT_EQ(libraries.table[2].handle, nullptr);

  EXPECT_EQ(frameOutput(50), text::format("frame 50: {} more recompiled entry points\n", points.size() - 2));
  EXPECT_NE(libraries.table[2].handle, nullptr);
  EXPECT_EQ(cpu.entries.size(), lastSlot);  // never grown
  EXPECT_EQ(cpu.entries[firstSlot], hook);  // never replaced
  size_t filled = 0;
  for (const rc::Function& f : cpu.entries) filled += f != nullptr && f != hook;
  EXPECT_EQ(filled, points.size() - 2);
  for (u32 point : points) {
    if (slotOf(point) < lastSlot) {
      EXPECT_NE(cpu.entries[slotOf(point)], nullptr) << std::hex << point;
    }
  }

  EXPECT_EQ(frameOutput(100), "");  // nothing left to pick up: no line
}

// No library at start: no table. A library that appears later creates it
// over the boot ELF's segments, as at start, and tells the run loop.
TEST_F(LatePickup, ALateLibraryCreatesTheTableWhenNoneWasThere) {
  // The segment ends at the last entry point, which then has no slot; a
  // segment below the table's base sizes nothing.
  const u32 segmentBytes = points.back() - Cpu::kRecompBase;
  const ElfSegment segments[] = {{Cpu::kRecompBase, segmentBytes, segmentBytes, 5}, {0x100000, 0x1000, 0x1000, 6}};
  frame.segments = segments;
  memory.attention = false;

  EXPECT_EQ(frameOutput(50), text::format("frame 50: {} more recompiled entry points\n", points.size() - 1));
  EXPECT_EQ(cpu.entries.size(), segmentBytes / 4);
  EXPECT_TRUE(memory.attention);  // the run loop looks at the table again
  for (u32 point : points) {
    if (slotOf(point) < cpu.entries.size()) {
      EXPECT_NE(cpu.entries[slotOf(point)], nullptr) << std::hex << point;
    }
  }
}

// A library of generated form calls into the program for its loop checks,
// the interpreter's fallback, the memory's slow paths and the call notes.
TEST(RecompiledLibraries, GeneratedCodeInALibraryRunsAgainstTheProgram) {
  TempDir dir;
  copyLibrary(dir, "velmire_generated_form.so", kBoot);
  RecompiledLibraries libraries(dir.path());
  std::vector<rc::Entry> entries;
  libraries.collectRecompiledEntries(entries);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].address, 0x00400008u);
  EXPECT_EQ(entries[2].address, 0x00400100u);

  Memory memory;
  Cpu cpu(memory);
  constexpr u32 kStack = 0x00100000;
  cpu.s.gpr[4].ud[0] = 4;  // passes
  cpu.s.gpr[5].ud[0] = 3;
  cpu.s.gpr[29].ud[0] = kStack;
  memory.timers.iMask = 0x0C;
  entries[0].function(cpu, entries[0].address);
  // lui, lw, four passes of four, the store, the call and its slot.
  EXPECT_EQ(cpu.executed, 2u + 4 * 4 + 1 + 2);
  EXPECT_EQ(memory.timers.cycles, cpu.executed);
  EXPECT_EQ(cpu.s.pc, 0x00400100u);
  EXPECT_EQ(cpu.s.npc, 0x00400104u);
  EXPECT_EQ(cpu.s.gpr[3].ud[0], 0x0Cu);      // the INTC mask, through the register bus
  EXPECT_EQ(cpu.s.gpr[6].ud[0], 3u);         // the last product: 3 x 1
  EXPECT_EQ(cpu.s.lo.ud[0], 3u);
  EXPECT_EQ(memory.read<u32>(kStack), 3u);
  EXPECT_EQ(cpu.idleBranch, 0x00400010u);    // the loop's back edge was checked
  ASSERT_EQ(cpu.s.callStack.size(), 1u);
  EXPECT_EQ(cpu.s.callStack[0].target, 0x00400100u);
  EXPECT_EQ(cpu.s.callStack[0].returnAddress, 0x00400024u);
  EXPECT_EQ(cpu.firstCalls, std::vector<u32>{0x00400100u});

  entries[2].function(cpu, entries[2].address);  // the return
  EXPECT_EQ(cpu.s.pc, 0x00400024u);
  EXPECT_TRUE(cpu.s.callStack.empty());
  // Statistics not kept: the call is not noted.
  cpu.callStatistics = false;
  cpu.s.gpr[4].ud[0] = 1;  // one pass
  entries[0].function(cpu, entries[0].address);
  EXPECT_EQ(cpu.s.pc, 0x00400100u);
  EXPECT_TRUE(cpu.s.callStack.empty());
  EXPECT_EQ(cpu.callCounts[0x00400100u], 1u);
}

TEST(RecompiledLibraries, ALibraryWithAnotherStampIsRefused) {
  TempDir dir;
  copyLibrary(dir, "velmire_other_stamp.so", kBoot);
  RecompiledLibraries libraries(dir.path());
  std::vector<rc::Entry> entries;
  testing::internal::CaptureStdout();
  libraries.collectRecompiledEntries(entries);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "skipping velmire_game.so: built for another version of velmire\n");
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(libraries.table[0].handle, nullptr);
}

TEST(RecompiledLibraries, ABrokenLibraryIsReportedAndSkipped) {
  TempDir dir;
  dir.write(kBoot, "not a library");
  RecompiledLibraries libraries(dir.path());
  std::vector<rc::Entry> entries;
  testing::internal::CaptureStdout();
  libraries.collectRecompiledEntries(entries);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("cannot load " + (dir / kBoot).string() + ": ", 0), 0u) << out;
  EXPECT_TRUE(entries.empty());
}

}  // namespace

namespace {

// A headless run of the calls program with --calls: the list it wrote, the
// distinct functions and the call stack of its report.
struct CallsRun {
  int exitCode = -1;
  std::string output;
  std::string calls;
  std::string distinct;
  std::string stack;
};

CallsRun runCalls(const std::filesystem::path& program, const TempDir& dir, const std::vector<std::string>& extra) {
  std::string command = "cd " + testing_support::shellQuote(dir.path().string()) + " && env -u DISPLAY " +
                        testing_support::shellQuote(program.string()) + " " +
                        testing_support::shellQuote(testing_support::fixture("recomp-calls.iso").string()) +
                        " --headless --calls calls.txt";
  for (const std::string& a : extra) command += " " + a;
  const testing_support::ProgramRun r = testing_support::runCommand(command + " 2>/dev/null </dev/null");
  CallsRun run{r.exitCode, r.output};
  run.calls = readBytes(dir / "calls.txt");
  std::filesystem::remove(dir / "calls.txt");
  std::smatch m;
  if (std::regex_search(run.output, m, std::regex(R"(\d+ distinct functions called)"))) run.distinct = m.str();
  if (std::regex_search(run.output, m, std::regex(R"(== call stack \(innermost last\)\n(   [^\n]*\n)*)"))) {
    run.stack = m.str();
  }
  return run;
}

// The address of a function of the calls program, from its symbols.
u32 callsSymbol(const std::string& name) {
  const auto r = testing_support::runCommand(
      testing_support::shellQuote(VELMIRE_READELF) + " -sW " +
      testing_support::shellQuote(testing_support::fixture("recomp-calls.elf").string()) +
      " | awk '$4 == \"FUNC\" && $8 == \"" + name + "\" { print $2 }'");
  return r.output.empty() ? 0 : static_cast<u32>(std::stoul(r.output, nullptr, 16));
}

}  // namespace

// Generated code notes calls and returns as the interpreter does: the list
// --calls writes, the count of distinct functions and the call stack at an
// instruction-count stop (three calls deep, in a spin loop) are the same with
// the recompiled library as without it, over the whole run and from frame 3.
TEST(RecompiledLibraries, GeneratedCodeKeepsTheCallStatisticsAsTheInterpreterDoes) {
  TempDir dir;
  const std::filesystem::path program = dir / "velmire";
  std::filesystem::copy_file(VELMIRE_PROGRAM, program);
  copyLibrary(dir, "velmire_calls_game.so", kBoot);
  const u32 outer = callsSymbol("outer"), middle = callsSymbol("middle"), spin = callsSymbol("spin");
  const u32 twig = callsSymbol("twig");
  for (const u32 address : {outer, middle, spin, twig}) ASSERT_NE(address, 0u);

  std::vector<std::string> lists;
  for (const std::string from : {"", "--calls-from 3"}) {
    const std::string options = "--max 300000 " + from;
    const CallsRun interp = runCalls(program, dir, {options, "--interp"});
    const CallsRun native = runCalls(program, dir, {options});
    ASSERT_EQ(interp.exitCode, 0) << interp.output;
    ASSERT_EQ(native.exitCode, 0) << native.output;
    EXPECT_NE(native.output.find("recompiled code: "), std::string::npos) << native.output;
    EXPECT_NE(native.output.find("== stopped: instruction limit"), std::string::npos) << native.output;

    EXPECT_NE(interp.calls, "") << from;
    EXPECT_EQ(native.calls, interp.calls) << from;
    EXPECT_NE(interp.distinct, "") << interp.output;
    EXPECT_EQ(native.distinct, interp.distinct) << from;
    // main's call of outer, outer's of middle, middle's of spin: innermost last.
    const auto record = [](u32 target) { return text::format(R"(   0x{:08X}  \(returns to 0x[0-9A-F]{{8}}\)\n)", target); };
    const std::string innermost = record(outer) + record(middle) + record(spin) + "$";
    EXPECT_TRUE(std::regex_search(interp.stack, std::regex(innermost))) << interp.stack;
    EXPECT_EQ(native.stack, interp.stack) << from;
    lists.push_back(interp.calls);
  }
  // From frame 3 on: twig is called fewer times than in the whole run.
  const auto twigCount = [&](const std::string& list) {
    std::smatch m;
    const bool found = std::regex_search(list, m, std::regex(text::format("0x{:08X} (\\d+)", twig)));
    return found ? std::stoull(m[1].str()) : 0ull;
  };
  EXPECT_GT(twigCount(lists[1]), 0u) << lists[1];
  EXPECT_LT(twigCount(lists[1]), twigCount(lists[0])) << lists[0] << lists[1];
}

namespace {

// Runs a shell command in the folder; its exit code, its output on failure.
testing_support::ProgramRun runIn(const TempDir& dir, const std::string& command) {
  return testing_support::runCommand("cd " + testing_support::shellQuote(dir.path().string()) + " && " + command +
                                     " 2>&1 </dev/null");
}

}  // namespace

// The two commands of the README as a player types them: the tool writes
// the demo's code from its function lists, the build script builds it beside
// a copy of the program, which loads it at start and leaves the
// interpreter's results. A second build over the same folder, of the boot
// functions only, replaces the libraries. Both translate only the listed
// functions, as the test's own libraries do (listed.txt).
TEST(RecompiledLibraries, TheTwoCommandsBuildWhatTheProgramLoads) {
  TempDir dir;
  const std::filesystem::path bin = dir / "bin", program = bin / "velmire", lists = dir / "lists";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(VELMIRE_PROGRAM, program);
  std::filesystem::copy(VELMIRE_RECOMPILED_DEMO_LIST, lists);
  const std::string iso = testing_support::shellQuote(testing_support::fixture("recomp-demo.iso").string());
  const std::string recompile = "bin/velmire " + iso + " --headless --recompile lists/functions.txt generated";
  const std::string build =
      testing_support::shellQuote((std::filesystem::path(VELMIRE_SOURCE_DIR) / "tools/build-recompiled.sh").string()) +
      " generated bin";

  const DemoRun interp = runDemo(program, dir, {"--interp"});
  ASSERT_EQ(interp.results.size(), 0x40u);
  size_t previousRows = 0;
  for (const std::string only : {" --only lists/listed.txt", " --only lists/boot-functions.txt"}) {
    const auto recompiled = runIn(dir, recompile + only);
    ASSERT_EQ(recompiled.exitCode, 0) << recompiled.output;
    const auto built = runIn(dir, build);
    ASSERT_EQ(built.exitCode, 0) << built.output;
    // The libraries beside the program; markers for the ones loaded late.
    for (const char* file : {kBoot, kHot, kCold, "velmire_game_hot.ready", "velmire_game_cold.ready"}) {
      EXPECT_TRUE(std::filesystem::exists(bin / file)) << file;
    }
    EXPECT_FALSE(std::filesystem::exists(bin / "velmire_game.ready"));

    size_t rows = 0;
    for (const char* group : {"boot", "hot", "cold"}) {
      if (std::filesystem::exists(dir / "generated" / group / "gen_000.cpp")) {
        rows += generatedEntryPoints(group, dir / "generated").size();
      }
    }
    ASSERT_GT(rows, 0u);
    const DemoRun native = runDemo(program, dir, {});
    ASSERT_EQ(native.exitCode, 0) << native.output;
    EXPECT_NE(native.output.find(text::format("recompiled code: {} entry points\n", rows)), std::string::npos)
        << native.output;
    EXPECT_EQ(native.results, interp.results);
    EXPECT_EQ(native.executed, interp.executed);
    if (previousRows != 0) {
      EXPECT_LT(rows, previousRows);  // the second build's libraries, not the first's
    }
    previousRows = rows;
  }
}
