/*
 * Checks parseCommandLine, which fills a RunOptions from an argument list and returns kRun, kHelp
 * or kError with a message. The table test gives each argument list a fresh RunOptions and, where
 * a case has a check, inspects the result. Its cases cover numeric parsing and clamping, options
 * that lack their values, and repeated options. The other tests compare kUsageText with a fixture
 * and check that paths beyond ASCII keep their bytes.
 */
#include "port/run_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/player_texts.h"

namespace {

// One table row. check is null where only the result matters, as for every kError and kHelp row.
struct Case {
  std::vector<std::string_view> args;
  CommandLine result;
  std::function<void(const RunOptions&)> check;
};

}  // namespace

// Traced outcomes the rows pin down: a number keeps its leading digits ("12x" gives 12, "3px"
// gives 3); a value past the type's range is an error; --scale is clamped to 1..4; an option
// followed by too few values is taken as an image path; the last image path wins; a later --input
// replaces an earlier one.
TEST(RunOptions, CommandLineTable) {
  const Case cases[] = {
      {{}, CommandLine::kRun, [](const RunOptions& o) {
         EXPECT_TRUE(o.imagePath.empty());
         EXPECT_EQ(o.maxInstructions, ~u64{0});
         EXPECT_FALSE(o.headless);
         EXPECT_EQ(o.scale, 0);
       }},
      {{"game.iso", "--headless", "--max", "1000"}, CommandLine::kRun, [](const RunOptions& o) {
         EXPECT_EQ(o.imagePath, "game.iso");
         EXPECT_TRUE(o.headless);
         EXPECT_EQ(o.maxInstructions, 1000u);
       }},
      {{"--max", "12x"}, CommandLine::kRun, [](const RunOptions& o) { EXPECT_EQ(o.maxInstructions, 12u); }},
      {{"--max", "18446744073709551615"}, CommandLine::kRun,
       [](const RunOptions& o) { EXPECT_EQ(o.maxInstructions, ~u64{0}); }},
      {{"--max", "18446744073709551616"}, CommandLine::kError, nullptr},
      {{"--max", "abc"}, CommandLine::kError, nullptr},
      {{"--frames", "-5"}, CommandLine::kError, nullptr},
      {{"--dump"}, CommandLine::kRun, [](const RunOptions& o) {
         EXPECT_EQ(o.imagePath, "--dump");
         EXPECT_EQ(o.dumpEvery, 0u);
       }},
      {{"--dump", "5", "--dump-from", "100", "--stats", "60", "--frames", "300", "--calls-from", "7"}, CommandLine::kRun,
       [](const RunOptions& o) {
         EXPECT_EQ(o.dumpEvery, 5u);
         EXPECT_EQ(o.dumpFrom, 100u);
         EXPECT_EQ(o.statsEvery, 60u);
         EXPECT_EQ(o.stopFrame, 300u);
         EXPECT_EQ(o.callsFrom, 7u);
       }},
      {{"--calls", "--help"}, CommandLine::kRun, [](const RunOptions& o) { EXPECT_EQ(o.callsPath, "--help"); }},
      {{"a.iso", "--help", "--max", "x"}, CommandLine::kHelp, nullptr},
      {{"-h"}, CommandLine::kHelp, nullptr},
      {{"--dump-mem", "100", "20"}, CommandLine::kRun, [](const RunOptions& o) {
         EXPECT_EQ(o.imagePath, "20");
         EXPECT_TRUE(o.memoryDumps.empty());
       }},
      {{"--dump-mem", "0x100", "20", "out.bin", "--dump-mem", "1F0", "4", "b"}, CommandLine::kRun,
       [](const RunOptions& o) {
         ASSERT_EQ(o.memoryDumps.size(), 2u);
         EXPECT_EQ(o.memoryDumps[0].address, 0x100u);
         EXPECT_EQ(o.memoryDumps[0].size, 0x20u);
         EXPECT_EQ(o.memoryDumps[0].file, "out.bin");
         EXPECT_EQ(o.memoryDumps[1].address, 0x1F0u);
       }},
      {{"--peek", "0x0012ABCDzz", "--peek", "ffffffff"}, CommandLine::kRun, [](const RunOptions& o) {
         EXPECT_EQ(o.peeks, (std::vector<u32>{0x0012ABCD, 0xFFFFFFFF}));
       }},
      {{"--peek", "100000000"}, CommandLine::kError, nullptr},
      {{"--peek", "0x"}, CommandLine::kError, nullptr},
      {{"--peek", "g1"}, CommandLine::kError, nullptr},
      {{"first.iso", "second.iso"}, CommandLine::kRun, [](const RunOptions& o) { EXPECT_EQ(o.imagePath, "second.iso"); }},
      {{"--scale", "9"}, CommandLine::kRun, [](const RunOptions& o) { EXPECT_EQ(o.scale, 4); }},
      {{"--scale", "0"}, CommandLine::kRun, [](const RunOptions& o) { EXPECT_EQ(o.scale, 1); }},
      {{"--scale", "-3"}, CommandLine::kRun, [](const RunOptions& o) { EXPECT_EQ(o.scale, 1); }},
      {{"--scale", "3px"}, CommandLine::kRun, [](const RunOptions& o) { EXPECT_EQ(o.scale, 3); }},
      {{"--scale", "99999999999"}, CommandLine::kError, nullptr},
      {{"--scale", "x"}, CommandLine::kError, nullptr},
      {{"--replay", "r.txt", "--wav", "s.wav", "--attack-turn", "--sprint", "--filter", "--software", "--interp",
        "--profile"},
       CommandLine::kRun,
       [](const RunOptions& o) {
         EXPECT_EQ(o.replayPath, "r.txt");
         EXPECT_EQ(o.wavPath, "s.wav");
         EXPECT_TRUE(o.attackTurn && o.sprint && o.textureFilter && o.software && o.interpreterOnly && o.profile);
       }},
      {{"--recompile", "list.txt", "out", "--only", "only.txt", "--vu-recompile", "a;b", "vu", "--make-icon", "i.ico"},
       CommandLine::kRun,
       [](const RunOptions& o) {
         EXPECT_EQ(o.recompileList, "list.txt");
         EXPECT_EQ(o.recompileOut, "out");
         EXPECT_EQ(o.onlyList, "only.txt");
         EXPECT_EQ(o.vuBlockSources, "a;b");
         EXPECT_EQ(o.vuRecompileOut, "vu");
         EXPECT_EQ(o.iconOut, "i.ico");
       }},
      {{"--recompile", "list.txt"}, CommandLine::kRun, [](const RunOptions& o) {
         EXPECT_TRUE(o.recompileList.empty());
         EXPECT_EQ(o.imagePath, "list.txt");
       }},
      {{"--Headless", "--input", "1-2:cross", "--input", "5-6:up"}, CommandLine::kRun, [](const RunOptions& o) {
         EXPECT_EQ(o.imagePath, "--Headless");
         ASSERT_EQ(o.inputScript.size(), 1u);
         EXPECT_EQ(o.inputScript[0].first, 5u);
         EXPECT_EQ(o.inputScript[0].buttons, 0x0010);
       }},
      {{"--input", "x-2:cross"}, CommandLine::kError, nullptr},
  };
  // Each case starts from a default RunOptions, so no row sees values left by another.
  for (const Case& c : cases) {
    RunOptions options;
    std::string error;
    std::string described;
    // The arguments joined by spaces name the failing row in every message, since the table has no
    // row names.
    for (auto a : c.args) described += std::string(a) + " ";
    EXPECT_EQ(parseCommandLine(c.args, options, error), c.result) << described;
    if (c.result == CommandLine::kError) {
      // An error result must always come with a message for the user.
      EXPECT_FALSE(error.empty()) << described;
    }
    // SCOPED_TRACE adds the row's arguments to any failure the check lambda reports.
    if (c.check) {
      SCOPED_TRACE(described);
      c.check(options);
    }
  }
}

