// The end of a frame: the read-out published behind the frame's drawing, the
// publication serial, and the capture for frame dumps with its GS memory file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <random>

#include "support/files.h"
#include "support/temp_dir.h"
#include "test_pipelines.h"

namespace {

using namespace testing_support;
using namespace gs_privileged;

// Circuit 1 shows a 64 x 32 PSMCT32 picture at block 0, 1,024 pixels wide.
void showCircuit1(Gs& gs) {
  // PMODE 1 enables circuit 1 only.
  gs.privileged[kPmode] = 1;
  // FBP 0 and FBW 16 give a buffer 16 x 64 = 1,024 pixels wide.
  gs.privileged[kDispfb1] = u64{16} << 9;
  // DW 63 and DH 31 with no magnification give 64 x 32.
  gs.privileged[kDisplay1] = u64{63} << 32 | u64{31} << 44;
}

// Sets an environment variable for the object's lifetime. The destructor unsets it rather than
// restoring any earlier value.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { ::unsetenv(name_); }

private:
  // Keeps only the pointer, so the name must outlive the object.
  const char* name_;
};

TEST(FrameReadout, PublishesBehindTheFramesDrawing) {
  auto gs = std::make_unique<Gs>();
  // Each handed-over batch is drawn on this Gs at once.
  gs->drawSink = [&gs](GsDrawBatch& batch) { gs->drawBatch(batch); };
  showCircuit1(*gs);
  // A sprite still in the open batch when the frame ends.
  GsPrimitive p = framePrimitive(GsPrimitiveKind::kSprite, paintPixel, paintSpan);
  // The sprite spans pixels (2, 3) to (6, 5), covering columns 2-5 and rows 3-4, as the checks
  // below confirm.
  p.v[0] = at(16 * 2, 16 * 3);
  p.v[1] = at(16 * 6, 16 * 5);
  p.v[1].R = 0x40;
  p.v[1].A = 0x01;
  // The record is pushed straight into the open batch, so queueFrame must draw it before the
  // read-out captures the frame.
  gs->openBatch.records.push_back(p);
  gs->queueFrame();
  gs->waitIdle();
  EXPECT_EQ(gs->readoutsQueued, 1u);
  EXPECT_EQ(gs->readoutsDone.load(), 1u);
  std::lock_guard lock(gs->published.mutex);
  EXPECT_EQ(gs->published.serial, 1u);
  ASSERT_EQ(gs->published.width, 64u);
  ASSERT_EQ(gs->published.height, 32u);
  // Index is row * 64 + column. The red 0x40 is read with alpha 0x01 shown as 0xFF.
  EXPECT_EQ(gs->published.pixels[3 * 64 + 2], 0xFF00'0040u);  // the sprite, alpha shown as 255
  EXPECT_EQ(gs->published.pixels[4 * 64 + 5], 0xFF00'0040u);
  EXPECT_EQ(gs->published.pixels[5 * 64 + 2], 0xFF00'0000u);  // below it
}

TEST(FrameReadout, EachPublicationRaisesTheSerialAndNoCircuitPublishesNothing) {
  auto gs = std::make_unique<Gs>();
  showCircuit1(*gs);
  // Block 0, width 16, pixel (1, 1), which is index 64 + 1 in the 64-pixel-wide read-out.
  gs->memory.write(kPsmCt32, 0, 16, 1, 1, 0x123456);
  gs->queueFrame();
  gs->queueFrame();
  gs->waitIdle();
  std::vector<u32> before;
  {
    std::lock_guard lock(gs->published.mutex);
    EXPECT_EQ(gs->published.serial, 2u);
    before = gs->published.pixels;
  }
  EXPECT_EQ(before[64 + 1], 0xFF12'3456u);
  // With no circuit, the third read-out is still queued and done, but nothing is published. The
  // serial and pixels therefore keep the second frame's values despite the new memory write.
  gs->privileged[kPmode] = 0;
  gs->memory.write(kPsmCt32, 0, 16, 1, 1, 0x654321);
  gs->queueFrame();
  gs->waitIdle();
  EXPECT_EQ(gs->readoutsQueued, 3u);
  EXPECT_EQ(gs->readoutsDone.load(), 3u);
  std::lock_guard lock(gs->published.mutex);
  EXPECT_EQ(gs->published.serial, 2u);
  EXPECT_EQ(gs->published.pixels, before);
}

TEST(FrameCapture, EqualsTheReadOutAndWritesGsMemory) {
  TempDir dir;
  auto gs = std::make_unique<Gs>();
  showCircuit1(*gs);
  std::mt19937 random(4);
  for (u32 w = 0; w < kGsMemoryWords; ++w) gs->memory.words()[w] = static_cast<u32>(random());
  // The variable names the file that captureFrame writes GS memory to.
  const ScopedEnv env("VELMIRE_GSMEM", (dir / "gsmem.bin").string());
  std::vector<u32> captured;
  u32 width = 0, height = 0;
  ASSERT_TRUE(gs->captureFrame(captured, width, height));
  std::vector<u32> expected;
  u32 w = 0, h = 0;
  ASSERT_TRUE(readDisplay(gs->memory, gs->privileged, expected, w, h));
  EXPECT_EQ(captured, expected);
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, h);

  const std::vector<uint8_t> file = fileBytes(dir / "gsmem.bin");
  // The file holds all of GS memory, 4 MiB.
  ASSERT_EQ(file.size(), 4u << 20);
  for (u32 i = 0; i < kGsMemoryWords; ++i) {
    // Words are stored little-endian: byte 0 is the low byte.
    const u32 word = file[4 * i] | file[4 * i + 1] << 8 | file[4 * i + 2] << 16 | u32{file[4 * i + 3]} << 24;
    ASSERT_EQ(word, gs->memory.words()[i]) << i;
  }
  // No .tmp file is left next to the written file.
  EXPECT_FALSE(std::filesystem::exists(dir / "gsmem.bin.tmp"));
}

TEST(FrameCapture, AnUnwritableGsMemoryPathIsSkipped) {
  TempDir dir;
  auto gs = std::make_unique<Gs>();
  showCircuit1(*gs);
  const ScopedEnv env("VELMIRE_GSMEM", (dir / "missing" / "gsmem.bin").string());
  std::vector<u32> captured;
  u32 width = 0, height = 0;
  // A path in a missing directory does not fail the capture, and the directory is not created.
  EXPECT_TRUE(gs->captureFrame(captured, width, height));
  EXPECT_EQ(width, 64u);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
