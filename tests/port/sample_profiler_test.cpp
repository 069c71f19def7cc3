// The sampling profiler on real threads: in this process with profilers of
// its own, and in programs started with VELMIRE_SAMPLE, whose report is
// checked against addr2line's names and lines.
#include "port/sample_profiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace {

using testing_support::fixture;
using testing_support::runCommand;
using testing_support::shellQuote;

constexpr u64 kLargest = std::numeric_limits<u64>::max();
constexpr int kMaxWaitMs = 20'000;  // a bound for a stalled machine, never reached on a working one

TEST(SampleProfiler, StartFrameFromTheVariable) {
  const std::vector<std::pair<std::string, u64>> cases = {
      {"0", 0},   {"1000", 1000}, {"", 0}, {"abc", 0}, {"-5", 0}, {"12abc", 12}, {"99999999999999999999999", kLargest},
  };
  for (const auto& [value, frame] : cases) EXPECT_EQ(parseSampleFrame(value), frame) << value;
}

// Waits until the profiler holds `wanted` samples.
bool waitForSamples(const SampleProfiler& profiler, u64 wanted) {
  for (int ms = 0; ms < kMaxWaitMs && profiler.samplesTaken() < wanted; ++ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return profiler.samplesTaken() >= wanted;
}

TEST(SampleProfiler, DisabledRegistersNothing) {
  SampleProfiler profiler(false, 16);
  std::thread([&] { profiler.profileThisThread("emulation"); }).join();
  profiler.samplingActive = true;
  EXPECT_TRUE(profiler.samplesByName().empty());
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  profiler.writeProfileReport(out);
  std::fclose(out);
  EXPECT_EQ(size, 0u);
  std::free(text);
}

TEST(SampleProfiler, SamplesOnlyWhileActiveAndUntilTheBufferIsFull) {
  constexpr size_t kCapacity = 30;
  SampleProfiler profiler(true, kCapacity);
  std::mutex m;
  std::condition_variable cv;
  bool registered = false, release = false;
  // A thread that waits on a condition variable the whole time: the samples
  // interrupt its wait without ending it.
  std::thread waiter([&] {
    profiler.profileThisThread("waiter");
    std::unique_lock lock(m);
    registered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return registered; });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(profiler.samplesTaken(), 0u) << "nothing is sampled before sampling is switched on";

  profiler.samplingActive = true;
  ASSERT_TRUE(waitForSamples(profiler, kCapacity));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(profiler.samplesTaken(), kCapacity) << "a full buffer stops that thread's sampling";
  {
    const std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  waiter.join();
  profiler.stop();
  const SamplesByName samples = profiler.samplesByName();
  ASSERT_EQ(samples.size(), 1u);
  u64 total = 0;
  for (const auto& [address, n] : samples.at("waiter")) total += address != 0 ? n : 0;
  EXPECT_EQ(total, kCapacity) << "every sample is an address";
}

// The lines of a text.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The rows of one list ("functions" or "lines") of a report section: labels in order.
std::vector<std::string> rows(const std::string& report, const std::string& heading, const std::string& list) {
  const std::vector<std::string> all = lines(report);
  std::vector<std::string> out;
  auto it = std::find(all.begin(), all.end(), heading);
  if (it == all.end()) return out;
  it = std::find(it, all.end(), "  " + list + ":");
  for (++it; it != all.end() && it->starts_with("   "); ++it) out.push_back(it->substr(it->find("%  ") + 3));
  return out;
}

// addr2line's frames for an address: (function, "file:line") pairs, innermost first.
std::vector<std::pair<std::string, std::string>> addr2line(const std::string& program, const std::string& address) {
  const std::vector<std::string> out =
      lines(runCommand("addr2line -f -i -C -e " + shellQuote(program) + " " + address + " 2>/dev/null").output);
  std::vector<std::pair<std::string, std::string>> frames;
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    std::string location = out[i + 1];
    const size_t note = location.find(" (discriminator");
    if (note != std::string::npos) location.resize(note);
    frames.emplace_back(out[i], location.substr(location.find_last_of('/') + 1));
  }
  return frames;
}

TEST(SampleProfiler, SpinThreadTopsItsSectionWithAddr2linesLabels) {
  const testing_support::ProgramRun run =
      runCommand("VELMIRE_SAMPLE=0 " + shellQuote(VELMIRE_SAMPLE_SPIN) + " 2>/dev/null </dev/null");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::smatch total, top;
  ASSERT_TRUE(std::regex_search(run.output, total, std::regex(R"(\n== samples: spin \((\d+)\)\n)"))) << run.output;
  EXPECT_GE(std::stoull(total[1]), 200u);
  const std::string section = "== samples: spin (" + std::string(total[1]) + ")";
  ASSERT_TRUE(std::regex_search(run.output, top, std::regex(R"(top address: (0x[0-9a-f]+))"))) << run.output;

  // The most sampled address lies in the inlined mix() inside spinUntilStopped().
  const auto frames = addr2line(VELMIRE_SAMPLE_SPIN, top[1]);
  ASSERT_GE(frames.size(), 2u) << run.output;
  const std::string outer = frames.back().first;
  EXPECT_EQ(outer, "probe::spinUntilStopped(bool const*)");
  EXPECT_NE(frames.front().first, outer) << "the top address lies in inlined code";

  const std::vector<std::string> functions = rows(run.output, section, "functions");
  ASSERT_FALSE(functions.empty()) << run.output;
  EXPECT_EQ(functions.front(), outer) << run.output;
  const std::string lineLabel = frames.front().second + " (" + frames.front().first + ")";
  const std::vector<std::string> lineRows = rows(run.output, section, "lines");
  EXPECT_NE(std::find(lineRows.begin(), lineRows.end(), lineLabel), lineRows.end())
      << lineLabel << " among\n" << run.output;
}

// The demo disc's run, headless and without a display, with VELMIRE_SAMPLE
// set to `value` (unset without one).
std::string demoRun(const char* value) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u VELMIRE_SAMPLE ";
  if (value != nullptr) command += std::string("VELMIRE_SAMPLE=") + value + " ";
  command += shellQuote(VELMIRE_PROGRAM) + " " + shellQuote(fixture("demo.iso").string()) + " --headless";
  return runCommand(command + " 2>/dev/null </dev/null").output;
}

TEST(SampleProfiler, DemoDiscRunSamplesTheEmulationThread) {
  // The demo runs for a few milliseconds, a handful of sampling periods: one
  // run may end before its first sample, five in a row do not.
  constexpr int kRuns = 5;
  const std::regex section(R"(\n== graphics\n(   .*\n)*\n== samples: emulation \(\d+\)\n  functions:\n   )");
  std::string sampled;
  for (int i = 0; i < kRuns && !std::regex_search(sampled, section); ++i) sampled = demoRun("0");
  EXPECT_TRUE(std::regex_search(sampled, section)) << sampled;
  EXPECT_NE(sampled.find("== stopped: game exited"), std::string::npos);
  // Without the variable, or from a frame the demo never reaches, no section.
  for (const char* value : {static_cast<const char*>(nullptr), "1000"}) {
    const std::string run = demoRun(value);
    EXPECT_NE(run.find("== stopped: game exited"), std::string::npos) << run;
    EXPECT_EQ(run.find("== samples"), std::string::npos) << run;
  }
}

}  // namespace
