// The GS workers with a test pipeline: batches that draw nowhere, hazards
// against the open batch and against batches in flight, bands drawn at once
// or in order, read-outs behind drawing, back-pressure and the worker count.
#include "gs/gs_scheduler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "common/float_control.h"
#include "scheduler_support.h"

namespace {

using namespace testing_support;
using namespace gs_reg;

// Frame A at page 0, frame B at page 64, both 512 pixels wide (8 x 64);
// the depth buffer at page 256; the scissor 512 x 512.
constexpr u32 kFrameA = 0;
constexpr u32 kFrameB = 64;
constexpr u32 kWidth = 8;

std::unique_ptr<Gs> makeGs(unsigned workers) {
  auto gs = std::make_unique<Gs>();
  gs->workers().requestedWorkers = workers;
  useTestPipeline(*gs);
  return gs;
}

RegisterStream target(u32 framePage, bool zte = false) {
  return {{kFrame1, frameValue(framePage, kWidth)},
          {kZbuf1, zbufValue(256)},
          {kTest1, testValue(zte)},
          {kScissor1, scissorValue(0, 511, 0, 511)}};
}

u32 pixel(const Gs& gs, u32 framePage, int x, int y) {
  return gs.memory.read(kPsmCt32, static_cast<u16>(framePage * 32), kWidth, x, y);
}

// Draws one 8 x 16 sprite of colour `tag` from row y as a batch of its own
// (a band of 16 rows each) and empties `s` for the next.
void drawBandBatch(Gs& gs, RegisterStream& s, int y, u32 tag) {
  addSprite(s, false, 0, y, 8, y + 16, tag);
  play(gs, s);
  gs.flushDraws();
  s.clear();
}

// Every row of tag `second` was drawn after every row of tag `first`.
bool drawnAfter(DrawLog& log, u32 first, u32 second) {
  const auto entries = log.snapshot();
  size_t lastFirst = 0;
  size_t firstSecond = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].tag == first) lastFirst = i;
    if (entries[i].tag == second) firstSecond = std::min(firstSecond, i);
  }
  return lastFirst < firstSecond;
}

class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(name_); }

private:
  const char* name_;
};

struct LoggedGs {
  explicit LoggedGs(unsigned workers) : gs(makeGs(workers)) {
    drawLog = &log;
    useLoggedPipeline(*gs);
  }
  ~LoggedGs() {
    log.release();
    gs.reset();
    drawLog = nullptr;
  }
  DrawLog log;
  std::unique_ptr<Gs> gs;
};

// Circuit 1 shows the top left 64 x 32 pixels of frame A, where a sprite of
// the held tag is drawn.
void showHeldSprite(LoggedGs& t, u32 tag) {
  using namespace gs_privileged;
  t.gs->privileged[kPmode] = 1;
  t.gs->privileged[kDispfb1] = u64{kWidth} << 9;
  t.gs->privileged[kDisplay1] = u64{63} << 32 | u64{31} << 44;
  t.log.heldTag = tag;
  RegisterStream s = target(kFrameA);
  addSprite(s, false, 0, 0, 64, 32, tag);
  play(*t.gs, s);
}

