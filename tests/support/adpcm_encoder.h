#pragma once
// A small 4-bit ADPCM encoder for sound tests: for each block of 28 samples it
// tries every filter 0-4 and shift 0-12 and keeps the pair that reproduces the
// input best without any decoded sample leaving the 16-bit range, so that a
// decoder of any rounding sees no clipping. It also builds sound-RAM blocks by
// hand and wraps a block stream in a VAG file for outside decoders.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace testing_support {

using AdpcmBlock = std::array<uint8_t, 16>;

constexpr uint8_t kAdpcmLoopEnd = 1;
constexpr uint8_t kAdpcmRepeat = 2;
constexpr uint8_t kAdpcmLoopStart = 4;

// A block from its header byte parts and 28 nibbles (each 0-15).
inline AdpcmBlock adpcmBlock(unsigned shift, unsigned filter, uint8_t flags, std::span<const uint8_t, 28> nibbles) {
  AdpcmBlock b{};
  b[0] = static_cast<uint8_t>((filter & 7) << 4 | (shift & 0xF));
  b[1] = flags;
  for (int i = 0; i < 28; ++i) b[2 + i / 2] |= static_cast<uint8_t>((nibbles[i] & 0xF) << (i % 2 * 4));
  return b;
}

// A block whose 28 nibbles are all the same.
inline AdpcmBlock adpcmFill(unsigned shift, unsigned filter, uint8_t flags, uint8_t nibble) {
  std::array<uint8_t, 28> n;
  n.fill(nibble);
  return adpcmBlock(shift, filter, flags, n);
}

class AdpcmEncoder {
public:
  // History of decoded samples, as a decoder would have it before the next block.
  int32_t history1 = 0;
  int32_t history2 = 0;
  unsigned maxFilter = 4;  // 0 makes blocks without prediction

  AdpcmBlock encode(std::span<const int16_t, 28> input, uint8_t flags) {
    static constexpr int32_t kFilters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    int64_t bestError = std::numeric_limits<int64_t>::max();
    AdpcmBlock best{};
    int32_t bestH1 = 0, bestH2 = 0;
    for (unsigned filter = 0; filter <= maxFilter; ++filter) {
      for (unsigned shift = 0; shift <= 12; ++shift) {
        std::array<uint8_t, 28> nibbles;
        int32_t h1 = history1, h2 = history2;
        int64_t error = 0;
        bool fits = true;
        const int32_t unit = 1 << (12 - shift);
        for (int i = 0; i < 28 && fits; ++i) {
          const int32_t predicted = (h1 * kFilters[filter][0] + h2 * kFilters[filter][1] + 32) >> 6;
          const int32_t residual = input[i] - predicted;
          const int32_t rounded = residual >= 0 ? (residual + unit / 2) / unit : -((-residual + unit / 2) / unit);
          const int32_t nibble = std::clamp(rounded, -8, 7);
          const int32_t decoded = nibble * unit + predicted;
          fits = decoded >= -32768 && decoded <= 32767;
          error += int64_t{decoded - input[i]} * (decoded - input[i]);
          nibbles[i] = static_cast<uint8_t>(nibble & 0xF);
          h2 = h1;
          h1 = decoded;
        }
        if (fits && error < bestError) {
          bestError = error;
          best = adpcmBlock(shift, filter, flags, nibbles);
          bestH1 = h1;
          bestH2 = h2;
        }
      }
    }
    history1 = bestH1;
    history2 = bestH2;
    return best;
  }

  // Whole blocks of the input (a tail short of 28 samples is dropped).
  std::vector<AdpcmBlock> encodeAll(std::span<const int16_t> input) {
    std::vector<AdpcmBlock> blocks;
    for (size_t i = 0; i + 28 <= input.size(); i += 28) blocks.push_back(encode(input.subspan(i).first<28>(), 0));
    return blocks;
  }
};

// A VAG file: "VAGp", big-endian version, data size and sample rate, data from 0x30.
inline std::vector<uint8_t> vagFile(std::span<const AdpcmBlock> blocks, uint32_t rate) {
  std::vector<uint8_t> file(0x30, 0);
  auto be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  file[0] = 'V', file[1] = 'A', file[2] = 'G', file[3] = 'p';
  be32(0x04, 0x20);
  be32(0x0C, static_cast<uint32_t>(blocks.size() * 16));
  be32(0x10, rate);
  for (const AdpcmBlock& b : blocks) file.insert(file.end(), b.begin(), b.end());
  return file;
}

}  // namespace testing_support
