// Captures of a renderer at scale 2 on the host device: at scale 2 each
// output pixel comes from the layer of its sample, at scale 1 from layer 0.
#define SCALE 2

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_display.h"
#include "gs/gs_transfer.h"
#include "support/gpu_twin_runs.h"

namespace {

using namespace testing_support;

// At scale 2 GS memory holds one layer per sample of a 2 x 2 block, each of kGsMemoryWords words,
// laid end to end in the card's buffer.
constexpr u32 kLayers = 4;

TEST(GsGpuPictureScaled, EachSampleFromItsLayerAndScaleOneFromLayerZero) {
  auto made = std::make_unique<HostGpuDevice>();
  HostGpuDevice& device = *made;
  addTransferTwins(device);
  GsGpu gpu(std::move(made));
  std::string error;
  // No window is passed, so nothing is presented; only the picture read-out is tested.
  ASSERT_TRUE(gpu.init(nullptr, SCALE, error)) << error;
  std::vector<std::unique_ptr<GsMemory>> layers;
  const std::span<u32> card = device.as<u32>(gpu.impl().gsMemory.buffer);
  std::mt19937 rng(72);
  // Each layer gets different random words, copied into its own slice of the card's memory, so a
  // pixel taken from the wrong layer would almost surely differ.
  for (u32 l = 0; l < kLayers; ++l) {
    layers.push_back(std::make_unique<GsMemory>());
    std::generate_n(layers.back()->words(), kGsMemoryWords, std::ref(rng));
    std::copy(layers.back()->words(), layers.back()->words() + kGsMemoryWords, card.begin() + l * kGsMemoryWords);
  }
  using namespace gs_privileged;
  GsPrivilegedRegisters regs{};
  regs[kPmode] = 1;
  // Fields packed at bits 0, 9 and 15 of the buffer register: 8, 4 and the CT16 format.
  regs[kDispfb1] = 8u | 4u << 9 | u64{kPsmCt16} << 15;
  regs[kDisplay1] = u64{3} << 23 | u64{1023} << 32 | u64{199} << 44;  // 256 x 200
  DisplayArea area;
  ASSERT_TRUE(decodeDisplay(regs, area));
  std::vector<std::vector<u32>> perLayer(kLayers);
  u32 width = 0, height = 0;
  // The CPU read-out of each layer is the reference for its samples; width and height are the same
  // for every layer.
  for (u32 l = 0; l < kLayers; ++l) ASSERT_TRUE(readDisplay(*layers[l], regs, perLayer[l], width, height));

  std::vector<u32> scaled;
  // At scale 2 the picture has twice the width and twice the height, so four times the pixels.
  ASSERT_TRUE(gpu.readPicture(area, 2, scaled));
  ASSERT_EQ(scaled.size(), size_t{4} * width * height);
  int wrong = 0;
  // Output pixel (x, y) must equal layer (y % 2) x 2 + x % 2 at pixel (x / 2, y / 2): output (3,
  // 2) comes from layer 1, pixel (1, 1).
  for (u32 y = 0; y < 2 * height; ++y)
    for (u32 x = 0; x < 2 * width; ++x)
      wrong += scaled[size_t{y} * 2 * width + x] != perLayer[(y % 2) * 2 + x % 2][size_t{y / 2} * width + x / 2];
  EXPECT_EQ(wrong, 0);
  std::vector<u32> single;
  // A scale 1 read takes layer 0 alone, even though the renderer holds four layers.
  ASSERT_TRUE(gpu.readPicture(area, 1, single));
  EXPECT_EQ(single, perLayer[0]);
}

// Uploads write every layer; local copies copy each layer.
TEST(GsGpuPictureScaled, TransfersReachEveryLayer) {
  TwinCard card(74);
  const std::span<u32> memory = card.device->as<u32>(card.gpu->impl().gsMemory.buffer);
  // Only layers 1 to 3 are copied from card.cpu; the final loop also compares layer 0 against
  // card.cpu.
  for (u32 l = 1; l < kLayers; ++l) std::copy(card.cpu->words(), card.cpu->words() + kGsMemoryWords, memory.begin() + l * kGsMemoryWords);
  // Destination fields in the top half: base 500, width 2, CT16; the position puts the rectangle
  // at (30, 40), and reg makes it 100 x 50.
  const u64 buf = u64{500} << 32 | u64{2} << 48 | u64{kPsmCt16} << 56;
  const u64 pos = u64{30} << 32 | u64{40} << 48;
  const u64 reg = u64{100} | u64{50} << 32;
  // 100 x 50 pixels at 16 bits is 80,000 bits, which is 1,250 words.
  std::vector<u64> words(100 * 50 * 16 / 64);
  std::mt19937_64 rng(75);
  for (u64& w : words) w = rng();
  card.gpu->upload(buf, pos, reg, words);
  // The same upload applied to the CPU memory gives the reference that every layer must match.
  uploadImage(*card.cpu, {BitBltBuf{buf}, TrxPos{pos}, TrxReg{reg}}, words);
  // Source fields in the low half repeat the destination, so the copy stays inside one buffer.
  const u64 copyBuf = u64{500} | u64{2} << 16 | u64{kPsmCt16} << 24 | u64{500} << 32 | u64{2} << 48 | u64{kPsmCt16} << 56;
  const u64 copyPos = u64{30} | u64{40} << 16 | u64{30} << 32 | u64{41} << 48;  // one row down
  card.gpu->localCopy(copyBuf, copyPos, reg);
  copyImage(*card.cpu, {BitBltBuf{copyBuf}, TrxPos{copyPos}, TrxReg{reg}});
  for (u32 l = 0; l < kLayers; ++l)
    EXPECT_TRUE(std::equal(card.cpu->words(), card.cpu->words() + kGsMemoryWords, memory.begin() + l * kGsMemoryWords))
        << "layer " << l;
}

}  // namespace