// With the scissor at 64 x 64, frame A is blocks 0-31 and frame B 2,048-2,079.
TEST(GsScheduler, MustDeferTable) {
  const BlockRange inA = makeBlockRange(10, 11);
  const BlockRange inB = makeBlockRange(2050, 2051);
  const BlockRange elsewhere = makeBlockRange(9000, 9001);
  auto drawIntoA = [](Gs& gs, bool textureB) {
    RegisterStream s = target(kFrameA);
    s.push_back({kScissor1, scissorValue(0, 63, 0, 63)});
    s.push_back({kTex0_1, tex0Value(kFrameB * 32, kWidth, kPsmCt32, 6)});
    addSprite(s, textureB, 0, 0, 8, 8, 5);
    play(gs, s);
  };
  auto noop = [] {};
  const struct {
    const char* what;
    std::function<void(Gs&)> setup;
    std::vector<BlockRange> reads, writes;
    bool defer;
  } cases[] = {
      {"nothing pending", [](Gs&) {}, {inA}, {inB}, false},
      {"reading what the open batch draws", [&](Gs& gs) { drawIntoA(gs, false); }, {inA}, {}, true},
      {"writing what the open batch draws", [&](Gs& gs) { drawIntoA(gs, false); }, {}, {inA}, true},
      {"elsewhere beside the open batch", [&](Gs& gs) { drawIntoA(gs, true); }, {elsewhere}, {elsewhere}, false},
      {"writing what the open batch textures from", [&](Gs& gs) { drawIntoA(gs, true); }, {}, {inB}, true},
      {"reading what the open batch textures from", [&](Gs& gs) { drawIntoA(gs, true); }, {inB}, {}, false},
      {"reading what a pending step writes", [&](Gs& gs) { gs.queueStep(noop, {}, {&inB, 1}); }, {inB}, {}, true},
      {"writing what a pending step reads", [&](Gs& gs) { gs.queueStep(noop, {&inB, 1}, {}); }, {}, {inB}, true},
      {"writing what a pending step writes", [&](Gs& gs) { gs.queueStep(noop, {}, {&inB, 1}); }, {}, {inB}, true},
      {"reading what a pending step reads", [&](Gs& gs) { gs.queueStep(noop, {&inB, 1}, {}); }, {inB}, {}, false},
      {"reading what a batch in flight draws",
       [&](Gs& gs) {
         drawIntoA(gs, false);
         gs.flushDraws();
       },
       {inA}, {}, true},
  };
  for (const auto& c : cases) {
    LoggedGs t(2);
    t.log.heldTag = 5;
    c.setup(*t.gs);
    EXPECT_EQ(t.gs->mustDefer(c.reads, c.writes), c.defer) << c.what;
    t.log.release();
    t.gs->waitIdle();
    EXPECT_FALSE(t.gs->mustDefer(c.reads, c.writes)) << c.what << ", once all is done";
  }
}

TEST(GsScheduler, BatchOutsideTheScissorRetiresByItsEmptyJob) {
  auto gs = makeGs(2);
  RegisterStream s = target(kFrameA);
  s.push_back({kScissor1, scissorValue(0, 63, 0, 63)});
  addSprite(s, false, 200, 200, 210, 210, 0x11);
  play(*gs, s);
  gs->waitIdle();
  EXPECT_EQ(gs->batchCount, 1u);
  EXPECT_EQ(gs->workers().submitted(), 1u);
  EXPECT_EQ(gs->workers().retired(), 1u);
  EXPECT_EQ(gs->pixelCount, 0u);
}

TEST(GsScheduler, TexturingFromTheOpenBatchsTargetClosesItAndWaitsForIt) {
  LoggedGs t(4);
  Gs& gs = *t.gs;
  t.log.heldTag = 1;
  RegisterStream s = target(kFrameA);
  addSprite(s, false, 0, 0, 64, 64, 1);
  play(gs, s);
  EXPECT_EQ(gs.batchCount, 0u);
  // Frame B textured from frame A, which the open batch draws.
  s = target(kFrameB);
  s.push_back({kTex0_1, tex0Value(kFrameA * 32, kWidth, kPsmCt32, 6)});
  addSprite(s, true, 0, 0, 64, 64, 2);
  play(gs, s);
  EXPECT_EQ(gs.batchCount, 1u);  // closed by the textured kick
  gs.flushDraws();
  EXPECT_EQ(gs.dependentBatches, 1u);
  t.log.waitForTag(1);
  EXPECT_EQ(t.log.count(2), 0u);
  t.log.release();
  gs.waitIdle();
  // Every row of the textured sprite was drawn after every row of the first.
  EXPECT_TRUE(drawnAfter(t.log, 1, 2));
  GsPrimitive prim;
  prim.tme = 1;
  prim.tw = prim.th = 64;
  prim.tbw = kWidth;
  prim.tpsm = kPsmCt32;
  GsVertex flat;
  flat.R = 2;
  EXPECT_EQ(pixel(gs, kFrameB, 5, 40), testColour(gs, prim, flat, 5, 40));
  EXPECT_EQ(pixel(gs, kFrameA, 5, 40), 1u);
}

