// CLUT loads with a graphics-card renderer: its palette slots come round
// again after 4,095 new palettes, so the open batch is drawn before the
// 4,095th load since the last flush.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "scheduler_support.h"

namespace {

using namespace testing_support;

// Notes draws and loads in order; each load takes a new slot, as 16-colour
// loads with CLD 1 do (their key holds the slot before them).
struct SlotRenderer : GsRenderer {
  explicit SlotRenderer(std::vector<std::string>& log) : log_(log) {}
  bool init(void*, int, std::string&) override { return true; }
  int scale() const override { return 1; }
  void draw(const GsRecords& records) override { log_.push_back("draw " + std::to_string(records.size())); }
  void upload(u64, u64, u64, std::span<const u64>) override {}
  void localCopy(u64, u64, u64) override {}
  u32 loadClut(u32 previousSlot, u32, u32, bool, u32, bool, u64, u64) override {
    log_.push_back("clut");
    return previousSlot % kPaletteSlotRing + 1;
  }
  void present(const DisplayArea&) override {}
  bool readGsMemory(std::span<u32>) override { return false; }
  bool readPicture(const DisplayArea&, int, std::vector<u32>&) override { return false; }

  std::vector<std::string>& log_;
};

constexpr u64 kCldLoad = 1;

// A Gs drawing on the slot renderer that has played a sprite, then `loads`
// CLUT loads of a 4-bit texture's palette from a base no record draws into.
std::unique_ptr<Gs> spriteThenLoads(std::vector<std::string>& log, u32 loads) {
  auto gs = std::make_unique<Gs>();
  gs->makeRenderer = [&log] { return std::make_unique<SlotRenderer>(log); };
  std::string error;
  EXPECT_TRUE(gs->useGpu(nullptr, 1, error));
  log.clear();
  RegisterStream s = {{gs_reg::kFrame1, frameValue(3, 4)}, {gs_reg::kScissor1, scissorValue(0, 255, 0, 255)}};
  addSprite(s, false, 0, 0, 8, 8, 0x123456);  // kicked with the slot before the loads
  for (u32 i = 0; i < loads; ++i) s.push_back({gs_reg::kTex0_1, tex0Value(0, 1, kPsmT4, 3, 8000, kCldLoad)});
  play(*gs, s);
  return gs;
}

TEST(GsClutSlots, TheBatchIsDrawnBeforeTheSlotsComeRound) {
  std::vector<std::string> log;
  const auto gs = spriteThenLoads(log, GsRenderer::kPaletteSlotRing);

  ASSERT_EQ(log.size(), GsRenderer::kPaletteSlotRing + 1);
  for (u32 i = 0; i + 1 < GsRenderer::kPaletteSlotRing; ++i) ASSERT_EQ(log[i], "clut") << i;
  EXPECT_EQ(log[GsRenderer::kPaletteSlotRing - 1], "draw 1");
  EXPECT_EQ(log.back(), "clut");
  // The count starts again at the flush.
  EXPECT_EQ(gs->gpuClutLoads, 1u);
}

TEST(GsClutSlots, FewerLoadsKeepTheBatchOpen) {
  std::vector<std::string> log;
  const auto gs = spriteThenLoads(log, GsRenderer::kPaletteSlotRing - 1);
  EXPECT_EQ(log.size(), GsRenderer::kPaletteSlotRing - 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "draw 1"), 0);
  gs->flushDraws();
  EXPECT_EQ(log.back(), "draw 1");
}

}  // namespace
