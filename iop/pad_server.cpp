#include "iop/pad_server.h"

#include <cstring>

#include "common/format.h"
#include "ee/cpu.h"
#include "ee/memory.h"

namespace {

// Commands (word 0 of the buffer) and their argument and answer offsets.
constexpr u32 kArgCommand = 0, kArgPort = 4, kArgSlot = 8, kArgFlag = 12, kArgArea = 16;
constexpr u32 kOpen = 1, kSetAnalog = 6, kSetPressure = 10, kClose = 14;

// One answer word at an offset, for the commands that only report.
struct FixedAnswer {
  u32 command;
  u32 offset;
  u32 value;
};
constexpr FixedAnswer kFixedAnswers[] = {
    {8, 20, 1}, {11, 28, 1}, {12, 12, 2}, {13, 12, 1}, {15, 12, 1}, {16, 12, 1}, {18, 12, 1024}, {20, 8, 1},
};

// Mode ids and the data length each reports.
constexpr u8 kModeDigital = 0x41, kModeAnalog = 0x73, kModePressure = 0x79;
u32 dataLength(u8 mode) { return mode == kModeDigital ? 4 : mode == kModeAnalog ? 8 : 20; }

// Offsets in one 128-byte half.
constexpr u32 kHalfMode = 1, kHalfButtons = 2, kHalfSticks = 4, kHalfPressures = 8, kHalfFrame = 88,
              kHalfDataLength = 96, kHalfModeAgain = 101, kHalfAnalogFlag = 105;
// The fixed values of port 0's half, as the driver leaves them.
struct FixedByte {
  u32 offset;
  u8 value;
};
constexpr FixedByte kFixedBytes[] = {{100, 2}, {102, 2}, {103, 1}, {104, 2}, {106, 2}, {112, 6}, {114, 1}};
struct FixedWord {
  u32 offset;
  u32 value;
};
constexpr FixedWord kFixedWords[] = {{48, 0x00000100}, {52, 0x01010101}, {80, 0x00070004}};

void put32(u8* at, u32 value) { std::memcpy(at, &value, 4); }

}  // namespace

u32 PadServer::call(Sif& sif, u32, u32 base, u32) {
  const u32 command = word(sif, base + kArgCommand);
  const u32 port = word(sif, base + kArgPort);
  const bool known = port < kPorts;  // a port of 2 or more is accepted and changes nothing
  for (const FixedAnswer& a : kFixedAnswers) {
    if (a.command != command) continue;
    setWord(sif, base + a.offset, a.value);
    return base;
  }
  switch (command) {
    case kOpen: {
      const bool opened = known && word(sif, base + kArgSlot) == 0;
      if (opened) {
        Port& p = ports[port];
        p = {true, word(sif, base + kArgArea), 0, sif.allocIop(kIopBlockSize)};
        writePadArea(sif, port);
        setWord(sif, base + 20, p.iopBlock);
      }
      sif.log(text::format("padPortOpen {} -> area 0x{:08X}", port, known ? ports[port].area : 0));
      setWord(sif, base + 12, opened ? 1 : 0);
      break;
    }
    case kSetAnalog:
      if (known) analog[port] = word(sif, base + kArgFlag) != 0;
      setWord(sif, base + 20, 1);
      break;
    case kSetPressure:
      if (known) pressure[port] = word(sif, base + kArgFlag) != 0;
      setWord(sif, base + 16, 1);
      break;
    case kClose:
      if (known) ports[port].open = false;
      setWord(sif, base + 12, 1);
      break;
    default: sif.fatal(text::format("padman command 0x{:X}", command)); break;
  }
  return base;
}

void PadServer::onVblank(Sif& sif) {
  const u64 frame = sif.cpu.mem.timers.frames;
  if (frame == lastFrame) return;
  lastFrame = frame;
  for (u32 port = 0; port < kPorts; ++port) {
    if (ports[port].open) writePadArea(sif, port);
  }
}

void PadServer::writePadArea(Sif& sif, u32 port) {
  Port& p = ports[port];
  ++p.frameCount;
  // The first write after an open goes to the second half; then they alternate.
  u8* half = sif.eePtr(p.area + (p.frameCount % 2 == 1 ? kAreaHalf : 0), kAreaHalf);
  if (half == nullptr) return;
  std::memset(half, 0, kAreaHalf);
  put32(half + kHalfFrame, p.frameCount);
  if (port != 0) return;

  const PadState& pad = sif.liveInput.pad;
  const u8 mode = !analog[port] ? kModeDigital : pressure[port] ? kModePressure : kModeAnalog;
  const u16 released = static_cast<u16>(~pad.buttons);  // the controller sends 1 for a released button
  half[kHalfMode] = mode;
  half[kHalfButtons] = static_cast<u8>(released);
  half[kHalfButtons + 1] = static_cast<u8>(released >> 8);
  const u8 sticks[] = {pad.rightX, pad.rightY, pad.leftX, pad.leftY};
  std::memcpy(half + kHalfSticks, sticks, sizeof sticks);
  std::memcpy(half + kHalfPressures, pad.pressures.data(), pad.pressures.size());
  for (const FixedWord& w : kFixedWords) put32(half + w.offset, w.value);
  put32(half + kHalfDataLength, dataLength(mode));
  for (const FixedByte& b : kFixedBytes) half[b.offset] = b.value;
  half[kHalfModeAgain] = mode;
  half[kHalfAnalogFlag] = analog[port] ? 1 : 0;
}

u32 PadExtServer::call(Sif& sif, u32 function, u32 base, u32) {
  sif.fatal(text::format("padman extension function {}", function));
  return base;
}
