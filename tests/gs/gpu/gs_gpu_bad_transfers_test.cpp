// Transfer and CLUT registers as a faulty game may write them, through the
// graphics-card renderer: undefined formats, bits outside the fields, bases
// and coordinates at the ends of memory and of the GS space, the largest
// rectangles, more or fewer data words than the rectangle holds. On the host
// device GS memory and the palettes equal the CPU renderer's steps for the
// same registers; on the recording device the dispatches stay inside the
// graphics card's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_clut.h"
#include "gs/gs_transfer.h"
#include "support/gpu_twin_runs.h"
#include "support/recording_gpu_device.h"
#include "support/transfer_registers.h"

namespace {

using namespace testing_support;

constexpr u32 kUndefinedPsm = 0x3F;
// Every bit outside the fields of each register.
constexpr u64 kBitbltbufGaps = 0xC0C0'C000'C0C0'C000ull;
constexpr u64 kTrxposGaps = 0xF800'F800'F800'F800ull;
constexpr u64 kTrxregGaps = 0xFFFF'F000'FFFF'F000ull;

std::vector<u64> words(size_t n) {
  std::vector<u64> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = 0x9E37'79B9'7F4A'7C15ull * (i + 1);
  return w;
}

TEST(GsGpuBadTransfers, UploadsEqualTheCpuStep) {
  const struct {
    const char* name;
    u64 bitbltbuf, trxpos, trxreg;
    size_t words;
  } cases[] = {
      {"undefined format", bitbltbuf(0, 0, 0, 640, 2, kUndefinedPsm), trxpos(0, 0, 5, 5), trxreg(16, 4), 32},
      {"bits outside the fields", bitbltbuf(0, 0, 0, 640, 2, kPsmCt16) | kBitbltbufGaps,
       trxpos(0, 0, 7, 9) | kTrxposGaps, trxreg(20, 6) | kTrxregGaps, 60},
      {"end of memory and of the GS space", bitbltbuf(0, 0, 0, 0x3FFF, 63, kPsmCt32), trxpos(0, 0, 2047, 2047),
       trxreg(4095, 3), 300},
      {"more words than pixels", bitbltbuf(0, 0, 0, 900, 1, kPsmCt24), trxpos(0, 0, 60, 0), trxreg(2, 2), 10},
      {"the largest rectangle, one word", bitbltbuf(0, 0, 0, 900, 1, kPsmT4), trxpos(0, 0, 0, 0), trxreg(4095, 4095), 1},
      {"no rows", bitbltbuf(0, 0, 0, 900, 1, kPsmCt32), trxpos(0, 0, 0, 0), trxreg(16, 0), 8},
      {"no words", bitbltbuf(0, 0, 0, 900, 1, kPsmCt32), trxpos(0, 0, 0, 0), trxreg(16, 16), 0},
  };
  TwinCard card(93);
  for (const auto& c : cases) {
    const std::vector<u64> data = words(c.words);
    card.gpu->upload(c.bitbltbuf, c.trxpos, c.trxreg, data);
    uploadImage(*card.cpu, {BitBltBuf{c.bitbltbuf}, TrxPos{c.trxpos}, TrxReg{c.trxreg}}, data);
    EXPECT_TRUE(card.equal()) << c.name;
  }
}

TEST(GsGpuBadTransfers, LocalCopiesEqualTheCpuStep) {
  const struct {
    const char* name;
    u64 bitbltbuf, trxpos, trxreg;
  } cases[] = {
      {"undefined source", bitbltbuf(640, 2, kUndefinedPsm, 960, 2, kPsmCt32), trxpos(0, 0, 3, 3), trxreg(30, 10)},
      {"undefined destination", bitbltbuf(640, 2, kPsmCt32, 960, 2, kUndefinedPsm), trxpos(0, 0, 3, 3), trxreg(30, 10)},
      {"bits outside the fields", bitbltbuf(640, 2, kPsmCt16s, 960, 3, kPsmCt32) | kBitbltbufGaps,
       trxpos(1, 2, 3, 4) | kTrxposGaps, trxreg(25, 7) | kTrxregGaps},
      {"ends of memory and of the GS space", bitbltbuf(0x3FFF, 63, kPsmCt32, 0x3FF0, 63, kPsmT8),
       trxpos(2040, 2047, 2030, 2045), trxreg(40, 5)},
      {"no columns", bitbltbuf(640, 2, kPsmCt32, 960, 2, kPsmCt32), trxpos(0, 0, 0, 0), trxreg(0, 10)},
  };
  TwinCard card(94);
  for (const auto& c : cases) {
    card.gpu->localCopy(c.bitbltbuf, c.trxpos, c.trxreg);
    copyImage(*card.cpu, {BitBltBuf{c.bitbltbuf}, TrxPos{c.trxpos}, TrxReg{c.trxreg}});
    EXPECT_TRUE(card.equal()) << c.name;
  }
}

TEST(GsGpuBadTransfers, PalettesEqualTheCpuTable) {
  const struct {
    const char* name;
    u32 previousSlot, cbp, cpsm;
    bool csm2, t8;
    u32 csa;
    u64 texclut;
  } cases[] = {
      {"a slot never handed out", 9999, 700, kPsmCt32, false, false, 31, 0},
      {"the last base", 0, 0x3FFF, kPsmCt16, false, true, 0, 0},
      {"TEXCLUT all ones", 0, 700, kPsmCt16s, true, true, 0, ~u64{0}},
      {"TEXCLUT all ones, 16 colours at 31", 0, 700, kPsmCt32, true, false, 31, ~u64{0}},
  };
  TwinCard card(95);
  const u64 texa = 0x11 | u64{1} << 15 | u64{0x77} << 32;
  for (const auto& c : cases) {
    ClutLoad load;
    load.psm = c.cpsm;
    load.cbp = static_cast<u16>(c.cbp);
    const TexClut texclut{c.texclut};
    load.cbw = static_cast<u16>(texclut.cbw());
    load.cou = texclut.cou();
    load.cov = texclut.cov();
    load.csm2 = c.csm2;
    load.full = c.t8;
    load.csa = c.csa;
    load.texa = Texa{texa};
    ClutTable expected{};
    fillClut(*card.cpu, load, ClutTable{}, expected);  // the previous palette: slot 0's zeros
    const u32 slot = card.gpu->loadClut(c.previousSlot, c.cbp, c.cpsm, c.csm2, c.csa, c.t8, c.texclut, texa);
    ASSERT_GE(slot, 1u) << c.name;
    ASSERT_LT(slot, GsGpu::Impl::kPaletteSlots) << c.name;
    const std::span<u32> cluts = card.device->as<u32>(card.gpu->impl().cluts.buffer);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cluts.begin() + slot * 256)) << c.name;
  }
}

TEST(GsGpuBadTransfers, AllOnesRegistersStayInsideTheDispatchLimits) {
  DeviceLog log;
  GsGpu gpu(std::make_unique<RecordingGpuDevice>(log));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, 2, error)) << error;
  log.calls.clear();
  // 4095 x 4095 pixels, of which the one word holds two; the copy is capped
  // at the copy buffer's 4,194,304 pixels: 65,536 groups, 1,024 to a row.
  gpu.upload(~u64{0}, ~u64{0}, ~u64{0}, std::vector<u64>{1});
  EXPECT_EQ(log.count("dispatch 1 1 1"), 1u);
  log.calls.clear();
  gpu.localCopy(~u64{0}, ~u64{0}, ~u64{0});
  EXPECT_EQ(log.count("dispatch 1024 64 1"), 2u * 4u) << "gather and scatter of each of the four layers";
  EXPECT_EQ(log.count("dispatch"), 8u);
}

}  // namespace