// A draw state kept across a hand-over (decoded anew, the same buffers) that
// textures from the frame it draws: the next batch under it waits for the one
// handed over, and is drawn after every row of it; a state drawing the same
// frame untextured after it waits for nothing but the bands.
TEST(GsScheduler, AStateKeptAcrossAHandOverWaitsForWhatItsLastBatchDraws) {
  LoggedGs t(4);
  Gs& gs = *t.gs;
  // Sprite `held` handed over under the state that `s` sets, held while
  // drawn; then sprite `next` under the same state, handed over as well.
  auto twoBatches = [&](RegisterStream s, bool textured, u32 held, u32 next) {
    t.log.heldTag = held;
    addSprite(s, textured, 0, 0, 64, 64, held);
    play(gs, s);
    gs.flushDraws();
    t.log.waitForTag(held);
    s.clear();
    addSprite(s, textured, 0, 0, 64, 64, next);
    play(gs, s);
    gs.flushDraws();
  };
  RegisterStream s = target(kFrameA);
  s.push_back({kTex0_1, tex0Value(kFrameA * 32, kWidth, kPsmCt32, 6)});
  twoBatches(s, true, 1, 2);
  EXPECT_EQ(gs.batchCount, 2u);
  EXPECT_EQ(gs.dependentBatches, 1u);
  EXPECT_EQ(t.log.count(2), 0u);
  t.log.release();
  gs.waitIdle();
  EXPECT_TRUE(drawnAfter(t.log, 1, 2));
  EXPECT_EQ(t.log.count(2), 64u);

  twoBatches(target(kFrameA), false, 3, 4);
  EXPECT_EQ(gs.dependentBatches, 1u);  // one layout: the bands alone order them
  t.log.release();
  gs.waitIdle();
  EXPECT_EQ(pixel(gs, kFrameA, 5, 40), 4u);
}

// A 64 x 64 texture at page 32 lies apart from frame B (pages 64-73 under a
// 64 x 64 scissor), but REGION_REPEAT with MAXV 128 reads page row 4 of it,
// page 64: the batch texturing so waits for the batch in flight drawing frame
// B; with REPEAT it does not.
TEST(GsScheduler, RegionRepeatTextureWaitsForTheBatchDrawingWhatItReaches) {
  constexpr u64 kWmtRegionRepeat = 3 << 2;
  constexpr u64 kMaxv128 = u64{128} << 34;
  for (const u64 clamp : {u64{0}, kWmtRegionRepeat | kMaxv128}) {
    LoggedGs t(2);
    Gs& gs = *t.gs;
    t.log.heldTag = 1;
    RegisterStream s = target(kFrameB);
    s.push_back({kScissor1, scissorValue(0, 63, 0, 63)});
    addSprite(s, false, 0, 0, 64, 64, 1);
    play(gs, s);
    gs.flushDraws();
    s = target(kFrameA);
    s.push_back({kScissor1, scissorValue(0, 63, 0, 63)});
    s.push_back({kTex0_1, tex0Value(32 * 32, kWidth, kPsmCt32, 6)});
    s.push_back({kClamp1, clamp});
    addSprite(s, true, 0, 0, 64, 64, 2);
    play(gs, s);
    gs.flushDraws();
    EXPECT_EQ(gs.dependentBatches, clamp != 0 ? 1u : 0u) << std::hex << clamp;
    t.log.release();
    gs.waitIdle();
  }
}

// One-pixel sprites at (0, 0).
void kickPixels(Gs& gs, int count) {
  RegisterStream s;
  for (int i = 0; i < count; ++i) addSprite(s, false, 0, 0, 1, 1, 2);
  play(gs, s);
}

void waitUntilHungry(Gs& gs) {
  while (!gs.workers().hungry()) std::this_thread::yield();
}

