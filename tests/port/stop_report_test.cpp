// The stop report: its sections in order with their exact lines, the
// options' sections and files, and EE memory as --peek and --dump-mem read it
// (whole ranges of RAM, scratchpad or VU memory only, sums in 64 bits).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/format.h"
#include "machine_fixture.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/vu_block_collecting.h"
#include "support/vif_stream.h"
#include "support/vu_encoder.h"

namespace {

using testing_support::MachineFixture;
using testing_support::TempDir;

// The text from `from` up to the empty line before the next section (the
// section's own lines, each with its line feed), or to the end.
std::string section(const std::string& report, const std::string& from, const std::string& to = "\n==") {
  const size_t begin = report.find(from);
  if (begin == std::string::npos) return "<missing " + from + ">";
  const size_t end = report.find(to, begin + from.size());
  return report.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The report with its CPU time line, whose seconds vary from run to run,
// checked for its form and taken out.
std::string withoutCpuTime(const std::string& report) {
  const std::string head = "   CPU time: emulated CPUs (main thread) ";
  const size_t at = report.find(head);
  if (at == std::string::npos) return "<missing CPU time>";
  const size_t end = report.find('\n', at) + 1;
  const std::string line = report.substr(at, end - at);
  EXPECT_TRUE(std::regex_match(line, std::regex("   CPU time: emulated CPUs \\(main thread\\) [0-9]+\\.[0-9]{2} s, "
                                                "VU1 thread [0-9]+\\.[0-9]{2} s, GS thread [0-9]+\\.[0-9]{2} s, "
                                                "whole process [0-9]+\\.[0-9]{2} s\n")))
      << line;
  return report.substr(0, at) + report.substr(end);
}

std::string fileText(const std::filesystem::path& path) {
  const std::vector<u8> bytes = testing_support::fileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(StopReport, HeaderTimeAndInterrupts) {
  MachineFixture f;
  Machine& m = *f.machine;
  m.cpu.halt(StopReason::kMemoryFault, "read32 from unmapped 0x0A000000 at pc=0x00100010");
  m.cpu.executed = 5'000'000;
  m.cpu.interpreted = 4'000'000;
  m.cpu.firstCalls = {0x100100, 0x100200, 0x100300};
  m.runSeconds = 2.0;
  f.memory->timers.cycles = 294'912'000 * 3 / 2;
  f.memory->timers.frames = 75;
  m.kernel.interrupts[intc::kVblankStart] = 75;
  m.kernel.interrupts[intc::kTimer0] = 2;
  EXPECT_TRUE(withoutCpuTime(f.report()).starts_with(
      "== stopped: memory fault\n"
      "   read32 from unmapped 0x0A000000 at pc=0x00100010\n"
      "   5000000 instructions in 2.00 s (2.5 MIPS), 4000000 of them interpreted, 3 distinct functions called\n\n"
      "   the emulated CPUs waited for the graphics thread 0 times\n"
      "   PS2 time: 1.50 s, 75 frames\n"
      "   interrupts delivered: cause2=75 cause9=2\n\n"
      "== call stack (innermost last)\n"));
}

TEST(StopReport, NoInterruptsNoTimeAndAReasonOutsideTheTable) {
  MachineFixture f;
  Machine& m = *f.machine;
  m.cpu.stopReason = static_cast<StopReason>(99);
  m.cpu.stopDetail = "odd";
  m.cpu.executed = 12;
  m.runSeconds = 0;  // too short for the clock: no rate rather than a division by zero
  EXPECT_TRUE(withoutCpuTime(f.report()).starts_with(
      "== stopped: ?\n   odd\n"
      "   12 instructions in 0.00 s (0.0 MIPS), 0 of them interpreted, 0 distinct functions called\n\n"
      "   the emulated CPUs waited for the graphics thread 0 times\n"
      "   PS2 time: 0.00 s, 0 frames\n"
      "   interrupts delivered: none\n\n"
      "== call stack (innermost last)\n\n== last syscalls\n"));
}

TEST(StopReport, CallStackShowsTheSixteenInnermostOldestFirst) {
  MachineFixture f;
  for (u32 i = 0; i < 40; ++i) f.machine->cpu.s.callStack.push_back({0x100000 + 0x100 * i, 0x200000 + 8 * i});
  std::string want = "== call stack (innermost last)\n";
  for (u32 i = 24; i < 40; ++i) {
    want += text::format("   0x{:08X}  (returns to 0x{:08X})\n", 0x100000 + 0x100 * i, 0x200000 + 8 * i);
  }
  EXPECT_EQ(section(f.report(), "== call stack"), want);
}

TEST(StopReport, DemoRunSyscallsHandlersAndThreads) {
  MachineFixture f;
  Machine& m = *f.machine;
  m.run();
  const std::string report = f.report();

  // The demo's set-up, then eight frames in which the vblank handler wakes
  // worker 2, which wakes worker 3; after the last, worker 3 wakes main, which exits.
  std::string syscalls =
      "== last syscalls\n"
      "   [t1] ChangeThreadPriority(1, 10)\n"
      "   [t1] CreateSema(count 0, max 8 -> 1)\n"
      "   [t1] CreateSema(count 0, max 8 -> 2)\n"
      "   [t1] CreateSema(count 0, max 8 -> 3)\n"
      "   [t1] CreateThread(entry 0x00100124, prio 2 -> 2)\n"
      "   [t1] StartThread(2, 0x00000000)\n"
      "   [t2] WaitSema(1)\n"
      "   [t1] CreateThread(entry 0x00100078, prio 3 -> 3)\n"
      "   [t1] StartThread(3, 0x00000000)\n"
      "   [t3] WaitSema(2)\n"
      "   [t1] AddIntcHandler(2, 0x00100044 -> 1)\n"
      "   [t1] EnableIntc(2)\n"
      "   [t1] WaitSema(3)\n";
  const char* const frame =
      "   [t0] SignalSema(1)\n"
      "   [t2] SignalSema(2)\n"
      "   [t2] WaitSema(1)\n";
  for (int k = 0; k < 7; ++k) syscalls += std::string(frame) + "   [t3] WaitSema(2)\n";
  syscalls += std::string(frame) +
              "   [t3] SignalSema(3)\n"
              "   [t3] WaitSema(2)\n"
              "   [t1] Exit/LoadExecPS2(0x00000000)\n";
  EXPECT_EQ(section(report, "== last syscalls"), syscalls);

  EXPECT_EQ(section(report, "== interrupt handlers"),
            "== interrupt handlers\n"
            "   INTC cause 2 -> 0x00100044 (arg 0x0000D1A0)\n");
  EXPECT_EQ(section(report, "== threads"),
            "== threads\n"
            "thread 1 prio 10 entry 0x00100000 running pc=0x001003A8\n"
            "thread 2 prio 2 entry 0x00100124 waiting sema 1 pc=0x00100578\n"
            "thread 3 prio 3 entry 0x00100078 waiting sema 2 pc=0x00100578\n");
  EXPECT_EQ(report.find("== profile"), std::string::npos) << "only with --profile";
  EXPECT_EQ(report.find("wrote "), std::string::npos) << "only with --calls";
}

TEST(StopReport, GraphicsFiguresAfterTheWaitCount) {
  MachineFixture f;
  Graphics& g = f.machine->graphics;
  g.waitCount = 7;
  g.dmac.transfers[dma::kVif1] = 3;
  g.dmac.transfers[dma::kGif] = 41;
  g.gif.packets = 123;
  g.xgkickTime = 250'000'000;
  g.gs.primitiveCount = 9000;
  g.gs.batchCount = 12;
  g.gs.idleWaitTime = 1'500'000'000;
  g.gs.signalCount = 4;
  g.gs.finishCount = 5;
  g.gs.backpressureTime = 10'000'000;
  g.gs.dependentBatches = 6;
  g.gs.stepBatches = 2;
  g.vu1.busyNs = 2'340'000'000;
  g.vu1.instructions = 77'000;
  g.ipu.macroblocks = 300;
  for (u32 code = 0; code < 16; ++code) g.ipu.counters[code] = 10 + code;
  // Pixels, drawing and step times come from the GS workers as the report
  // waits for them; none has drawn here.
  const std::string report = withoutCpuTime(f.report());
  EXPECT_NE(report.find("distinct functions called\n\n   the emulated CPUs waited for the graphics thread 7 times\n"
                        "   PS2 time: "),
            std::string::npos)
      << report;
  EXPECT_EQ(section(report, "== graphics"),
            "== graphics\n"
            "   DMA transfers: VIF1 3, GIF 41; VIF1 commands 0, VU1 programs 0; GIF packets 123\n"
            "   GS drawing 1.50 s (9000 primitives in 12 batches, 0 pixels), VU1 2.34 s (77000 instructions)\n"
            "   of which XGKICK (copying the packets out) 0.25 s; GS events: SIGNAL 4, FINISH 5\n"
            "   GS workers: drawing 0.00 s; steps 0.00 s; emulation waited 0.01 s for them\n"
            "   batches waiting for others to finish 6; steps 2\n"
            "   IPU: 300 macroblocks; commands BCLR 10, BDEC 12, VDEC 13, FDEC 14, SETIQ 15, CSC 17\n");
}

// Work still queued for the graphics threads is done before the figures are
// read: a sprite in the open batch is drawn and counted.
TEST(StopReport, GraphicsFiguresCountWhatWasStillQueued) {
  MachineFixture f;
  Graphics& g = f.machine->graphics;
  std::vector<u128> packet(5);
  packet[0].ud[0] = 1 | (1u << 15) | (u64{4} << 60);  // NLOOP 1, EOP, PACKED, NREG 4
  packet[0].ud[1] = 0x5510;                           // PRIM, RGBAQ, XYZ2, XYZ2
  packet[1].ud[0] = 6;                                // a sprite
  packet[3].ud[0] = 0;
  packet[4].ud[0] = u64{16 * 16} | u64{16 * 16} << 32;
  g.pushVu1Record(Graphics::kGifPath3, 0, packet.data(), static_cast<u32>(packet.size()));
  g.pushVu1Record(Graphics::kGsRegister, 0x80, nullptr, 0, 0x12000000);
  const std::string report = f.report();
  EXPECT_NE(report.find("   DMA transfers: VIF1 0, GIF 0; VIF1 commands 0, VU1 programs 0; GIF packets 1\n"
                        "   GS drawing "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(" s (1 primitives in 1 batches, "),
            std::string::npos)
      << report;
  EXPECT_EQ(g.gs.privileged[0], 0x80u);
  EXPECT_TRUE(g.gs.openBatch.records.empty());
}

// Loads a VU1 program through VIF1's port and starts it at 0: one pair
// before a loop of three pairs taken three times, then the end bit's pair
// and its delay slot.
void runLoopOnVu1(MachineFixture& f) {
  using namespace vuasm;
  constexpr u32 kPairs = 6;
  const Program program = Program(kPairs * 8).at(0, {
                                                        pair(upper::nop(), lower::iaddiu(1, 0, 3)),
                                                        pair(upper::nop(), lower::isubiu(1, 1, 1)),
                                                        pair(upper::nop(), lower::ibne(1, 0, -2)),
                                                        kNopPair,
                                                        kNopPair.withE(),
                                                        kNopPair,
                                                    });
  vifasm::Stream stream;
  stream.add({vifasm::mpg(kPairs, 0)}).addCode(program.bytes(), 0, kPairs).add({vifasm::mscal(0)});
  for (const u128& q : stream.quadwords()) f.memory->write128(Memory::kVif1Fifo, &q);
}

// The program counts the pairs it executed: 1 + 3 * 3 + 2.
TEST(StopReport, Vu1PairsAndTimeOfAProgramStartedByVif1) {
  MachineFixture f;
  runLoopOnVu1(f);
  const std::string report = f.report();
  const Graphics& g = f.machine->graphics;
  EXPECT_EQ(g.vu1.error_, "");
  // MPG, MSCAL and the two NOPs that fill the last quadword.
  EXPECT_NE(report.find("VIF1 commands 4, VU1 programs 1; GIF packets 0\n"), std::string::npos) << report;
  EXPECT_NE(report.find(" s (12 instructions)\n"), std::string::npos) << report;
  EXPECT_EQ(g.vu1.instructions, 12u);
  EXPECT_GT(g.vu1.busyNs, 0u);
}

// With VELMIRE_VU_COLLECT set, the blocks VU1 ran on its thread without
// compiled code are merged into the file after the graphics figures: the
// program's start, the loop's head after each delay slot, and the end.
TEST(StopReport, CollectedVuBlocksAreWrittenAfterTheGraphicsFigures) {
  TempDir dir;
  const std::string file = (dir / "vu-blocks.txt").string();
  const testing_support::VuBlockCollecting collecting(file);
  MachineFixture f;
  runLoopOnVu1(f);
  const std::string report = f.report();
  EXPECT_NE(report.find("   batches waiting for others to finish 0; steps 0\nVU blocks: 3 collected in " + file + "\n"),
            std::string::npos)
      << report;
  const std::string lines = fileText(file);
  EXPECT_EQ(lines.rfind("0 4 ", 0), 0u) << lines;
  EXPECT_NE(lines.find("\n8 3 "), std::string::npos) << lines;
  EXPECT_NE(lines.find("\n20 2 "), std::string::npos) << lines;
}

TEST(StopReport, HandlersOfBothKindsAndTheDmaControllersProblem) {
  MachineFixture f;
  Machine& m = *f.machine;
  m.kernel.intcHandlers = {{2, 0x100200, 0x11, 1}, {9, 0x100300, 0x22, 2}};
  m.kernel.dmacHandlers = {{5, 0x100400, 0x33, 1}};
  m.graphics.dmac.error = "channel 5: tag at unmapped 0x0A000000";
  const std::string report = f.report();
  EXPECT_NE(report.find("\n   problem: channel 5: tag at unmapped 0x0A000000\n\n== interrupt handlers\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(section(report, "== interrupt handlers"),
            "== interrupt handlers\n"
            "   INTC cause 2 -> 0x00100200 (arg 0x00000011)\n"
            "   INTC cause 9 -> 0x00100300 (arg 0x00000022)\n"
            "   DMAC channel 5 -> 0x00100400 (arg 0x00000033)\n");
}

// VIF0 meets an undefined command; VIF1 starts a program whose first upper
// word is undefined. Their lines follow the DMA controller's.
TEST(StopReport, VifProblemsFollowTheDmaControllers) {
  MachineFixture f;
  Machine& m = *f.machine;
  m.graphics.dmac.error = "DMA ch1 tag at unmapped 0x0A000000";
  u128 q{};
  q.uw[0] = 0x08000000;
  f.memory->write128(0x10004000, &q);
  f.memory->write<u32>(0x11008004, 0x01E31170);  // VU1 pair 0, upper word
  q.uw[0] = 0x14000000;                           // MSCAL 0
  f.memory->write128(0x10005000, &q);
  const std::string report = f.report();
  EXPECT_NE(report.find("\n   problem: DMA ch1 tag at unmapped 0x0A000000\n"
                        "   problem: VIF0 command 0x08000000\n"
                        "   problem: VU1 micro: upper instruction 0x01E31170 at 0x0000\n\n== interrupt handlers\n"),
            std::string::npos)
      << report;
}

// The IPU's line, and its problem after the other units': a command it does
// not support, written by the game.
TEST(StopReport, IpuLineAndProblem) {
  MachineFixture f;
  Machine& m = *f.machine;
  m.graphics.dmac.error = "DMA ch4 reads unmapped 0x0A000000";
  f.memory->write<u32>(0x10002000, 0x10000000);  // IDEC
  f.memory->write<u32>(0x10002000, 0x90000000);  // SETTH
  const std::string report = f.report();
  EXPECT_NE(report.find("\n   IPU: 0 macroblocks; commands BCLR 0, BDEC 0, VDEC 0, FDEC 0, SETIQ 0, CSC 0\n"
                        "   problem: DMA ch4 reads unmapped 0x0A000000\n"
                        "   problem: IPU command 0x10000000 not supported\n\n== interrupt handlers\n"),
            std::string::npos)
      << report;
}

TEST(StopReport, RegistersInAscendingAddressOrder) {
  MachineFixture f;
  f.memory->registers[0x12001000] = {3, 0, 0x551B0008};
  f.memory->registers[0x10000000] = {1, 2, 0xFFFF};
  f.memory->registers[0x1000F010] = {0, 1, 0x1234567890ABCDEFull};
  const std::string report = f.report();
  EXPECT_TRUE(report.ends_with(
      "\n== hardware registers touched (address: reads/writes, last value)\n"
      "   0x10000000: 1/2, 0xFFFF\n"
      "   0x1000F010: 0/1, 0x1234567890ABCDEF\n"
      "   0x12001000: 3/0, 0x551B0008\n"))
      << report;
}

TEST(StopReport, ProfileListsTheTwentyFiveHottestBlocksAsShareOfAllSamples) {
  RunOptions o = MachineFixture::headlessOptions();
  o.profile = true;
  MachineFixture f("demo-boot", o);
  // Thirty blocks with 1 to 30 samples: 465 in all.
  for (u32 i = 0; i < 30; ++i) f.machine->profile[0x100000 + 64 * i] = i + 1;
  std::string want = "== profile (64-byte code blocks, share of samples)\n";
  for (u32 i = 29; i >= 5; --i) {
    want += text::format("   0x{:08X}  {:5.1f}%\n", 0x100000 + 64 * i, (i + 1) * 100.0 / 465.0);
  }
  const std::string report = f.report();
  EXPECT_EQ(section(report, "== profile"), want);
  EXPECT_NE(want.find("   0x00100740    6.5%\n"), std::string::npos) << "30 of 465 samples";
}

TEST(StopReport, ProfileWithFewBlocksListsAllOfThem) {
  RunOptions o = MachineFixture::headlessOptions();
  o.profile = true;
  MachineFixture f("demo-boot", o);
  f.machine->profile = {{0x100040, 1}, {0x100000, 3}};
  EXPECT_EQ(section(f.report(), "== profile"),
            "== profile (64-byte code blocks, share of samples)\n"
            "   0x00100000   75.0%\n"
            "   0x00100040   25.0%\n");
}

TEST(StopReport, PeeksReadMemoryAndRegisters) {
  MachineFixture f;
  Memory& mem = *f.memory;
  mem.write<u32>(0x100000, 0x11223344);
  mem.write<u32>(0x70000010, 0x55667788);
  mem.scratchpad[0x3FFE] = 0xAB;
  mem.scratchpad[0x3FFF] = 0xCD;
  mem.timers.iMask = 0x0004;
  f.options.peeks = {0x20100000, 0x80100000, 0x70000010, 0x70003FFE, 0x1000F010};
  const std::string report = f.report();
  EXPECT_NE(report.find("\n\n== interrupt handlers\n"
                        "   peek 0x20100000 = 0x11223344\n"
                        "   peek 0x80100000 = 0x11223344\n"
                        "   peek 0x70000010 = 0x55667788\n"
                        "   peek 0x70003FFE = 0x0000CDAB\n"
                        "   peek 0x1000F010 = 0x00000004\n\n== threads\n"),
            std::string::npos)
      << report;
  // I_MASK went through the register path; the scratchpad's last bytes did
  // not spill into the register window that its masked address would name.
  EXPECT_EQ(mem.registers.at(0x1000F010).reads, 1u);
  EXPECT_FALSE(mem.registers.contains(0x10003FFE));
  EXPECT_FALSE(mem.registers.contains(0x10003FFC));
}

TEST(StopReport, ReportBytesAnswersOnlyForWholeRangesOfMemory) {
  MachineFixture f;
  Memory& mem = *f.memory;
  const u8* ram = mem.ram.data();
  const u8* spr = mem.scratchpad.data();
  const u8* vu = mem.vuMemory.data();
  struct Case {
    u32 address, size;
    const u8* want;
  };
  const Case cases[] = {
      {0x00100000, 0x20, ram + 0x100000},
      {0x20100000, 4, ram + 0x100000},  // uncached view
      {0x80100000, 4, ram + 0x100000},  // KSEG0
      {0x00000000, Memory::kRamSize, ram},
      {0x01FFFFF0, 0x10, ram + 0x1FFFFF0},
      {0x01FFFFF0, 0x11, nullptr},         // one byte past the end of RAM
      {0x01FFFF00, 0xFFFFFF00, nullptr},   // the sum wraps in 32 bits
      {0x3FFFFFF0, 0x20, nullptr},         // the uncached view's end
      {0x70000000, Memory::kSprSize, spr},
      {0x70003F00, 0x100, spr + 0x3F00},
      {0x70003F00, 0x101, nullptr},        // past the scratchpad's 16 KiB
      {0x70000000, 0xFFFFFFFF, nullptr},
      {0x11000000, Memory::kVuSize, vu},
      {0x1100FFF0, 0x20, nullptr},
      {0x10000000, 4, nullptr},            // timer registers
      {0x12000000, 4, nullptr},            // GS registers
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportBytes(mem, c.address, c.size), c.want) << std::hex << c.address << " size " << c.size;
  }
}

TEST(StopReport, DumpMemWritesWholeRangesAndSkipsTheRest) {
  MachineFixture f;
  TempDir dir;
  Memory& mem = *f.memory;
  for (u32 i = 0; i < 0x40; ++i) mem.scratchpad[0x3FC0 + i] = static_cast<u8>(i);
  f.options.memoryDumps = {
      {0x20100000, 0x20, (dir / "ram.bin").string()},
      {0x70003FC0, 0x40, (dir / "spr.bin").string()},
      {0x70003FC0, 0x41, (dir / "spr-past-end.bin").string()},
      {0x01FFFF00, 0xFFFFFF00, (dir / "wrapped.bin").string()},
      {0x100000, 4, (dir / "missing-folder" / "x.bin").string()},
  };
  { std::ofstream(dir / "ram.bin") << "an older file is replaced"; }
  const std::string report = f.report();

  const std::vector<u8> ram = testing_support::fileBytes(dir / "ram.bin");
  ASSERT_EQ(ram.size(), 0x20u);
  EXPECT_EQ(std::memcmp(ram.data(), &mem.ram[0x100000], 0x20), 0);
  const std::vector<u8> spr = testing_support::fileBytes(dir / "spr.bin");
  ASSERT_EQ(spr.size(), 0x40u);
  EXPECT_EQ(spr[0], 0u);
  EXPECT_EQ(spr[0x3F], 0x3Fu);
  EXPECT_FALSE(std::filesystem::exists(dir / "spr-past-end.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "wrapped.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
  EXPECT_EQ(report.find("ram.bin"), std::string::npos) << "dumps print nothing";
}

TEST(StopReport, CallsFileListsFunctionsInFirstCallOrder) {
  MachineFixture f;
  TempDir dir;
  Cpu& cpu = f.machine->cpu;
  cpu.firstCalls = {0x100200, 0x100100};
  cpu.callCounts = {{0x100100, 7}, {0x100200, 1}};
  const std::string file = (dir / "calls.txt").string();
  f.options.callsPath = file;
  const std::string report = f.report();
  // A text file in the system's own line ends (CR LF on Windows).
  const std::string end(platform::textLineEnd());
  EXPECT_EQ(fileText(file), "0x00100200 1" + end + "0x00100100 7" + end);
  EXPECT_TRUE(report.ends_with("\nwrote 2 functions to " + file + "\n")) << report;
}

// The summary names the file readably: the UTF-8 of a name beyond ASCII.
TEST(StopReport, CallsSummaryNamesAFileBeyondAscii) {
  MachineFixture f;
  TempDir dir;
  f.machine->cpu.firstCalls = {0x100100};
  f.machine->cpu.callCounts = {{0x100100, 1}};
  const std::string utf8 = (dir / "chamadas – ação.txt").string();
  f.options.callsPath = std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  EXPECT_TRUE(f.report().ends_with("\nwrote 1 functions to " + utf8 + "\n"));
  EXPECT_TRUE(std::filesystem::exists(f.options.callsPath));
}

TEST(StopReport, CallsSummaryIsWrittenAlsoWhenTheFileCannotBe) {
  MachineFixture f;
  TempDir dir;
  f.machine->cpu.firstCalls = {0x100100};
  f.machine->cpu.callCounts = {{0x100100, 2}};
  const std::string file = (dir / "no-such-folder" / "calls.txt").string();
  f.options.callsPath = file;
  EXPECT_TRUE(f.report().ends_with("\nwrote 1 functions to " + file + "\n"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
