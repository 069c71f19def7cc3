// The profiler's report over samples and symbols the test makes up; the
// expected text is worked out by hand.
#include "port/sample_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "port/sample_profiler.h"

namespace {

// Whatever a function writes to a FILE*, as text.
template <typename Write>
std::string captured(Write write) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  write(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(SampleReport, TopRowsByCountThenLabelDescending) {
  const std::map<std::string, u64> counts = {{"alpha", 5}, {"beta", 9}, {"gamma", 5}, {"delta", 1}, {"Zeta", 5}};
  // 25 samples: beta 9 (36%); alpha, gamma and Zeta 5 each (20%), by label
  // from the highest byte: "gamma" > "alpha" > "Zeta"; delta 1 (4%).
  EXPECT_EQ(captured([&](std::FILE* f) { printTopSamples(f, 25, counts, 3); }),
            "    36.0%  beta\n"
            "    20.0%  gamma\n"
            "    20.0%  alpha\n");
  EXPECT_EQ(captured([&](std::FILE* f) { printTopSamples(f, 25, counts, 40); }),
            "    36.0%  beta\n"
            "    20.0%  gamma\n"
            "    20.0%  alpha\n"
            "    20.0%  Zeta\n"
            "     4.0%  delta\n");
  EXPECT_EQ(captured([&](std::FILE* f) { printTopSamples(f, 1, {{"all", 1}}, 20); }), "   100.0%  all\n");
  EXPECT_EQ(captured([&](std::FILE* f) { printTopSamples(f, 0, {}, 20); }), "");
}

std::unique_ptr<ProfiledThread> thread(const std::string& name, const std::vector<u64>& samples) {
  auto t = std::make_unique<ProfiledThread>();
  t->name = name;
  t->samples = samples;
  t->samples.resize(samples.size() + 8, 0);  // room not yet sampled
  t->count = samples.size();
  return t;
}

platform::CodeSymbols fakeSymbols(u64 address) {
  switch (address) {
    case 0x1010:  // inlined into drawSpan
      return {"drawSpan<0x00>", platform::SourceLine{"/w/gs/pixel/span.h", 120, "shadeBlock<0x00>"}};
    case 0x2000:
      return {"GsWorkers::run()", platform::SourceLine{"C:\\src\\gs\\gs_workers.cpp", 40, "GsWorkers::run()"}};
    case 0x4000:
      return {"Cpu::run(unsigned long)", platform::SourceLine{"/w/ee/cpu_run.cpp", 77, "Cpu::run(unsigned long)"}};
    case 0x4004:
      return {"Cpu::run(unsigned long)", platform::SourceLine{"/w/ee/cpu_run.cpp", 78, "Cpu::run(unsigned long)"}};
    case 0x5000:  // a symbol without line information
      return {std::string(300, 'n'), std::nullopt};
    default:
      return {};
  }
}

TEST(SampleReport, ThreadsOfOneNameShareASection) {
  std::vector<std::unique_ptr<ProfiledThread>> threads;
  threads.push_back(thread("emulation", {0x4000, 0x4004, 0x4000, 0x4000}));
  threads.push_back(thread("graphics (GS)", {}));  // registered, never sampled
  // Eight workers with 3 samples each, the first with one more at an
  // address no symbol covers: 16 in drawSpan, 8 in run, 1 unknown.
  for (int i = 0; i < 8; ++i) {
    threads.push_back(thread("GS workers", i == 0 ? std::vector<u64>{0x1010, 0x2000, 0x1010, 0x3000}
                                                  : std::vector<u64>{0x1010, 0x2000, 0x1010}));
  }
  threads.push_back(thread("graphics (VU1)", {0x5000, 0x5000}));

  const SamplesByName samples = groupSamples(threads);
  EXPECT_FALSE(samples.contains("graphics (GS)"));
  const std::string report = captured([&](std::FILE* f) { writeSampleReport(f, samples, fakeSymbols); });
  // Names in byte order: "GS workers" < "emulation" < "graphics (VU1)".
  EXPECT_EQ(report,
            "\n== samples: GS workers (25)\n"
            "  functions:\n"
            "    64.0%  drawSpan<0x00>\n"
            "    32.0%  GsWorkers::run()\n"
            "     4.0%  0x3000\n"
            "  lines:\n"
            "    64.0%  span.h:120 (shadeBlock<0x00>)\n"
            "    32.0%  gs_workers.cpp:40 (GsWorkers::run())\n"
            "\n== samples: emulation (4)\n"
            "  functions:\n"
            "   100.0%  Cpu::run(unsigned long)\n"
            "  lines:\n"
            "    75.0%  cpu_run.cpp:77 (Cpu::run(unsigned long))\n"
            "    25.0%  cpu_run.cpp:78 (Cpu::run(unsigned long))\n"
            "\n== samples: graphics (VU1) (2)\n"
            "  functions:\n"
            "   100.0%  " + std::string(255, 'n') + "\n"
            "  lines:\n");
}

TEST(SampleReport, NoSamplesNoSection) {
  std::vector<std::unique_ptr<ProfiledThread>> threads;
  threads.push_back(thread("emulation", {}));
  EXPECT_EQ(captured([&](std::FILE* f) { writeSampleReport(f, groupSamples(threads), fakeSymbols); }), "");
}

TEST(SampleReport, ATopTwentyAndATopForty) {
  // 50 addresses, each its own function and line, address i sampled i times.
  SamplesByName samples;
  for (u64 i = 1; i <= 50; ++i) samples["t"][0x1000 + i] = i;
  const std::string report = captured([&](std::FILE* f) {
    writeSampleReport(f, samples, [](u64 a) {
      return platform::CodeSymbols{"f" + std::to_string(a - 0x1000), platform::SourceLine{"a.cpp", u32(a - 0x1000), ""}};
    });
  });
  size_t functionRows = 0, lineRows = 0;
  bool inLines = false;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line == "  lines:") inLines = true;
    if (line.find('%') != std::string::npos) ++(inLines ? lineRows : functionRows);
  }
  EXPECT_EQ(functionRows, 20u);
  EXPECT_EQ(lineRows, 40u);
  // The first rows are the largest; a line with no function of its own
  // names the symbol's.
  EXPECT_NE(report.find("  functions:\n     3.9%  f50\n     3.8%  f49\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  lines:\n     3.9%  a.cpp:50 (f50)\n"), std::string::npos) << report;
}

}  // namespace