// While every worker draws, the open batch grows toward its full size; once
// every worker waits for work (here the only one), the kick hands the batch
// over from 256 records on.
TEST(GsScheduler, WorkersAllWaitingForWorkTakeTheBatchFrom256Records) {
  LoggedGs t(1);
  Gs& gs = *t.gs;
  t.log.heldTag = 1;
  RegisterStream s = target(kFrameA);
  addSprite(s, false, 0, 0, 8, 16, 1);
  play(gs, s);
  gs.flushDraws();
  t.log.waitForTag(1);  // the lone worker is held inside the sprite
  play(gs, target(kFrameA));
  kickPixels(gs, 1100);
  EXPECT_EQ(gs.batchCount, 1u);
  EXPECT_EQ(gs.openBatch.records.size(), 1100u);
  t.log.release();
  waitUntilHungry(gs);
  kickPixels(gs, 1);
  EXPECT_EQ(gs.batchCount, 2u);
  EXPECT_TRUE(gs.openBatch.empty());
  gs.waitIdle();  // until the worker has taken that batch it still counts as waiting
  waitUntilHungry(gs);
  kickPixels(gs, 255);
  EXPECT_EQ(gs.batchCount, 2u);
  kickPixels(gs, 1);
  EXPECT_EQ(gs.batchCount, 3u);
  gs.waitIdle();
  EXPECT_EQ(gs.pixelCount, 16u * 8 + 1101 + 256);
}

TEST(GsScheduler, BatchesOnOtherBandsDrawAtOnceAndOneBandInOrder) {
  LoggedGs t(2);
  Gs& gs = *t.gs;
  t.log.heldTag = 1;
  RegisterStream s = target(kFrameA);
  drawBandBatch(gs, s, 0, 1);  // band 0
  t.log.waitForTag(1);         // batch 1 holds band 0 from here on
  drawBandBatch(gs, s, 80, 2);  // band 5
  drawBandBatch(gs, s, 0, 3);   // band 0 again
  EXPECT_EQ(gs.dependentBatches, 0u);  // one layout: the bands alone order them
  t.log.waitForTag(2);                 // drawn while batch 1 holds band 0
  EXPECT_EQ(t.log.count(3), 0u);
  EXPECT_EQ(t.log.count(1), 1u);  // its first row, held
  t.log.release();
  gs.waitIdle();
  EXPECT_EQ(t.log.count(3), 16u);
  EXPECT_EQ(pixel(gs, kFrameA, 3, 3), 3u);
  EXPECT_EQ(pixel(gs, kFrameA, 3, 85), 2u);
}

// A worker held in one band while the other draws more batches than it
// looks ahead over, then let go: the batch its band made ready lies past the
// batches it last saw, and the other worker sleeps; it still finds it.
TEST(GsScheduler, AWorkerLongInOneBandFindsTheBatchItMadeReadyFarAhead) {
  constexpr int kBatchesBetween = 80;  // past the batches a worker looks ahead over
  constexpr auto kPatience = std::chrono::seconds(10);
  LoggedGs t(2);
  Gs& gs = *t.gs;
  t.log.heldTag = 1;
  RegisterStream s = target(kFrameA);
  drawBandBatch(gs, s, 0, 1);  // band 0
  t.log.waitForTag(1);         // one worker holds band 0 from here on
  for (int i = 0; i < kBatchesBetween; ++i) drawBandBatch(gs, s, 80, 2);  // band 5, for the other worker
  drawBandBatch(gs, s, 0, 3);  // band 0 again, after the held batch
  const u64 handedOver = gs.workers().submitted();
  constexpr u32 kRowsBetween = 16u * kBatchesBetween;
  while (t.log.count(2) != kRowsBetween) std::this_thread::yield();  // retirement waits for band 0
  waitUntilHungry(gs);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the spin, asleep
  t.log.release();
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (gs.workers().retired() != handedOver && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(gs.workers().retired(), handedOver);
  gs.waitIdle();
  EXPECT_EQ(t.log.count(3), 16u);
  EXPECT_EQ(pixel(gs, kFrameA, 3, 3), 3u);
}

TEST(GsScheduler, ReadOutWaitsForTheBatchWritingItsBuffer) {
  LoggedGs t(3);
  Gs& gs = *t.gs;
  showHeldSprite(t, 7);
  gs.queueFrame();
  t.log.waitForTag(7);
  EXPECT_EQ(gs.readoutsDone.load(), 0u);
  t.log.release();
  gs.waitIdle();
  EXPECT_EQ(gs.readoutsDone.load(), 1u);
  std::lock_guard lock(gs.published.mutex);
  ASSERT_EQ(gs.published.pixels.size(), 64u * 32u);
  EXPECT_EQ(gs.published.pixels[31 * 64 + 63], 0xFF00'0007u);
}

// A batch holding a record that reads what its own records write in other
// bands is drawn by one worker, record after record, as the serial draw does.
TEST(GsScheduler, FeedbackBatchDrawsItsRecordsInOrderOnOneWorker) {
  auto serial = makeGs(1);
  serial->drawSink = [&serial](GsDrawBatch& batch) { serial->drawBatch(batch); };
  LoggedGs t(4);
  RegisterStream s = target(kFrameA);
  // Frame A from row 32 on as the texture: the second sprite's first band
  // reads rows the first sprite writes in its third.
  s.push_back({kTex0_1, tex0Value(kFrameA * 32 + kWidth * 32, kWidth, kPsmCt32, 7)});
  addSprite(s, true, 0, 0, 100, 100, 1);
  // The second without a PRIM write: the state is not decoded again.
  s.push_back({kRgbaq, 2});
  s.push_back({kXyz2, xyzValue(0, 0, 1)});
  s.push_back({kXyz2, xyzValue(100 * 16, 50 * 16, 1)});
  for (Gs* gs : {serial.get(), t.gs.get()}) {
    for (u32 i = 0; i < 512 * 128; ++i) gs->memory.words()[i] = i * 2654435761u;
    play(*gs, s);
    gs->waitIdle();
  }
  EXPECT_EQ(t.gs->batchCount, 1u);
  for (u32 i = 0; i < kGsMemoryWords; ++i) {
    ASSERT_EQ(t.gs->memory.words()[i], serial->memory.words()[i]) << "word " << i;
  }
  const auto entries = t.log.snapshot();
  ASSERT_EQ(entries.size(), 150u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].thread, entries[0].thread);
    EXPECT_EQ(entries[i].tag, i < 100 ? 1u : 2u);
  }
}

