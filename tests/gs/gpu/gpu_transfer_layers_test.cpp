// The transfer and picture twins at render scale 2, over four layers of GS
// memory: uploads write the host's pixel into every layer, local copies copy
// each layer as the CPU step copies one memory, and the picture at scale 2
// takes each output pixel from the layer of its sample.
#define SCALE 2

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gs/gpu/gs_gpu_uploads.h"
#include "gs/gs_display.h"
#include "gs/gs_memory.h"
#include "gs/gs_transfer.h"
#include "support/gpu_twin_runs.h"

namespace {

using namespace testing_support;

constexpr u32 kLayers = 4;

// Four CPU memories of different contents and the twin's layers equal to them.
struct Layers {
  std::vector<std::unique_ptr<GsMemory>> cpu;
  std::vector<u32> twin;

  Layers() {
    std::mt19937 rng(41);
    for (u32 l = 0; l < kLayers; ++l) {
      cpu.push_back(std::make_unique<GsMemory>());
      std::generate_n(cpu.back()->words(), kGsMemoryWords, std::ref(rng));
      twin.insert(twin.end(), cpu.back()->words(), cpu.back()->words() + kGsMemoryWords);
    }
    shader::bindGsMemory(twin.data(), kLayers);
  }
  ~Layers() { shader::bindGsMemory(nullptr, 0); }
  bool layerEquals(u32 l, const GsMemory& memory) const {
    return std::memcmp(twin.data() + u64{l} * kGsMemoryWords, memory.words(), kGsMemoryBytes) == 0;
  }
};

TEST(GpuTransferLayers, UploadWritesEveryLayer) {
  static_assert(shader::LAYERS == kLayers);
  Layers layers;
  const u64 buf = u64{300} << 32 | u64{3} << 48 | u64{kPsmCt16} << 56;
  const u64 pos = u64{17} << 32 | u64{5} << 48;
  const u64 reg = u64{100} | u64{30} << 32;
  std::vector<u64> words(100 * 30 * 16 / 64);
  std::mt19937 rng(42);
  for (u64& w : words) w = u64{rng()} << 32 | rng();
  std::vector<u32> data(words.size() * 2 + 2, 0);
  std::memcpy(data.data(), words.data(), words.size() * 8);
  runUploadTwin(uploadBlock(buf, pos, reg, 3000, 0), data);
  for (u32 l = 0; l < kLayers; ++l) {
    uploadImage(*layers.cpu[l], {BitBltBuf{buf}, TrxPos{pos}, TrxReg{reg}}, words);
    EXPECT_TRUE(layers.layerEquals(l, *layers.cpu[l])) << "layer " << l;
  }
}

TEST(GpuTransferLayers, LocalCopyCopiesEveryLayer) {
  Layers layers;
  const u64 buf = u64{64} | u64{2} << 16 | u64{kPsmCt32} << 24 | u64{64} << 32 | u64{2} << 48 | u64{kPsmCt32} << 56;
  const u64 pos = u64{3} | u64{4} << 16 | u64{3} << 32 | u64{5} << 48;  // one row down: overlapping
  const u64 reg = u64{90} | u64{40} << 32;
  runLocalCopyTwin(buf, pos, reg, 90 * 40);
  for (u32 l = 0; l < kLayers; ++l) {
    copyImage(*layers.cpu[l], {BitBltBuf{buf}, TrxPos{pos}, TrxReg{reg}});
    EXPECT_TRUE(layers.layerEquals(l, *layers.cpu[l])) << "layer " << l;
  }
}

TEST(GpuTransferLayers, PictureAtScaleTakesEachSampleFromItsLayer) {
  Layers layers;
  using namespace gs_privileged;
  for (bool field : {false, true}) {
    GsPrivilegedRegisters regs{};
    regs[kPmode] = 1;
    regs[kSmode2] = field ? 3 : 0;
    regs[kDispfb1] = 12u | 4u << 9 | u64{kPsmCt32} << 15 | u64{7} << 32 | u64{3} << 43;
    regs[kDisplay1] = u64{3} << 23 | u64{1023} << 32 | u64{223} << 44;  // 256 x 224
    std::vector<std::vector<u32>> perLayer(kLayers);
    u32 width = 0, height = 0;
    for (u32 l = 0; l < kLayers; ++l) ASSERT_TRUE(readDisplay(*layers.cpu[l], regs, perLayer[l], width, height));
    DisplayArea area;
    ASSERT_TRUE(decodeDisplay(regs, area));

    const std::vector<u32> atScale = runPictureTwin(pictureBlock(area, 2));
    ASSERT_EQ(atScale.size(), size_t{4} * width * height);
    int wrong = 0;
    for (u32 py = 0; py < 2 * height; ++py) {
      const u32 r = field ? py / 2 : py;
      for (u32 px = 0; px < 2 * width; ++px) {
        const u32 layer = (r % 2) * 2 + px % 2;
        // The read-out's row i shows source row i (i / 2 in a field).
        const u32 sourceRow = r / 2, outputRow = field ? sourceRow * 2 : sourceRow;
        wrong += atScale[size_t{py} * 2 * width + px] != perLayer[layer][size_t{outputRow} * width + px / 2];
      }
    }
    EXPECT_EQ(wrong, 0) << "field " << field;
    // At scale 1 the picture is layer 0's.
    EXPECT_EQ(runPictureTwin(pictureBlock(area, 1)), perLayer[0]) << "field " << field;
  }
}

}  // namespace
