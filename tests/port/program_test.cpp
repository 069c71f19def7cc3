// The program as a player starts it: its lines and its exit codes.
#include <gtest/gtest.h>

#include "common/format.h"
#include "common/types.h"
#include "support/player_texts.h"
#include "support/process.h"
#include "support/readelf.h"
#include "support/temp_dir.h"

using testing_support::fixture;
using testing_support::kExpectedNoImage;
using testing_support::kExpectedUsage;
using testing_support::kExpectedWrongDisc;
using testing_support::runProgram;
using testing_support::TempDir;

TEST(Program, HelpPrintsTheUsageText) {
  for (const char* word : {"--help", "-h"}) {
    auto run = runProgram({"--frames", "3", word, "ignored.iso"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kExpectedUsage);
  }
}

TEST(Program, DemoDiscPrintsItsDiscBootLoadAndEntryLinesThenRuns) {
  // The boot program's segments and entry as readelf sees them.
  const std::filesystem::path elf = fixture("demo-boot.elf");
  const testing_support::ReadelfReport reference = testing_support::readelfProgramHeaders(elf);
  ASSERT_TRUE(reference.ok);
  ASSERT_FALSE(reference.loads.empty());
  std::string expected = text::format("disc:  demo.iso (4 files)\nboot:  cdrom0:\\QRMT_582.19;1 ({} bytes)\n",
                                      std::filesystem::file_size(elf));
  for (const auto& load : reference.loads) {
    expected += text::format("load:  0x{:08X}  file 0x{:06X}  mem 0x{:06X}\n", load.vaddr, load.fileSize, load.memSize);
  }
  expected += text::format("entry: 0x{:08X}\n\n", reference.entry);
  // No graphics-card renderer on this system: the CPU draws, and says why.
  expected += "drawing on the CPU: no Direct3D 11 device\n";
  expected += "== stopped: game exited\n";

  auto run = runProgram({fixture("demo.iso").string(), "--headless"});
  EXPECT_TRUE(run.output.starts_with(expected)) << run.output;
  EXPECT_EQ(run.exitCode, 0);
}

TEST(Program, SoftwareDrawsOnTheCpuWithoutAsking) {
  auto run = runProgram({fixture("demo.iso").string(), "--headless", "--software", "--scale", "3"});
  EXPECT_EQ(run.output.find("drawing on"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("== stopped: game exited\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.exitCode, 0);
}

TEST(Program, WindowModeIsAStartUpErrorAfterTheBootLines) {
  auto run = runProgram({fixture("demo.iso").string()});
  EXPECT_TRUE(run.output.starts_with("disc:  demo.iso (4 files)\n")) << run.output;
  EXPECT_TRUE(
      run.output.ends_with("\nentry: 0x00100000\n\nerror: cannot create the game window: no display (DISPLAY and WAYLAND_DISPLAY are not set); run with --headless\n"))
      << run.output;
  EXPECT_EQ(run.exitCode, 1);
}

TEST(Program, ToolModesEndAfterTheBootLinesInTheirOrder) {
  struct Case {
    std::vector<std::string> extra;
    std::string error;
  };
  const Case cases[] = {
      {{"--make-icon", "icon.ico", "--recompile", "l", "d", "--vu-recompile", "b", "d"},
       "FILEDATA.BIN not found on the disc"},  // the demo disc keeps it in a folder
      {{"--recompile", "l", "d", "--vu-recompile", "b", "d"}, "cannot read b"},
      {{"--recompile", "no-such-list.txt", "d", "--only", "o"}, "cannot read no-such-list.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {fixture("demo.iso").string(), "--headless"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto run = runProgram(args);
    EXPECT_TRUE(run.output.ends_with("\nentry: 0x00100000\n\nerror: " + c.error + "\n"))
        << run.output;
    EXPECT_EQ(run.exitCode, 1);
  }
}

// --vu-recompile on the fixture disc: B holds two files, one of them named
// twice; the tool prints its summary and the program ends with exit code 0.
TEST(Program, VuRecompileCompilesTheBlocksOfItsFiles) {
  TempDir dir;
  // One upper NOP pair with the end bit, then its delay slot.
  const std::string block = "10 2 0 400002ff 0 2ff\n";
  const std::string first = dir.write("first.txt", block).string();
  const std::string second = dir.write("second.txt", "20 2 0 400002ff 0 2ff\n").string();
  const std::string out = (dir / "vu").string();
  auto run = runProgram({fixture("demo.iso").string(), "--headless", "--vu-recompile",
                         first + ";" + second + ";;" + first, out});
  EXPECT_TRUE(run.output.ends_with("\nentry: 0x00100000\n\ncompiled 2 of 2 VU blocks into 1 files in " + out + "\n"))
      << run.output;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "vu/vu_000.cpp"));
  EXPECT_TRUE(std::filesystem::exists(dir / "vu/table.cpp"));

  // A folder that cannot be made: the error line and exit code 1.
  dir.write("file", "x");
  run = runProgram({fixture("demo.iso").string(), "--headless", "--vu-recompile", first, (dir / "file/vu").string()});
  EXPECT_NE(run.output.find("\nerror: cannot write " + (dir / "file/vu").string() + ": "), std::string::npos)
      << run.output;
  EXPECT_EQ(run.exitCode, 1);
}

TEST(Program, BootFileThatIsNoElfIsAStartUpError) {
  // The disc passes the checks, but its boot file is text.
  auto run = runProgram({fixture("nested.iso").string(), "--headless"});
  EXPECT_TRUE(run.output.ends_with("boot:  cdrom0:\\QRMT_582.19;1 (18 bytes)\nerror: not an ELF file\n")) << run.output;
  EXPECT_EQ(run.exitCode, 1);
}

TEST(Program, SearchFindsTheImageInAParentFolder) {
  TempDir dir;
  std::filesystem::copy_file(fixture("demo.iso"), dir / "mine.iso");
  std::filesystem::create_directories(dir / "deeper/still");
  auto run = runProgram({"--headless", "--max", "1000"}, dir / "deeper/still");
  EXPECT_TRUE(run.output.starts_with("disc:  mine.iso (4 files)\n")) << run.output;
}

TEST(Program, NoImageAnywhere) {
  // A folder tree of its own: the player's image above the build tree must not
  // be found (and, were one found, the limit ends its run).
  TempDir dir;
  std::filesystem::create_directories(dir / "empty");
  auto run = runProgram({"--headless", "--max", "1000"}, dir / "empty");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, std::string(kExpectedUsage) + "error: " + kExpectedNoImage + "\n");
}

TEST(Program, StartUpErrorsEndWithExitCodeOne) {
  TempDir dir;
  std::vector<u8> small(100, 0);
  const std::string notIso = dir.write("small.iso", small).string();
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {{"--headless", (dir / "missing.iso").string()}, "error: cannot open " + (dir / "missing.iso").string() + "\n"},
      {{"--headless", notIso}, "error: not an ISO9660 image\n"},
      {{"--headless", fixture("other-game.iso").string()}, std::string("error: ") + kExpectedWrongDisc + "\n"},
      {{"--headless", fixture("no-boot-file.iso").string()},
       "error: no-boot-file.iso is not a PS2 disc image.\n\nno-boot-file.iso nao e uma imagem de disco de PS2.\n"},
      {{"--headless", fixture("demo.iso").string(), "--max", "lots"},
       "error: --max needs a decimal number that fits 64 bits, not \"lots\"\n"},
      {{"--headless", "--dump"}, "error: cannot open --dump\n"},
  };
  for (const Case& c : cases) {
    auto run = runProgram(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.args.back();
    EXPECT_EQ(run.output, c.output) << c.args.back();
  }
}

// A name beyond ASCII reaches the disc reader and shows readably in the lines.
TEST(Program, ImageNamesBeyondAsciiOpenAndPrint) {
  TempDir dir;
  const std::string name = "Morvaine \xE2\x80\x93 a\xC3\xA7\xC3\xA3o.iso";  // "Morvaine – ação.iso"
  std::filesystem::copy_file(fixture("demo.iso"), dir / name);
  auto run = runProgram({(dir / name).string(), "--headless", "--max", "1000"});
  EXPECT_TRUE(run.output.starts_with("disc:  " + name + " (4 files)\n")) << run.output;

  const std::string missing = (dir / ("gone " + name)).string();
  run = runProgram({"--headless", missing});
  EXPECT_EQ(run.output, "error: cannot open " + missing + "\n");
}
