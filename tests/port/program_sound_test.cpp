// The sound disc run headless as a player starts it: its boot program loads
// the disc's sound module through the module-load server, plays the disc's
// tone through it for 60 frames and stores the module's status answer. The
// stop report shows the module at work; sox measures the --wav file.
#include <gtest/gtest.h>

#include <string>

#include "common/format.h"
#include "support/process.h"
#include "support/sox_stat.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// The peeked word at `address` in the report; -1 when missing.
long peeked(const std::string& output, unsigned address) {
  const std::string key = text::format("peek 0x{:08X} = 0x", address);
  const size_t at = output.find(key);
  return at == std::string::npos ? -1 : std::stol(output.substr(at + key.size(), 8), nullptr, 16);
}

// A figure of sox's stat on the WAVE file after the effects.
double wavStat(const std::filesystem::path& wav, const std::string& effects, const std::string& name) {
  const std::string out = commandOutput(shellQuote(soundTool("sox")) + " " + shellQuote(wav.string()) + " -n " + effects +
                                        " stat 2>&1");
  const size_t at = out.find(name + ":");
  if (at == std::string::npos) {
    ADD_FAILURE() << "sox stat gave no " << name << ":\n" << out;
    return -1;
  }
  return std::stod(out.substr(at + name.size() + 1));
}

TEST(ProgramSound, TheDiscsModulePlaysItsToneAndTheReportShowsIt) {
  TempDir dir;
  const std::filesystem::path wav = dir.path() / "out.wav";
  // RESULTS: the load's id, then the status answer: ticks, callbacks, waits.
  const ProgramRun run = runProgram({fixture("sound-disc.iso").string(), "--headless", "--frames", "200", "--wav",
                                     wav.string(), "--peek", "F0000", "--peek", "F0004", "--peek", "F0008", "--peek",
                                     "F000C", "--peek", "F0024"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("== stopped: game exited\n"), std::string::npos) << run.output;
  EXPECT_EQ(peeked(run.output, 0xF0000), 32) << "the module's id";
  EXPECT_NEAR(peeked(run.output, 0xF0004), 288, 4) << "timer ticks of 240 Hz in 60 frames";
  EXPECT_GT(peeked(run.output, 0xF0008), 200) << "transfer callbacks";
  EXPECT_EQ(peeked(run.output, 0xF000C), peeked(run.output, 0xF0008)) << "semaphore waits";
  EXPECT_EQ(peeked(run.output, 0xF0024), 0x600D);
  for (const char* line : {"   iop: cdrom0:\\MODSD.IRX;1 loaded at 0x", "   loadModule \"cdrom0:\\MODSD.IRX;1\" -> id 32\n",
                           "   RPC_BIND 0x0000D50D (IOP module)\n", "   iop: open \"cdrom0:\\TONE.ADP;1\"\n",
                           "   iop: cdSearchFile \"\\TONE.ADP;1\"\n", " rpc loop pc ", " pc MODSD.IRX+0x",
                           " ioman#6 x1", " cdvdman#6 x1", " libsd#16 x1", " libsd#18 x1", " thsemap#7 x"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  EXPECT_NEAR(wavStat(wav, "trim 0.2 remix 1", "Rough   frequency"), 1000, 20);
  const double peak = wavStat(wav, "", "Maximum amplitude");
  EXPECT_GT(peak, 0.1);
  EXPECT_LE(peak, 1.0);
}

}  // namespace