// The usage text must equal the shared expected copy byte for byte, have 24 newlines and begin
// with the usage line. It must also leave out --dump-mem and --wav, which the table shows the
// parser still accepts.
TEST(RunOptions, UsageTextHasTwentyFourLines) {
  EXPECT_STREQ(kUsageText, testing_support::kExpectedUsage);
  std::string usage = kUsageText;
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 24);
  EXPECT_TRUE(usage.starts_with("usage: velmire [image.iso] [options]\n"));
  EXPECT_EQ(usage.find("--dump-mem"), std::string::npos);
  EXPECT_EQ(usage.find("--wav"), std::string::npos);
}

// Every path the command line names keeps its name: UTF-8 beyond ASCII (the
// en dash, accented letters) and, on Linux, bytes that are no UTF-8 at all.
TEST(RunOptions, PathsKeepNamesBeyondAscii) {
  const std::string utf8 = "Morvaine \xE2\x80\x93 a\xC3\xA7\xC3\xA3o.iso";  // "Morvaine – ação.iso"
  const std::string latin1 = "a\xE7\xE3o.txt";                              // "ação.txt" in ISO 8859-1
  // The same UTF-8 name is passed as the image, the --replay file and the --dump-mem file, while
  // --calls gets bytes that are not UTF-8.
  const std::vector<std::string_view> args = {utf8, "--calls", latin1, "--replay", utf8, "--dump-mem", "0", "4", utf8};
  RunOptions o;
  std::string error;
  ASSERT_EQ(parseCommandLine(args, o, error), CommandLine::kRun) << error;
  // u8string gives the path's name as UTF-8, copied into a std::string so it compares with the
  // bytes passed in.
  auto utf8Of = [](const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  };
  EXPECT_EQ(utf8Of(o.imagePath), utf8);
  EXPECT_EQ(utf8Of(o.replayPath), utf8);
  ASSERT_EQ(o.memoryDumps.size(), 1u);
  EXPECT_EQ(utf8Of(o.memoryDumps[0].file), utf8);
  // native() is compared with the raw bytes because a name that is not UTF-8 has no UTF-8 form to
  // compare.
  EXPECT_EQ(o.callsPath.native(), latin1);
}
