// The IPU's commands, one step each; a step that runs out of input throws
// Starved and is redone from its start later.
#include "common/format.h"
#include "ee/ipu.h"

namespace {

// Command word fields.
constexpr u32 kSkipMask = 0x3F;          // FB: bits skipped first
constexpr u32 kBclrPositionMask = 0x7F;  // BCLR: where in the next quadword reading starts
constexpr unsigned kVdecTableShift = 26;
constexpr u32 kVdecTableMask = 3;
constexpr u32 kNonIntraMatrixBit = 1u << 27;  // SETIQ
constexpr u32 kThresholdMask = 0x1FF;         // SETTH: TH0 in bits 0-8, TH1 in bits 16-24
constexpr unsigned kTh1Shift = 16;
constexpr u32 kPictureTypeMask = 3;  // the macroblock_type tables go by PCT & 3

// VDEC's tables, by bits 26-27.
enum VdecTable : u32 { kAddressIncrement = 0, kMacroblockType = 1, kMotionCode = 2, kDmvector = 3 };
constexpr unsigned kVdecLengthShift = 16;
constexpr u32 kVdecValueMask = 0xFFFF;

constexpr u32 kMatrixBytes = 64;
constexpr u32 kClutEntries = 16;
constexpr u32 kClutEntryBits = 16;

}  // namespace

void Ipu::execute() {
  switch (cmd >> kCommandShift) {
    case kBclr:
      input.clear();
      bitPos = cmd & kBclrPositionMask;
      break;
    case kVdec: vdec(); break;
    case kFdec: fdec(); break;
    case kSetiq: setiq(); break;
    case kSetvq: setvq(); break;
    case kSetth: setth(); break;
    default: unsupported(); break;
  }
}

void Ipu::vdec() {
  skip(cmd & kSkipMask);
  const u64 start = bitPos;
  const mpeg::CodeTable* table = nullptr;
  switch ((cmd >> kVdecTableShift) & kVdecTableMask) {
    case kAddressIncrement: table = &tables_.macroblockAddressIncrement; break;
    case kMacroblockType: table = &tables_.macroblockType[(ctrl >> kPctShift) & kPictureTypeMask]; break;
    case kMotionCode: table = &tables_.motionCode; break;
    default: table = &tables_.dmvector; break;
  }
  const mpeg::Code code = readCode(*table);
  s32 value = code.value;
  if (code.length == 0) {
    ecd = true;
  } else if (table == &tables_.motionCode && value != 0 && read(1) != 0) {
    value = -value;  // motion_code's sign bit follows every code but 0's
  }
  result = static_cast<u32>(bitPos - start) << kVdecLengthShift | (static_cast<u32>(value) & kVdecValueMask);
}

void Ipu::fdec() {
  skip(cmd & kSkipMask);
  result = peek(32);
}

void Ipu::setiq() {
  skip(cmd & kSkipMask);
  need(kMatrixBytes * 8);  // all or nothing: a starved step leaves the matrix as it was
  std::array<u8, 64>& matrix = (cmd & kNonIntraMatrixBit) != 0 ? nonIntraMatrix : intraMatrix;
  for (u32 k = 0; k < kMatrixBytes; ++k) matrix[mpeg::kZigZagScan[k]] = static_cast<u8>(read(8));
}

void Ipu::setvq() {
  need(kClutEntries * kClutEntryBits);
  for (u16& entry : vqClut) entry = static_cast<u16>(read(kClutEntryBits));
}

void Ipu::setth() {
  th0 = cmd & kThresholdMask;
  th1 = (cmd >> kTh1Shift) & kThresholdMask;
}

void Ipu::unsupported() {
  if (error.empty()) error = text::format("IPU command 0x{:08X} not supported", cmd);
  cscLeft = 0;  // CSC among them: it ends here rather than repeat for every macroblock
}
