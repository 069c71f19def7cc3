// An R5900 program of ours makes SIF RPC calls as the game's library does,
// under the EE kernel through the run loop: packets by SIF DMA, end packets
// taken in the DMAC channel-5 handler, pads written once per frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/elf_loader.h"
#include "gs/graphics.h"
#include "iop/spu2.h"
#include "support/files.h"
#include "support/sif_bench.h"

namespace {

using testing_support::SifBench;

constexpr uint32_t kResults = 0x000F0000;

struct SifProgram : SifBench {
  Graphics graphics{mem};
  ElfImage elf;

  SifProgram() {
    mem.graphics = &graphics;
    const std::filesystem::path path = std::filesystem::path(VELMIRE_FIXTURE_DIR) / "sif-rpc.elf";
    std::string error;
    EXPECT_TRUE(loadElf(testing_support::fileBytes(path), mem, elf, error)) << error;
    kernel.boot(elf.entry, testing_support::KernelBench::kBootPath);
    mem.timers.onFrame = [this] { sif.vblank(); };
  }
  ~SifProgram() {
    mem.timers.onFrame = nullptr;
    mem.graphics = nullptr;
  }
  uint32_t result(uint32_t i) { return mem.read<uint32_t>(kResults + 4 * i); }
  std::vector<uint32_t> results(uint32_t from, uint32_t count) { return readEeWords(kResults + 4 * from, count); }
};

TEST(SifProgram, BindsCallsAndReadsThePads) {
  SifProgram p;
  p.cpu.run(20'000'000);
  ASSERT_EQ(p.cpu.stopReason, StopReason::kGameExited) << p.cpu.stopDetail;
  EXPECT_EQ(p.result(58), 0x600Du);

  const uint32_t sdr = 0x240C0, pad = sdr + 8192;
  EXPECT_EQ(p.result(48), 5u) << "two binds and three calls were answered";
  EXPECT_EQ(p.result(49), sdr);
  EXPECT_EQ(p.result(50), pad);
  const std::vector<uint32_t> request = {0xC0DE0000, 0xC0DE0001, 0xC0DE0002, 0xC0DE0003};
  auto end = [&](uint32_t size, uint32_t answers, std::vector<uint32_t> extra) {
    std::vector<uint32_t> w = {size, 0, 0x80000008, 0};
    w.insert(w.end(), request.begin(), request.end());
    w.push_back(answers);
    w.insert(w.end(), extra.begin(), extra.end());
    return w;
  };
  // Kept as the handler found them: the first byte of a packet was zeroed
  // after it was kept, and a shorter packet leaves the longer one's tail.
  EXPECT_EQ(p.results(0, 12), end(48, 0x80000009, {sdr, sdr, sdr}));
  EXPECT_EQ(p.results(12, 12), end(36, 0x8000000A, {sdr, sdr, sdr}));
  EXPECT_EQ(p.results(24, 12), end(36, 0x8000000A, {sdr, sdr, sdr}));
  EXPECT_EQ(p.results(36, 12), end(48, 0x80000009, {pad, pad, pad}));

  EXPECT_EQ(p.result(51), 0u) << "set parameter answers 0";
  EXPECT_EQ(p.result(52), 0x1234u) << "the pitch read back";
  EXPECT_EQ(p.sif.spu2->cores[1].voices[0].pitch, 0x1234);
  EXPECT_EQ(p.result(53), 1u) << "port 0 opened";
  // Opened (count 1 in the second half), then three vblanks: 2, 3, 4.
  EXPECT_EQ(p.result(54), 4u);
  EXPECT_EQ(p.result(55), 3u);
  EXPECT_EQ(p.result(56), 0xFFu) << "no button pressed";
  EXPECT_EQ(p.kernel.interrupts[1], 5u) << "one DMAC delivery per end packet";
}

}  // namespace
