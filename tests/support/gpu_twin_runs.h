#pragma once
// The renderer's transfer, palette and picture programs run on the host: the
// twins of gs/gpu/gs_gpu_twins.h driven as the programs' main texts drive
// them, over GS memory bound with shader::bindGsMemory. The twins are compiled
// at the including unit's SCALE (define it first for more than one layer), so
// these functions live in the unit's own anonymous namespace.
#include <bit>
#include <span>
#include <vector>

#include "gs/gpu/gs_gpu_blocks.h"
#include "gs/gpu/gs_gpu_twins.h"

namespace testing_support {
namespace {

// The upload program over the upload buffer's words.
[[maybe_unused]] void runUploadTwin(const GsGpuUploadBlock& block, std::span<const u32> data) {
  const auto k = std::bit_cast<shader::UploadConstants>(block);
  for (u32 i = 0; i < k.count; ++i) {
    const u32 w = shader::uploadWord(k, i);
    shader::uploadPixel(k, i, w < data.size() ? data[w] : 0, w + 1 < data.size() ? data[w + 1] : 0);
  }
}

// One pass of the local-copy program over the copy buffer.
[[maybe_unused]] void runCopyTwin(const GsGpuCopyBlock& block, std::vector<u32>& copyBuffer) {
  const auto k = std::bit_cast<shader::CopyConstants>(block);
  for (u32 i = 0; i < k.count; ++i) {
    if (k.scatter == 0)
      copyBuffer[i] = shader::copyGather(k, i);
    else
      shader::copyScatter(k, i, copyBuffer[i]);
  }
}

// Both passes of every layer, as the renderer runs them.
[[maybe_unused]] void runLocalCopyTwin(u64 bitbltbuf, u64 trxpos, u64 trxreg, u32 count) {
  std::vector<u32> copyBuffer(count);
  for (u32 layer = 0; layer < shader::LAYERS; ++layer)
    for (bool scatter : {false, true}) runCopyTwin(copyBlock(bitbltbuf, trxpos, trxreg, count, scatter, layer), copyBuffer);
}

// The palette program over the palette buffer (4,096 slots of 256 words).
[[maybe_unused]] void runPaletteTwin(const GsGpuPaletteBlock& block, std::span<u32> cluts) {
  const auto k = std::bit_cast<shader::PaletteConstants>(block);
  for (u32 j = 0; j < shader::PALETTE_ENTRIES; ++j)
    cluts[k.slot * shader::PALETTE_ENTRIES + j] = shader::paletteEntry(k, j, cluts[k.prev * shader::PALETTE_ENTRIES + j]);
}

// The picture-from-memory program: the picture's pixels, rows from the top.
[[maybe_unused]] std::vector<u32> runPictureTwin(const GsGpuPictureBlock& block) {
  const auto k = std::bit_cast<shader::PictureConstants>(block);
  std::vector<u32> pixels;
  for (u32 y = 0; y < k.height; ++y)
    for (u32 x = 0; x < k.width; ++x) pixels.push_back(shader::pictureFromMemory(k, x, y));
  return pixels;
}

}  // namespace
}  // namespace testing_support
