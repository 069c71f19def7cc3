// BDEC: one macroblock of an MPEG-2 picture, its blocks decoded, inverse
// quantised and transformed to 16-bit samples.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ee/ipu.h"

namespace {

// BDEC's command word.
constexpr u32 kSkipMask = 0x3F;  // FB
constexpr unsigned kQscShift = 16;
constexpr u32 kQscMask = 0x1F;
constexpr u32 kFieldDct = 1u << 25;    // DT
constexpr u32 kResetDc = 1u << 26;     // DCR
constexpr u32 kIntra = 1u << 27;       // MBI

// IPU_CTRL.
constexpr unsigned kIdpShift = 16;
constexpr u32 kIdpMask = 3;
constexpr u32 kAlternateScan = 1u << 20;  // AS
constexpr u32 kIntraVlcOne = 1u << 21;    // IVF
constexpr u32 kNonLinearScale = 1u << 22; // QST

constexpr u32 kAllBlocks = 63;  // an intra macroblock codes all six
constexpr unsigned kBlocks = 6;
constexpr unsigned kLumaBlocks = 4;
constexpr s32 kDcReset = 128;   // shifted left by IDP
constexpr unsigned kDcShiftBase = 3;  // F[0] = predictor << (3 - IDP)

constexpr unsigned kEscapeRunBits = 6;
constexpr unsigned kEscapeLevelBits = 12;
constexpr s32 kEscapeLevelSign = 1 << (kEscapeLevelBits - 1);
constexpr s32 kForbiddenEscapeLevel = -2048;
constexpr s32 kCoefficientMin = -2048;
constexpr s32 kCoefficientMax = 2047;
constexpr unsigned kLastPosition = 63;
constexpr unsigned kBlockSide = 8;
constexpr unsigned kLumaSide = 16;

// The predictor each block's DC difference goes to: Y, Y, Y, Y, Cb, Cr.
constexpr unsigned predictorOf(unsigned block) { return block < kLumaBlocks ? 0 : block - kLumaBlocks + 1; }

}  // namespace

void Ipu::bdec() {
  waitForOutputRoom();
  skip(cmd & kSkipMask);
  if ((cmd & kResetDc) != 0) dcPred.fill(kDcReset << ((ctrl >> kIdpShift) & kIdpMask));
  u32 pattern = kAllBlocks;
  if ((cmd & kIntra) == 0) {
    const mpeg::Code code = readCode(tables_.codedBlockPattern);
    if (code.length == 0) {
      ecd = true;
      return;
    }
    pattern = static_cast<u32>(code.value);
  }
  cbp = pattern;

  std::array<s16, kMacroblockSamples> samples{};
  Block f;
  for (unsigned i = 0; i < kBlocks; ++i) {
    if ((pattern >> (kBlocks - 1 - i) & 1) == 0) continue;  // not coded: zero
    if (!decodeBlock(f, i, (cmd & kIntra) != 0)) return;    // the macroblock is dropped
    const Block block = idct(f);
    for (unsigned j = 0; j < kBlockSide; ++j) {
      size_t at;
      if (i < kLumaBlocks) {
        // Field DCT interleaves the top and bottom blocks' rows.
        const unsigned row = (cmd & kFieldDct) != 0 ? i / 2 + 2 * j : (i / 2) * kBlockSide + j;
        at = row * kLumaSide + kBlockSide * (i & 1);
      } else {
        at = kLumaSamples + (i - kLumaBlocks) * kChromaSamples + kBlockSide * j;
      }
      std::copy_n(block.begin() + kBlockSide * j, kBlockSide, samples.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  const size_t old = output.size();
  output.resize(old + sizeof(samples));
  std::memcpy(output.data() + old, samples.data(), sizeof(samples));  // little-endian, as the EE reads it
  ++macroblocks;
}

bool Ipu::decodeBlock(Block& f, unsigned block, bool intra) {
  f.fill(0);
  const u32 qsc = (cmd >> kQscShift) & kQscMask;
  const s32 qs = (ctrl & kNonLinearScale) != 0 ? mpeg::kNonLinearQuantiserScale[qsc] : static_cast<s32>(2 * qsc);
  const std::array<u8, 64>& scan = (ctrl & kAlternateScan) != 0 ? mpeg::kAlternateScan : mpeg::kZigZagScan;
  const std::array<u8, 64>& matrix = intra ? intraMatrix : nonIntraMatrix;
  u32 sum = 0;  // mismatch control needs only its parity
  unsigned next = 0;
  const mpeg::CodeTable* table = &tables_.dctCoefficientsZero;

  // Places the coefficient `level` at `run` positions after the next one.
  const auto place = [&](u32 run, s32 level) {
    const unsigned position = next + run;
    if (position > kLastPosition) {
      ecd = true;
      return false;
    }
    const unsigned raster = scan[position];
    const s32 magnitude = std::abs(level);
    const s32 w = matrix[raster];
    s32 value = intra ? magnitude * w * qs / 16 : (2 * magnitude + 1) * w * qs / 32;
    value = std::min(level < 0 ? -value : value, kCoefficientMax);
    value = std::max(value, kCoefficientMin);
    f[raster] = static_cast<s16>(value);
    sum += static_cast<u32>(value);
    next = position + 1;
    return true;
  };

  if (intra) {
    const mpeg::Code size = readCode(block < kLumaBlocks ? tables_.dctDcSizeLuminance : tables_.dctDcSizeChrominance);
    if (size.length == 0) ecd = true;
    if (ecd) return false;
    s32 difference = 0;
    if (size.value != 0) {
      const u32 bits = static_cast<u32>(size.value);
      difference = static_cast<s32>(read(bits));
      if (difference < 1 << (bits - 1)) difference += 1 - (1 << bits);
    }
    // The predictors wrap: a stream that never resets them cannot overflow.
    s32& predictor = dcPred[predictorOf(block)];
    predictor = static_cast<s32>(static_cast<u32>(predictor) + static_cast<u32>(difference));
    const u32 idp = (ctrl >> kIdpShift) & kIdpMask;
    f[0] = static_cast<s16>(static_cast<u32>(predictor) << (kDcShiftBase - idp));
    sum = static_cast<u32>(f[0]);
    next = 1;
    if ((ctrl & kIntraVlcOne) != 0) table = &tables_.dctCoefficientsOne;
  } else if (peek(1) != 0) {
    // The first coefficient of a non-intra block: "1" and its sign is run 0, level 1.
    if (!place(0, (read(2) & 1) != 0 ? -1 : 1)) return false;
  }

  for (;;) {
    const mpeg::Code code = readCode(*table);
    if (code.length == 0) {
      ecd = true;
      return false;
    }
    if (code.value == mpeg::kEndOfBlock) {
      if (sum % 2 == 0) f[kLastPosition] = static_cast<s16>(f[kLastPosition] ^ 1);
      return true;
    }
    u32 run;
    s32 level;
    if (code.value == mpeg::kEscape) {
      run = read(kEscapeRunBits);
      level = static_cast<s32>(read(kEscapeLevelBits));
      if (level >= kEscapeLevelSign) level -= 2 * kEscapeLevelSign;
      if (level == 0 || level == kForbiddenEscapeLevel) {
        ecd = true;
        return false;
      }
    } else {
      run = static_cast<u32>(code.value);
      level = read(1) != 0 ? -s32{code.extra} : s32{code.extra};
    }
    if (!place(run, level)) return false;
  }
}