// GS memory and the pixel count after drawing `batches` (each handed over
// on its own) with the real pixel pipeline and `workers` workers.
struct Drawn {
  std::vector<u32> memory;
  u64 pixels = 0;
  u64 batches = 0;
};
Drawn drawWithPipeline(unsigned workers, const std::vector<RegisterStream>& batches) {
  auto gs = std::make_unique<Gs>();
  gs->workers().requestedWorkers = workers;
  for (const RegisterStream& s : batches) {
    play(*gs, s);
    gs->flushDraws();
  }
  gs->waitIdle();
  return {std::vector<u32>(gs->memory.words(), gs->memory.words() + kGsMemoryWords), gs->pixelCount, gs->batchCount};
}

void expectSerialDraw(const std::vector<RegisterStream>& batches, const char* name) {
  const Drawn serial = drawWithPipeline(1, batches);
  const Drawn pool = drawWithPipeline(6, batches);
  EXPECT_GT(serial.pixels, 0u) << name;
  EXPECT_EQ(pool.pixels, serial.pixels) << name;
  EXPECT_EQ(pool.batches, serial.batches) << name;
  size_t differing = 0;
  for (size_t i = 0; i < serial.memory.size(); ++i) differing += serial.memory[i] != pool.memory[i];
  EXPECT_EQ(differing, 0u) << name;
}

constexpr u64 kPrimIip = 1 << 3;
constexpr u64 kPrimAbe = 1 << 6;
constexpr u64 kPrimFst = 1 << 8;
constexpr u64 kBlendCsCdAsCd = 0 | 1 << 2 | 0 << 4 | 1 << 6;

