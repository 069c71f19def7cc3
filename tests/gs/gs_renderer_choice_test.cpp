// The choice of renderer: useGpu moves drawing to a graphics-card renderer
// with the whole GS memory, or keeps the CPU renderer when that cannot draw.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gs/gs.h"
#include "scheduler_support.h"

namespace {

using namespace testing_support;

// A renderer that keeps its own GS memory, filled by the upload step of the
// CPU renderer, and notes what it was given.
struct FakeRenderer : GsRenderer {
  struct Log {
    int scale = 0;
    int uploads = 0;
    size_t drawn = 0;
    std::unique_ptr<GsMemory> memory = std::make_unique<GsMemory>();
  };
  FakeRenderer(Log& log, bool works) : log_(log), works_(works) {}

  bool init(void*, int scale, std::string& error) override {
    log_.scale = scale;
    if (!works_) error = "the fake card has no rasterizer-ordered views";
    return works_;
  }
  int scale() const override { return log_.scale; }
  void draw(const GsRecords& records) override { log_.drawn += records.size(); }
  void upload(u64 bitbltbuf, u64 trxpos, u64 trxreg, std::span<const u64> words) override {
    ++log_.uploads;
    uploadImage(*log_.memory, {{bitbltbuf}, {trxpos}, {trxreg}}, words);
  }
  void localCopy(u64, u64, u64) override {}
  u32 loadClut(u32 previousSlot, u32, u32, bool, u32, bool, u64, u64) override { return previousSlot + 1; }
  void present(const DisplayArea&) override {}
  bool readGsMemory(std::span<u32>) override { return false; }
  bool readPicture(const DisplayArea&, int, std::vector<u32>&) override { return false; }

  Log& log_;
  bool works_;
};

void useFake(Gs& gs, FakeRenderer::Log& log, bool works) {
  gs.makeRenderer = [&log, works] { return std::make_unique<FakeRenderer>(log, works); };
}

TEST(GsRendererChoice, ScaleIsLimitedToOneToFour) {
  const struct {
    int asked;
    int made;
  } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 3}, {4, 4}, {9, 4}};
  for (const auto& c : cases) {
    auto gs = std::make_unique<Gs>();
    FakeRenderer::Log log;
    useFake(*gs, log, true);
    std::string error;
    ASSERT_TRUE(gs->useGpu(nullptr, c.asked, error));
    EXPECT_EQ(log.scale, c.made) << c.asked;
    EXPECT_EQ(gs->renderer()->scale(), c.made);
  }
}

// What the workers drew before the switch is what the renderer starts from.
TEST(GsRendererChoice, TheRendererGetsTheWholeGsMemory) {
  auto gs = std::make_unique<Gs>();
  gs->workers().requestedWorkers = 3;
  useTestPipeline(*gs);
  for (u32 i = 0; i < kGsMemoryWords; ++i) gs->memory.words()[i] = i * 0x9E3779B1u;
  RegisterStream s = {{gs_reg::kFrame1, frameValue(3, 4)}, {gs_reg::kScissor1, scissorValue(0, 255, 0, 255)}};
  addSprite(s, false, 10, 10, 200, 90, 0x123456);
  play(*gs, s);  // still drawing, or not yet handed over, when useGpu is called
  FakeRenderer::Log log;
  useFake(*gs, log, true);
  std::string error;
  ASSERT_TRUE(gs->useGpu(nullptr, 2, error)) << error;
  EXPECT_EQ(log.uploads, 1);
  EXPECT_EQ(gs->memory.read(kPsmCt32, 3 * 32, 4, 50, 50), 0x123456u);
  for (u32 i = 0; i < kGsMemoryWords; ++i) {
    ASSERT_EQ(log.memory->words()[i], gs->memory.words()[i]) << "word " << i;
  }
  // From now on the renderer draws.
  play(*gs, s);
  gs->flushDraws();
  EXPECT_EQ(log.drawn, 1u);
}

TEST(GsRendererChoice, AFailedInitKeepsTheCpuRendererAndGsMemory) {
  auto gs = std::make_unique<Gs>();
  useTestPipeline(*gs);
  gs->memory.words()[1234] = 0xCAFE;
  FakeRenderer::Log log;
  useFake(*gs, log, false);
  std::string error;
  EXPECT_FALSE(gs->useGpu(nullptr, 2, error));
  EXPECT_EQ(error, "the fake card has no rasterizer-ordered views");
  EXPECT_EQ(gs->renderer(), nullptr);
  EXPECT_EQ(log.uploads, 0);
  EXPECT_EQ(gs->memory.words()[1234], 0xCAFEu);
  RegisterStream s = {{gs_reg::kFrame1, frameValue(0, 4)}, {gs_reg::kScissor1, scissorValue(0, 255, 0, 255)}};
  addSprite(s, false, 0, 0, 4, 4, 0x77);
  play(*gs, s);
  gs->waitIdle();
  EXPECT_EQ(gs->memory.read(kPsmCt32, 0, 4, 3, 3), 0x77u);
  EXPECT_EQ(log.drawn, 0u);
}

TEST(GsRendererChoice, ThePlatformsRendererSaysWhyItCannotDraw) {
  auto gs = std::make_unique<Gs>();
  std::string error;
  EXPECT_FALSE(gs->useGpu(nullptr, 1, error));
  EXPECT_EQ(error, "no Direct3D 11 device");
  EXPECT_EQ(gs->renderer(), nullptr);
}

}  // namespace
