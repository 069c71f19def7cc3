// The picture a capture reads back from the graphics card, on the host
// device whose dispatches run the programs' twins: equal to the CPU
// renderer's display read-out of the same GS memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_display.h"
#include "support/environment.h"
#include "support/gpu_twin_runs.h"

namespace {

using namespace testing_support;

// The field case sets SMODE2 to 3; the frame case sets it to 0.
GsPrivilegedRegisters display(u32 psm, bool field) {
  using namespace gs_privileged;
  GsPrivilegedRegisters regs{};
  regs[kPmode] = 2;  // circuit 2
  regs[kSmode2] = field ? 3 : 0;
  // Buffer fields: 20 at bit 0, width 8 at bit 9, format at bit 15, then x 3 at bit 32 and y 6 at
  // bit 43.
  regs[kDispfb2] = 20u | 8u << 9 | u64{psm} << 15 | u64{3} << 32 | u64{6} << 43;
  regs[kDisplay2] = u64{3} << 23 | u64{2047} << 32 | u64{399} << 44;  // 512 x 400
  return regs;
}

// Each format, plus CT32 in field mode, is read back at scale 1 and compared pixel for pixel with
// the CPU renderer's read-out of card.cpu.
TEST(GsGpuPicture, CaptureEqualsTheDisplayReadOut) {
  TwinCard card(71);
  const struct {
    u32 psm;
    bool field;
  } cases[] = {{kPsmCt32, false}, {kPsmCt24, false}, {kPsmCt16, false}, {kPsmCt16s, false}, {kPsmCt32, true}};
  for (const auto& c : cases) {
    const GsPrivilegedRegisters regs = display(c.psm, c.field);
    std::vector<u32> expected;
    u32 width = 0, height = 0;
    ASSERT_TRUE(readDisplay(*card.cpu, regs, expected, width, height));
    DisplayArea area;
    ASSERT_TRUE(decodeDisplay(regs, area));
    std::vector<u32> pixels;
    ASSERT_TRUE(card.gpu->readPicture(area, 1, pixels)) << c.psm;
    EXPECT_EQ(pixels, expected) << "psm " << c.psm << " field " << c.field;
  }
}

TEST(GsGpuPicture, ANewSizeRemakesThePicture) {
  TwinCard card(71);
  DisplayArea area;
  ASSERT_TRUE(decodeDisplay(display(kPsmCt32, false), area));
  std::vector<u32> pixels;
  ASSERT_TRUE(card.gpu->readPicture(area, 1, pixels));
  const GpuId first = card.gpu->impl().picture.texture;
  // A second read of the same area keeps the picture texture.
  ASSERT_TRUE(card.gpu->readPicture(area, 1, pixels));
  EXPECT_EQ(card.gpu->impl().picture.texture, first);
  // 512 becomes 256, so the picture texture must be made again and the old one destroyed.
  area.width /= 2;
  ASSERT_TRUE(card.gpu->readPicture(area, 1, pixels));
  EXPECT_NE(card.gpu->impl().picture.texture, first);
  EXPECT_FALSE(card.device->exists(first));
  EXPECT_EQ(pixels.size(), size_t{area.width} * area.height);
}

// The whole GS memory read back must equal card.cpu word for word.
TEST(GsGpuPicture, GsMemoryReadBackIsTheFirstLayer) {
  TwinCard card(73);
  std::vector<u32> words(kGsMemoryWords);
  ASSERT_TRUE(card.gpu->readGsMemory(words));
  EXPECT_TRUE(std::equal(words.begin(), words.end(), card.cpu->words()));
}

}  // namespace
