// The demo disc run from start to end as a player starts it, headless: the
// program boots the demo program, runs it under the EE kernel to its Exit
// call, an instruction limit or a frame limit, and prints the stop report;
// the exit code is 0 whatever ended the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "machine_demo.h"
#include "machine_fixture.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::fixture;
using testing_support::runProgram;

// getline drops each newline, so a trailing newline adds no empty element, but blank lines inside
// the text stay as empty strings, which section relies on.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The report: the lines after the boot lines' empty line.
struct Report {
  // Stays -1 only if the constructor never ran the program.
  int exitCode = -1;
  std::string text;
  std::vector<std::string> lines;

  explicit Report(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {fixture("demo.iso").string(), "--headless"};
    args.insert(args.end(), extra.begin(), extra.end());
    const testing_support::ProgramRun run = runProgram(args);
    exitCode = run.exitCode;
    // Skips the newline before the heading so lines[0] is the stopped line; with no heading the
    // whole output is kept so failures still print it.
    const size_t start = run.output.find("\n== stopped: ");
    text = start == std::string::npos ? run.output : run.output.substr(start + 1);
    lines = splitLines(text);
  }

  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // The lines of the section that starts with `heading`, up to its empty line.
  std::vector<std::string> section(const std::string& heading) const {
    // A missing heading yields an empty list; otherwise collection stops at the first empty line
    // or at the end of the report.
    auto it = std::find(lines.begin(), lines.end(), heading);
    std::vector<std::string> out;
    if (it == lines.end()) return out;
    for (++it; it != lines.end() && !it->empty(); ++it) out.push_back(*it);
    return out;
  }
};

// The host's CPU time and the waits for the graphics threads, which vary from run to run.
const std::regex kCpuTimeLine(
    R"(   CPU time: emulated CPUs \(main thread\) \d+\.\d\d s, VU1 thread \d+\.\d\d s, GS thread \d+\.\d\d s, whole process \d+\.\d\d s)");
const std::regex kWaitLine(R"(   the emulated CPUs waited for the graphics thread \d+ times)");

// Captures the total instruction count and the interpreted count so a test can compare them or pin
// the total.
const std::regex kSpeedLine(
    R"(   (\d+) instructions in \d+\.\d\d s \(\d+\.\d MIPS\), (\d+) of them interpreted, \d+ distinct functions called)");

TEST(ProgramRun, DemoDiscRunsToItsExitCall) {
  const Report r({});
  EXPECT_EQ(r.exitCode, 0);
  // Guards the fixed indexes up to lines[7] that follow.
  ASSERT_GE(r.lines.size(), 8u) << r.text;
  EXPECT_EQ(r.lines[0], "== stopped: game exited");
  EXPECT_EQ(r.lines[1], "   syscall 0x04");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.lines[2], m, kSpeedLine)) << r.lines[2];
  // Equal captures mean every executed instruction went through the interpreter.
  EXPECT_EQ(m[1], m[2]) << "everything ran on the interpreter";
  EXPECT_EQ(r.lines[3], "");
  EXPECT_TRUE(std::regex_match(r.lines[4], kCpuTimeLine)) << r.lines[4];
  EXPECT_TRUE(std::regex_match(r.lines[5], kWaitLine)) << r.lines[5];
  // Eight frames of 5,898,240 EE cycles each: the program ends just after the eighth vblank.
  EXPECT_EQ(r.lines[6], "   PS2 time: 0.16 s, 8 frames");
  // Eight frames give eight cause 2 deliveries, one per frame.
  EXPECT_EQ(r.lines[7], "   interrupts delivered: cause2=8");

  const std::vector<std::string> syscalls = r.section("== last syscalls");
  ASSERT_FALSE(syscalls.empty()) << r.text;
  // The demo's last syscall before stopping is its Exit call, matching syscall 0x04 on the second
  // line.
  EXPECT_TRUE(syscalls.back().starts_with("   [t1] Exit")) << syscalls.back();
  const std::vector<std::string> handlers = r.section("== interrupt handlers");
  ASSERT_EQ(handlers.size(), 1u) << r.text;
  EXPECT_TRUE(std::regex_match(handlers[0], std::regex(R"(   INTC cause 2 -> 0x001[0-9A-F]{5} \(arg 0x0000D1A0\))")))
      << handlers[0];
  // Main ends the program; the counter and the mixer wait on their semaphores.
  const std::vector<std::string> threads = r.section("== threads");
  // Exactly three threads: main running, and the counter and the mixer each blocked on its own
  // semaphore.
  ASSERT_EQ(threads.size(), 3u) << r.text;
  EXPECT_TRUE(threads[0].starts_with("thread 1 prio 10 entry 0x00100000 running")) << threads[0];
  EXPECT_TRUE(
      std::regex_match(threads[1], std::regex(R"(thread 2 prio 2 entry 0x001[0-9A-F]{5} waiting sema 1 pc=.*)")))
      << threads[1];
  EXPECT_TRUE(
      std::regex_match(threads[2], std::regex(R"(thread 3 prio 3 entry 0x001[0-9A-F]{5} waiting sema 2 pc=.*)")))
      << threads[2];
  EXPECT_TRUE(r.has("== hardware registers touched (address: reads/writes, last value)")) << r.text;
}

