#pragma once
// The renderer's transfer, palette and picture programs run on the host: the
// twins of gs/gpu/gs_gpu_twins.h driven as the programs' main texts drive
// them, over GS memory bound with shader::bindGsMemory. The twins are compiled
// at the including unit's SCALE (define it first for more than one layer), so
// these functions live in the unit's own anonymous namespace.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_memory.h"

#include "gs/gpu/gs_gpu_blocks.h"
#include "gs/gpu/gs_gpu_twins.h"
#include "support/host_gpu_device.h"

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

constexpr size_t kComputeStage = static_cast<size_t>(GpuStage::kCompute);
constexpr u32 kTransferGroup = 64;  // invocations per group of the transfer programs
constexpr u32 kTransferRow = 65536;  // invocations per row of groups
constexpr u32 kPictureSide = 8;

// The bound constant block as the program sees it.
template <typename Constants>
Constants boundConstants(HostGpuDevice& d) {
  Constants k{};
  const std::span<u8> bytes = d.bytes(d.bound().constants[kComputeStage][0]);
  std::memcpy(&k, bytes.data(), std::min(sizeof k, bytes.size()));
  return k;
}

// Each invocation of a dispatch of the transfer programs, by its index.
template <typename Body>
void forEachTransferInvocation(const HostWork& work, Body body) {
  for (u32 gy = 0; gy < work.groups[1]; ++gy)
    for (u32 gx = 0; gx < work.groups[0]; ++gx)
      for (u32 t = 0; t < kTransferGroup; ++t) body(gy * kTransferRow + gx * kTransferGroup + t);
}

// GS memory as the bound view `view` holds it, for the twins' reads and writes.
struct BoundGsMemory {
  BoundGsMemory(HostGpuDevice& d, GpuId view) {
    const std::span<u32> words = d.as<u32>(view);
    shader::bindGsMemory(words.data(), static_cast<u32>(words.size() / kGsMemoryWords));
  }
  ~BoundGsMemory() { shader::bindGsMemory(nullptr, 0); }
};

// The twins of the upload, local-copy, palette and picture-from-memory
// programs on a host device, over the invocations each dispatch lays out.
[[maybe_unused]] void addTransferTwins(HostGpuDevice& device) {
  device.addTwin(GsGpuProgram::kUpload, SCALE, [](HostGpuDevice& d, const HostWork& work) {
    const auto k = boundConstants<shader::UploadConstants>(d);
    const BoundGsMemory memory(d, d.bound().unordered[0]);
    const std::span<const u32> data = d.as<u32>(d.bound().resources[kComputeStage][0]);
    forEachTransferInvocation(work, [&](u32 i) {
      if (i >= k.count) return;
      const u32 w = shader::uploadWord(k, i);
      shader::uploadPixel(k, i, w < data.size() ? data[w] : 0, w + 1 < data.size() ? data[w + 1] : 0);
    });
  });
  device.addTwin(GsGpuProgram::kLocalCopy, SCALE, [](HostGpuDevice& d, const HostWork& work) {
    const auto k = boundConstants<shader::CopyConstants>(d);
    const BoundGsMemory memory(d, d.bound().unordered[0]);
    const std::span<u32> copyBuffer = d.as<u32>(d.bound().unordered[1]);
    forEachTransferInvocation(work, [&](u32 i) {
      if (i >= k.count) return;
      if (k.scatter == 0)
        copyBuffer[i] = shader::copyGather(k, i);
      else
        shader::copyScatter(k, i, copyBuffer[i]);
    });
  });
  device.addTwin(GsGpuProgram::kPalette, SCALE, [](HostGpuDevice& d, const HostWork& work) {
    const auto k = boundConstants<shader::PaletteConstants>(d);
    const BoundGsMemory memory(d, d.bound().unordered[0]);
    const std::span<u32> cluts = d.as<u32>(d.bound().unordered[1]);
    for (u32 j = 0; j < shader::PALETTE_ENTRIES * work.groups[0]; ++j)
      cluts[k.slot * shader::PALETTE_ENTRIES + j] =
          shader::paletteEntry(k, j, cluts[k.prev * shader::PALETTE_ENTRIES + j]);
  });
  device.addTwin(GsGpuProgram::kPictureFromMemory, SCALE, [](HostGpuDevice& d, const HostWork& work) {
    const auto k = boundConstants<shader::PictureConstants>(d);
    const BoundGsMemory memory(d, d.bound().resources[kComputeStage][0]);
    const std::span<u32> picture = d.as<u32>(d.bound().unordered[0]);
    for (u32 y = 0; y < work.groups[1] * kPictureSide; ++y)
      for (u32 x = 0; x < work.groups[0] * kPictureSide; ++x)
        if (x < k.width && y < k.height) picture[size_t{y} * k.width + x] = shader::pictureFromMemory(k, x, y);
  });
}

// A renderer at SCALE on the host device with the twins above, and a CPU GS
// memory whose random words its layer 0 holds too.
struct TwinCard {
  HostGpuDevice* device = nullptr;
  std::unique_ptr<GsGpu> gpu;
  std::unique_ptr<GsMemory> cpu = std::make_unique<GsMemory>();

  explicit TwinCard(u32 seed) {
    auto made = std::make_unique<HostGpuDevice>();
    device = made.get();
    addTransferTwins(*device);
    gpu = std::make_unique<GsGpu>(std::move(made));
    std::string error;
    EXPECT_TRUE(gpu->init(nullptr, SCALE, error)) << error;
    std::mt19937 rng(seed);
    std::generate_n(cpu->words(), kGsMemoryWords, std::ref(rng));
    std::copy(cpu->words(), cpu->words() + kGsMemoryWords, layer0().begin());
  }
  std::span<u32> layer0() { return device->as<u32>(gpu->impl().gsMemory.buffer).first(kGsMemoryWords); }
  bool equal() { return std::equal(layer0().begin(), layer0().end(), cpu->words()); }
};

}  // namespace
}  // namespace testing_support
