// The IPU's registers, its run loop and its two FIFOs.
#include "ee/ipu.h"

#include <algorithm>
#include <cstring>

#include "ee/dmac.h"

namespace {

// One IPU_CMD write or one FIFO access runs at most this many steps (CSC
// converts one macroblock a step).
constexpr int kStepsPerRun = 4096;
// Input fetched ahead of the reader after every run.
constexpr u64 kPrefetchQuadwords = 10;
// Output is handed to channel 3 in chunks of at most this many quadwords.
constexpr unsigned kOutputChunkQuadwords = 64;
// Read input and taken output are moved out of the FIFOs once this much has
// gathered (or when nothing is left), so that no transfer moves the whole FIFO.
constexpr u64 kCompactBytes = 65536;
constexpr u64 kCompactQuadwords = kCompactBytes / sizeof(u128);

constexpr u32 kFpMax = 2;
constexpr u32 kIfcMax = 8;
constexpr u32 kOfcMax = 8;
constexpr u64 kBusyBit = u64{1} << 63;
constexpr u32 kBitPosMask = 0x7F;

// IPU_CTRL fields besides the writable ones.
constexpr unsigned kOfcShift = 4;
constexpr unsigned kCbpShift = 8;
constexpr unsigned kEcdShift = 14;
constexpr unsigned kScdShift = 15;
constexpr unsigned kCtrlBusyShift = 31;
// IPU_BP fields.
constexpr unsigned kIfcShift = 8;
constexpr unsigned kFpShift = 16;

constexpr u32 kCscCountMask = 0x7FF;
constexpr u32 kRegisterStride = 0x10;

bool isChannelRunning(const Dmac& dmac, int channel) { return dmac.channels[channel].chcr.str(); }

}  // namespace

Ipu::Ipu(Dmac& controller) : dmac(controller), tables_(mpeg::buildMpegTables()) {}

void Ipu::start(unsigned) { run(); }

u64 Ipu::unreadQuadwords() const { return input.size() - bitPos / 128; }
u32 Ipu::fp() const { return static_cast<u32>(std::min<u64>(unreadQuadwords(), kFpMax)); }
u32 Ipu::ifc() const { return static_cast<u32>(std::min<u64>(unreadQuadwords() - fp(), kIfcMax)); }
u32 Ipu::ofc() const { return static_cast<u32>(std::min<u64>((output.size() - outPos) / sizeof(u128), kOfcMax)); }

void Ipu::run() {
  for (int step = 0; step < kStepsPerRun && busy; ++step) {
    const u64 savedPos = bitPos;
    const std::array<s32, 3> savedPred = dcPred;
    try {
      execute();
    } catch (const Starved&) {
      // The whole step is redone when more input arrives.
      bitPos = savedPos;
      dcPred = savedPred;
      break;
    }
    busy = (cmd >> kCommandShift) == kCsc && cscLeft > 0;
    peekTop();
    detectStartCode();
  }
  dropReadInput();
  refill(kPrefetchQuadwords);
  moveOutput();
}

void Ipu::dropReadInput() {
  const u64 read = bitPos / 128;
  if (read == 0 || (read < input.size() && read < kCompactQuadwords)) return;
  input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(read));
  bitPos -= read * 128;
}

void Ipu::moveOutput() {
  while (output.size() - outPos >= sizeof(u128) && isChannelRunning(dmac, dma::kIpuFrom)) {
    const unsigned offered =
        static_cast<unsigned>(std::min<u64>((output.size() - outPos) / sizeof(u128), kOutputChunkQuadwords));
    // The FIFO holds bytes: the quadwords go out through an aligned copy.
    u128 chunk[kOutputChunkQuadwords];
    std::memcpy(chunk, output.data() + outPos, offered * sizeof(u128));
    const unsigned taken = dmac.writeIpuOutput(chunk, offered);
    consumeOutput(u64{taken} * sizeof(u128));
    if (taken < offered) break;
  }
}

void Ipu::consumeOutput(u64 bytes) {
  outPos += bytes;
  if (outPos >= output.size()) {
    output.clear();
    outPos = 0;
  } else if (outPos >= kCompactBytes) {
    output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(outPos));
    outPos = 0;
  }
}

bool Ipu::writeInput(const u128& quadword) {
  if (unreadQuadwords() >= kInputLimitQuadwords) {
    if (error.empty()) error = "IPU input FIFO overflow";
    return false;
  }
  input.push_back(quadword);
  run();
  return true;
}

u32 Ipu::readOutput(u8* dst, u32 max) {
  const u32 n = static_cast<u32>(std::min<u64>(max, output.size() - outPos));
  std::memcpy(dst, output.data() + outPos, n);
  consumeOutput(n);
  run();
  return n;
}

bool Ipu::readRegister(u32 address, u64& value) {
  const u32 offset = address % kRegisterStride;
  if (address < kCmd || address >= kRegisterEnd || (offset != 0 && offset != kHighHalf)) return false;
  u64 v = 0;
  switch (address - offset) {
    case kCmd: v = result | (busy ? kBusyBit : 0); break;
    case kCtrl:
      v = ifc() | ofc() << kOfcShift | cbp << kCbpShift | u32{ecd} << kEcdShift | u32{scd} << kScdShift | ctrl |
          u32{busy} << kCtrlBusyShift;
      break;
    case kBp: v = (bitPos & kBitPosMask) | ifc() << kIfcShift | fp() << kFpShift; break;
    default:
      peekTop();
      v = top | (busy || !topValid ? kBusyBit : 0);
      break;
  }
  value = offset == kHighHalf ? v >> 32 : v;
  return true;
}

bool Ipu::writeRegister(u32 address, u64 value) {
  switch (address) {
    case kCmd:
      // The command word is 32 bits: an SD of a word with bit 31 set brings
      // its sign extension along, which is no part of the code.
      cmd = static_cast<u32>(value);
      busy = true;
      ecd = false;
      ++counters[cmd >> kCommandShift];
      if ((cmd >> kCommandShift) == kCsc) cscLeft = cmd & kCscCountMask;
      run();
      return true;
    case kCtrl:
      if ((value & kCtrlReset) != 0) {
        input.clear();
        output.clear();
        outPos = bitPos = 0;
        result = 0;
        busy = ecd = scd = false;
      }
      ctrl = static_cast<u32>(value) & kCtrlWritable;
      return true;
    case kCmd + kHighHalf:
    case kCtrl + kHighHalf:
    case kBp:
    case kTop:
      return true;  // read-only: accepted and ignored
    default:
      return false;
  }
}