TEST(ProgramRun, InstructionLimitStopsWithReasonSeven) {
  const Report r({"--max", "1000"});
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_GE(r.lines.size(), 8u) << r.text;
  EXPECT_EQ(r.lines[0], "== stopped: instruction limit reached");
  EXPECT_EQ(r.lines[1], "   1000 instructions");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.lines[2], m, kSpeedLine)) << r.lines[2];
  // The first capture equals the limit exactly, so the run stops on the limit and not earlier or
  // later.
  EXPECT_EQ(m[1], "1000");
  // The limit comes before the first frame ends, so no time passes and no interrupt is delivered.
  EXPECT_EQ(r.lines[6], "   PS2 time: 0.00 s, 0 frames");
  EXPECT_EQ(r.lines[7], "   interrupts delivered: none");
}

TEST(ProgramRun, FrameLimitStopsAtThatFrame) {
  const Report r({"--frames", "3"});
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_GE(r.lines.size(), 8u) << r.text;
  // A frame limit reports under the same heading as an instruction limit; only the second line
  // names the frame.
  EXPECT_EQ(r.lines[0], "== stopped: instruction limit reached");
  EXPECT_EQ(r.lines[1], "   frame 3");
  // Three frames show as 0.06 s, in step with eight frames showing as 0.16 s in the exit run.
  EXPECT_EQ(r.lines[6], "   PS2 time: 0.06 s, 3 frames");
  EXPECT_EQ(r.lines[7], "   interrupts delivered: cause2=3");
}

TEST(ProgramRun, PeeksDumpsAndCallsShowWhatTheDemoLeft) {
  testing_support::TempDir dir;
  const testing_support::DemoResults want = testing_support::demoResults();
  const std::string dump = (dir / "results.bin").string();
  const std::string calls = (dir / "calls.txt").string();
  // Addresses are accepted with or without 0x and printed as eight hex digits; the first dump asks
  // for 0x18 bytes, six words from 0xF0000.
  const Report r({"--peek", "F0000", "--peek", "0xA00F0004", "--peek", "F0014", "--dump-mem", "F0000", "18", dump,
                  "--dump-mem", "70003FF0", "20", (dir / "past-scratchpad.bin").string(), "--calls", calls,
                  "--profile"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.has(text::format("   peek 0x000F0000 = 0x{:08X}", want.bootMark))) << r.text;
  EXPECT_TRUE(r.has(text::format("   peek 0xA00F0004 = 0x{:08X}", want.checksum))) << r.text;
  EXPECT_TRUE(r.has(text::format("   peek 0x000F0014 = 0x{:08X}", want.mix))) << r.text;

  const std::vector<u8> bytes = testing_support::fileBytes(dump);
  ASSERT_EQ(bytes.size(), 0x18u);
  // The six words in their stored order from 0xF0000, 24 bytes in all, compared byte for byte with
  // the dump.
  const u32 words[] = {want.bootMark, want.checksum, want.handlerCalls, want.framesCounted, want.framesMixed, want.mix};
  EXPECT_EQ(std::memcmp(bytes.data(), words, sizeof words), 0);
  // The dump at 0x70003FF0 is expected to write no file at all.
  EXPECT_FALSE(std::filesystem::exists(dir / "past-scratchpad.bin"));

  const std::vector<std::string> profile = r.section("== profile (64-byte code blocks, share of samples)");
  EXPECT_FALSE(profile.empty()) << r.text;
  // The profile lists at least one block and at most 25 lines.
  EXPECT_LE(profile.size(), 25u);
  ASSERT_FALSE(r.lines.empty());
  std::smatch m;
  // The calls file's line is the report's last line, giving the function count and the path
  // written.
  ASSERT_TRUE(std::regex_match(r.lines.back(), m, std::regex("wrote (\\d+) functions to (.*)"))) << r.lines.back();
  EXPECT_EQ(m[2], calls);
  const std::vector<u8> callBytes = testing_support::fileBytes(calls);
  const std::vector<std::string> called = splitLines(std::string(callBytes.begin(), callBytes.end()));
  // The count in that line equals the number of lines in the calls file.
  EXPECT_EQ(std::to_string(called.size()), m[1]);
  for (const std::string& line : called)
    EXPECT_TRUE(std::regex_match(line, std::regex("0x001[0-9A-F]{5} [1-9]\\d*"))) << line;
}

}  // namespace
