// The pad servers through real calls: the area a port is opened with receives
// the frame's input in the controller's format, one half per frame.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "iop/pad_server.h"
#include "support/sif_bench.h"

namespace {

using testing_support::SifBench;

// Each port's area holds two 128-byte halves, the first at the area's address and the second 128
// bytes on; the tests read both. The port 1 area sits 0x1000 past the port 0 area, so the two
// never overlap.
constexpr uint32_t kArea = 0x00340000;
constexpr uint32_t kArea1 = 0x00341000;

// Each PadBench is a fresh SifBench: init() runs first, then the handle is bound to 0x80000100.
// server() looks up the same id and casts without a check, so it relies on a PadServer being
// registered there.
struct PadBench : SifBench {
  uint32_t handle;
  PadBench() {
    init();
    handle = bound(0x80000100);
  }
  // command, port, slot, flag, area: the answer's first eight words.
  std::vector<uint32_t> pad(uint32_t command, uint32_t port = 0, uint32_t slot = 0, uint32_t flag = 0,
                            uint32_t area = 0) {
    // Calls function 1 with the five words and keeps the answer's first eight words. Tests read
    // word 3 for the result, and words 4, 5 or 7 for what some commands report.
    return callWords(handle, 1, {command, port, slot, flag, area}, 8);
  }
  PadServer& server() { return static_cast<PadServer&>(*sif.servers.at(0x80000100)); }
  // The frame counter must move before vblank: a vblank in a frame that has already been written
  // leaves both halves as they are, as HalvesAlternateOncePerFrame checks.
  void nextFrame() {
    ++mem.timers.frames;
    sif.vblank();
  }
};

// Reads whitespace-separated hex tokens until one fails to parse, keeping the low 8 bits of each.
// For example, "FE BF" gives {0xFE, 0xBF}.
std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::istringstream in(text);
  unsigned value;
  while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

// The halves the driver writes for port 0 after an open, with select and
// cross pressed, sticks 10, 20, 30, 40 and pressures 1 to 12.
const char* const kZeroRow = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
// Builds one 128-byte half as eight rows of sixteen bytes. The stick bytes 0A 14 1E 28 and the
// pressures 01 to 0C come from pressSomething in the order it sets them. Byte 88, the ninth byte
// of the sixth row, is 01: the low byte of the count word after an open. The mode, length and
// analog flag fill fixed slots in the seventh row.
std::string golden(const char* mode, const char* length, const char* analog) {
  return std::string("00 ") + mode + " FE BF 0A 14 1E 28 01 02 03 04 05 06 07 08 " +
         "09 0A 0B 0C 00 00 00 00 00 00 00 00 00 00 00 00 " + kZeroRow +
         "00 01 00 00 01 01 01 01 00 00 00 00 00 00 00 00 " + kZeroRow +
         "04 00 07 00 00 00 00 00 01 00 00 00 00 00 00 00 " +
         length + " 00 00 00 02 " + mode + " 02 01 02 " + analog + " 02 00 00 00 00 00 " +
         "06 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00";
}

// Sets the live input that the server copies into a half at the open and on each written frame.
void pressSomething(Sif& sif) {
  PadState& p = sif.liveInput.pad;
  p.buttons = PadState::kSelect | PadState::kCross;
  p.rightX = 10;
  p.rightY = 20;
  p.leftX = 30;
  p.leftY = 40;
  for (int i = 0; i < PadState::kPressures; ++i) p.pressures[i] = static_cast<uint8_t>(i + 1);
}

// Each case gets a fresh bench. Command 6 sets analog (word 5 answers 1) and command 10 sets
// pressure (word 4 answers 1), both before the open. Per the rows, pressure alone keeps mode 41;
// only analog with pressure gives 79.
TEST(PadServer, GoldenHalvesForEachMode) {
  struct Case {
    bool analog, pressure;
    const char *mode, *length, *analogFlag;
  };
  const Case cases[] = {
      {false, false, "41", "04", "00"},
      {false, true, "41", "04", "00"},
      {true, false, "73", "08", "01"},
      {true, true, "79", "14", "01"},
  };
  for (const Case& c : cases) {
    PadBench b;
    pressSomething(b.sif);
    EXPECT_EQ(b.pad(6, 0, 0, c.analog ? 1 : 0)[5], 1u);
    EXPECT_EQ(b.pad(10, 0, 0, c.pressure ? 1 : 0)[4], 1u);
    const std::vector<uint32_t> answer = b.pad(1, 0, 0, 0, kArea);
    EXPECT_EQ(answer[3], 1u) << "opened";
    // The answer's word 5 is the IOP block the server recorded for port 0.
    EXPECT_EQ(answer[5], b.server().ports[0].iopBlock);
    EXPECT_EQ(b.readEe(kArea + 128, 128), hex(golden(c.mode, c.length, c.analogFlag))) << c.mode;
    EXPECT_EQ(b.readEe(kArea, 128), std::vector<uint8_t>(128, 0)) << "the first write goes to the second half";
  }
}

TEST(PadServer, HalvesAlternateOncePerFrame) {
  PadBench b;
  b.pad(1, 0, 0, 0, kArea);
  // The count word sits at byte 88 of a half. An open writes 1 there in the second half straight
  // away.
  EXPECT_EQ(b.readEeWords(kArea + 128 + 88, 1)[0], 1u);
  EXPECT_EQ(b.log().back(), "padPortOpen 0 -> area 0x00340000");
  // No buttons: bytes 2 and 3 read all released.
  EXPECT_EQ(b.readEe(kArea + 128 + 2, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
  b.nextFrame();
  // After one frame the count 2 goes to the first half, and the second half keeps 1.
  EXPECT_EQ(b.readEeWords(kArea + 88, 1)[0], 2u);
  EXPECT_EQ(b.readEeWords(kArea + 128 + 88, 1)[0], 1u);
  // A second hook call in the same frame writes nothing.
  b.sif.liveInput.pad.buttons = PadState::kSelect;
  // No frame increment here, so the new select press must not show: byte 2 of the first half stays
  // FF.
  b.sif.vblank();
  EXPECT_EQ(b.readEeWords(kArea + 128 + 88, 1)[0], 1u);
  EXPECT_EQ(b.readEe(kArea + 2, 1)[0], 0xFF);
  b.nextFrame();
  // The next frame writes the second half again, with count 3 and the select press.
  EXPECT_EQ(b.readEeWords(kArea + 128 + 88, 1)[0], 3u);
  EXPECT_EQ(b.readEe(kArea + 128 + 2, 1)[0], 0xFE) << "select clears bit 0 of byte 2";
  // Closed: no more writes; a new open starts the count again.
  EXPECT_EQ(b.pad(14)[3], 1u);
  b.nextFrame();
  // After the close a frame writes nothing: the first half still holds 2, not 4.
  EXPECT_EQ(b.readEeWords(kArea + 88, 1)[0], 2u);
  const uint32_t firstBlock = b.server().ports[0].iopBlock;
  b.pad(1, 0, 0, 0, kArea);
  EXPECT_EQ(b.readEeWords(kArea + 128 + 88, 1)[0], 1u);
  EXPECT_NE(b.server().ports[0].iopBlock, firstBlock) << "each open takes another block";
}

// With analog set and buttons pressed, port 1's halves still carry only the count's low byte at
// byte 88; all other bytes stay zero. A frame puts 2 in the first half.
TEST(PadServer, PortOneHoldsOnlyTheCount) {
  PadBench b;
  pressSomething(b.sif);
  b.pad(6, 1, 0, 1);
  b.pad(1, 1, 0, 0, kArea1);
  std::vector<uint8_t> want(128, 0);
  want[88] = 1;
  EXPECT_EQ(b.readEe(kArea1 + 128, 128), want);
  b.nextFrame();
  want[88] = 2;
  EXPECT_EQ(b.readEe(kArea1, 128), want);
}

TEST(PadServer, OpensOnlySlotZeroOfPortsZeroAndOne) {
  PadBench b;
  // Only slot 0 of ports 0 and 1 opens. Word 3 answers 0 here, and no half is written.
  EXPECT_EQ(b.pad(1, 0, 1, 0, kArea)[3], 0u) << "slot 1";
  EXPECT_FALSE(b.server().ports[0].open);
  EXPECT_EQ(b.readEe(kArea + 128, 128), std::vector<uint8_t>(128, 0));
  EXPECT_EQ(b.pad(1, 2, 0, 0, kArea)[3], 0u) << "port 2";
  // The refused open logs area 0, not the area that was passed.
  EXPECT_EQ(b.log().back(), "padPortOpen 2 -> area 0x00000000");
  EXPECT_EQ(b.readEe(kArea + 128, 128), std::vector<uint8_t>(128, 0));
}

TEST(PadServer, CommandsThatOnlyReport) {
  struct Case {
    uint32_t command, word, value;
  };
  // Each row is a command, the answer word to check and its fixed value. The calls pass slot 0x77,
  // flag 0x88 and area 0x99, so these answers do not depend on those arguments.
  const Case cases[] = {{8, 5, 1}, {11, 7, 1}, {12, 3, 2}, {13, 3, 1}, {15, 3, 1}, {16, 3, 1}, {18, 3, 1024}, {20, 2, 1}};
  for (const Case& c : cases) {
    PadBench b;
    EXPECT_EQ(b.pad(c.command, 0, 0x77, 0x88, 0x99)[c.word], c.value) << c.command;
    EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
  }
}

TEST(PadServer, UnknownCommandsAndTheExtensionStop) {
  // Each listed command stops the CPU with its number in upper-case hex. For example, 0xFFFFFFFF
  // gives "padman command 0xFFFFFFFF".
  for (const uint32_t command : {0u, 2u, 5u, 7u, 9u, 17u, 19u, 21u, 0xFFFFFFFFu}) {
    PadBench b;
    b.pad(command);
    EXPECT_EQ(b.cpu.stopDetail, text::format("padman command 0x{:X}", command));
  }
  PadBench b;
  // A second id is bound on the same bench. Any function called on it stops the CPU, naming the
  // function number.
  const uint32_t ext = b.bound(0x80000101);
  b.callWords(ext, 7, {1});
  EXPECT_EQ(b.cpu.stopDetail, "padman extension function 7");
}

}  // namespace