// Blended sprites and Gouraud triangles at random places, 24 of each, whose
// picture depends on their order; x below `xRange`, rows `rowStep` apart.
void addOrderedShapes(RegisterStream& s, u32& salt, int xRange, int rowStep, u64 attributes, bool depth) {
  for (int i = 0; i < 24; ++i) {
    salt = salt * 1103515245u + 12345u;
    const int x = static_cast<int>(salt >> 8) % xRange;
    const int y = static_cast<int>(salt >> 20) % 4 * rowStep + static_cast<int>(salt >> 4) % 24;
    const u64 z = depth ? (salt >> 10) & 0xFFFF : 1;
    s.push_back({kPrim, static_cast<u64>(GsPrimitiveKind::kSprite) | kPrimAbe | attributes});
    s.push_back({kRgbaq, (salt & 0x00FF'FFFF) | u64{0x40 + (salt >> 28) * 8} << 24});
    s.push_back({kUv, static_cast<u64>((x + 17) * 16) | static_cast<u64>((y + 40) * 16) << 16});
    s.push_back({kXyz2, xyzValue(static_cast<u32>(x * 16), static_cast<u32>(y * 16), static_cast<u32>(z))});
    s.push_back({kUv, static_cast<u64>((x + 57) * 16) | static_cast<u64>((y + 60) * 16) << 16});
    s.push_back(
        {kXyz2, xyzValue(static_cast<u32>((x + 40) * 16), static_cast<u32>((y + 20) * 16), static_cast<u32>(z))});
    s.push_back({kPrim, static_cast<u64>(GsPrimitiveKind::kTriangle) | kPrimAbe | kPrimIip | attributes});
    for (u32 k = 0; k < 3; ++k) {
      s.push_back({kRgbaq, (salt >> k) & 0x7F7F'7F7F});
      s.push_back({kUv, static_cast<u64>((x + 9 * k) * 16) | static_cast<u64>((y + 33) * 16) << 16});
      s.push_back({kXyz2, xyzValue(static_cast<u32>((x + 30 * (k == 1)) * 16), static_cast<u32>((y + 18 * (k == 2)) * 16),
                                   static_cast<u32>(z + 0x3000 * k))});
    }
  }
}

// Rows of different bands that address the same words: a scissor wider than
// the frame (FBW 1 with 640 columns: column x lies in the pages 32 x (x / 64)
// rows lower) and a frame running past the end of memory (FBW 32, 2,048 rows:
// rows 512 apart meet). With the real pipeline and shapes whose picture
// depends on their order, six workers leave the memory one leaves; the
// narrow batches between the wide ones share their layout, so only the wide
// batches' own waiting keeps them apart.
TEST(GsScheduler, RowsSharingWordsAcrossBandsDrawAsTheSerialDraw) {
  struct Case {
    const char* name;
    u32 fbw;
    u32 x1, y1;   // the wide scissor
    int rowStep;  // rows between shapes that meet
  };
  for (const Case c :
       {Case{"FBW 1, 640 columns", 1, 639, 255, 32}, Case{"past the end of memory", 32, 2047, 2047, 512}}) {
    std::vector<RegisterStream> batches(6);
    u32 salt = 1;
    for (size_t batch = 0; batch < batches.size(); ++batch) {
      RegisterStream& s = batches[batch];
      const bool wide = batch % 2 == 0;
      s.push_back({kFrame1, frameValue(0, c.fbw)});
      s.push_back({kTest1, 0});
      s.push_back({kAlpha1, kBlendCsCdAsCd});
      s.push_back({kScissor1, wide ? scissorValue(0, c.x1, 0, c.y1) : scissorValue(0, 63, 0, c.y1)});
      addOrderedShapes(s, salt, wide ? 600 : 40, c.rowStep, 0, false);
    }
    expectSerialDraw(batches, c.name);
  }
}

// Batches that read across their bands are drawn record after record by one
// worker: texturing from the frame that the batch draws, and a depth buffer
// in the frame's own pages.
TEST(GsScheduler, FeedbackAndOverlapBatchesDrawAsTheSerialDraw) {
  constexpr u32 kTexture512 = 9;
  std::vector<RegisterStream> feedback(3), overlap(3);
  u32 salt = 7;
  for (RegisterStream& s : feedback) {
    s = target(kFrameA);
    s.push_back({kAlpha1, kBlendCsCdAsCd});
    s.push_back({kTex0_1, tex0Value(kFrameA * 32, kWidth, kPsmCt32, kTexture512)});
    addOrderedShapes(s, salt, 400, 100, kPrimTme | kPrimFst, false);
  }
  for (RegisterStream& s : overlap) {
    s = target(kFrameA);
    s.push_back({kZbuf1, zbufValue(kFrameA, kPsmZ24 & 0xF)});
    s.push_back({kTest1, u64{1} << 16 | u64{2} << 17});  // ZTE, GEQUAL
    s.push_back({kAlpha1, kBlendCsCdAsCd});
    addOrderedShapes(s, salt, 400, 100, 0, true);
  }
  expectSerialDraw(feedback, "texture feedback");
  expectSerialDraw(overlap, "frame and depth overlap");
}

// A lone worker draws each batch whole, record after record over all their
// rows, where several workers go band by band.
TEST(GsScheduler, OneWorkerDrawsEachBatchWholeInRecordOrder) {
  for (const unsigned workers : {1u, 2u}) {
    LoggedGs t(workers);
    RegisterStream s = target(kFrameA);
    // Bands 0 to 5, three pages: with two workers one of them draws two
    // pages, each page's rows of both sprites before the next page's.
    constexpr u32 kRows = 96;
    addSprite(s, false, 0, 0, 8, kRows, 1);
    addSprite(s, false, 0, 0, 8, kRows, 2);
    play(*t.gs, s);
    t.gs->waitIdle();
    const auto entries = t.log.snapshot();
    ASSERT_EQ(entries.size(), 2 * kRows);
    size_t inRecordOrder = 0;
    for (size_t i = 0; i < entries.size(); ++i) inRecordOrder += entries[i].tag == (i < kRows ? 1u : 2u);
    if (workers == 1) {
      EXPECT_EQ(inRecordOrder, 2 * kRows);
    } else {
      EXPECT_LT(inRecordOrder, 2 * kRows) << "the second sprite's first rows come before the first's last";
    }
    EXPECT_EQ(pixel(*t.gs, kFrameA, 3, 40), 2u);
  }
}

TEST(GsScheduler, At1024InFlightTheGsThreadWaitsUntil511Remain) {
  auto gs = makeGs(2);
  // Step n runs on once n permits are out, whichever worker started it first.
  std::atomic<u64> permits{0};
  auto step = [&](u64 n) {
    return [&permits, n] {
      while (permits.load() <= n) std::this_thread::yield();
    };
  };
  for (u64 i = 0; i < 1023; ++i) {
    gs->queueStep(step(i), {}, {});
    gs->flushSteps();
  }
  EXPECT_EQ(gs->workers().backpressureWaits.load(), 0u);
  std::atomic<bool> returned{false};
  std::thread gsThread([&] {
    gs->queueStep(step(1023), {}, {});
    gs->flushSteps();
    returned = true;
  });
  while (gs->workers().backpressureWaits.load() == 0) std::this_thread::yield();
  permits = 512;
  while (gs->workers().retired() < 512) std::this_thread::yield();
  EXPECT_FALSE(returned.load());  // 512 still in flight
  permits = 513;
  gsThread.join();
  EXPECT_GE(gs->workers().retired(), 513u);
  permits = 1024;
  gs->waitIdle();
  EXPECT_EQ(gs->stepBatches, 1024u);
}

TEST(GsScheduler, ReadOutsThreeFramesBehindHoldTheGsThread) {
  LoggedGs t(2);
  Gs& gs = *t.gs;
  showHeldSprite(t, 9);
  gs.queueFrame();
  gs.queueFrame();
  EXPECT_EQ(gs.workers().backpressureWaits.load(), 0u);
  std::atomic<bool> returned{false};
  std::thread gsThread([&] {
    gs.queueFrame();
    returned = true;
  });
  while (gs.workers().backpressureWaits.load() == 0) std::this_thread::yield();
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(gs.readoutsDone.load(), 0u);
  t.log.release();
  gsThread.join();
  EXPECT_GE(gs.readoutsDone.load(), 1u);
  gs.waitIdle();
  EXPECT_EQ(gs.readoutsDone.load(), 3u);
  EXPECT_GT(gs.backpressureTime, 0u);
}

TEST(GsScheduler, WaitIdleWithNothingPendingRefreshesTheFigures) {
  auto gs = makeGs(3);
  gs->waitIdle();
  EXPECT_EQ(gs->pixelCount, 0u);
  RegisterStream s = target(kFrameA);
  addSprite(s, false, 0, 0, 8, 8, 1);
  addSprite(s, false, 0, 100, 4, 104, 1);
  play(*gs, s);
  gs->waitIdle();
  EXPECT_EQ(gs->pixelCount, 80u);
  ASSERT_EQ(gs->workerDrawTime.size(), 3u);
  gs->pixelCount = 0;
  gs->workerDrawTime.clear();
  gs->waitIdle();
  EXPECT_EQ(gs->pixelCount, 80u);
  EXPECT_EQ(gs->workerDrawTime.size(), 3u);
  EXPECT_EQ(gs->workers().submitted(), 1u);
}

TEST(GsScheduler, EnvironmentSetsTheWorkerCount) {
  const struct {
    const char* value;
    unsigned workers;
  } cases[] = {{"0", 1}, {"1", 1}, {"6", 6}};
  for (const auto& c : cases) {
    ScopedEnv env("VELMIRE_GS_THREADS", c.value);
    auto gs = std::make_unique<Gs>();
    useTestPipeline(*gs);
    RegisterStream s = target(kFrameA);
    addSprite(s, false, 0, 0, 8, 8, 1);
    play(*gs, s);
    gs->waitIdle();
    EXPECT_EQ(gs->workers().workerCount(), c.workers) << c.value;
    EXPECT_EQ(gs->workerDrawTime.size(), c.workers);
  }
}

// A retired batch comes back for the next hand-over empty, its lists keeping
// their room and what it held let go.
TEST(GsScheduler, RetiredBatchesComeBackEmptyWithTheirRoom) {
  auto gs = makeGs(2);
  RegisterStream s = target(kFrameA);
  for (int i = 0; i < 300; ++i) addSprite(s, false, i % 64, 0, i % 64 + 4, 40, static_cast<u32>(i));
  play(*gs, s);
  gs->flushDraws();
  auto captured = std::make_shared<int>(0);
  gs->queueStep([captured] {}, {}, {});
  gs->flushSteps();
  gs->waitIdle();
  std::vector<std::unique_ptr<GsBatch>> back;
  for (int i = 0; i < 2; ++i) back.push_back(gs->workers().spareBatch());
  EXPECT_EQ(captured.use_count(), 1) << "the step and what it holds are let go";
  size_t room = 0;
  for (const auto& b : back) {
    EXPECT_TRUE(b->records.empty() && b->bands.empty() && b->jobs.empty() && b->indices.empty());
    EXPECT_TRUE(b->reads.empty() && b->targets.empty() && b->cluts.empty());
    EXPECT_FALSE(b->step);
    EXPECT_EQ(b->depends, 0u);
    EXPECT_FALSE(b->inRecordOrder);
    room = std::max(room, b->records.capacity());
  }
  EXPECT_GE(room, 300u) << "the draw batch's records keep their room";
}

TEST(GsScheduler, DestructionJoinsTheWorkersWithBatchesStillQueued) {
  auto t = std::make_unique<LoggedGs>(2);
  t->log.heldTag = 4;
  RegisterStream s = target(kFrameA);
  for (int i = 0; i < 20; ++i) {
    addSprite(s, false, 0, 0, 64, 64, 4);
    s.push_back({kFrame1, frameValue(kFrameA + 8 * (i % 3), kWidth)});
  }
  play(*t->gs, s);
  t->gs->flushDraws();
  t->log.waitForTag(4);
  EXPECT_LT(t->gs->workers().retired(), t->gs->workers().submitted());
  std::thread destroyer([&] { t->gs.reset(); });
  t->log.release();
  destroyer.join();
  EXPECT_EQ(t->gs, nullptr);
}

// The workers take the console's rounding and denormals even when the thread
// that starts them rounds toward zero and flushes denormals to zero. MXCSR's
// low 6 bits record exceptions met so far, not a mode.
TEST(GsScheduler, WorkersRunWithTheDefaultFloatControl) {
  constexpr u32 kTowardZeroFlushing = 0xFF80;
  constexpr u32 kExceptionFlags = 0x3F;
  auto gs = makeGs(2);
  std::atomic<u32> seen{0};
  std::thread gsThread([&] {
    _mm_setcsr(kTowardZeroFlushing);
    gs->queueStep([&] { seen = _mm_getcsr(); }, {}, {});
    gs->flushSteps();
    gs->waitIdle();
  });
  gsThread.join();
  EXPECT_EQ(seen.load() & ~kExceptionFlags, kDefaultFloatControl);
}

}  // namespace
